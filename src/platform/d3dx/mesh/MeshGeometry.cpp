/*
 * Holds a mesh's vertices, indices and attribute ids in system memory and treats the device
 * buffers as a cache of the first two. Writers change the system copy and then pass through
 * UploadVertices or UploadIndices, which mark the matching buffer stale; the Sync methods create
 * or refill it when a draw or a Get call needs it. After a buffer has been handed out, each upload
 * syncs at once. DrawSubset picks faces through the attribute table, or through the ids when the
 * table is empty. Initialize has to succeed first, since the rest relies on the device and the
 * vertex size it sets.
 */
#include "platform/d3dx/mesh/MeshGeometry.h"

#include "platform/d3dx/mesh/MeshObjects.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
// Buffer sizes reach the device as 32-bit values, so byte counts are computed in 64 bits and held
// to this limit before they are narrowed.
constexpr std::uint64_t kMaxBytes = 0xFFFFFFFFull;

// Vertex and index buffers have separate option bits for the same three usages; the caller passes
// the bits of its own kind.
DWORD UsageFor(DWORD options, DWORD writeOnly, DWORD dynamic, DWORD software)
{
    DWORD usage = 0;
    if (options & writeOnly)
        usage |= D3DUSAGE_WRITEONLY;
    if (options & dynamic)
        usage |= D3DUSAGE_DYNAMIC;
    if (options & software)
        usage |= D3DUSAGE_SOFTWAREPROCESSING;
    return usage;
}

// The smallest and largest index of type `Index` among corners [first, last) of `bytes`; the
// smallest above the largest when there are none.
template <class Index>
std::pair<DWORD, DWORD> IndexRange(const std::vector<BYTE>& bytes, std::size_t first, std::size_t last)
{
    // The bounds start crossed, so the first index replaces both and an empty range stays
    // recognisable as low > high. Corners 5, 2, 9 give {2, 9}.
    DWORD low = 0xFFFFFFFF, high = 0;
    for (std::size_t i = first; i < last; ++i)
    {
        Index value;
        std::memcpy(&value, bytes.data() + i * sizeof(Index), sizeof(Index));
        low = std::min<DWORD>(low, value);
        high = std::max<DWORD>(high, value);
    }
    return {low, high};
}

template <class Buffer> HRESULT CopyInto(Buffer* buffer, const std::vector<BYTE>& bytes)
{
    // Direct3D takes a lock size of 0 as the whole buffer, so empty contents return before the
    // lock.
    if (bytes.empty())
        return S_OK;
    void* data = nullptr;
    const HRESULT result = buffer->Lock(0, static_cast<UINT>(bytes.size()), &data, 0);
    if (FAILED(result))
        return result;
    std::memcpy(data, bytes.data(), bytes.size());
    // The result of Unlock counts as part of the copy: a failure here leaves the buffer marked
    // stale in the Sync methods.
    return buffer->Unlock();
}
} // namespace

MeshGeometry::~MeshGeometry()
{
    // The buffers go before the device, because releasing them may query and change the device's
    // bindings.
    ReleaseVertexBuffer();
    ReleaseIndexBuffer();
    SafeRelease(device);
}

// A device holds a reference on the buffers bound to it and each buffer one on its device, so a
// buffer left bound by the last draw would keep itself and the device alive for good.
void MeshGeometry::ReleaseVertexBuffer()
{
    if (vertexBuffer && boundForDrawing)
    {
        IDirect3DVertexBuffer9* bound = nullptr;
        UINT offset = 0, stride = 0;
        // GetStreamSource adds a reference to the buffer it returns, so it is released below
        // whether or not it is this mesh's. Only this mesh's own buffer is unbound; a binding made
        // by someone else stays. Stream 0 is enough, as BindAndDraw uses no other.
        if (SUCCEEDED(device->GetStreamSource(0, &bound, &offset, &stride)) && bound)
        {
            if (bound == vertexBuffer)
                device->SetStreamSource(0, nullptr, 0, 0);
            bound->Release();
        }
    }
    SafeRelease(vertexBuffer);
}

void MeshGeometry::ReleaseIndexBuffer()
{
    if (indexBuffer && boundForDrawing)
    {
        // GetIndices also returns an added reference, which the Release below gives back.
        IDirect3DIndexBuffer9* bound = nullptr;
        if (SUCCEEDED(device->GetIndices(&bound)) && bound)
        {
            if (bound == indexBuffer)
                device->SetIndices(nullptr);
            bound->Release();
        }
    }
    SafeRelease(indexBuffer);
}

HRESULT MeshGeometry::Initialize(DWORD faces, DWORD newVertexCount, DWORD meshOptions, DWORD meshFvf,
                                 IDirect3DDevice9* meshDevice)
{
    layout = DescribeFvf(meshFvf);
    const bool wide = (meshOptions & D3DXMESH_32BIT) != 0;
    // With 16-bit indices at most 65535 vertices are accepted, so the highest valid index is 65534
    // and 0xFFFF never names a vertex.
    if (!meshDevice || faces == 0 || newVertexCount == 0 || !layout.valid ||
        (!wide && newVertexCount > 0xFFFF))
        return D3DERR_INVALIDCALL;
    // A 32-bit product could wrap past the limit check: 0x10000000 vertices of 32 bytes make
    // 0x200000000, whose low 32 bits are 0.
    const std::uint64_t vertexBytes = std::uint64_t{newVertexCount} * layout.size;
    const std::uint64_t indexBytes = std::uint64_t{faces} * 3 * (wide ? 4 : 2);
    if (vertexBytes > kMaxBytes || indexBytes > kMaxBytes || std::uint64_t{faces} * 4 > kMaxBytes)
        return D3DERR_INVALIDCALL;
    faceCount = faces;
    vertexCount = newVertexCount;
    fvf = meshFvf;
    options = meshOptions;
    AssignRef(device, meshDevice);
    vertices.assign(vertexBytes, 0);
    indices.assign(indexBytes, 0);
    attributes.assign(faces, 0);
    HRESULT result = UploadVertices();
    if (SUCCEEDED(result))
        result = UploadIndices();
    return result;
}

// Reads one corner at the mesh's index width: corner 4 lies at byte 8 with 16-bit indices and at
// byte 16 with 32-bit ones.
DWORD MeshGeometry::Index(std::size_t corner) const
{
    if (Uses32BitIndices())
    {
        DWORD value;
        std::memcpy(&value, indices.data() + corner * 4, 4);
        return value;
    }
    WORD value;
    std::memcpy(&value, indices.data() + corner * 2, 2);
    return value;
}

// Returns the indices widened to DWORD whatever the stored width, three per face, in the form
// WriteIndices takes back.
std::vector<DWORD> MeshGeometry::ReadIndices() const
{
    std::vector<DWORD> out(std::size_t{faceCount} * 3);
    if (Uses32BitIndices())
        std::memcpy(out.data(), indices.data(), out.size() * 4);
    else
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = Index(i);
    return out;
}

// Sets the face count from the number of indices but leaves attribute ids and table alone. A
// caller that changes the number of faces must bring both into line, since BuildTableFromRuns and
// DrawSubset read one id for each face.
HRESULT MeshGeometry::WriteIndices(const std::vector<DWORD>& newIndices)
{
    const std::size_t width = Uses32BitIndices() ? 4 : 2;
    if (newIndices.size() % 3 != 0 || newIndices.size() * width > kMaxBytes)
        return D3DERR_INVALIDCALL;
    indices.resize(newIndices.size() * width);
    if (width == 4)
        std::memcpy(indices.data(), newIndices.data(), indices.size());
    else
        for (std::size_t i = 0; i < newIndices.size(); ++i)
        {
            // Only the low 16 bits are kept, so callers must pass values below 65536 for a 16-bit
            // mesh.
            const WORD value = static_cast<WORD>(newIndices[i]);
            std::memcpy(indices.data() + i * 2, &value, 2);
        }
    faceCount = static_cast<DWORD>(newIndices.size() / 3);
    return UploadIndices();
}

HRESULT MeshGeometry::ReplaceVertices(std::vector<BYTE> bytes)
{
    // The bytes must be whole vertices: 96 bytes at 32 per vertex make 3. Indices are not
    // remapped; if one now lies past the new count, DrawSubset refuses to draw.
    if (bytes.size() % layout.size != 0 || bytes.size() > kMaxBytes)
        return D3DERR_INVALIDCALL;
    vertices = std::move(bytes);
    vertexCount = static_cast<DWORD>(vertices.size() / layout.size);
    return UploadVertices();
}

HRESULT MeshGeometry::CopyContents(const MeshGeometry& source)
{
    // The bytes are copied without conversion, so format and index width must match. Device,
    // options and buffers remain this geometry's own.
    if (source.fvf != fvf || source.Uses32BitIndices() != Uses32BitIndices())
        return D3DERR_INVALIDCALL;
    vertices = source.vertices;
    indices = source.indices;
    attributes = source.attributes;
    table = source.table;
    vertexCount = source.vertexCount;
    faceCount = source.faceCount;
    const HRESULT result = UploadVertices();
    return SUCCEEDED(result) ? UploadIndices() : result;
}

HRESULT MeshGeometry::UploadVertices()
{
    vertexBufferStale = true;
    // A buffer handed out may be read by its holder at any time, so it follows every change.
    return vertexBufferHandedOut ? SyncVertexBuffer() : S_OK;
}

HRESULT MeshGeometry::SyncVertexBuffer()
{
    if (!vertexBufferStale)
        return S_OK;
    // A buffer is reused while the contents fit, so a mesh that shrinks keeps its larger buffer
    // and only growth creates a new one.
    if (!vertexBuffer || vertexBufferBytes < vertices.size())
    {
        ReleaseVertexBuffer();
        vertexBufferBytes = 0;
        // Room for at least one vertex is requested, so a mesh emptied of vertices does not ask
        // for a buffer of zero bytes.
        const UINT bytes = static_cast<UINT>(std::max<std::size_t>(vertices.size(), layout.size));
        const HRESULT result = device->CreateVertexBuffer(
            bytes,
            UsageFor(options, D3DXMESH_VB_WRITEONLY, D3DXMESH_VB_DYNAMIC, D3DXMESH_VB_SOFTWAREPROCESSING),
            fvf, Pool(), &vertexBuffer, nullptr);
        if (FAILED(result))
            return result;
        vertexBufferBytes = bytes;
    }
    const HRESULT copied = CopyInto(vertexBuffer, vertices);
    // The mark is cleared only after a successful copy, so a failed one is tried again at the next
    // sync.
    vertexBufferStale = FAILED(copied);
    return copied;
}

HRESULT MeshGeometry::UploadIndices()
{
    // Found once per index change, so that DrawSubset can check all faces with one comparison.
    // With no faces it is 0.
    largestIndex = CornerRange(0, std::size_t{faceCount} * 3).second;
    indexBufferStale = true;
    return indexBufferHandedOut ? SyncIndexBuffer() : S_OK;
}

HRESULT MeshGeometry::SyncIndexBuffer()
{
    if (!indexBufferStale)
        return S_OK;
    if (!indexBuffer || indexBufferBytes < indices.size())
    {
        ReleaseIndexBuffer();
        indexBufferBytes = 0;
        // The minimum of 12 bytes keeps the request above zero when there are no faces.
        const UINT bytes = static_cast<UINT>(std::max<std::size_t>(indices.size(), 12));
        const HRESULT result = device->CreateIndexBuffer(
            bytes,
            UsageFor(options, D3DXMESH_IB_WRITEONLY, D3DXMESH_IB_DYNAMIC, D3DXMESH_IB_SOFTWAREPROCESSING),
            Uses32BitIndices() ? D3DFMT_INDEX32 : D3DFMT_INDEX16, Pool(), &indexBuffer, nullptr);
        if (FAILED(result))
            return result;
        indexBufferBytes = bytes;
    }
    const HRESULT copied = CopyInto(indexBuffer, indices);
    indexBufferStale = FAILED(copied);
    return copied;
}

std::pair<DWORD, DWORD> MeshGeometry::CornerRange(std::size_t first, std::size_t last) const
{
    return Uses32BitIndices() ? IndexRange<DWORD>(indices, first, last)
                              : IndexRange<WORD>(indices, first, last);
}

void MeshGeometry::RefreshTableRanges()
{
    for (D3DXATTRIBUTERANGE& range : table)
    {
        // The end is clipped to the face count so that an entry reaching past the last face does
        // not read beyond the indices. If the entry starts past the end, the corner range is empty
        // and the vertex range becomes 0, 0.
        const DWORD end = std::min(faceCount, range.FaceStart + range.FaceCount);
        const std::size_t first = std::size_t{range.FaceStart} * 3, last = std::size_t{end} * 3;
        const auto [low, high] = CornerRange(first, last);
        range.VertexStart = low <= high ? low : 0;
        // Both ends are included: corners 4, 7, 5 give a start of 4 and a count of 7 - 4 + 1 = 4.
        range.VertexCount = low <= high ? high - low + 1 : 0;
    }
}

// Ids 0, 0, 1, 0 give three entries: id 0 from face 0 for 2 faces, id 1 from face 2 for 1, and id
// 0 again from face 3 for 1. DrawSubset copes with the repeated id.
void MeshGeometry::BuildTableFromRuns()
{
    table.clear();
    for (DWORD face = 0; face < faceCount; ++face)
    {
        if (table.empty() || table.back().AttribId != attributes[face])
            table.push_back({attributes[face], face, 0, 0, 0});
        // A new entry starts with a count of 0, so this line counts its first face as well as the
        // later ones.
        ++table.back().FaceCount;
    }
    RefreshTableRanges();
}

HRESULT MeshGeometry::DrawSubset(DWORD attribId)
{
    // A device would fetch vertices beyond the buffer for an index that names none.
    if (largestIndex >= vertexCount)
        return D3DERR_INVALIDCALL;
    // Syncing comes before binding, since it may replace a buffer that has become too small.
    HRESULT synced = SyncVertexBuffer();
    if (SUCCEEDED(synced))
        synced = SyncIndexBuffer();
    if (FAILED(synced))
        return synced;
    if (!table.empty())
    {
        // The search goes on after a match because unsorted faces can give one id several entries.
        // An id without entries draws nothing and still succeeds.
        for (const D3DXATTRIBUTERANGE& range : table)
            if (range.AttribId == attribId && range.FaceCount > 0)
            {
                const HRESULT result =
                    BindAndDraw(range.FaceStart, range.FaceCount, range.VertexStart, range.VertexCount);
                if (FAILED(result))
                    return result;
            }
        return S_OK;
    }
    // Without a table, every run of faces carrying the id is one draw.
    for (DWORD face = 0; face < faceCount;)
    {
        if (attributes[face] != attribId)
        {
            ++face;
            continue;
        }
        DWORD end = face;
        while (end < faceCount && attributes[end] == attribId)
            ++end;
        // No vertex range is known for a run, so the whole buffer is named. With ids 2, 2, 5, 2,
        // drawing id 2 makes two calls: faces 0 to 1, then face 3.
        const HRESULT result = BindAndDraw(face, end - face, 0, vertexCount);
        if (FAILED(result))
            return result;
        face = end;
    }
    return S_OK;
}

HRESULT MeshGeometry::BindAndDraw(DWORD startFace, DWORD faces, DWORD minVertex, DWORD vertexSpan)
{
    // Set before the first device call, so that even if a later step fails, releasing the buffers
    // still checks what is bound.
    boundForDrawing = true;
    HRESULT result = device->SetStreamSource(0, vertexBuffer, 0, layout.size);
    if (SUCCEEDED(result))
        result = device->SetIndices(indexBuffer);
    if (SUCCEEDED(result))
        result = device->SetFVF(fvf);
    if (SUCCEEDED(result))
        result =
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, minVertex, vertexSpan, startFace * 3, faces);
    return result;
}

HRESULT MeshGeometry::GetDevice(IDirect3DDevice9** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = device;
    device->AddRef();
    return S_OK;
}

// The caller owns the added reference.
HRESULT MeshGeometry::GetVertexBuffer(IDirect3DVertexBuffer9** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    const HRESULT synced = SyncVertexBuffer();
    if (FAILED(synced))
        return synced;
    // Nothing resets this mark, so from here on each vertex change is copied to the device at
    // once.
    vertexBufferHandedOut = true;
    *out = AddedRef(vertexBuffer);
    return *out ? S_OK : D3DERR_INVALIDCALL;
}

HRESULT MeshGeometry::GetIndexBuffer(IDirect3DIndexBuffer9** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    const HRESULT synced = SyncIndexBuffer();
    if (FAILED(synced))
        return synced;
    indexBufferHandedOut = true;
    *out = AddedRef(indexBuffer);
    return *out ? S_OK : D3DERR_INVALIDCALL;
}

// Hands out the system copy, not device memory, and allows one lock at a time. The pointer holds
// only until the vertices are replaced or resized.
HRESULT MeshGeometry::LockVertexBuffer(DWORD flags, void** data)
{
    if (!data || vertexLocked)
        return D3DERR_INVALIDCALL;
    vertexLocked = true;
    // Unlock receives no flags, so whether the lock may write is remembered here; a read-only lock
    // ends without an upload.
    vertexLockWrites = (flags & D3DLOCK_READONLY) == 0;
    *data = vertices.data();
    return S_OK;
}

HRESULT MeshGeometry::UnlockVertexBuffer()
{
    if (!vertexLocked)
        return D3DERR_INVALIDCALL;
    vertexLocked = false;
    return vertexLockWrites ? UploadVertices() : S_OK;
}

HRESULT MeshGeometry::LockIndexBuffer(DWORD flags, void** data)
{
    if (!data || indexLocked)
        return D3DERR_INVALIDCALL;
    indexLocked = true;
    indexLockWrites = (flags & D3DLOCK_READONLY) == 0;
    *data = indices.data();
    return S_OK;
}

HRESULT MeshGeometry::UnlockIndexBuffer()
{
    if (!indexLocked)
        return D3DERR_INVALIDCALL;
    indexLocked = false;
    if (!indexLockWrites)
        return S_OK;
    // Edited corners may name other vertices, and draws pass each entry's vertex range to the
    // device, so the ranges are computed anew.
    RefreshTableRanges();
    return UploadIndices();
}

HRESULT MeshGeometry::LockAttributeBuffer(DWORD flags, DWORD** data)
{
    if (!data || attributeLocked)
        return D3DERR_INVALIDCALL;
    attributeLocked = true;
    // A writing lock may change any id, so the table is dropped and DrawSubset scans the ids until
    // a table is built or set again.
    if ((flags & D3DLOCK_READONLY) == 0)
        table.clear();
    *data = attributes.data();
    return S_OK;
}

HRESULT MeshGeometry::UnlockAttributeBuffer()
{
    if (!attributeLocked)
        return D3DERR_INVALIDCALL;
    attributeLocked = false;
    return S_OK;
}

// A call with a null array reports only the entry count, so a caller can size the array first. The
// incoming *size is not read; the array must hold the whole table.
HRESULT MeshGeometry::GetAttributeTable(D3DXATTRIBUTERANGE* out, DWORD* size) const
{
    if (!size)
        return D3DERR_INVALIDCALL;
    if (out)
        std::copy(table.begin(), table.end(), out);
    *size = static_cast<DWORD>(table.size());
    return S_OK;
}

HRESULT MeshGeometry::SetAttributeTable(const D3DXATTRIBUTERANGE* entries, DWORD size)
{
    if (size > 0 && !entries)
        return D3DERR_INVALIDCALL;
    // All entries are checked before the table is touched, so a rejected call keeps the old one.
    // The 64-bit sums matter: 0xFFFFFFFF + 2 would wrap to 1 and pass. A size of 0 clears the
    // table.
    for (DWORD i = 0; i < size; ++i)
    {
        const D3DXATTRIBUTERANGE& range = entries[i];
        if (std::uint64_t{range.FaceStart} + range.FaceCount > faceCount ||
            std::uint64_t{range.VertexStart} + range.VertexCount > vertexCount)
            return D3DERR_INVALIDCALL;
    }
    return WithoutThrowing(
        [&]
        {
            table.assign(entries, entries + size);
            return S_OK;
        });
}

// Both buffers share one pool: a managed bit of either kind decides for both and wins over a
// system memory bit.
D3DPOOL MeshGeometry::Pool() const
{
    if (options & (D3DXMESH_VB_MANAGED | D3DXMESH_IB_MANAGED))
        return D3DPOOL_MANAGED;
    if (options & (D3DXMESH_VB_SYSTEMMEM | D3DXMESH_IB_SYSTEMMEM))
        return D3DPOOL_SYSTEMMEM;
    return D3DPOOL_DEFAULT;
}

MeshGeometry* GeometryOf(ID3DXBaseMesh* mesh)
{
    // The cast goes sideways from the mesh interface to the holder, so a foreign mesh, or a null
    // one, yields null. No reference is added for the caller.
    auto* holder = dynamic_cast<GeometryHolder*>(mesh);
    return holder ? &holder->Geometry() : nullptr;
}
