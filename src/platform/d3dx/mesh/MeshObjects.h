#pragma once
// The ordinary and progressive mesh objects, and the algorithms the D3DX functions share.

#include "platform/core/Unknown.h"
#include "platform/d3dx/mesh/MeshGeometry.h"

// Lets the D3DX functions reach the geometry of the mesh objects made here.
class GeometryHolder
{
public:
    virtual MeshGeometry& Geometry() = 0;

protected:
    ~GeometryHolder() = default;
};

class MeshObject final : public RefCounted<ID3DXMesh>, public GeometryHolder
{
public:
    MeshObject() = default;
    MeshGeometry& Geometry() override { return geometry; }

    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT DrawSubset(DWORD attribId) override;
    DWORD GetNumFaces() override;
    DWORD GetNumVertices() override;
    DWORD GetFVF() override;
    DWORD GetNumBytesPerVertex() override;
    DWORD GetOptions() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** cloneMesh) override;
    HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** vertexBuffer) override;
    HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** indexBuffer) override;
    HRESULT LockVertexBuffer(DWORD flags, LPVOID* data) override;
    HRESULT UnlockVertexBuffer() override;
    HRESULT LockIndexBuffer(DWORD flags, LPVOID* data) override;
    HRESULT UnlockIndexBuffer() override;
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) override;
    HRESULT GenerateAdjacency(FLOAT epsilon, DWORD* adjacency) override;
    HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) override;
    HRESULT UnlockAttributeBuffer() override;
    HRESULT Optimize(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                     ID3DXBuffer** vertexRemap, ID3DXMesh** optimizedMesh) override;
    HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                            ID3DXBuffer** vertexRemap) override;
    HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE* table, DWORD size) override;

private:
    MeshGeometry geometry;
};

// A new ordinary mesh object, as D3DXCreateMeshFVF makes it.
HRESULT CreateMeshObject(DWORD faces, DWORD vertices, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                         MeshObject** mesh);

// Adjacency of `geometry` (three entries a face), corners matched by position within `epsilon`.
HRESULT BuildAdjacency(const MeshGeometry& geometry, float epsilon, DWORD* adjacency);

// For each vertex, the first vertex whose position lies within `epsilon` of it in every coordinate.
std::vector<DWORD> FindPointReps(const MeshGeometry& geometry, float epsilon);

// A copy of `source` as an ordinary mesh with its vertices converted to `fvf`.
HRESULT CloneGeometry(const MeshGeometry& source, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                      ID3DXMesh** clone);

// Vertex-cache order per subset, attribute sort and compaction as the D3DXMESHOPT_ flags ask.
HRESULT OptimizeGeometry(MeshGeometry& geometry, DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut,
                         DWORD* faceRemap, ID3DXBuffer** vertexRemap);

// Reorders the faces of each run of equal attribute ids for the vertex cache; `order` receives, for
// each new face, the old one.
void OrderFacesForVertexCache(std::vector<DWORD>& indices, const std::vector<DWORD>& attributes,
                              DWORD vertexCount, std::vector<DWORD>& order, bool strips);

// Writes three neighbours a face for faces whose corners carry the given position representatives
// (kNoNeighbour for a corner that matches nothing).
void PairHalfEdges(const std::vector<DWORD>& cornerReps, DWORD* adjacency);
