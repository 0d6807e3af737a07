/*
 * Turns a skinned source mesh into one the device can blend, in steps that a conversion calls in
 * order. The mesh is first copied out of its locks and checked, the influences are cut to the
 * strongest few, and the faces are put in attribute order and grouped into combinations whose
 * bones fit the available slots. The writer then gives each combination its own vertex copies,
 * builds the new mesh and bone table, and hands results out at the end. Later steps index arrays
 * without checking, so they rely on the checks made while reading and on the slot limit kept while
 * grouping.
 */
#include "platform/d3dx/skin/BlendedMesh.h"

#include "platform/d3dx/mesh/MeshGeometry.h"

#include <algorithm>
#include <cstring>

namespace
{
// The creation bits of mesh options; the D3DXMESHOPT_ bits above them ask for optimisation, which
// the conversions do not do (faces stay in their order within a combination).
constexpr DWORD kCreationBits = 0x0003FFFF;

// Locks a buffer of the mesh for reading and unlocks it when it goes.
class ReadLock
{
public:
    ReadLock(HRESULT (ID3DXBaseMesh::*unlock)(), ID3DXBaseMesh* lockedMesh)
        : mesh(lockedMesh), unlocker(unlock)
    {
    }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;
    ~ReadLock()
    {
        // A non-null pointer is the sign that the lock succeeded, so an early return after a
        // failed lock unlocks nothing.
        if (data)
            (mesh->*unlocker)();
    }

    // Public because the lock call writes the address straight into it.
    void* data = nullptr;

private:
    ID3DXBaseMesh* mesh;
    HRESULT (ID3DXBaseMesh::*unlocker)();
};

// The attribute buffer's counterpart of ReadLock; its lock functions belong to ID3DXMesh rather
// than ID3DXBaseMesh and yield a typed DWORD pointer.
struct AttributeLock
{
    // A copy would unlock the same buffer a second time.
    AttributeLock(const AttributeLock&) = delete;
    AttributeLock& operator=(const AttributeLock&) = delete;
    explicit AttributeLock(ID3DXMesh* lockedMesh) : mesh(lockedMesh) {}
    ~AttributeLock()
    {
        if (data)
            mesh->UnlockAttributeBuffer();
    }

    ID3DXMesh* mesh;
    DWORD* data = nullptr;
};

// With null `data` the buffer is only allocated, and the caller fills it.
HRESULT MakeBuffer(const void* data, std::size_t bytes, RefPtr<ID3DXBuffer>& buffer)
{
    // D3DXCreateBuffer takes a DWORD size, so a larger count would be cut short by the cast below.
    if (bytes > 0xFFFFFFFFu)
        return E_OUTOFMEMORY;
    const HRESULT result = D3DXCreateBuffer(DWORD(bytes), buffer.Receive());
    if (FAILED(result))
        return result;
    if (data && bytes > 0)
        std::memcpy(buffer->GetBufferPointer(), data, bytes);
    return S_OK;
}
} // namespace

// Fills `source` as it goes, so after a failure it may be partly written and must not be used.
// Each lock lives in its own block and ends before the next begins.
HRESULT ReadBlendSource(ID3DXMesh* mesh, const SkinInfo& skin, BlendSource& source)
{
    if (!mesh || skin.BoneCount() == 0)
        return D3DERR_INVALIDCALL;
    source.faceCount = mesh->GetNumFaces();
    source.vertexCount = mesh->GetNumVertices();
    source.fvf = mesh->GetFVF();
    source.layout = DescribeFvf(source.fvf);
    // The stride must equal the size computed from the vertex format, since both the copy below
    // and the later per-vertex offsets use that size. Equal vertex counts let one vertex number
    // address both mesh and skin.
    if (!source.layout.valid || source.layout.positionFloats != 3 ||
        source.vertexCount != skin.VertexCount() || source.layout.size != mesh->GetNumBytesPerVertex())
        return D3DERR_INVALIDCALL;

    // Widened before multiplying, so that a large face count does not wrap in 32 bits where size_t
    // is wider.
    const std::size_t corners = std::size_t{source.faceCount} * 3;
    {
        ReadLock vertices(&ID3DXBaseMesh::UnlockVertexBuffer, mesh);
        if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertices.data)) || !vertices.data)
            return D3DERR_INVALIDCALL;
        const BYTE* bytes = static_cast<const BYTE*>(vertices.data);
        source.vertices.assign(bytes, bytes + std::size_t{source.vertexCount} * source.layout.size);
    }
    {
        ReadLock indices(&ID3DXBaseMesh::UnlockIndexBuffer, mesh);
        if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &indices.data)) || !indices.data)
            return D3DERR_INVALIDCALL;
        source.indices.resize(corners);
        // Indices are held as 32-bit values whatever the mesh uses, so later code has one case
        // only.
        if (mesh->GetOptions() & D3DXMESH_32BIT)
        {
            std::memcpy(source.indices.data(), indices.data, corners * 4);
        }
        else
        {
            const WORD* narrow = static_cast<const WORD*>(indices.data);
            std::copy(narrow, narrow + corners, source.indices.begin());
        }
    }
    // Checked once here because the writer uses each index directly to address its per-vertex
    // arrays and the vertex bytes.
    for (DWORD index : source.indices)
        if (index >= source.vertexCount)
            return D3DERR_INVALIDCALL;
    {
        AttributeLock attributes(mesh);
        if (FAILED(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes.data)) || !attributes.data)
            return D3DERR_INVALIDCALL;
        source.attributes.assign(attributes.data, attributes.data + source.faceCount);
    }
    if (FAILED(mesh->GetDevice(source.device.Receive())) || !source.device)
        return D3DERR_INVALIDCALL;
    return S_OK;
}

StrongInfluences KeepStrongest(const VertexBones& bones, DWORD vertexCount)
{
    StrongInfluences strong;
    strong.counts.assign(vertexCount, 0);
    // Every vertex gets kMost entries even if it uses fewer, which lets Of() find them by
    // multiplication; only the first counts[v] are meaningful.
    strong.entries.assign(std::size_t{vertexCount} * StrongInfluences::kMost, BoneWeight{0, 0.0f});
    for (DWORD v = 0; v < vertexCount; ++v)
    {
        BoneWeight* kept = strong.entries.data() + std::size_t{v} * StrongInfluences::kMost;
        const BoneWeight* entries = bones.Of(v);
        DWORD count = 0;
        float sum = 0.0f;
        // Weights 0.6, 0.3, 0.2, 0.1, 0.05 keep the first four, whose sum is 1.2; dividing gives
        // about 0.5, 0.25, 0.167 and 0.083. The negated test below also stops at a NaN weight.
        for (DWORD i = 0; i < bones.Count(v) && count < StrongInfluences::kMost; ++i)
        {
            // Entries come strongest first, so the first one not above zero ends the useful ones.
            if (!(entries[i].weight > 0.0f))
                break;
            kept[count++] = entries[i];
            sum += entries[i].weight;
        }
        // Besides a vertex with no useful influence, this catches a sum that overflowed to
        // infinity, which would turn the weights into zeros or NaN. Entries already kept past the
        // first are hidden by the count of 1.
        if (count == 0 || !(sum > 0.0f) || !std::isfinite(sum))
        {
            kept[0] = {0, 1.0f};
            count = 1;
        }
        else
        {
            for (DWORD i = 0; i < count; ++i)
                kept[i].weight /= sum;
        }
        strong.counts[v] = BYTE(count);
    }
    return strong;
}

// Decides first whether the whole face fits and only then changes anything, so a face is never
// split between combinations. Only the last combination is considered, which keeps each one a
// continuous run of faces.
void CombinationGrouper::Add(DWORD face, DWORD attribId, const DWORD* bones, DWORD count)
{
    // The count of combinations equals the last one's number + 1, which is the mark its bones
    // carry. Marks start at 0, which matches no combination, and starting a new one outdates all
    // older marks without clearing them.
    const DWORD current = DWORD(plan.combinations.size());
    bool fits = current > 0 && plan.combinations.back().attribId == attribId;
    if (fits)
    {
        DWORD added = 0;
        for (DWORD i = 0; i < count; ++i)
            added += marks[bones[i]] != current;
        // With 4 slots and bones {2, 5, 7} in place, a face needing {5, 7, 9} adds one and fits (3
        // + 1); one needing {1, 5, 9} adds two and starts a new combination.
        fits = plan.combinations.back().bones.size() + added <= plan.slots;
    }
    if (!fits)
    {
        Combination next;
        next.attribId = attribId;
        next.faceStart = face;
        plan.combinations.push_back(std::move(next));
    }
    Combination& combination = plan.combinations.back();
    // Taken again after the possible push_back, so it names the combination the face really joins.
    const DWORD mark = DWORD(plan.combinations.size());
    for (DWORD i = 0; i < count; ++i)
    {
        if (marks[bones[i]] == mark)
            continue;
        marks[bones[i]] = mark;
        combination.bones.push_back(bones[i]);
    }
    ++combination.faceCount;
}

std::vector<DWORD> FacesByAttribute(const std::vector<DWORD>& attributes)
{
    std::vector<DWORD> order(attributes.size());
    for (std::size_t f = 0; f < order.size(); ++f)
        order[f] = DWORD(f);
    // Already sorted input keeps the identity order. Otherwise attributes {1, 0, 1, 0} give {1, 3,
    // 0, 2}: the stable sort keeps old order within an id.
    if (!std::is_sorted(attributes.begin(), attributes.end()))
        std::stable_sort(order.begin(), order.end(),
                         [&attributes](DWORD a, DWORD b) { return attributes[a] < attributes[b]; });
    return order;
}

HRESULT WriteBlendedMesh(const BlendSource& source, const BlendPlan& plan, DWORD options, DWORD blendedFvf,
                         BetaWriter& writer, const DWORD* adjacencyIn, const BlendOutputs& outputs)
{
    const FvfLayout blended = DescribeFvf(blendedFvf);
    const DWORD faces = source.faceCount;

    // Each combination's own copies of its vertices, numbered in the order its faces first use them.
    std::vector<DWORD> vertexRemap;
    vertexRemap.reserve(source.vertexCount);
    std::vector<DWORD> copyOf(source.vertexCount, 0);
    std::vector<DWORD> copiedFor(source.vertexCount, 0); // combination number + 1 of the copy in copyOf
    std::vector<DWORD> indices(std::size_t{faces} * 3);
    std::vector<D3DXATTRIBUTERANGE> table(plan.combinations.size());
    for (std::size_t c = 0; c < plan.combinations.size(); ++c)
    {
        const Combination& combination = plan.combinations[c];
        // The vertex start is the number of copies made so far; the vertex count stays 0 until the
        // combination's faces have been walked.
        table[c] = {DWORD(c), combination.faceStart, combination.faceCount, DWORD(vertexRemap.size()), 0};
        for (DWORD f = combination.faceStart; f < combination.faceStart + combination.faceCount; ++f)
        {
            const DWORD old = plan.faceOrder[f];
            for (DWORD corner = 0; corner < 3; ++corner)
            {
                const DWORD vertex = source.indices[std::size_t{old} * 3 + corner];
                // An entry left by an earlier combination does not count, so a vertex shared by
                // two combinations is copied twice, while faces within one share a copy.
                if (copiedFor[vertex] != c + 1)
                {
                    copiedFor[vertex] = DWORD(c + 1);
                    copyOf[vertex] = DWORD(vertexRemap.size());
                    vertexRemap.push_back(vertex);
                }
                indices[std::size_t{f} * 3 + corner] = copyOf[vertex];
            }
        }
        table[c].VertexCount = DWORD(vertexRemap.size()) - table[c].VertexStart;
    }
    const DWORD vertexCount = DWORD(vertexRemap.size());
    if (vertexRemap.size() > 0xFFFFFFFFu)
        return E_OUTOFMEMORY;

    DWORD meshOptions = options & kCreationBits;
    // 16-bit indices would be cut short once there are more copies than they can number, which
    // duplication can cause even for a 16-bit source.
    if (vertexCount > 0xFFFF)
        meshOptions |= D3DXMESH_32BIT;
    RefPtr<ID3DXMesh> mesh;
    HRESULT result =
        D3DXCreateMeshFVF(faces, vertexCount, meshOptions, blendedFvf, source.device.Get(), mesh.Receive());
    if (FAILED(result))
        return result;

    // The components after the blend part are the same in both formats and lie in the same order.
    const UINT sourceTail = source.layout.positionFloats * 4 + source.layout.blendFloats * 4 +
                            (source.layout.packedBeta != FvfLayout::kAbsent ? 4 : 0);
    // For example, three weights and a packed index DWORD put the tail at 12 + 12 + 4 = 28, while
    // a source with a plain position has it at 12.
    const UINT blendedTail =
        12 + blended.blendFloats * 4 + (blended.packedBeta != FvfLayout::kAbsent ? 4 : 0);
    const UINT tailBytes = source.layout.size - sourceTail;
    BYTE* target = nullptr;
    if (FAILED(result = mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&target))))
        return result;
    for (std::size_t c = 0; c < plan.combinations.size(); ++c)
        for (DWORD n = table[c].VertexStart; n < table[c].VertexStart + table[c].VertexCount; ++n)
        {
            const BYTE* from = source.vertices.data() + std::size_t{vertexRemap[n]} * source.layout.size;
            BYTE* to = target + std::size_t{n} * blended.size;
            std::memcpy(to, from, 12);
            // The writer must fill every byte from 12 up to blendedTail, as nothing else writes
            // them.
            writer.Write(DWORD(c), vertexRemap[n], to + 12);
            std::memcpy(to + blendedTail, from + sourceTail, tailBytes);
        }
    if (FAILED(result = mesh->UnlockVertexBuffer()))
        return result;

    void* indexData = nullptr;
    if (FAILED(result = mesh->LockIndexBuffer(0, &indexData)))
        return result;
    if (meshOptions & D3DXMESH_32BIT)
        std::memcpy(indexData, indices.data(), indices.size() * 4);
    else
        for (std::size_t i = 0; i < indices.size(); ++i)
            static_cast<WORD*>(indexData)[i] = WORD(indices[i]);
    if (FAILED(result = mesh->UnlockIndexBuffer()))
        return result;

    DWORD* attributeData = nullptr;
    if (FAILED(result = mesh->LockAttributeBuffer(0, &attributeData)))
        return result;
    // The attribute buffer and the attribute table must agree, so both are filled from the same
    // ranges.
    for (std::size_t c = 0; c < plan.combinations.size(); ++c)
        std::fill_n(attributeData + table[c].FaceStart, table[c].FaceCount, DWORD(c));
    if (FAILED(result = mesh->UnlockAttributeBuffer()) ||
        FAILED(result = mesh->SetAttributeTable(table.data(), DWORD(table.size()))))
        return result;

    // The table: the combinations, then every combination's bone id slots.
    const std::size_t count = plan.combinations.size();
    // Records and ids share one allocation because BoneId points into it. With 2 combinations of 4
    // slots, the second one's ids begin at slot 4 after the records.
    const std::size_t header = count * sizeof(D3DXBONECOMBINATION);
    RefPtr<ID3DXBuffer> combinations;
    if (FAILED(result = MakeBuffer(nullptr, header + count * plan.slots * sizeof(DWORD), combinations)))
        return result;
    auto* records = static_cast<D3DXBONECOMBINATION*>(combinations->GetBufferPointer());
    auto* slots = reinterpret_cast<DWORD*>(static_cast<BYTE*>(combinations->GetBufferPointer()) + header);
    for (std::size_t c = 0; c < count; ++c)
    {
        const Combination& combination = plan.combinations[c];
        DWORD* boneIds = slots + c * plan.slots;
        std::fill_n(boneIds, plan.slots, kUnusedBone);
        // Stays within the slots because grouping never gives a combination more than plan.slots
        // bones.
        std::copy(combination.bones.begin(), combination.bones.end(), boneIds);
        records[c] = {combination.attribId, table[c].FaceStart,   table[c].FaceCount,
                      table[c].VertexStart, table[c].VertexCount, boneIds};
    }

    RefPtr<ID3DXBuffer> remapBuffer;
    if (outputs.vertexRemap &&
        FAILED(result = MakeBuffer(vertexRemap.data(), vertexRemap.size() * sizeof(DWORD), remapBuffer)))
        return result;
    if (outputs.adjacencyOut)
    {
        if (adjacencyIn)
        {
            // The inverse of faceOrder: {2, 0, 1} gives {1, 2, 0}, so a neighbour that was old
            // face 2 becomes new face 0.
            std::vector<DWORD> newFace(faces);
            for (DWORD f = 0; f < faces; ++f)
                newFace[plan.faceOrder[f]] = f;
            // Built aside before copying out, so the caller may pass the same array as input and
            // output.
            std::vector<DWORD> adjacency(std::size_t{faces} * 3);
            for (DWORD f = 0; f < faces; ++f)
                for (DWORD edge = 0; edge < 3; ++edge)
                {
                    const DWORD neighbour = adjacencyIn[std::size_t{plan.faceOrder[f]} * 3 + edge];
                    // Any value that is not a face number, including the no-neighbour mark,
                    // becomes kNoNeighbour instead of indexing newFace.
                    adjacency[std::size_t{f} * 3 + edge] =
                        neighbour < faces ? newFace[neighbour] : kNoNeighbour;
                }
            std::copy(adjacency.begin(), adjacency.end(), outputs.adjacencyOut);
        }
        else if (FAILED(result = mesh->GenerateAdjacency(0.0f, outputs.adjacencyOut)))
        {
            return result;
        }
    }

    // Nothing from here on can fail. Detach passes the references to the caller; a buffer or mesh
    // not asked for is released by its RefPtr.
    if (outputs.faceRemap)
        std::copy(plan.faceOrder.begin(), plan.faceOrder.end(), outputs.faceRemap);
    if (outputs.vertexRemap)
        *outputs.vertexRemap = remapBuffer.Detach();
    if (outputs.numBoneCombinations)
        *outputs.numBoneCombinations = DWORD(count);
    if (outputs.boneCombinationTable)
        *outputs.boneCombinationTable = combinations.Detach();
    if (outputs.blendedMesh)
        *outputs.blendedMesh = mesh.Detach();
    return S_OK;
}
