// Builds the D3DX mesh and skin of one .x mesh.

#include "platform/d3dx/xfile/XLoaderObjects.h"

#include "platform/d3dx/xfile/XMeshAssembly.h"

#include <cstring>
#include <new>

namespace
{

// Turns a mesh as read from the file into a D3DX mesh with adjacency, materials and, when it has
// bones, skin info. CreateXMeshObjects assembles the triangles first, creates the mesh with the
// FVF from XMeshFvf, and copies vertices, indices and attributes through locked buffers before it
// asks D3DX for adjacency and builds the skin. The vertex writer packs fields behind a moving
// pointer, so its order (position, normal, colour, texture coordinates) and its conditions must
// match XMeshFvf exactly. A failing step clears the output.
HRESULT FillVertices(ID3DXMesh* mesh, const XMeshData& data, const XAssembledMesh& assembled)
{
    void* locked = nullptr;
    const HRESULT result = mesh->LockVertexBuffer(0, &locked);
    if (FAILED(result))
        return result;
    auto* out = static_cast<unsigned char*>(locked);
    for (std::size_t v = 0; v < assembled.sourceVertex.size(); ++v)
    {
        const std::uint32_t source = assembled.sourceVertex[v];
        auto put = [&out](const void* value, std::size_t size)
        {
            std::memcpy(out, value, size);
            out += size;
        };
        put(&data.positions[source], sizeof(D3DVECTOR));
        if (data.hasNormals)
            put(&assembled.normals[v], sizeof(D3DVECTOR));
        if (data.hasColors)
            put(&data.colors[source], sizeof(D3DCOLOR));
        if (data.hasTextureCoords)
            put(&data.textureCoords[source], sizeof(D3DXVECTOR2));
    }
    return mesh->UnlockVertexBuffer();
}

HRESULT FillFaces(ID3DXMesh* mesh, const XAssembledMesh& assembled)
{
    void* locked = nullptr;
    HRESULT result = mesh->LockIndexBuffer(0, &locked);
    if (FAILED(result))
        return result;
    // The width is asked of the mesh, not derived from the vertex count, because the caller's
    // options may already hold D3DXMESH_32BIT for a small mesh. Without that flag there are at
    // most 0xFFFF vertices, so the largest index is 0xFFFE and the narrowing loses nothing.
    if (mesh->GetOptions() & D3DXMESH_32BIT)
        std::memcpy(locked, assembled.indices.data(), assembled.indices.size() * sizeof(std::uint32_t));
    else
        for (std::size_t i = 0; i < assembled.indices.size(); ++i)
            static_cast<std::uint16_t*>(locked)[i] = static_cast<std::uint16_t>(assembled.indices[i]);
    result = mesh->UnlockIndexBuffer();
    if (FAILED(result))
        return result;

    DWORD* attributes = nullptr;
    result = mesh->LockAttributeBuffer(0, &attributes);
    if (FAILED(result))
        return result;
    std::memcpy(attributes, assembled.attributes.data(), assembled.attributes.size() * sizeof(DWORD));
    return mesh->UnlockAttributeBuffer();
}

HRESULT CreateSkin(const XMeshData& data, const XAssembledMesh& assembled, DWORD fvf, XMeshObjects& out)
{
    // The header's bone count can be compared here because all bones have been read by now; a mesh
    // without a header is taken with the bones it has.
    if (data.hasSkinHeader && data.boneCount != data.bones.size())
        return E_FAIL;
    const DWORD vertexCount = DWORD(assembled.sourceVertex.size());
    HRESULT result = D3DXCreateSkinInfoFVF(vertexCount, fvf, DWORD(data.bones.size()), out.skin.Receive());
    if (FAILED(result))
        return result;

    // The vertices that stand for each file position: the position itself and its copies.
    const std::size_t positions = data.positions.size();
    // Groups the copies by source position: entries firstCopy[p] up to firstCopy[p + 1] of copies
    // belong to position p. With 3 positions and vertices 3, 4, 5 copied from 2, 0, 2, the counts
    // 0,1,0,2 sum to 0,1,1,3 and copies becomes 4,3,5, so position 2 owns entries 1 and 2,
    // vertices 3 and 5.
    std::vector<std::uint32_t> firstCopy(positions + 1, 0), copies(vertexCount - positions);
    for (std::size_t v = positions; v < vertexCount; ++v)
        ++firstCopy[assembled.sourceVertex[v] + 1];
    for (std::size_t p = 0; p < positions; ++p)
        firstCopy[p + 1] += firstCopy[p];
    std::vector<std::uint32_t> filled(firstCopy.begin(), firstCopy.end() - 1);
    for (std::size_t v = positions; v < vertexCount; ++v)
        copies[filled[assembled.sourceVertex[v]]++] = std::uint32_t(v);

    std::vector<DWORD> vertices;
    std::vector<float> weights;
    for (DWORD bone = 0; bone < data.bones.size(); ++bone)
    {
        const XSkinWeightsData& source = data.bones[bone];
        vertices.clear();
        weights.clear();
        for (std::size_t i = 0; i < source.vertices.size(); ++i)
        {
            // Weights name file positions. A copy left out here would stay behind when its bone
            // moves and tear the surface, so each copy gets the same weight. p must be below the
            // position count, which ReadXScene checks.
            const std::uint32_t p = source.vertices[i];
            vertices.push_back(p);
            weights.push_back(source.weights[i]);
            for (std::uint32_t c = firstCopy[p]; c < firstCopy[p + 1]; ++c)
            {
                vertices.push_back(copies[c]);
                weights.push_back(source.weights[i]);
            }
        }
        if (FAILED(result = out.skin->SetBoneName(bone, source.boneName.c_str())) ||
            FAILED(result = out.skin->SetBoneOffsetMatrix(bone, &source.offset)) ||
            FAILED(result = out.skin->SetBoneInfluence(bone, DWORD(vertices.size()), vertices.data(),
                                                       weights.data())))
            return result;
    }
    return S_OK;
}

} // namespace

DWORD XMeshFvf(const XMeshData& data)
{
    DWORD fvf = D3DFVF_XYZ;
    if (data.hasNormals)
        fvf |= D3DFVF_NORMAL;
    if (data.hasColors)
        fvf |= D3DFVF_DIFFUSE;
    if (data.hasTextureCoords)
        fvf |= D3DFVF_TEX1;
    return fvf;
}

HRESULT CreateXMeshObjects(const XMeshData& data, DWORD options, IDirect3DDevice9* device, XMeshObjects& out)
{
    out = XMeshObjects{};
    try
    {
        out.fileVertexCount = DWORD(data.positions.size());
        out.filePolygonCount = DWORD(data.polygonSizes.size());
        const XAssembledMesh assembled = AssembleXMesh(data);
        const std::size_t vertexCount = assembled.sourceVertex.size();
        const std::size_t faceCount = assembled.attributes.size();
        // An empty mesh is no error: S_FALSE leaves the mesh unset and the materials empty, but
        // keeps the two file counts set above.
        if (vertexCount == 0 || faceCount == 0)
            return S_FALSE;
        if (vertexCount > 0xFFFF)
            options |= D3DXMESH_32BIT;
        const DWORD fvf = XMeshFvf(data);
        HRESULT result =
            D3DXCreateMeshFVF(DWORD(faceCount), DWORD(vertexCount), options, fvf, device, out.mesh.Receive());
        if (FAILED(result) || FAILED(result = FillVertices(out.mesh.Get(), data, assembled)) ||
            FAILED(result = FillFaces(out.mesh.Get(), assembled)))
        {
            out = XMeshObjects{};
            return result;
        }
        out.adjacency.resize(faceCount * 3);
        if (FAILED(result = out.mesh->GenerateAdjacency(0.0f, out.adjacency.data())) ||
            (!data.bones.empty() && FAILED(result = CreateSkin(data, assembled, fvf, out))))
        {
            out = XMeshObjects{};
            return result;
        }
        out.materials.resize(data.materials.size());
        for (std::size_t i = 0; i < data.materials.size(); ++i)
        {
            out.materials[i].MatD3D = data.materials[i].material;
            // pTextureFilename borrows the string inside data instead of copying it, so data must
            // outlive these materials and its strings must not change.
            const std::string& texture = data.materials[i].textureFileName;
            out.materials[i].pTextureFilename =
                texture.empty() ? nullptr : const_cast<char*>(texture.c_str());
        }
        return S_OK;
    }
    catch (const std::bad_alloc&)
    {
        out = XMeshObjects{};
        return E_OUTOFMEMORY;
    }
}
