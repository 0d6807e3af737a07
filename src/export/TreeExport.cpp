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

// A material as the viewer draws it: the D3D material and its image; `cutOut` also cuts the
// surface away where the image's alpha is low, as the leaves are. Without an image, a comment names
// the file the tree is drawn with (`expected`, when it has one), so that a user knows what to put
// beside it; a map line would send readers after a file that is not there.
void WriteMaterial(FILE* mtl, const char* name, const D3DMATERIAL9& m, const GltfImage* image, bool cutOut,
                   const std::string& expected)
{
    std::fprintf(mtl, "newmtl %s\nKa %g %g %g\nKd %g %g %g\nKs %g %g %g\nKe %g %g %g\nNs %g\nd %g\n", name,
                 m.Ambient.r, m.Ambient.g, m.Ambient.b, m.Diffuse.r, m.Diffuse.g, m.Diffuse.b, m.Specular.r,
                 m.Specular.g, m.Specular.b, m.Emissive.r, m.Emissive.g, m.Emissive.b, m.Power, m.Diffuse.a);
    if (!image && !expected.empty())
        std::fprintf(mtl, "# expects the texture %s beside this file; it is not written with it\n",
                     expected.c_str());
    if (image)
        std::fprintf(mtl, "map_Kd %s\n", image->name.c_str());
    if (image && cutOut)
        std::fprintf(mtl, "map_d %s\n", image->name.c_str());
}

// The leaves' cards in tree space as one group, one quad per card, numbered after the
// `vertexBase` vertices written before; the cards keep the order of their staged faces, as the
// branches do.
void WriteObjLeaves(FILE* obj, const std::vector<PlacedLeaf>& leaves, int cards, UINT vertexBase)
{
    std::fprintf(obj, "g leaves\nusemtl leaves\n");
    for (const PlacedLeaf& leaf : leaves)
    {
        const int column = leaf.cell % kLeafAtlasColumns, row = leaf.cell / kLeafAtlasColumns;
        const float u0 = static_cast<float>(column) / kLeafAtlasColumns;
        const float v0 = static_cast<float>(row) / kLeafAtlasRows;
        const float u1 = u0 + 1.0f / kLeafAtlasColumns, v1 = v0 + 1.0f / kLeafAtlasRows;
        const float us[4] = {u0, u0, u1, u1}, vs[4] = {v1, v0, v0, v1};
        for (int card = 0; card < cards; ++card)
        {
            D3DXVECTOR3 corners[4], normal;
            GetLeafCard(leaf, card, corners, &normal);
            for (int k = 0; k < 4; ++k)
                std::fprintf(obj, "v %.9g %.9g %.9g\nvn %.9g %.9g %.9g\nvt %.9g %.9g\n", corners[k].x,
                             corners[k].y, corners[k].z, normal.x, normal.y, normal.z, us[k], 1.0f - vs[k]);
        }
    }
    for (std::size_t quad = 0; quad < leaves.size() * cards; ++quad)
    {
        std::fprintf(obj, "f");
        for (UINT corner = 0; corner < 4; ++corner)
        {
            const std::size_t index = vertexBase + quad * 4 + corner + 1;
            std::fprintf(obj, " %zu/%zu/%zu", index, index, index);
        }
        std::fprintf(obj, "\n");
    }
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

bool WriteTreeGltf(TreeModel& tree, const std::string& path, const GltfImage* bark, std::string* error,
                   const GltfImage* leaves)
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
    if (tree.HasFoliage())
    {
        // One leaf material, made only once a leaf mesh asks for it.
        int leafMaterial = -1;
        AddTreeLeavesToGltf(
            gltf, tree, parts, "",
            [&](const ModelMeshContainer&, DWORD)
            {
                if (leafMaterial < 0)
                    leafMaterial = GltfDocument::Add(
                        gltf.materials,
                        GltfLeafMaterial("leaves", tree.leafMaterial, leaves ? gltf.Texture(*leaves) : -1));
                return leafMaterial;
            },
            &gltf.sceneNodes);
    }
    if (!parts.animation.empty())
        gltf.animations.push_back(parts.animation);
    if (!gltf.Write(path, &reason))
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

bool WriteTreeObj(TreeModel& tree, const std::string& objPath, const GltfImage* bark, std::string* error,
                  const GltfImage* leafImage)
{
    const std::string mtlPath = TreeObjMaterialPath(objPath);
    const std::string imagePath = bark ? TreeObjTexturePath(objPath, *bark) : "";
    if (bark && (imagePath == objPath || imagePath == mtlPath))
    {
        *error = imagePath + ": the bark image would replace the file it belongs to";
        return false;
    }
    std::vector<PlacedLeaf> leaves;
    if (tree.HasFoliage())
        if (const HRESULT result = tree.PlaceFoliage(leaves); FAILED(result))
        {
            const std::string why = DescribeTreeRefusal(result);
            *error = objPath + ": the leaves cannot be placed" + (why.empty() ? "" : ": " + why);
            return false;
        }
    if (!tree.HasFoliage())
        leafImage = nullptr;
    const std::string leafImagePath = leafImage ? TreeObjTexturePath(objPath, *leafImage) : "";
    if (leafImage && (leafImagePath == objPath || leafImagePath == mtlPath || leafImagePath == imagePath))
    {
        *error = leafImagePath + ": the leaf image would replace another file of the tree";
        return false;
    }
    // The files are written beside their targets and replace them only once all are whole; every
    // return before that leaves what was there.
    FileReplacement objFile, mtlFile, imageFile, leafImageFile;
    const std::pair<FileReplacement*, const std::string*> files[] = {{&objFile, &objPath},
                                                                     {&mtlFile, &mtlPath},
                                                                     {&imageFile, &imagePath},
                                                                     {&leafImageFile, &leafImagePath}};
    for (auto [file, path] : files)
        if (!path->empty() && !file->Open(*path))
        {
            *error = *path + ": cannot be written: " + file->Error();
            return false;
        }
    std::fprintf(mtlFile.Stream(), "# the bark of a tree from treegen\n");
    WriteMaterial(mtlFile.Stream(), "bark", tree.barkMaterial, bark, false, tree.barkTextureName);
    if (bark)
        std::fwrite(bark->bytes.data(), 1, bark->bytes.size(), imageFile.Stream());
    if (tree.HasFoliage())
        WriteMaterial(mtlFile.Stream(), "leaves", tree.leafMaterial, leafImage, true,
                      tree.GetLeafTextureName());
    if (leafImage)
        std::fwrite(leafImage->bytes.data(), 1, leafImage->bytes.size(), leafImageFile.Stream());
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
    if (!leaves.empty())
        WriteObjLeaves(obj, leaves, tree.GetFoliageParams().shape == LeafCrossedCards ? 2 : 1, vertexCount);
    for (auto [file, path] : files)
        if (!path->empty() && !file->Commit())
        {
            *error = *path + ": cannot be written: " + file->Error();
            return false;
        }
    return true;
}
