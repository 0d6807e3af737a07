/*
 * Converts a D3DX mesh, with its skin if it has one, into accessors and one mesh object of a
 * GltfDocument. ReadMesh first copies the locked buffers into plain arrays, mirroring Z and
 * sorting faces by attribute id. AddGltfMesh then stores those arrays, adds joints and weights for
 * a skin, and builds the primitives, which all share one set of vertex attributes and differ in
 * indices and material. Index winding is left alone until GltfDocument::Triangles reverses it.
 */
#include "GltfMesh.h"

#include "platform/d3d9/FvfLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
// One mesh's vertices in glTF's convention and its faces by attribute id.
struct MeshArrays
{
    // The optional arrays below stay empty when the mesh has no such data, and AddGltfMesh leaves
    // out the attribute of an empty array.
    DWORD vertexCount = 0;
    std::vector<float> positions, normals, uvs;
    std::vector<std::uint8_t> colours;                 // red, green, blue, alpha per vertex
    // Being an ordered map, it yields the primitives in ascending attribute id, whatever order the
    // faces came in.
    std::map<DWORD, std::vector<std::uint32_t>> faces; // three indices per face, our winding
};

// Needs all three buffers locked at once; when a lock fails, the ones already taken are released
// and `out` is left untouched.
bool ReadMesh(ID3DXMesh* mesh, bool colours, MeshArrays* out)
{
    const FvfLayout layout = DescribeFvf(mesh->GetFVF());
    // The vertex loop reads exactly three floats from the start of each vertex, so any other kind
    // of position is refused.
    if (!layout.valid || layout.positionFloats != 3)
        return false;
    const DWORD stride = mesh->GetNumBytesPerVertex();
    const DWORD vertexCount = mesh->GetNumVertices(), faceCount = mesh->GetNumFaces();
    const bool wide = mesh->GetOptions() & D3DXMESH_32BIT;
    void* vertexData = nullptr;
    void* indexData = nullptr;
    DWORD* attributes = nullptr;
    if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertexData)))
        return false;
    if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &indexData)))
    {
        mesh->UnlockVertexBuffer();
        return false;
    }
    if (FAILED(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes)))
    {
        mesh->UnlockIndexBuffer();
        mesh->UnlockVertexBuffer();
        return false;
    }
    out->vertexCount = vertexCount;
    const auto* bytes = static_cast<const BYTE*>(vertexData);
    const bool hasNormals = layout.normal != FvfLayout::kAbsent;
    // Only the first texture coordinate set is read, and only its first two floats; a one-float
    // set counts as none.
    const bool hasUvs = layout.texCount > 0 && layout.texFloats[0] >= 2;
    out->positions.reserve(std::size_t{vertexCount} * 3);
    out->normals.reserve(hasNormals ? std::size_t{vertexCount} * 3 : 0);
    out->uvs.reserve(hasUvs ? std::size_t{vertexCount} * 2 : 0);
    const bool hasColours = colours && layout.diffuse != FvfLayout::kAbsent;
    out->colours.reserve(hasColours ? std::size_t{vertexCount} * 4 : 0);
    for (DWORD i = 0; i < vertexCount; ++i)
    {
        const BYTE* vertex = bytes + std::size_t{i} * stride;
        float p[3];
        std::memcpy(p, vertex, sizeof p);
        // Z changes sign here and in the normals below, so (1, 2, 3) is stored as (1, 2, -3).
        // Triangle winding must be reversed to match, which happens when the indices are added.
        out->positions.insert(out->positions.end(), {p[0], p[1], -p[2]});
        if (hasNormals)
        {
            D3DXVECTOR3 n;
            std::memcpy(&n, vertex + layout.normal, sizeof n);
            // glTF wants unit normals. Zero, tiny and infinite ones cannot be normalised and
            // become straight up; writing the test as !(length > limit) catches NaN too, since
            // every comparison with NaN is false.
            if (!(D3DXVec3Length(&n) > 1e-6f) || !std::isfinite(D3DXVec3Length(&n)))
                n = D3DXVECTOR3(0, 1, 0);
            D3DXVec3Normalize(&n, &n);
            out->normals.insert(out->normals.end(), {n.x, n.y, -n.z});
        }
        if (hasUvs)
        {
            float uv[2];
            std::memcpy(uv, vertex + layout.texOffset[0], sizeof uv);
            out->uvs.insert(out->uvs.end(), {uv[0], uv[1]});
        }
        if (hasColours)
        {
            D3DCOLOR colour = 0;
            std::memcpy(&colour, vertex + layout.diffuse, sizeof colour);
            // D3DCOLOR packs ARGB in one word, while glTF wants the bytes as red, green, blue,
            // alpha: 0xFF804020 is stored as 80, 40, 20, FF.
            out->colours.insert(out->colours.end(),
                                {static_cast<std::uint8_t>(colour >> 16),
                                 static_cast<std::uint8_t>(colour >> 8), static_cast<std::uint8_t>(colour),
                                 static_cast<std::uint8_t>(colour >> 24)});
        }
    }
    for (DWORD f = 0; f < faceCount; ++f)
    {
        // A list comes into being with its first face, so no attribute id ever has an empty one
        // and no primitive is without triangles.
        std::vector<std::uint32_t>& list = out->faces[attributes[f]];
        for (int corner = 0; corner < 3; ++corner)
        {
            const std::size_t at = std::size_t{f} * 3 + corner;
            list.push_back(wide ? static_cast<const std::uint32_t*>(indexData)[at]
                                : static_cast<const std::uint16_t*>(indexData)[at]);
        }
    }
    mesh->UnlockAttributeBuffer();
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
    return true;
}
} // namespace

// Both -1 returns come before the first accessor is added, so a mesh that is turned down leaves
// the document as it was. `material` is called once per attribute id and may itself add to the
// document.
int AddGltfMesh(GltfDocument& gltf, ID3DXMesh* mesh, const std::string& name,
                const std::function<int(DWORD)>& material, ID3DXSkinInfo* skin,
                const std::map<std::string, D3DXMATRIX>* bindCorrections, int* inverseBinds, bool colours)
{
    if (!mesh)
        return -1;
    MeshArrays arrays;
    if (!ReadMesh(mesh, colours, &arrays) || arrays.faces.empty())
        return -1;
    // glTF requires min and max on POSITION, hence the bounds here and not on the other
    // attributes.
    std::string attributesText =
        "{\"POSITION\":" +
        std::to_string(gltf.Floats(arrays.positions, 3, "VEC3", true, GltfDocument::kVertices));
    if (!arrays.normals.empty())
        attributesText += ",\"NORMAL\":" + std::to_string(gltf.Floats(arrays.normals, 3, "VEC3", false,
                                                                      GltfDocument::kVertices));
    if (!arrays.uvs.empty())
        attributesText += ",\"TEXCOORD_0\":" +
                          std::to_string(gltf.Floats(arrays.uvs, 2, "VEC2", false, GltfDocument::kVertices));
    // "normalized" makes a reader take the bytes 0 to 255 as 0.0 to 1.0.
    if (!arrays.colours.empty())
        attributesText +=
            ",\"COLOR_0\":" +
            std::to_string(gltf.Accessor(
                gltf.View(arrays.colours.data(), arrays.colours.size(), GltfDocument::kVertices), 5121,
                arrays.vertexCount, "VEC4", ",\"normalized\":true"));
    if (skin)
    {
        // Each vertex keeps its four strongest influences, renormalised to sum to 1.
        std::vector<std::vector<std::pair<float, std::uint16_t>>> influences(arrays.vertexCount);
        // One matrix of 16 floats per bone, in bone order. JOINTS_0 holds the same bone numbers,
        // so the node's joint list has to keep that order as well.
        std::vector<float> binds;
        for (DWORD bone = 0; bone < skin->GetNumBones(); ++bone)
        {
            const DWORD count = skin->GetNumBoneInfluences(bone);
            std::vector<DWORD> vertices(count);
            std::vector<float> weights(count);
            if (count)
                skin->GetBoneInfluence(bone, vertices.data(), weights.data());
            // Influences on vertices the mesh does not have are dropped, as are weights that are
            // zero, negative or NaN. Every weight kept is therefore above 0, which the division
            // further down relies on.
            for (DWORD k = 0; k < count; ++k)
                if (vertices[k] < arrays.vertexCount && weights[k] > 0)
                    influences[vertices[k]].emplace_back(weights[k], static_cast<std::uint16_t>(bone));
            D3DXMATRIX bind = *skin->GetBoneOffsetMatrix(bone);
            const char* boneName = skin->GetBoneName(bone);
            // With row vectors the left factor acts first: the bone's offset, then the correction.
            // A bone without a name or an entry in the map keeps its plain offset.
            if (bindCorrections && boneName)
                if (const auto found = bindCorrections->find(boneName); found != bindCorrections->end())
                    bind = bind * found->second;
            float mirrored[16];
            MirrorMatrix(bind, mirrored);
            // In column-major order these four are the matrix's bottom row, which glTF requires to
            // be exactly 0, 0, 0, 1; rounding in the matrices could leave it slightly off.
            mirrored[3] = mirrored[7] = mirrored[11] = 0.0f;
            mirrored[15] = 1.0f;
            binds.insert(binds.end(), mirrored, mirrored + 16);
        }
        // Slots without an influence stay at joint 0 with weight 0.
        std::vector<std::uint16_t> joints(std::size_t{arrays.vertexCount} * 4, 0);
        std::vector<float> weights(std::size_t{arrays.vertexCount} * 4, 0.0f);
        for (DWORD v = 0; v < arrays.vertexCount; ++v)
        {
            auto& list = influences[v];
            // Strongest first, so that the cut to four below drops the weakest.
            std::sort(list.begin(), list.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
            if (list.size() > 4)
                list.resize(4);
            // Summed after the cut: of 0.4, 0.3, 0.15, 0.1 and 0.05 the last is dropped, the sum
            // is 0.95, and the first weight becomes 0.4 / 0.95, about 0.421.
            float sum = 0;
            for (const auto& influence : list)
                sum += influence.first;
            // Without this case the weights would all be 0, and glTF needs them to sum to 1.
            if (list.empty())
            {
                weights[4 * v] = 1.0f; // unweighted: it follows the first joint
                continue;
            }
            for (std::size_t k = 0; k < list.size(); ++k)
            {
                joints[4 * v + k] = list[k].second;
                weights[4 * v + k] = list[k].first / sum;
            }
        }
        // Made one after the other: the operands of one `+` chain may be evaluated in any order,
        // and the file's accessor numbers must not depend on the compiler.
        const int jointAccessor =
            gltf.Accessor(gltf.View(joints.data(), joints.size() * 2, GltfDocument::kVertices), 5123,
                          arrays.vertexCount, "VEC4");
        const int weightAccessor = gltf.Floats(weights, 4, "VEC4", false, GltfDocument::kVertices);
        attributesText += ",\"JOINTS_0\":" + std::to_string(jointAccessor) +
                          ",\"WEIGHTS_0\":" + std::to_string(weightAccessor);
        // Target 0, since these matrices are neither vertex attributes nor indices.
        if (inverseBinds)
            *inverseBinds = gltf.Floats(binds, 16, "MAT4", false, 0);
    }
    attributesText += "}";
    std::vector<std::string> primitives;
    // Every primitive repeats the same attribute text, so the vertices are stored once, and each
    // index list counts from the mesh's first vertex.
    for (const auto& [attributeId, indices] : arrays.faces)
    {
        // ReadMesh widened all indices to 32 bits, so the 16-bit argument is null; Triangles
        // narrows them again when the vertex count allows.
        const int accessor = gltf.Triangles(nullptr, indices.data(), indices.size() / 3, arrays.vertexCount);
        primitives.push_back("{\"attributes\":" + attributesText +
                             ",\"indices\":" + std::to_string(accessor) +
                             ",\"material\":" + std::to_string(material(attributeId)) + "}");
    }
    return GltfDocument::Add(gltf.meshes, "{\"name\":" + GltfQuoted(name) + ",\"primitives\":[" +
                                              GltfJoin(primitives) + "]}");
}
