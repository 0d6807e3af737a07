/*
 * Answers the calls an ordinary mesh adds to those it shares with progressive meshes, and creates
 * such meshes. Attribute locks, the attribute table and in-place optimisation go straight to the
 * geometry the object holds. Optimize instead clones that geometry and optimises the clone, so the
 * source keeps its own faces and vertices.
 */
#include "platform/d3dx/mesh/MeshObjects.h"

HRESULT MeshObject::QueryInterface(REFIID riid, void** object)
{
    return QueryAmong(riid, object, {&IID_ID3DXBaseMesh, &IID_ID3DXMesh});
}

HRESULT MeshObject::LockAttributeBuffer(DWORD flags, DWORD** data)
{
    return geometry.LockAttributeBuffer(flags, data);
}
HRESULT MeshObject::UnlockAttributeBuffer()
{
    return geometry.UnlockAttributeBuffer();
}

HRESULT MeshObject::Optimize(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                             ID3DXBuffer** vertexRemap, ID3DXMesh** optimizedMesh)
{
    if (!optimizedMesh)
        return D3DERR_INVALIDCALL;
    *optimizedMesh = nullptr;
    // Splits one flags word between two calls: the top ten bits steer the optimisation, the rest
    // become the clone's options. 0x02000220 thus gives 0x220 to CloneGeometry and 0x02000000 to
    // OptimizeInplace.
    constexpr DWORD kOptimizationBits = 0xFFC00000;
    ID3DXMesh* clone = nullptr;
    HRESULT result =
        CloneGeometry(geometry, flags & ~kOptimizationBits, geometry.Fvf(), geometry.Device(), &clone);
    if (FAILED(result))
        return result;
    result =
        clone->OptimizeInplace(flags & kOptimizationBits, adjacencyIn, adjacencyOut, faceRemap, vertexRemap);
    if (FAILED(result))
    {
        // The caller never receives this clone, so its reference is dropped here; *optimizedMesh
        // is still null.
        clone->Release();
        return result;
    }
    *optimizedMesh = clone;
    return S_OK;
}

HRESULT MeshObject::OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut,
                                    DWORD* faceRemap, ID3DXBuffer** vertexRemap)
{
    return OptimizeGeometry(geometry, flags, adjacencyIn, adjacencyOut, faceRemap, vertexRemap);
}

HRESULT MeshObject::SetAttributeTable(const D3DXATTRIBUTERANGE* table, DWORD size)
{
    return geometry.SetAttributeTable(table, size);
}

// Callers rely on: a zero-filled mesh with one reference and device buffers already made, or a
// failure code and a null *mesh.
HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf,
                          IDirect3DDevice9* device, ID3DXMesh** mesh)
{
    // MakeMeshObject writes null through this pointer before anything else, so it must be checked
    // first.
    if (!mesh)
        return D3DERR_INVALIDCALL;
    return MakeMeshObject<MeshObject>(
        mesh, [&](MeshObject& made)
        { return made.Geometry().Initialize(numFaces, numVertices, options, fvf, device); });
}
