#pragma once
// Small meshes for the mesh tests and the benchmark: grids split into attribute bands, made on any
// device through D3DXCreateMeshFVF.

#include "platform/d3dx/mesh/D3DXMesh.h"

#include <algorithm>
#include <cstring>
#include <vector>

// The common vertex: position, normal, one texture pair (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1).
struct ShapeVertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
inline constexpr DWORD kShapeFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

struct Shape
{
    std::vector<ShapeVertex> vertices;
    std::vector<DWORD> indices;
    std::vector<DWORD> attributes;
};

// A grid of `columns` × `rows` unit quads in the plane z = 0, facing -z (clockwise on screen), two
// triangles a quad; the rows are split into `bands` attribute ids from the bottom up. With `shared`
// false every quad has four vertices of its own (duplicates at the same places for welding).
inline Shape MakeGrid(DWORD columns, DWORD rows, DWORD bands, bool shared = true)
{
    Shape shape;
    auto vertex = [&](DWORD x, DWORD y)
    {
        shape.vertices.push_back({float(x), float(y), 0, 0, 0, -1, float(x) / columns, float(y) / rows});
        return DWORD(shape.vertices.size() - 1);
    };
    if (shared)
        for (DWORD y = 0; y <= rows; ++y)
            for (DWORD x = 0; x <= columns; ++x)
                vertex(x, y);
    for (DWORD y = 0; y < rows; ++y)
        for (DWORD x = 0; x < columns; ++x)
        {
            DWORD a, b, c, d; // (x,y) (x,y+1) (x+1,y+1) (x+1,y)
            if (shared)
            {
                a = y * (columns + 1) + x;
                b = a + columns + 1;
                c = b + 1;
                d = a + 1;
            }
            else
            {
                a = vertex(x, y);
                b = vertex(x, y + 1);
                c = vertex(x + 1, y + 1);
                d = vertex(x + 1, y);
            }
            shape.indices.insert(shape.indices.end(), {a, b, c, a, c, d});
            const DWORD band = y * bands / rows;
            shape.attributes.insert(shape.attributes.end(), {band, band});
        }
    return shape;
}

// A mesh holding `shape`, or null (with a failed expectation left to the caller) on failure.
inline ID3DXMesh* MakeMesh(IDirect3DDevice9* device, const Shape& shape, DWORD options = D3DXMESH_MANAGED)
{
    ID3DXMesh* mesh = nullptr;
    const DWORD faces = DWORD(shape.indices.size() / 3);
    const DWORD vertices = DWORD(shape.vertices.size());
    if (vertices > 0xFFFF)
        options |= D3DXMESH_32BIT;
    if (FAILED(D3DXCreateMeshFVF(faces, vertices, options, kShapeFvf, device, &mesh)))
        return nullptr;
    void* data = nullptr;
    mesh->LockVertexBuffer(0, &data);
    std::memcpy(data, shape.vertices.data(), shape.vertices.size() * sizeof(ShapeVertex));
    mesh->UnlockVertexBuffer();
    mesh->LockIndexBuffer(0, &data);
    if (options & D3DXMESH_32BIT)
        std::memcpy(data, shape.indices.data(), shape.indices.size() * 4);
    else
        for (std::size_t i = 0; i < shape.indices.size(); ++i)
            static_cast<WORD*>(data)[i] = WORD(shape.indices[i]);
    mesh->UnlockIndexBuffer();
    DWORD* ids = nullptr;
    mesh->LockAttributeBuffer(0, &ids);
    std::memcpy(ids, shape.attributes.data(), shape.attributes.size() * 4);
    mesh->UnlockAttributeBuffer();
    return mesh;
}

// The mesh's contents read back through its locks.
inline Shape ReadMesh(ID3DXBaseMesh* mesh)
{
    Shape shape;
    const DWORD stride = mesh->GetNumBytesPerVertex();
    void* data = nullptr;
    mesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
    for (DWORD v = 0; v < mesh->GetNumVertices(); ++v)
    {
        ShapeVertex vertex{};
        std::memcpy(&vertex, static_cast<const BYTE*>(data) + v * stride,
                    std::min<DWORD>(stride, sizeof vertex));
        shape.vertices.push_back(vertex);
    }
    mesh->UnlockVertexBuffer();
    mesh->LockIndexBuffer(D3DLOCK_READONLY, &data);
    const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
    for (DWORD i = 0; i < mesh->GetNumFaces() * 3; ++i)
        shape.indices.push_back(wide ? static_cast<const DWORD*>(data)[i]
                                     : static_cast<const WORD*>(data)[i]);
    mesh->UnlockIndexBuffer();
    ID3DXMesh* plain = nullptr;
    if (SUCCEEDED(mesh->QueryInterface(IID_ID3DXMesh, reinterpret_cast<void**>(&plain))))
    {
        DWORD* ids = nullptr;
        plain->LockAttributeBuffer(D3DLOCK_READONLY, &ids);
        shape.attributes.assign(ids, ids + mesh->GetNumFaces());
        plain->UnlockAttributeBuffer();
        plain->Release();
    }
    return shape;
}
