/*
 * Merges the indexed blended draws of one attribute id into fewer, larger draws with a shared bone
 * palette. Build walks the pose's containers for the attribute in order and lets ListUnits decide
 * whether a container can be merged. It copies the accepted ranges into an open batch and records
 * a list of steps, where a step is either a batch or a container to be drawn on its own. DrawBatch
 * later replays one batch with the pose's current matrices and leaves world matrix 0 as the
 * replaced draws would have left it. The steps point into the pose's lists, so the results count
 * only for the pose generation they were built from.
 */
#include "model/ModelBatches.h"

#include "platform/d3d9/FvfLayout.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// Stands for "no bone" in a batch's lastEntryZeroBone, which otherwise holds a pose-wide bone
// index.
constexpr std::uint32_t kNoBone = 0xFFFFFFFF;
// A batch draws with 16-bit indices.
constexpr DWORD kMaxBatchVertices = 0xFFFF;

// Byte k of a packed blend index word: D3DCOLOR keeps its red, green, blue and alpha in bytes
// 2, 1, 0 and 3.
UINT IndexByte(const FvfLayout& layout, DWORD k)
{
    static constexpr UINT kColorOrder[4] = {2, 1, 0, 3};
    return layout.packedBeta + (layout.packedAsColor ? kColorOrder[k] : k);
}

// A mesh's vertices and indices read in place while the locks last.
class MeshReader
{
public:
    // The mesh is not owned, so the caller's reference must outlive the reader. A failed lock
    // leaves its pointer null, and callers must check Ready before reading.
    explicit MeshReader(ID3DXMesh* mesh) : mesh(mesh)
    {
        void* v = nullptr;
        void* i = nullptr;
        if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &v)))
            return;
        vertices = static_cast<const BYTE*>(v);
        if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &i)))
            return;
        indices = static_cast<const BYTE*>(i);
        wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
    }
    // Unlocks only what was locked: when the index lock fails after the vertex lock succeeded,
    // only the vertex buffer is released here.
    ~MeshReader()
    {
        if (indices)
            mesh->UnlockIndexBuffer();
        if (vertices)
            mesh->UnlockVertexBuffer();
    }
    MeshReader(const MeshReader&) = delete;
    MeshReader& operator=(const MeshReader&) = delete;

    bool Ready() const { return vertices && indices; }
    const BYTE* Vertex(DWORD v, DWORD stride) const { return vertices + std::size_t{v} * stride; }
    DWORD Index(DWORD at) const
    {
        if (wide)
        {
            // Copying the bytes out avoids reading a DWORD through a pointer that is only known to
            // be byte aligned.
            DWORD value;
            std::memcpy(&value, indices + std::size_t{at} * 4, 4);
            return value;
        }
        WORD value;
        std::memcpy(&value, indices + std::size_t{at} * 2, 2);
        return value;
    }

private:
    ID3DXMesh* mesh;
    const BYTE* vertices = nullptr;
    const BYTE* indices = nullptr;
    bool wide = false;
};

// One bone combination of a container, as its own draw would draw it.
struct Unit
{
    // Index into the container's bone combinations, which is also the AttribId of the range in the
    // mesh's attribute table.
    DWORD combination;
    D3DXATTRIBUTERANGE range;
};

// What a container's indexed blended draw of `attributeId` draws, when all of it can go into
// batches: the combinations' ranges, each drawn with bound bones only, its vertices naming palette
// entries the combination sets. False when the container must be drawn as before.
bool ListUnits(const ModelPose& pose, const ModelPose::Container& entry, const ModelMeshContainer* container,
               DWORD attributeId, std::vector<Unit>& units, RefPtr<ID3DXMesh>& mesh)
{
    units.clear();
    if (!container->builder || !container->pSkinInfo || container->skinningMethod != IndexedBlending ||
        container->softwareVertexProcessing || container->maxFaceInfluences == 0 ||
        container->maxFaceInfluences > 4 || !container->BoneCombinations() ||
        container->builder->GetAttributeCount() != 0)
        return false;
    // The getter hands over a reference, so the temporary adopts it and lets it go at once; only
    // its presence matters here.
    if (RefPtr<ID3DXPMesh>::Adopt(container->builder->GetProgressiveMesh()))
        return false;
    mesh = RefPtr<ID3DXMesh>::Adopt(container->builder->GetMesh());
    if (!mesh)
        return false;
    // The reader steps through vertices by layout.size, so a layout that disagrees with the mesh's
    // own vertex size would misplace all vertices after the first.
    const DWORD fvf = mesh->GetFVF();
    const FvfLayout layout = DescribeFvf(fvf);
    if (!layout.valid || layout.packedBeta == FvfLayout::kAbsent ||
        layout.size != mesh->GetNumBytesPerVertex())
        return false;
    DWORD rangeCount = 0;
    if (FAILED(mesh->GetAttributeTable(nullptr, &rangeCount)) || rangeCount == 0)
        return false;
    std::vector<D3DXATTRIBUTERANGE> table(rangeCount);
    if (FAILED(mesh->GetAttributeTable(table.data(), &rangeCount)))
        return false;
    MeshReader reader(mesh.Get());
    if (!reader.Ready())
        return false;
    const DWORD vertexTotal = mesh->GetNumVertices();
    const DWORD faceTotal = mesh->GetNumFaces();
    const D3DXBONECOMBINATION* combinations = container->BoneCombinations();
    for (DWORD i = 0; i < container->boneCombinationCount; ++i)
    {
        const D3DXBONECOMBINATION& combination = combinations[i];
        if (combination.AttribId != attributeId)
            continue;
        const D3DXATTRIBUTERANGE* found = nullptr;
        for (const D3DXATTRIBUTERANGE& range : table)
            if (range.AttribId == i && range.FaceCount > 0)
            {
                // Two non-empty ranges for one combination cannot be held by a single Unit, so the
                // container is refused.
                if (found)
                    return false;
                found = &range;
            }
        // A bone without a matrix leaves its palette entry as the previous draw set it. A batch
        // renumbers its entries and cannot reproduce that, so one such bone refuses the whole
        // container, even when the combination has no faces.
        for (DWORD slot = 0; slot < container->paletteSize; ++slot)
            if (combination.BoneId[slot] != kUnusedBone && !pose.BoneMatrix(entry, combination.BoneId[slot]))
                return false;
        if (!found)
            continue;
        const D3DXATTRIBUTERANGE range = *found;
        // Each start is checked against its total before the subtraction, so neither the
        // subtraction nor a start plus count can wrap around.
        if (range.VertexCount > kMaxBatchVertices || range.VertexStart > vertexTotal ||
            range.VertexCount > vertexTotal - range.VertexStart || range.FaceStart > faceTotal ||
            range.FaceCount > faceTotal - range.FaceStart)
            return false;
        // Build rebases indices by subtracting VertexStart, so they must stay inside the range.
        // With VertexStart 100 and VertexCount 50, index 149 passes and 150 refuses the container.
        for (DWORD at = range.FaceStart * 3; at < (range.FaceStart + range.FaceCount) * 3; ++at)
        {
            const DWORD index = reader.Index(at);
            if (index < range.VertexStart || index - range.VertexStart >= range.VertexCount)
                return false;
        }
        // Build looks up the bone behind these bytes without checking again, so each influence in
        // use must name a palette slot that exists and holds a bone.
        for (DWORD v = range.VertexStart; v < range.VertexStart + range.VertexCount; ++v)
        {
            const BYTE* vertex = reader.Vertex(v, layout.size);
            for (DWORD k = 0; k < container->maxFaceInfluences; ++k)
            {
                const BYTE slot = vertex[IndexByte(layout, k)];
                if (slot >= container->paletteSize || combination.BoneId[slot] == kUnusedBone)
                    return false;
            }
        }
        units.push_back({i, range});
    }
    // True with no units is possible, when no combination of this attribute has faces; Build then
    // adds no step for the container.
    return true;
}

// The palette entries a device offers one blended draw, as the allocator sized the containers'.
DWORD PaletteLimit(IDirect3DDevice9* device, DWORD fvf)
{
    // Zeroed first, so if the query fails without filling it the limit falls to its smallest
    // value. A reported highest index of 255 gives 256 entries, or 128 for vertices with normals.
    // The cap at 255 also keeps an entry number within the one byte a vertex has for it.
    D3DCAPS9 caps{};
    device->GetDeviceCaps(&caps);
    DWORD entries = std::min<DWORD>(caps.MaxVertexBlendMatrixIndex, 255) + 1;
    if (fvf & D3DFVF_NORMAL)
        entries /= 2;
    return entries;
}
} // namespace

ModelBatches::~ModelBatches() = default;

// The lists are emptied together because they refer to one another by position: attributes to
// steps, steps to batches, and batches to palette entries.
void ModelBatches::Clear()
{
    builtFor = 0;
    attributes.clear();
    steps.clear();
    batches.clear();
    palette.clear();
}

// Steps from another generation hold container and frame pointers that may no longer be valid, so
// they count as absent even if the attribute is listed.
bool ModelBatches::Has(const ModelPose& pose, DWORD attributeId) const
{
    if (builtFor != pose.Generation())
        return false;
    return std::any_of(attributes.begin(), attributes.end(),
                       [&](const AttributeSteps& each) { return each.attribute == attributeId; });
}

// Containers that are drawn on their own appear in neither number.
ModelBatches::Counts ModelBatches::GetCounts() const
{
    Counts counts;
    for (const Batch& batch : batches)
    {
        ++counts.batches;
        counts.replacedDraws += batch.replacedDraws;
    }
    return counts;
}

// Appends the steps for one attribute; a second call for the same attribute and generation would
// list it twice, so Has is to be asked first. `drawn` may be empty; otherwise it names the
// container whose mesh is drawn in place of the listed one. When buffers cannot be made the result
// is still true, with all containers drawn singly. False means memory ran out and nothing was
// added for this attribute.
bool ModelBatches::Build(const ModelPose& pose, DWORD attributeId, IDirect3DDevice9* device,
                         const DrawnContainer& drawn)
{
    if (builtFor != pose.Generation())
    {
        Clear();
        builtFor = pose.Generation();
    }
    const std::size_t stepsBefore = steps.size();
    const std::size_t batchesBefore = batches.size();
    const std::size_t paletteBefore = palette.size();
    // Cuts the lists back to their lengths at entry, which keeps the batches of attributes built
    // earlier. `attributes` needs no such step because it is appended to last.
    const auto rollBack = [&]
    {
        steps.resize(stepsBefore);
        batches.resize(batchesBefore);
        palette.resize(paletteBefore);
    };
    try
    {
        // The batch being filled: its vertices and indices, and its entries by pose bone.
        std::vector<BYTE> vertexBytes;
        std::vector<WORD> indexWords;
        // Palette entry of each pose bone in the open batch, or -1. Pose-wide indices let
        // containers that follow each other share a batch without mixing up their bones.
        std::vector<std::int32_t> entryOf(pose.BoneCount(), -1);
        std::vector<std::uint32_t> entryBones;
        bool open = false;
        bool failed = false;
        // What the draws replaced so far leave in world matrix 0, and the frame DrawSubset last
        // set, as it would see them.
        enum class EntryZero
        {
            Unchanged,
            Frame,
            Bone
        };
        EntryZero entryZero = EntryZero::Unchanged;
        std::uint32_t entryZeroBone = kNoBone;
        const ModelFrame* lastFrame = nullptr;

        // Closes the open batch: fixes its palette and final world matrix, then uploads its
        // vertices and indices. Does nothing when no batch is open.
        const auto flush = [&]
        {
            if (!open)
                return;
            open = false;
            Batch& batch = batches.back();
            batch.firstPalette = std::uint32_t(palette.size());
            batch.paletteCount = std::uint32_t(entryBones.size());
            for (std::size_t e = 0; e < entryBones.size(); ++e)
                palette.push_back({DWORD(e), entryBones[e]});
            // Unchanged means no replaced draw wrote world matrix 0, so DrawBatch must put back
            // what it found there.
            batch.keepsEntryZero = entryZero == EntryZero::Unchanged;
            batch.lastEntryZeroBone = entryZero == EntryZero::Bone ? entryZeroBone : kNoBone;
            batch.lastFrame = lastFrame;
            batch.vertexCount = DWORD(vertexBytes.size() / batch.stride);
            batch.faceCount = DWORD(indexWords.size() / 3);
            void* data = nullptr;
            // Managed buffers survive a device reset, so batches need not be rebuilt after one. On
            // failure the scratch data stays as it is, since the build stops and is rolled back.
            if (FAILED(device->CreateVertexBuffer(UINT(vertexBytes.size()), D3DUSAGE_WRITEONLY, batch.fvf,
                                                  D3DPOOL_MANAGED, batch.vertices.Receive(), nullptr)) ||
                FAILED(batch.vertices->Lock(0, 0, &data, 0)))
            {
                failed = true;
                return;
            }
            std::memcpy(data, vertexBytes.data(), vertexBytes.size());
            batch.vertices->Unlock();
            const UINT indexBytes = UINT(indexWords.size() * sizeof(WORD));
            if (FAILED(device->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                                 D3DPOOL_MANAGED, batch.indices.Receive(), nullptr)) ||
                FAILED(batch.indices->Lock(0, 0, &data, 0)))
            {
                failed = true;
                return;
            }
            std::memcpy(data, indexWords.data(), indexBytes);
            batch.indices->Unlock();
            // Resets just the bones this batch used, not the whole table.
            for (std::uint32_t bone : entryBones)
                entryOf[bone] = -1;
            entryBones.clear();
            vertexBytes.clear();
            indexWords.clear();
        };

        std::vector<Unit> units;
        std::vector<const ModelPose::Container*> listed;
        pose.ForEachContainerOf(attributeId,
                                [&](const ModelPose::Container& entry) { listed.push_back(&entry); });
        for (const ModelPose::Container* entry : listed)
        {
            // Declared before the reader below, so it is destroyed after it and the mesh is still
            // held when the buffers are unlocked.
            RefPtr<ID3DXMesh> mesh;
            if (failed)
                break;
            const ModelMeshContainer* container = drawn ? drawn(*entry) : entry->container;
            if (!ListUnits(pose, *entry, container, attributeId, units, mesh))
            {
                // The open batch must end here so that its draw comes before this container's,
                // keeping the original order. It is also closed before lastFrame changes, so it
                // records the frame of its own containers.
                flush();
                steps.push_back({entry, 0});
                lastFrame = entry->frame;
                continue;
            }
            const DWORD fvf = mesh->GetFVF();
            const FvfLayout layout = DescribeFvf(fvf);
            const DWORD limit = PaletteLimit(device, fvf);
            const DWORD influences = container->maxFaceInfluences;
            MeshReader reader(mesh.Get());
            if (!reader.Ready())
            {
                flush();
                steps.push_back({entry, 0});
                lastFrame = entry->frame;
                continue;
            }
            if (entry->frame != lastFrame)
            {
                // DrawSubset sets the frame's matrix before the container's draws; a batch opened
                // later in the container starts from it.
                entryZero = EntryZero::Frame;
                lastFrame = entry->frame;
            }
            const D3DXBONECOMBINATION* combinations = container->BoneCombinations();
            for (const Unit& unit : units)
            {
                const D3DXBONECOMBINATION& combination = combinations[unit.combination];
                // Counts the entries this unit would add. A new bone named by two slots counts
                // twice, which can end a batch early but never overfill it.
                DWORD added = 0;
                for (DWORD slot = 0; slot < container->paletteSize; ++slot)
                    if (combination.BoneId[slot] != kUnusedBone &&
                        entryOf[entry->firstBone + combination.BoneId[slot]] < 0)
                        ++added;
                if (open)
                {
                    const Batch& batch = batches.back();
                    // A batch has one vertex format, one blend count and one palette. With a limit
                    // of 128, 120 entries and 10 new bones make 130 and start a new batch, as do
                    // 65,000 vertices plus 600, which exceed 65,535.
                    if (batch.fvf != fvf || batch.influences != influences ||
                        entryBones.size() + added > limit ||
                        vertexBytes.size() / batch.stride + unit.range.VertexCount > kMaxBatchVertices)
                        flush();
                    if (failed)
                        break;
                }
                if (!open)
                {
                    // After an earlier batch ended on a bone matrix, that matrix is already in
                    // place when this one starts, so it counts as unchanged. A pending frame
                    // matrix has not been set by anything yet and must carry over.
                    if (entryZero != EntryZero::Frame)
                        entryZero = EntryZero::Unchanged;
                    batches.push_back({});
                    Batch& batch = batches.back();
                    batch.fvf = fvf;
                    batch.stride = layout.size;
                    batch.influences = influences;
                    // Recorded when the batch opens, so its place among the steps follows the
                    // first draw it replaces.
                    steps.push_back({nullptr, std::uint32_t(batches.size() - 1)});
                    open = true;
                }
                Batch& batch = batches.back();
                ++batch.replacedDraws;
                for (DWORD slot = 0; slot < container->paletteSize; ++slot)
                {
                    if (combination.BoneId[slot] == kUnusedBone)
                        continue;
                    // Entries are handed out at first use: pose bones 7, 12, 7 get entries 0, 1,
                    // 0.
                    const std::uint32_t bone = entry->firstBone + combination.BoneId[slot];
                    if (entryOf[bone] < 0)
                    {
                        entryOf[bone] = std::int32_t(entryBones.size());
                        entryBones.push_back(bone);
                    }
                }
                // The replaced draw would have put this bone in world matrix 0, and the last one
                // to do so decides what the batch leaves there. An unused slot 0 leaves the state
                // alone.
                if (combination.BoneId[0] != kUnusedBone)
                {
                    entryZero = EntryZero::Bone;
                    entryZeroBone = entry->firstBone + combination.BoneId[0];
                }
                const DWORD base = DWORD(vertexBytes.size() / layout.size);
                for (DWORD v = unit.range.VertexStart; v < unit.range.VertexStart + unit.range.VertexCount;
                     ++v)
                {
                    const std::size_t at = vertexBytes.size();
                    const BYTE* vertex = reader.Vertex(v, layout.size);
                    vertexBytes.insert(vertexBytes.end(), vertex, vertex + layout.size);
                    // Changes the copied vertex from the container's palette slots to the batch's
                    // entries. With firstBone 40, a slot holding bone 9 means pose bone 49; if
                    // that has entry 5, the byte becomes 5. Bytes beyond the influences in use are
                    // set to 0, so they cannot name an entry outside the batch's palette.
                    for (DWORD k = 0; k < 4; ++k)
                    {
                        BYTE& slot = vertexBytes[at + IndexByte(layout, k)];
                        slot = k < influences ? BYTE(entryOf[entry->firstBone + combination.BoneId[slot]])
                                              : BYTE(0);
                    }
                }
                // Moves indices from the mesh's numbering to the batch's: with 300 vertices
                // already in the batch and a range starting at 100, index 120 becomes 320. The
                // vertex limit checked above keeps the result within 16 bits.
                for (DWORD at = unit.range.FaceStart * 3;
                     at < (unit.range.FaceStart + unit.range.FaceCount) * 3; ++at)
                    indexWords.push_back(WORD(reader.Index(at) - unit.range.VertexStart + base));
            }
        }
        if (!failed)
            flush();
        if (failed)
        {
            // The device would not make the buffers: the containers are drawn as before.
            rollBack();
            // One failed buffer gives up batching for the whole attribute, including batches that
            // had already been completed.
            for (const ModelPose::Container* entry : listed)
                steps.push_back({entry, 0});
        }
        // Added even when there are no steps, so Has answers true and the attribute is not built
        // again for this generation.
        attributes.push_back(
            {attributeId, std::uint32_t(stepsBefore), std::uint32_t(steps.size() - stepsBefore)});
    }
    catch (const std::bad_alloc&)
    {
        rollBack();
        return false;
    }
    return true;
}

// Draws one batch with the pose's current bone matrices; the pose must be of the generation the
// batch was built from. Returns the frame whose matrix the replaced draws would have set last, so
// the caller can keep track of it.
const ModelFrame* ModelBatches::DrawBatch(const ModelPose& pose, std::uint32_t index,
                                          IDirect3DDevice9* device) const
{
    const Batch& batch = batches[index];
    D3DXMATRIX before;
    const bool keepEntryZero = batch.keepsEntryZero;
    // D3DTS_WORLD is the same matrix as palette entry 0, so it has to be read before the palette
    // loop overwrites it.
    if (keepEntryZero)
        device->GetTransform(D3DTS_WORLD, &before);
    const DWORD influences = batch.influences;
    // The blend state counts stored weights, one fewer than the matrices, as the last weight is
    // derived: 4 influences give 3. A single influence needs the separate zero-weight value,
    // because 0 would turn blending off.
    device->SetRenderState(D3DRS_VERTEXBLEND, influences <= 1 ? DWORD{D3DVBF_0WEIGHTS} : influences - 1);
    device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
    for (std::uint32_t p = batch.firstPalette; p < batch.firstPalette + batch.paletteCount; ++p)
        if (const D3DXMATRIX* matrix = pose.PaletteMatrix(palette[p].bone))
            device->SetTransform(D3DTS_WORLDMATRIX(palette[p].entry), matrix);
    device->SetStreamSource(0, batch.vertices.Get(), 0, batch.stride);
    device->SetIndices(batch.indices.Get());
    device->SetFVF(batch.fvf);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, batch.vertexCount, 0, batch.faceCount);
    device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    // Leaves world matrix 0 as the single draws would have: the earlier matrix if none of them
    // wrote it, else the last bone put in entry 0, else the last frame's combined matrix.
    // Unblended draws that follow use this matrix.
    if (keepEntryZero)
        device->SetTransform(D3DTS_WORLD, &before);
    else if (const D3DXMATRIX* matrix =
                 batch.lastEntryZeroBone != kNoBone ? pose.PaletteMatrix(batch.lastEntryZeroBone) : nullptr)
        device->SetTransform(D3DTS_WORLD, matrix);
    else
        device->SetTransform(D3DTS_WORLD, &batch.lastFrame->combinedMatrix);
    return batch.lastFrame;
}
