#pragma once
// The data every mesh object keeps: the system copy of vertices, indices and attribute ids, the
// attribute table, and the device buffers the vertices and indices are mirrored into.

#include "platform/d3d9/FvfLayout.h"
#include "platform/d3dx/mesh/D3DXMesh.h"

#include <cmath>
#include <new>
#include <utility>
#include <vector>

class MeshGeometry
{
public:
    MeshGeometry() = default;
    MeshGeometry(const MeshGeometry&) = delete;
    MeshGeometry& operator=(const MeshGeometry&) = delete;
    ~MeshGeometry();

    // Zeroed contents and device buffers; D3DERR_INVALIDCALL for counts or formats no mesh can have.
    HRESULT Initialize(DWORD faces, DWORD vertexCount, DWORD meshOptions, DWORD meshFvf,
                       IDirect3DDevice9* meshDevice);

    DWORD FaceCount() const { return faceCount; }
    DWORD VertexCount() const { return vertexCount; }
    DWORD Fvf() const { return fvf; }
    DWORD Options() const { return options; }
    DWORD VertexSize() const { return layout.size; }
    const FvfLayout& Layout() const { return layout; }
    bool Uses32BitIndices() const { return (options & D3DXMESH_32BIT) != 0; }
    IDirect3DDevice9* Device() const { return device; }

    BYTE* Vertex(DWORD vertex) { return vertices.data() + std::size_t{vertex} * layout.size; }
    const BYTE* Vertex(DWORD vertex) const { return vertices.data() + std::size_t{vertex} * layout.size; }
    const float* Position(DWORD vertex) const { return reinterpret_cast<const float*>(Vertex(vertex)); }
    bool FinitePosition(DWORD vertex) const
    {
        const float* position = Position(vertex);
        return std::isfinite(position[0]) && std::isfinite(position[1]) && std::isfinite(position[2]);
    }
    std::vector<DWORD> ReadIndices() const;
    std::vector<DWORD>& Attributes() { return attributes; }
    const std::vector<DWORD>& Attributes() const { return attributes; }
    std::vector<D3DXATTRIBUTERANGE>& Table() { return table; }
    const std::vector<D3DXATTRIBUTERANGE>& Table() const { return table; }
    std::vector<BYTE>& VertexBytes() { return vertices; }

    // Replace the contents; the device's copy follows (new buffers when the size grows).
    HRESULT WriteIndices(const std::vector<DWORD>& indices);
    HRESULT ReplaceVertices(std::vector<BYTE> bytes);
    // The vertices, indices, attribute ids and table of `source`, which has this geometry's vertex
    // format and index width, copied as they are.
    HRESULT CopyContents(const MeshGeometry& source);
    // Marks vertices written in place for the device. The device buffers are made and filled only
    // when a draw or a caller needs them, so the steps that rewrite a mesh while it is prepared
    // (welding, optimising, blending) upload nothing, and a mesh that is never drawn has none.
    HRESULT UploadVertices();
    // Recomputes the vertex range of each table entry from its faces.
    void RefreshTableRanges();
    // An attribute table of the runs of equal ids (one entry per id when the faces are sorted).
    void BuildTableFromRuns();

    // The ID3DXBaseMesh operations the mesh objects forward.
    HRESULT DrawSubset(DWORD attribId);
    HRESULT GetDevice(IDirect3DDevice9** out);
    HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** out);
    HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** out);
    HRESULT LockVertexBuffer(DWORD flags, void** data);
    HRESULT UnlockVertexBuffer();
    HRESULT LockIndexBuffer(DWORD flags, void** data);
    HRESULT UnlockIndexBuffer();
    HRESULT LockAttributeBuffer(DWORD flags, DWORD** data);
    HRESULT UnlockAttributeBuffer();
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* out, DWORD* size) const;
    HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE* entries, DWORD size);

private:
    DWORD Index(std::size_t corner) const;
    HRESULT UploadIndices();
    // Brings the device buffers up to date with the system copy.
    HRESULT SyncVertexBuffer();
    HRESULT SyncIndexBuffer();
    D3DPOOL Pool() const;
    void ReleaseVertexBuffer();
    void ReleaseIndexBuffer();
    HRESULT BindAndDraw(DWORD startFace, DWORD faces, DWORD minVertex, DWORD vertexSpan);
    // The smallest and largest index among corners [first, last), read at the mesh's index width.
    std::pair<DWORD, DWORD> CornerRange(std::size_t first, std::size_t last) const;

    DWORD faceCount = 0;
    DWORD vertexCount = 0;
    DWORD fvf = 0;
    DWORD options = 0;
    FvfLayout layout;
    std::vector<BYTE> vertices;
    std::vector<BYTE> indices;
    std::vector<DWORD> attributes;
    std::vector<D3DXATTRIBUTERANGE> table;
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    DWORD largestIndex = 0; // of the faces, as last written to the device
    UINT vertexBufferBytes = 0;
    UINT indexBufferBytes = 0;
    // Set once a draw has bound the buffers, so that releasing them checks the device's bindings.
    bool boundForDrawing = false;
    bool vertexBufferStale = false;
    bool indexBufferStale = false;
    bool vertexBufferHandedOut = false;
    bool indexBufferHandedOut = false;
    bool vertexLocked = false;
    bool indexLocked = false;
    bool attributeLocked = false;
    bool vertexLockWrites = false;
    bool indexLockWrites = false;
};

// Runs `work` and turns a failed allocation inside it into E_OUTOFMEMORY, so none escapes a D3DX call.
template <class Work> HRESULT WithoutThrowing(Work&& work)
{
    try
    {
        return work();
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
}

// The geometry of a mesh object made here; null for any other ID3DXBaseMesh.
MeshGeometry* GeometryOf(ID3DXBaseMesh* mesh);
