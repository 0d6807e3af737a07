#include "TreeExport.h"

#include "GltfDocument.h"
#include "TreeGltf.h"
#include "mesh/MeshBuilder.h"
#include "platform/core/FileReplacement.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace
{
// Writes one staged branch in tree space: positions through the branch basis, normals through
// its inverse transpose, faces numbered after the `vertexBase` vertices written before. The
// coordinates are the tree's own, unmirrored; read by a right-handed modeller the tree appears
// mirrored, which also turns the staged clockwise front faces into the counter-clockwise ones OBJ
// expects, so the faces keep their order. V is flipped because OBJ counts it from the image's
// bottom and the tree from its top.
void WriteObjBranch(FILE* obj, const SkeletonNode* branchStart, MeshBuilder& builder, UINT vertexBase)
{
    D3DXMATRIX basis, inverse, normalMatrix;
    GetNodeBasis(&basis, branchStart);
    D3DXMatrixInverse(&inverse, nullptr, &basis);
    D3DXMatrixTranspose(&normalMatrix, &inverse);
    const auto* vertices = reinterpret_cast<const TreeVertex*>(builder.GetVertexArray());
    const auto* indices = reinterpret_cast<const std::uint16_t*>(builder.GetIndexArray());
    std::fprintf(obj, "g branch_%d\n", branchStart->id);
    for (UINT i = 0; i < builder.GetVertexCount(); ++i)
    {
        D3DXVECTOR3 position, normal;
        D3DXVec3TransformCoord(&position, &vertices[i].position, &basis);
        D3DXVec3TransformNormal(&normal, &vertices[i].normal, &normalMatrix);
        D3DXVec3Normalize(&normal, &normal);
        std::fprintf(obj, "v %.9g %.9g %.9g\nvn %.9g %.9g %.9g\nvt %.9g %.9g\n", position.x, position.y,
                     position.z, normal.x, normal.y, normal.z, vertices[i].u, 1.0f - vertices[i].v);
    }
    for (UINT f = 0; f < builder.GetFaceCount(); ++f)
    {
        std::fprintf(obj, "f");
        for (int corner = 0; corner < 3; ++corner)
        {
            const UINT index = vertexBase + indices[3 * f + corner] + 1;
            std::fprintf(obj, " %u/%u/%u", index, index, index);
        }
        std::fprintf(obj, "\n");
    }
}

// The bark as the viewer draws it: the tree's material and its bark image.
void WriteMaterialFile(FILE* mtl, const TreeModel& tree, const GltfImage* bark)
{
    const D3DMATERIAL9& m = tree.barkMaterial;
    std::fprintf(mtl,
                 "# the bark of a tree from treegen\nnewmtl bark\nKa %g %g %g\nKd %g %g %g\nKs %g %g %g\n"
                 "Ke %g %g %g\nNs %g\nd %g\n",
                 m.Ambient.r, m.Ambient.g, m.Ambient.b, m.Diffuse.r, m.Diffuse.g, m.Diffuse.b, m.Specular.r,
                 m.Specular.g, m.Specular.b, m.Emissive.r, m.Emissive.g, m.Emissive.b, m.Power, m.Diffuse.a);
    if (bark)
        std::fprintf(mtl, "map_Kd %s\n", bark->name.c_str());
}

std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}
} // namespace

bool WriteTreeGltf(TreeModel& tree, const std::string& path, const GltfImage* bark, std::string* error)
{
    GltfDocument gltf;
    gltf.generator = "Verdaloom treegen";
    TreeGltfParts parts;
    std::string reason;
    if (!AddTreeToGltf(gltf, tree, 0, "SwaySet", "", &parts, &reason))
    {
        *error = path + ": " + reason;
        return false;
    }
    gltf.sceneNodes = parts.roots;
    gltf.sceneNodes.insert(gltf.sceneNodes.end(), parts.skinnedNodes.begin(), parts.skinnedNodes.end());
    gltf.materials.push_back(GltfMaterial("bark", tree.barkMaterial, bark ? gltf.Texture(*bark) : -1));
    if (!parts.animation.empty())
        gltf.animations.push_back(parts.animation);
    if (!ReplaceFileContents(path, gltf.Bytes(), &reason))
    {
        *error = path + ": " + reason;
        return false;
    }
    return true;
}

std::string TreeObjMaterialPath(const std::string& objPath)
{
    const std::size_t slash = objPath.find_last_of('/');
    const std::size_t dot = objPath.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? objPath.substr(0, dot) : objPath) + ".mtl";
}

std::string TreeObjTexturePath(const std::string& objPath, const GltfImage& bark)
{
    return FolderOf(objPath) + bark.name;
}

bool WriteTreeObj(TreeModel& tree, const std::string& objPath, const GltfImage* bark, std::string* error)
{
    const std::string mtlPath = TreeObjMaterialPath(objPath);
    const std::string imagePath = bark ? TreeObjTexturePath(objPath, *bark) : "";
    if (bark && (imagePath == objPath || imagePath == mtlPath))
    {
        *error = imagePath + ": the bark image would replace the file it belongs to";
        return false;
    }
    // The files are written beside their targets and replace them only once all are whole; every
    // return before that leaves what was there.
    FileReplacement objFile, mtlFile, imageFile;
    const std::pair<FileReplacement*, const std::string*> files[] = {
        {&objFile, &objPath}, {&mtlFile, &mtlPath}, {&imageFile, &imagePath}};
    for (auto [file, path] : files)
        if (!path->empty() && !file->Open(*path))
        {
            *error = *path + ": cannot be written: " + file->Error();
            return false;
        }
    WriteMaterialFile(mtlFile.Stream(), tree, bark);
    if (bark)
        std::fwrite(bark->bytes.data(), 1, bark->bytes.size(), imageFile.Stream());
    FILE* obj = objFile.Stream();
    std::fprintf(obj, "mtllib %s\nusemtl bark\n", BaseName(mtlPath).c_str());
    UINT vertexCount = 0;
    std::vector<SkeletonNode*> branchStarts;
    VisitSkeleton(tree.rootNode,
                  [&](SkeletonNode* node)
                  {
                      if (node->type == BranchStart)
                          branchStarts.push_back(node);
                  });
    for (SkeletonNode* branchStart : branchStarts)
    {
        MeshBuilder builder;
        builder.SetVertexFormat(kTreeVertexFormat, 2);
        const HRESULT result = tree.AddBranchGeometry(branchStart, &builder);
        if (FAILED(result))
        {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
            const std::string why = DescribeTreeRefusal(result);
            *error = objPath + ": geometry of branch " + std::to_string(branchStart->id) + " failed (" +
                     code + ")" + (why.empty() ? "" : ": " + why);
            return false;
        }
        WriteObjBranch(obj, branchStart, builder, vertexCount);
        vertexCount += builder.GetVertexCount();
    }
    for (auto [file, path] : files)
        if (!path->empty() && !file->Commit())
        {
            *error = *path + ": cannot be written: " + file->Error();
            return false;
        }
    return true;
}
