/*
 * Collects vertices, faces and materials in plain arrays, turns them into a D3DX mesh, and welds,
 * optimizes, simplifies and draws the result. SetVertexFormat fixes the element sizes, the Add
 * methods stage data, and CreateMesh copies the staging into a mesh; AttachMesh instead takes a
 * finished one. A plain and a progressive mesh can be held together, and queries and drawing then
 * choose differently between them. Face adjacency is shared state made lazily: an edit drops it
 * and marks it as due, and the next step that needs it builds it. Any step that swaps meshes has
 * to settle the due adjacency first.
 */
#include "mesh/MeshBuilder.h"

#include <climits>
#include <cstring>
#include <new>

namespace
{
// The largest count a DWORD holds. Sizes are computed in 64 bits and compared with this before
// they are narrowed, so an oversized request is refused and does not wrap to a small allocation.
constexpr std::uint64_t kMaxBytes = 0xFFFFFFFFull;

// The capacity reached by adding whole steps to `capacity` until it holds `needed`; 0 when that
// capacity cannot be counted in 32 bits.
std::uint64_t GrownCapacity(DWORD capacity, std::uint64_t needed)
{
    std::uint64_t grown = capacity;
    // The shortfall is rounded up to whole steps. With a step of 100, a capacity of 100 and 250
    // needed, (150 + 99) / 100 gives 2 steps, so 300. Callers come here only when the capacity is
    // too small, so a result of 0 can only mean failure.
    if (grown < needed)
        grown += (needed - grown + MeshBuilder::kGrowthStep - 1) / MeshBuilder::kGrowthStep *
                 MeshBuilder::kGrowthStep;
    return grown <= kMaxBytes ? grown : 0;
}

// An attribute entry owns one reference to its texture and one to its effect. Deleting the table
// does not give them back, so this must run on each entry first.
void ReleaseEntry(MeshAttribute& entry)
{
    SafeRelease(entry.texture);
    SafeRelease(entry.effect);
}
} // namespace

MeshBuilder::~MeshBuilder()
{
    Reset();
}

// Staged data survives a format change as long as the element size stays the same; the bytes are
// then simply read under the new format. Position with normal and position with diffuse colour and
// one 2D texture coordinate both take 24 bytes, so switching between them keeps the staged
// vertices.
void MeshBuilder::SetVertexFormat(DWORD fvf, DWORD newIndexSize)
{
    const DWORD newVertexSize = D3DXGetFVFVertexSize(fvf);
    // Any width other than 4 bytes becomes 2, so the index size set here is one of the two that
    // D3DX meshes support.
    newIndexSize = newIndexSize == 4 ? 4 : 2;
    // Staged elements of another size would be read with the wrong stride and past their array's end.
    if (newVertexSize != vertexSize && stagedVertices)
    {
        delete[] stagedVertices;
        stagedVertices = nullptr;
        stagedVertexCount = vertexCapacity = 0;
    }
    if (newIndexSize != indexSize && stagedIndices)
    {
        delete[] stagedIndices;
        // The attribute ids share their count and capacity with the indices, so both arrays have
        // to go together.
        delete[] stagedAttributeIds;
        stagedIndices = nullptr;
        stagedAttributeIds = nullptr;
        stagedFaceCount = faceCapacity = 0;
    }
    vertexFormat = fvf;
    vertexSize = newVertexSize;
    indexSize = newIndexSize;
}

// Returns the index of the first added vertex, or -1 with the staging unchanged. Growth moves the
// array, so pointers into stagedVertices taken before the call may dangle afterwards.
int MeshBuilder::AddVertices(DWORD count, const void* source)
{
    const std::uint64_t needed = std::uint64_t{stagedVertexCount} + count;
    // The first index is returned as an int with -1 for failure, so the total must stay within the
    // int range.
    if (needed > INT_MAX)
        return -1;
    if (vertexCapacity < needed)
    {
        const std::uint64_t capacity = GrownCapacity(vertexCapacity, needed);
        if (capacity == 0 || capacity * vertexSize > kMaxBytes)
            return -1;
        // The new block is obtained before the old one is touched, so a failed allocation loses no
        // staged vertex.
        BYTE* grown = new (std::nothrow) BYTE[capacity * vertexSize];
        if (!grown)
            return -1;
        if (stagedVertices)
            std::memcpy(grown, stagedVertices, std::size_t{stagedVertexCount} * vertexSize);
        delete[] stagedVertices;
        stagedVertices = grown;
        vertexCapacity = static_cast<DWORD>(capacity);
    }
    // Without a source the vertices are only reserved: they are counted, but their bytes stay
    // uninitialized until the caller fills them.
    if (source && count > 0)
        std::memcpy(stagedVertices + std::size_t{stagedVertexCount} * vertexSize, source,
                    std::size_t{count} * vertexSize);
    const int first = static_cast<int>(stagedVertexCount);
    stagedVertexCount += count;
    return first;
}

// Works as AddVertices does, over two parallel arrays: three indices per face (6 or 12 bytes) and
// one attribute id per face. All faces of one call get the same id.
int MeshBuilder::AddFaces(DWORD count, const void* source, DWORD attributeId)
{
    const std::uint64_t needed = std::uint64_t{stagedFaceCount} + count;
    const std::size_t faceBytes = std::size_t{3} * indexSize;
    if (needed > INT_MAX)
        return -1;
    if (faceCapacity < needed)
    {
        const std::uint64_t capacity = GrownCapacity(faceCapacity, needed);
        if (capacity == 0 || capacity * faceBytes > kMaxBytes || capacity * sizeof(DWORD) > kMaxBytes)
            return -1;
        BYTE* indices = new (std::nothrow) BYTE[capacity * faceBytes];
        DWORD* ids = new (std::nothrow) DWORD[capacity];
        // Both arrays must exist before either replaces its predecessor, since one faceCapacity
        // describes them both. Deleting the one that is null is harmless.
        if (!indices || !ids)
        {
            delete[] indices;
            delete[] ids;
            return -1;
        }
        if (stagedIndices)
            std::memcpy(indices, stagedIndices, stagedFaceCount * faceBytes);
        if (stagedAttributeIds)
            std::memcpy(ids, stagedAttributeIds, std::size_t{stagedFaceCount} * sizeof(DWORD));
        delete[] stagedIndices;
        delete[] stagedAttributeIds;
        stagedIndices = indices;
        stagedAttributeIds = ids;
        faceCapacity = static_cast<DWORD>(capacity);
    }
    if (source && count > 0)
        std::memcpy(stagedIndices + stagedFaceCount * faceBytes, source, count * faceBytes);
    // The ids are written even when no source is given, so reserved faces already belong to their
    // subset while their indices are still unset.
    for (DWORD i = 0; i < count; ++i)
        stagedAttributeIds[stagedFaceCount + i] = attributeId;
    const int first = static_cast<int>(stagedFaceCount);
    stagedFaceCount += count;
    return first;
}

// Appends entries and returns the index of the first, or -1. The table grows by exactly the
// requested count, with no spare capacity, so each call with a count above zero reallocates it and
// moves the entries.
int MeshBuilder::AddAttributes(DWORD count)
{
    const std::uint64_t needed = std::uint64_t{attributeCount} + count;
    if (needed > INT_MAX || needed * sizeof(MeshAttribute) > kMaxBytes)
        return -1;
    if (count == 0)
        return static_cast<int>(attributeCount);
    // The trailing parentheses value-initialize the entries, so that unused ones hold no garbage
    // pointers for ReleaseEntry to release.
    MeshAttribute* table = new (std::nothrow) MeshAttribute[needed]();
    if (!table)
        return -1;
    // The references move along with the copied pointers, so the old table is deleted without
    // calling ReleaseEntry; releasing there would leave the new table with dangling textures and
    // effects.
    for (DWORD i = 0; i < attributeCount; ++i)
        table[i] = attributeTable[i];
    delete[] attributeTable;
    attributeTable = table;
    const int first = static_cast<int>(attributeCount);
    attributeCount = static_cast<DWORD>(needed);
    return first;
}

// Needs staged vertices, staged faces and a device. These are checked before the old meshes are
// released, so a call refused for its arguments changes nothing.
HRESULT MeshBuilder::CreateMesh(DWORD options, IDirect3DDevice9* device, bool releaseStaging)
{
    if (!stagedVertices || !stagedIndices || !stagedAttributeIds || !device)
        return D3DERR_INVALIDCALL;
    // The adjacency stays, so it must describe the mesh it was due for.
    MakeScheduledAdjacency();
    ReleaseMeshes();
    // The staged indices decide the width: 16-bit indices copied into a 32-bit buffer would pair up
    // into wrong numbers.
    if (indexSize == 4)
        options |= D3DXMESH_32BIT;
    else
        options &= ~D3DXMESH_32BIT;
    HRESULT result =
        D3DXCreateMeshFVF(stagedFaceCount, stagedVertexCount, options, vertexFormat, device, &mesh);
    if (FAILED(result))
        return result;

    void* data = nullptr;
    if (FAILED(result = mesh->LockVertexBuffer(0, &data)))
        return result;
    // The copy covers the staged count, not the capacity, because the mesh was created with
    // exactly that many vertices.
    std::memcpy(data, stagedVertices, std::size_t{stagedVertexCount} * vertexSize);
    mesh->UnlockVertexBuffer();
    if (FAILED(result = mesh->LockIndexBuffer(0, &data)))
        return result;
    std::memcpy(data, stagedIndices, std::size_t{stagedFaceCount} * 3 * indexSize);
    mesh->UnlockIndexBuffer();
    DWORD* ids = nullptr;
    if (FAILED(result = mesh->LockAttributeBuffer(0, &ids)))
        return result;
    std::memcpy(ids, stagedAttributeIds, std::size_t{stagedFaceCount} * sizeof(DWORD));
    mesh->UnlockAttributeBuffer();

    // Staging that is kept lets a caller add more and call CreateMesh again; the new mesh then
    // holds the old and the added elements.
    if (releaseStaging)
        FreeStaging();
    return S_OK;
}

// Takes a reference to an existing mesh, plain or progressive, and adopts its format. With
// keepAttributes the attribute table, staging and adjacency stay; otherwise everything held is
// dropped first.
HRESULT MeshBuilder::AttachMesh(ID3DXBaseMesh* source, ID3DXBuffer* sourceAdjacency, bool keepAttributes)
{
    if (!source)
        return D3DERR_INVALIDCALL;
    if (keepAttributes)
    {
        // Due adjacency is computed from whichever mesh is held when it is made, so it has to be
        // made before that mesh is released.
        MakeScheduledAdjacency();
        ReleaseMeshes();
    }
    else
        Reset();
    // Into locals, so that an object which writes its out-pointer on failure leaves no stray pointer.
    void* found = nullptr;
    // Only an alias for reading the format below. The reference that QueryInterface added belongs
    // to mesh or progressiveMesh, so held must not be released.
    ID3DXBaseMesh* held = nullptr;
    if (SUCCEEDED(source->QueryInterface(IID_ID3DXMesh, &found)))
        held = mesh = static_cast<ID3DXMesh*>(found);
    else
    {
        found = nullptr;
        const HRESULT result = source->QueryInterface(IID_ID3DXPMesh, &found);
        if (FAILED(result))
            return result;
        held = progressiveMesh = static_cast<ID3DXPMesh*>(found);
    }
    vertexFormat = held->GetFVF();
    vertexSize = held->GetNumBytesPerVertex();
    indexSize = (held->GetOptions() & D3DXMESH_32BIT) ? 4 : 2;
    // Without a supplied buffer, kept adjacency may still belong to the previous mesh;
    // AdjacencyFits checks its size before later steps use it.
    if (sourceAdjacency)
        AssignRef(adjacency, sourceAdjacency);
    return S_OK;
}

// Swaps in a mesh of the same shape: equal vertex and face counts, format and index width. The
// adjacency and the format fields are left as they are, which is why these must match, and why a
// held progressive mesh rules the swap out.
HRESULT MeshBuilder::ReplaceMesh(ID3DXMesh* copy)
{
    if (!mesh || progressiveMesh || !copy || copy->GetNumVertices() != mesh->GetNumVertices() ||
        copy->GetNumFaces() != mesh->GetNumFaces() || copy->GetFVF() != mesh->GetFVF() ||
        (copy->GetOptions() & D3DXMESH_32BIT) != (mesh->GetOptions() & D3DXMESH_32BIT))
        return D3DERR_INVALIDCALL;
    AssignRef(mesh, copy);
    return S_OK;
}

// The caller receives a reference of its own and must release it; null means there is no plain
// mesh. GetProgressiveMesh and GetAdjacency follow the same rule.
ID3DXMesh* MeshBuilder::GetMesh()
{
    if (mesh)
        mesh->AddRef();
    return mesh;
}

ID3DXPMesh* MeshBuilder::GetProgressiveMesh()
{
    if (progressiveMesh)
        progressiveMesh->AddRef();
    return progressiveMesh;
}

ID3DXBuffer* MeshBuilder::GetAdjacency()
{
    // Asking for the adjacency is one of the points where a due rebuild really happens, so this
    // getter can be expensive.
    MakeScheduledAdjacency();
    if (adjacency)
        adjacency->AddRef();
    return adjacency;
}

// The mesh's GetDevice adds a reference, so the caller has to release the result, as DrawSubset
// and Draw do. Null when no mesh is held.
IDirect3DDevice9* MeshBuilder::GetDevice()
{
    ID3DXBaseMesh* used = MeshInUseForQueries();
    IDirect3DDevice9* device = nullptr;
    if (used && FAILED(used->GetDevice(&device)))
        device = nullptr;
    return device;
}

// Once a mesh is held its own count is reported, and vertices staged since do not show until
// CreateMesh runs. The face count and format queries work likewise.
DWORD MeshBuilder::GetVertexCount()
{
    ID3DXBaseMesh* used = MeshInUseForQueries();
    return used ? used->GetNumVertices() : stagedVertexCount;
}

DWORD MeshBuilder::GetFaceCount()
{
    ID3DXBaseMesh* used = MeshInUseForQueries();
    return used ? used->GetNumFaces() : stagedFaceCount;
}

DWORD MeshBuilder::GetVertexFormat()
{
    ID3DXBaseMesh* used = MeshInUseForQueries();
    return used ? used->GetFVF() : vertexFormat;
}

HRESULT MeshBuilder::GenerateAdjacency(float epsilon)
{
    ID3DXBaseMesh* used = MeshInUseForQueries();
    if (!used)
        return D3DERR_INVALIDCALL;
    // The caller's epsilon takes precedence over a due rebuild. If the flag stayed set, the next
    // use would replace this adjacency with one made at WeldEpsilon.
    adjacencyScheduled = false;
    return RebuildAdjacency(used, epsilon);
}

HRESULT MeshBuilder::WeldVertices(DWORD flags, const D3DXWELDEPSILONS* epsilons)
{
    if (!mesh)
        return D3DERR_INVALIDCALL;
    D3DXWELDEPSILONS defaults;
    if (!epsilons)
    {
        // D3DXWELDEPSILONS consists of floats only, so it can be filled as an array, giving every
        // vertex component the same tolerance.
        float* fields = reinterpret_cast<float*>(&defaults);
        for (std::size_t i = 0; i < sizeof(defaults) / sizeof(float); ++i)
            fields[i] = WeldEpsilon;
        epsilons = &defaults;
    }
    // The weld reads the adjacency of the mesh as it is; when none fits yet, the weld makes that
    // itself at the same epsilon, and only when some vertex can merge at all. The adjacency it
    // would hand back is discarded below, so none is asked for. A refused weld (a mesh of another
    // implementation, a forged index) goes the long way, so that its answer is the adjacency's.
    const bool fresh = adjacencyScheduled ? !progressiveMesh : !AdjacencyFits(mesh);
    // This starting value sends the code to the long way when the shortcut is not taken. Due
    // adjacency counts as fresh only without a progressive mesh, because otherwise it is due for
    // the progressive one.
    HRESULT result = D3DERR_INVALIDCALL;
    if (fresh && epsilons->Position == WeldEpsilon)
        result = D3DXWeldVertices(mesh, flags, epsilons, nullptr, nullptr, nullptr, nullptr);
    if (result == D3DERR_INVALIDCALL)
    {
        const HRESULT made = EnsureAdjacencyFor(mesh);
        if (FAILED(made))
            return made;
        DWORD* neighbours = static_cast<DWORD*>(adjacency->GetBufferPointer());
        result = D3DXWeldVertices(mesh, flags, epsilons, neighbours, nullptr, nullptr, nullptr);
    }
    if (FAILED(result))
        return result;
    // Welding changes which vertices the faces share, so the old adjacency is void. Marking it as
    // due lets several edits in a row cost one rebuild.
    ScheduleAdjacency();
    return S_OK;
}

// Reorders the mesh that queries use, so the progressive one comes first. The face remap holds one
// DWORD per face, in a buffer the caller must release. vertexRemapOut is filled only for a plain
// mesh.
HRESULT MeshBuilder::Optimize(DWORD flags, ID3DXBuffer** faceRemapOut, ID3DXBuffer** vertexRemapOut)
{
    ID3DXBaseMesh* used = MeshInUseForQueries();
    if (!used)
        return D3DERR_INVALIDCALL;
    // Neither the base level's reordering nor the vertex-cache order reads the adjacency, and the
    // adjacency is regenerated afterwards, so none need be made for them.
    HRESULT result = S_OK;
    DWORD* faceRemap = nullptr;
    if (faceRemapOut)
    {
        // A progressive mesh remaps all its full-detail faces, however many it shows now.
        const std::uint64_t faces = progressiveMesh ? progressiveMesh->GetMaxFaces() : GetFaceCount();
        if (faces * sizeof(DWORD) > kMaxBytes)
            return E_OUTOFMEMORY;
        if (FAILED(result = D3DXCreateBuffer(static_cast<DWORD>(faces * sizeof(DWORD)), faceRemapOut)))
            return result;
        faceRemap = static_cast<DWORD*>((*faceRemapOut)->GetBufferPointer());
    }
    if (progressiveMesh)
        result = progressiveMesh->OptimizeBaseLOD(flags, faceRemap);
    else
    {
        DWORD* neighbours = AdjacencyFits(mesh) && !adjacencyScheduled
                                ? static_cast<DWORD*>(adjacency->GetBufferPointer())
                                : nullptr;
        // The same array serves as input and output, so D3DX updates it in place;
        // ScheduleAdjacency then drops it anyway.
        result = mesh->OptimizeInplace(flags, neighbours, neighbours, faceRemap, vertexRemapOut);
    }
    if (FAILED(result))
        return result;
    ScheduleAdjacency();
    return S_OK;
}

// Builds a progressive mesh from the plain one, replacing any earlier one. minValue and options go
// straight to D3DXGeneratePMesh, which reads minValue as a vertex or face count depending on
// options.
HRESULT MeshBuilder::GenerateProgressiveMesh(const D3DXATTRIBUTEWEIGHTS* attributeWeights,
                                             const float* vertexWeights, DWORD minValue, DWORD options,
                                             bool releaseMesh)
{
    if (!mesh)
        return D3DERR_INVALIDCALL;
    // Has to precede the release below: adjacency that is due belongs to the progressive mesh
    // while one is held.
    HRESULT result = MakeScheduledAdjacency();
    if (FAILED(result))
        return result;
    SafeRelease(progressiveMesh);
    // If the adjacency was made for a progressive mesh showing fewer faces, its size does not
    // match here and it is rebuilt for the plain mesh.
    result = EnsureAdjacencyFor(mesh);
    if (FAILED(result))
        return result;

    ID3DXMesh* sourceMesh = nullptr;
    ID3DXBuffer* sourceAdjacency = nullptr;
    if (SUCCEEDED(D3DXValidMesh(mesh, static_cast<DWORD*>(adjacency->GetBufferPointer()), nullptr)))
    {
        // References are taken even though the members already hold them, so that the releases at
        // the end suit both branches.
        AssignRef(sourceMesh, mesh);
        AssignRef(sourceAdjacency, adjacency);
    }
    else
    {
        // Cleaning yields a separate mesh with its own adjacency. Writing that into the member
        // buffer would leave it describing a mesh that is not kept.
        if (FAILED(result = D3DXCreateBuffer(adjacency->GetBufferSize(), &sourceAdjacency)))
            return result;
        result =
            D3DXCleanMesh(D3DXCLEAN_SIMPLIFICATION, mesh, static_cast<DWORD*>(adjacency->GetBufferPointer()),
                          &sourceMesh, static_cast<DWORD*>(sourceAdjacency->GetBufferPointer()), nullptr);
        if (FAILED(result))
        {
            SafeRelease(sourceAdjacency);
            return result;
        }
    }
    result = D3DXGeneratePMesh(sourceMesh, static_cast<DWORD*>(sourceAdjacency->GetBufferPointer()),
                               attributeWeights, vertexWeights, minValue, options, &progressiveMesh);
    if (FAILED(result))
        progressiveMesh = nullptr;
    SafeRelease(sourceMesh);
    SafeRelease(sourceAdjacency);
    // The plain mesh is given up only after success, so a failed simplification still leaves
    // something to draw. Giving it up is also what makes drawing use the progressive mesh.
    if (releaseMesh && SUCCEEDED(result))
        SafeRelease(mesh);
    return result;
}

// Draws the faces of one subset, with another entry's material if asked: subset 2 with
// attributeIndex 5 draws subset 2 using entry 5. A negative index selects the subset's own entry.
void MeshBuilder::DrawSubset(DWORD subset, int attributeIndex)
{
    ID3DXBaseMesh* drawn = MeshInUseForDrawing();
    if (!drawn)
        return;
    const DWORD entry = attributeIndex >= 0 ? static_cast<DWORD>(attributeIndex) : subset;
    // With no matching entry the subset is still drawn, using whatever material and texture the
    // device has set.
    if (!attributeTable || subset >= attributeCount || entry >= attributeCount)
    {
        drawn->DrawSubset(subset);
        return;
    }
    IDirect3DDevice9* device = GetDevice();
    DrawThroughEntry(device, drawn, subset, attributeTable[entry]);
    SafeRelease(device);
}

// Entry i of the table stands for subset i, so faces whose attribute id lies beyond the table are
// not drawn, and without a table nothing is.
void MeshBuilder::Draw()
{
    ID3DXBaseMesh* drawn = MeshInUseForDrawing();
    if (!drawn || !attributeTable)
        return;
    IDirect3DDevice9* device = GetDevice();
    for (DWORD i = 0; i < attributeCount; ++i)
        DrawThroughEntry(device, drawn, i, attributeTable[i]);
    SafeRelease(device);
}

// Returns the builder to empty. The element sizes become 0 too, so SetVertexFormat must be called
// before anything is staged again.
void MeshBuilder::Reset()
{
    SafeRelease(adjacency);
    adjacencyScheduled = false;
    ReleaseMeshes();
    for (DWORD i = 0; i < attributeCount; ++i)
        ReleaseEntry(attributeTable[i]);
    delete[] attributeTable;
    attributeTable = nullptr;
    attributeCount = 0;
    FreeStaging();
    vertexSize = vertexFormat = indexSize = 0;
}

// Prefers the progressive mesh, while MeshInUseForDrawing prefers the plain one. With both held,
// counts, format and adjacency describe the progressive mesh although the plain one is drawn.
ID3DXBaseMesh* MeshBuilder::MeshInUseForQueries() const
{
    if (progressiveMesh)
        return progressiveMesh;
    return mesh;
}

ID3DXBaseMesh* MeshBuilder::MeshInUseForDrawing() const
{
    if (mesh)
        return mesh;
    return progressiveMesh;
}

// Adjacency made for another mesh (the progressive mesh, or a mesh built or attached before this
// one) may hold fewer faces than the mesh it would be handed with, which would be read past its end.
bool MeshBuilder::AdjacencyFits(ID3DXBaseMesh* target) const
{
    // Each face has three neighbours of 4 bytes, so 100 faces need 1200 bytes. Only the size is
    // compared, so any step that reorders or changes faces must call ScheduleAdjacency.
    return adjacency &&
           std::uint64_t{adjacency->GetBufferSize()} == std::uint64_t{target->GetNumFaces()} * 12;
}

// After success, adjacency is non-null and sized for target. Due adjacency is made first, for the
// mesh used by queries; if that is another mesh with a different face count, a second build
// follows for target.
HRESULT MeshBuilder::EnsureAdjacencyFor(ID3DXBaseMesh* target)
{
    const HRESULT made = MakeScheduledAdjacency();
    if (FAILED(made))
        return made;
    return AdjacencyFits(target) ? S_OK : RebuildAdjacency(target, WeldEpsilon);
}

void MeshBuilder::ScheduleAdjacency()
{
    SafeRelease(adjacency);
    adjacencyScheduled = true;
}

// Builds for the mesh held at this moment, not the one held when the flag was set, so callers run
// it before they replace or release meshes. Does nothing when no adjacency is due.
HRESULT MeshBuilder::MakeScheduledAdjacency()
{
    if (!adjacencyScheduled)
        return S_OK;
    adjacencyScheduled = false;
    ID3DXBaseMesh* used = MeshInUseForQueries();
    return used ? RebuildAdjacency(used, WeldEpsilon) : S_OK;
}

HRESULT MeshBuilder::RebuildAdjacency(ID3DXBaseMesh* target, float epsilon)
{
    SafeRelease(adjacency);
    const std::uint64_t bytes = std::uint64_t{target->GetNumFaces()} * 3 * sizeof(DWORD);
    // At 12 bytes per face the limit is reached at 357,913,941 faces; one more would not fit the
    // DWORD size that D3DXCreateBuffer takes.
    if (bytes > kMaxBytes)
        return E_OUTOFMEMORY;
    HRESULT result = D3DXCreateBuffer(static_cast<DWORD>(bytes), &adjacency);
    if (FAILED(result))
        return result;
    result = target->GenerateAdjacency(epsilon, static_cast<DWORD*>(adjacency->GetBufferPointer()));
    return FAILED(result) ? result : S_OK;
}

// Sets the entry's material and its texture on stage 0, then draws once, or once per effect pass.
// Neither setting is restored afterwards, and a null texture unbinds the stage.
void MeshBuilder::DrawThroughEntry(IDirect3DDevice9* device, ID3DXBaseMesh* drawn, DWORD subset,
                                   const MeshAttribute& entry)
{
    if (device)
    {
        device->SetMaterial(&entry.material);
        device->SetTexture(0, entry.texture);
    }
    if (!entry.effect)
    {
        drawn->DrawSubset(subset);
        return;
    }
    UINT passes = 0;
    // With flags of 0 the effect saves the device state here and restores it in End, so each
    // successful Begin has to reach End.
    if (FAILED(entry.effect->Begin(&passes, 0)))
        return;
    for (UINT pass = 0; pass < passes; ++pass)
    {
        // EndPass may only follow a successful BeginPass; a pass that fails to begin is skipped
        // and the remaining ones still run.
        if (SUCCEEDED(entry.effect->BeginPass(pass)))
        {
            drawn->DrawSubset(subset);
            entry.effect->EndPass();
        }
    }
    entry.effect->End();
}

// Leaves the adjacency and its due flag alone, so callers that must not carry them over to the
// next mesh deal with them separately.
void MeshBuilder::ReleaseMeshes()
{
    SafeRelease(mesh);
    SafeRelease(progressiveMesh);
}

void MeshBuilder::FreeStaging()
{
    delete[] stagedAttributeIds;
    delete[] stagedIndices;
    delete[] stagedVertices;
    stagedAttributeIds = nullptr;
    stagedIndices = nullptr;
    stagedVertices = nullptr;
    // Counts and capacities are zeroed along with the pointers, so the next Add call allocates
    // afresh and does not write through null. The format fields stay, so staging can go on at
    // once.
    stagedVertexCount = stagedFaceCount = vertexCapacity = faceCapacity = 0;
}
