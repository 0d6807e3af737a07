#pragma once
// The ordinary and progressive mesh objects, and the algorithms the D3DX functions share.

#include "platform/core/Unknown.h"
#include "platform/d3dx/mesh/MeshGeometry.h"

#include <algorithm>

// Adjacency of `geometry` (three entries a face), corners matched by position within `epsilon`.
HRESULT BuildAdjacency(const MeshGeometry& geometry, float epsilon, DWORD* adjacency);

// A copy of `source` as an ordinary mesh with its vertices converted to `fvf`.
HRESULT CloneGeometry(const MeshGeometry& source, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                      ID3DXMesh** clone);

// Vertex-cache order per subset, attribute sort and compaction as the D3DXMESHOPT_ flags ask.
HRESULT OptimizeGeometry(MeshGeometry& geometry, DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut,
                         DWORD* faceRemap, ID3DXBuffer** vertexRemap);

// Groups the faces by attribute id, keeping their order within an id; returns, for each new face,
// the old one.
std::vector<DWORD> SortFacesByAttribute(std::vector<DWORD>& indices, std::vector<DWORD>& attributes);

// Reorders the faces of each run of equal attribute ids for the vertex cache; `order`, unless null,
// receives for each new face the old one (finding them costs more than the reordering of a small mesh).
void OrderFacesForVertexCache(std::vector<DWORD>& indices, const std::vector<DWORD>& attributes,
                              DWORD vertexCount, std::vector<DWORD>* order, bool strips);

// Whether every index names one of `vertexCount` vertices.
inline bool IndicesInRange(const std::vector<DWORD>& indices, DWORD vertexCount)
{
    return std::all_of(indices.begin(), indices.end(),
                       [vertexCount](DWORD index) { return index < vertexCount; });
}

// A new buffer holding a copy of the `size` bytes at `data`.
HRESULT CreateBufferHolding(const void* data, DWORD size, ID3DXBuffer** buffer);

// Lets the D3DX functions reach the geometry of the mesh objects made here.
class GeometryHolder
{
public:
    virtual MeshGeometry& Geometry() = 0;

protected:
    ~GeometryHolder() = default;
};

// The ID3DXBaseMesh operations that ordinary and progressive meshes answer from their geometry
// alike.
template <class Interface> class GeometryMesh : public RefCounted<Interface>, public GeometryHolder
{
public:
    MeshGeometry& Geometry() override { return geometry; }

    HRESULT DrawSubset(DWORD attribId) override { return geometry.DrawSubset(attribId); }
    DWORD GetNumFaces() override { return geometry.FaceCount(); }
    DWORD GetNumVertices() override { return geometry.VertexCount(); }
    DWORD GetFVF() override { return geometry.Fvf(); }
    DWORD GetNumBytesPerVertex() override { return geometry.VertexSize(); }
    DWORD GetOptions() override { return geometry.Options(); }
    HRESULT GetDevice(IDirect3DDevice9** device) override { return geometry.GetDevice(device); }
    HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** cloneMesh) override
    {
        return CloneGeometry(geometry, options, fvf, device, cloneMesh);
    }
    HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** vertexBuffer) override
    {
        return geometry.GetVertexBuffer(vertexBuffer);
    }
    HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** indexBuffer) override
    {
        return geometry.GetIndexBuffer(indexBuffer);
    }
    HRESULT LockVertexBuffer(DWORD flags, LPVOID* data) override
    {
        return geometry.LockVertexBuffer(flags, data);
    }
    HRESULT UnlockVertexBuffer() override { return geometry.UnlockVertexBuffer(); }
    HRESULT LockIndexBuffer(DWORD flags, LPVOID* data) override
    {
        return geometry.LockIndexBuffer(flags, data);
    }
    HRESULT UnlockIndexBuffer() override { return geometry.UnlockIndexBuffer(); }
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) override
    {
        return geometry.GetAttributeTable(table, size);
    }
    HRESULT GenerateAdjacency(FLOAT epsilon, DWORD* adjacency) override
    {
        return BuildAdjacency(geometry, epsilon, adjacency);
    }

protected:
    GeometryMesh() = default;

    MeshGeometry geometry;
};

class MeshObject final : public GeometryMesh<ID3DXMesh>
{
public:
    MeshObject() = default;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) override;
    HRESULT UnlockAttributeBuffer() override;
    HRESULT Optimize(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                     ID3DXBuffer** vertexRemap, ID3DXMesh** optimizedMesh) override;
    HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                            ID3DXBuffer** vertexRemap) override;
    HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE* table, DWORD size) override;
};

// A new `Object` (one reference) in *made once `setUp` has prepared it; otherwise, a failed allocation
// included, the object is released again, *made is null and setUp's failure code is returned.
template <class Object, class Interface, class SetUp> HRESULT MakeMeshObject(Interface** made, SetUp&& setUp)
{
    *made = nullptr;
    Object* object = nullptr;
    const HRESULT result = WithoutThrowing(
        [&]
        {
            object = new Object();
            return setUp(*object);
        });
    if (FAILED(result))
    {
        SafeRelease(object);
        return result;
    }
    *made = object;
    return S_OK;
}
