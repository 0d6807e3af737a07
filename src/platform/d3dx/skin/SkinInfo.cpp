/*
 * Keeps a skin as one record per bone: parallel lists of vertex numbers and weights, a name and an
 * offset matrix. These lists are the only stored influences; whatever needs the view by vertex
 * rebuilds it on each call, either as the table of GatherVertexBones or as the sorted pairs of
 * SortedVertexBones, with CountSparsely choosing for the two counting methods. The minimum
 * influence is applied during that rebuild, so it never alters the lists. Setters check bone
 * numbers, vertex numbers and weights before storing, which lets the rebuilding code index by
 * vertex without checks. Work that allocates runs inside WithoutThrowing and changes the skin by
 * swapping in finished data.
 */
#include "platform/d3dx/skin/SkinInfo.h"

#include "platform/d3d9/FvfLayout.h"
#include "platform/d3dx/mesh/MeshGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace
{
// Far more bones than any palette or file needs; a larger count is a forged one, refused before
// the bone records are made.
constexpr DWORD kMaxBones = 65536;

// The indices of the first `corners` corners of an index buffer, or none (false) when the buffer
// holds fewer or cannot be read.
bool ReadCorners(IDirect3DIndexBuffer9* indexBuffer, std::size_t corners, std::vector<DWORD>& indices)
{
    D3DINDEXBUFFER_DESC desc = {};
    if (FAILED(indexBuffer->GetDesc(&desc)))
        return false;
    // A format that is neither 16-bit nor 32-bit gives a size of 0 and is refused below, which
    // also keeps the division from dividing by zero.
    const std::size_t indexSize = desc.Format == D3DFMT_INDEX32 ? 4 : desc.Format == D3DFMT_INDEX16 ? 2 : 0;
    // Dividing the buffer size avoids a product that could overflow. A 100-byte buffer of 16-bit
    // indices holds 50 corners, so 16 faces (48 corners) pass and 17 faces (51 corners) fail.
    if (indexSize == 0 || corners > desc.Size / indexSize)
        return false;
    void* data = nullptr;
    // Offset 0 with size 0 locks the whole buffer, so the size check above is what bounds the
    // reads that follow.
    if (FAILED(indexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY)) || !data)
        return false;
    indices.resize(corners);
    // Indices come out as DWORDs in both cases: 32-bit ones are copied as they lie, 16-bit ones
    // are widened one by one.
    if (indexSize == 4)
    {
        std::memcpy(indices.data(), data, corners * 4);
    }
    else
    {
        const WORD* narrow = static_cast<const WORD*>(data);
        std::copy(narrow, narrow + corners, indices.begin());
    }
    indexBuffer->Unlock();
    return true;
}
} // namespace

// Creation and SetFVF both go through this test, so a skin's format has its position as exactly
// three floats, which UpdateSkinnedMesh reads and writes as a D3DXVECTOR3.
bool SkinnableFvf(DWORD fvf)
{
    const FvfLayout layout = DescribeFvf(fvf);
    return layout.valid && layout.positionFloats == 3;
}

// The entries of vertex v lie between first[v] and first[v + 1], so the difference is its count:
// first = {0, 2, 2, 5} gives counts 2, 0 and 3, and the answer is 3. Writing the bound as v + 1 <
// size also handles an empty table, where size - 1 would wrap around.
DWORD VertexBones::MaxCount() const
{
    DWORD most = 0;
    for (std::size_t v = 0; v + 1 < first.size(); ++v)
        most = std::max(most, first[v + 1] - first[v]);
    return most;
}

SkinInfo::SkinInfo(DWORD numVertices, DWORD vertexFvf, DWORD numBones)
    : vertexCount(numVertices), fvf(vertexFvf), bones(numBones)
{
    // The offset of a bone must be the identity until it is set, so each new record gets it here.
    for (BoneRecord& bone : bones)
        D3DXMatrixIdentity(&bone.offset);
}

HRESULT SkinInfo::QueryInterface(REFIID riid, void** object)
{
    return QueryAmong(riid, object, {&IID_ID3DXSkinInfo});
}

HRESULT SkinInfo::SetBoneInfluence(DWORD bone, DWORD numInfluences, const DWORD* vertices,
                                   const FLOAT* weights)
{
    // Null arrays are accepted when the count is 0; the call then clears the bone's influences.
    if (bone >= bones.size() || (numInfluences > 0 && (!vertices || !weights)))
        return D3DERR_INVALIDCALL;
    // All pairs are checked before anything is stored. GatherVertexBones uses the vertex numbers
    // as indices, so one beyond vertexCount would write outside its table, and a NaN weight would
    // break the ordering its sort relies on.
    for (DWORD i = 0; i < numInfluences; ++i)
        if (vertices[i] >= vertexCount || !std::isfinite(weights[i]))
            return D3DERR_INVALIDCALL;
    return WithoutThrowing(
        [&]
        {
            // Both copies are finished before the swaps, which cannot fail, so running out of
            // memory leaves the old influences whole and the two lists equally long.
            std::vector<DWORD> newVertices(vertices, vertices + numInfluences);
            std::vector<FLOAT> newWeights(weights, weights + numInfluences);
            bones[bone].vertices.swap(newVertices);
            bones[bone].weights.swap(newWeights);
            return S_OK;
        });
}

HRESULT SkinInfo::SetBoneVertexInfluence(DWORD bone, DWORD influenceNum, FLOAT weight)
{
    if (bone >= bones.size() || influenceNum >= bones[bone].weights.size() || !std::isfinite(weight))
        return D3DERR_INVALIDCALL;
    bones[bone].weights[influenceNum] = weight;
    return S_OK;
}

DWORD SkinInfo::GetNumBoneInfluences(DWORD bone)
{
    // Counts the stored entries, including repeats and those below the minimum influence, because
    // GetBoneInfluence copies all of them and callers size their arrays by this number.
    return bone < bones.size() ? DWORD(bones[bone].vertices.size()) : 0;
}

HRESULT SkinInfo::GetBoneInfluence(DWORD bone, DWORD* vertices, FLOAT* weights)
{
    if (bone >= bones.size() || !vertices || !weights)
        return D3DERR_INVALIDCALL;
    const BoneRecord& record = bones[bone];
    std::copy(record.vertices.begin(), record.vertices.end(), vertices);
    std::copy(record.weights.begin(), record.weights.end(), weights);
    return S_OK;
}

HRESULT SkinInfo::GetBoneVertexInfluence(DWORD bone, DWORD influenceNum, FLOAT* weight, DWORD* vertexNum)
{
    if (bone >= bones.size() || influenceNum >= bones[bone].vertices.size() || !weight || !vertexNum)
        return D3DERR_INVALIDCALL;
    *weight = bones[bone].weights[influenceNum];
    *vertexNum = bones[bone].vertices[influenceNum];
    return S_OK;
}

HRESULT SkinInfo::GetMaxVertexInfluences(DWORD* maxVertexInfluences)
{
    if (!maxVertexInfluences)
        return D3DERR_INVALIDCALL;
    return WithoutThrowing(
        [&]
        {
            // Both ways give the same answer: the table merges repeats of a bone on a vertex, and
            // the sorted pairs have had them removed. They differ only in memory, which follows
            // the vertex count in one and the influence count in the other.
            if (!CountSparsely(0))
            {
                *maxVertexInfluences = GatherVertexBones().MaxCount();
                return S_OK;
            }
            const std::vector<VertexBone> pairs = SortedVertexBones();
            DWORD most = 0;
            for (std::size_t i = 0; i < pairs.size();)
            {
                // Pairs of one vertex are neighbours after sorting, so [i, end) is that vertex's
                // run and its length is the number of distinct bones. Since pairs[i] matches
                // itself, end moves past i and the outer loop advances.
                std::size_t end = i;
                while (end < pairs.size() && pairs[end].vertex == pairs[i].vertex)
                    ++end;
                most = std::max(most, DWORD(end - i));
                i = end;
            }
            *maxVertexInfluences = most;
            return S_OK;
        });
}

DWORD SkinInfo::GetNumBones()
{
    return DWORD(bones.size());
}

HRESULT SkinInfo::FindBoneVertexInfluenceIndex(DWORD bone, DWORD vertex, DWORD* influenceIndex)
{
    if (bone >= bones.size() || !influenceIndex)
        return D3DERR_INVALIDCALL;
    const std::vector<DWORD>& vertices = bones[bone].vertices;
    // Returns the first match when the bone lists a vertex more than once. The search covers the
    // stored list, so an influence below the minimum is still found.
    const auto found = std::find(vertices.begin(), vertices.end(), vertex);
    if (found == vertices.end())
        return D3DERR_INVALIDCALL;
    *influenceIndex = DWORD(found - vertices.begin());
    return S_OK;
}

HRESULT SkinInfo::GetMaxFaceInfluences(IDirect3DIndexBuffer9* indexBuffer, DWORD numFaces,
                                       DWORD* maxFaceInfluences)
{
    if (!indexBuffer || !maxFaceInfluences)
        return D3DERR_INVALIDCALL;
    return WithoutThrowing(
        [&]
        {
            std::vector<DWORD> indices;
            if (!ReadCorners(indexBuffer, std::size_t{numFaces} * 3, indices))
                return D3DERR_INVALIDCALL;
            // The corners index the per-vertex table below, so each is checked first, including
            // those of a buffer filled by the caller.
            for (DWORD index : indices)
                if (index >= vertexCount)
                    return D3DERR_INVALIDCALL;
            // Bones already counted for the face being looked at carry its number plus one.
            std::vector<DWORD> seenInFace(bones.size(), 0);
            DWORD most = 0;
            // Walks the faces once for either source of bones; forEachBone receives a vertex and
            // calls back for each bone on it. Corners with bones {0, 1}, {1, 2} and {2} give 3 for
            // the face, as bones 1 and 2 are counted once.
            auto countFaces = [&](auto&& forEachBone)
            {
                for (DWORD face = 0; face < numFaces; ++face)
                {
                    DWORD distinct = 0;
                    for (DWORD corner = 0; corner < 3; ++corner)
                        forEachBone(indices[std::size_t{face} * 3 + corner],
                                    [&](DWORD bone)
                                    {
                                        // The stamp is face + 1 so that the initial 0 matches no
                                        // face, and moving to the next face makes old stamps stale
                                        // without clearing the array.
                                        if (seenInFace[bone] != face + 1)
                                        {
                                            seenInFace[bone] = face + 1;
                                            ++distinct;
                                        }
                                    });
                    most = std::max(most, distinct);
                }
            };
            if (!CountSparsely(indices.size()))
            {
                const VertexBones table = GatherVertexBones();
                countFaces(
                    [&](DWORD vertex, auto&& visit)
                    {
                        for (DWORD i = 0; i < table.Count(vertex); ++i)
                            visit(table.Of(vertex)[i].bone);
                    });
            }
            else
            {
                const std::vector<VertexBone> pairs = SortedVertexBones();
                countFaces(
                    [&](DWORD vertex, auto&& visit)
                    {
                        // Bone 0 is the lowest number, so the search lands on the vertex's first
                        // pair, or on a later vertex's pair when this one has none, and then the
                        // loop visits nothing.
                        auto at = std::lower_bound(pairs.begin(), pairs.end(), VertexBone{vertex, 0});
                        for (; at != pairs.end() && at->vertex == vertex; ++at)
                            visit(at->bone);
                    });
            }
            *maxFaceInfluences = most;
            return S_OK;
        });
}

HRESULT SkinInfo::SetMinBoneInfluence(FLOAT minimum)
{
    // A NaN minimum would make every weight comparison false and so drop all influences. The
    // stored lists stay as they are, so lowering the minimum later brings influences back.
    if (!std::isfinite(minimum))
        return D3DERR_INVALIDCALL;
    minInfluence = minimum;
    return S_OK;
}

FLOAT SkinInfo::GetMinBoneInfluence()
{
    return minInfluence;
}

HRESULT SkinInfo::SetBoneName(DWORD bone, LPCSTR name)
{
    if (bone >= bones.size() || !name)
        return D3DERR_INVALIDCALL;
    return WithoutThrowing(
        [&]
        {
            bones[bone].name.assign(name);
            // The flag tells a bone named with an empty string from one never named; GetBoneName
            // returns null only for the latter.
            bones[bone].named = true;
            return S_OK;
        });
}

LPCSTR SkinInfo::GetBoneName(DWORD bone)
{
    if (bone >= bones.size() || !bones[bone].named)
        return nullptr;
    return bones[bone].name.c_str();
}

HRESULT SkinInfo::SetBoneOffsetMatrix(DWORD bone, const D3DXMATRIX* boneTransform)
{
    if (bone >= bones.size() || !boneTransform)
        return D3DERR_INVALIDCALL;
    bones[bone].offset = *boneTransform;
    return S_OK;
}

D3DXMATRIX* SkinInfo::GetBoneOffsetMatrix(DWORD bone)
{
    return bone < bones.size() ? &bones[bone].offset : nullptr;
}

HRESULT SkinInfo::Clone(ID3DXSkinInfo** skinInfo)
{
    if (!skinInfo)
        return D3DERR_INVALIDCALL;
    *skinInfo = nullptr;
    SkinInfo* copy = nullptr;
    const HRESULT result = WithoutThrowing(
        [&]
        {
            // Starts with no bones because the next steps copy the whole list, offsets included.
            // The copy is held outside the lambda so that it can be released if copying the bones
            // fails after it was made.
            copy = new SkinInfo(vertexCount, fvf, 0);
            copy->minInfluence = minInfluence;
            copy->bones = bones;
            return S_OK;
        });
    if (FAILED(result))
    {
        SafeRelease(copy);
        return result;
    }
    *skinInfo = copy;
    return S_OK;
}

HRESULT SkinInfo::Remap(DWORD numVertices, DWORD* vertexRemap)
{
    if (numVertices > 0 && !vertexRemap)
        return D3DERR_INVALIDCALL;
    // Every entry is checked before any work, so a bad remap leaves the skin as it was.
    for (DWORD n = 0; n < numVertices; ++n)
        if (vertexRemap[n] != kNoNeighbour && vertexRemap[n] >= vertexCount)
            return D3DERR_INVALIDCALL;
    return WithoutThrowing(
        [&]
        {
            // (old, new) for every new vertex that names one, in order: its size follows the new
            // vertices, whatever the old count.
            std::vector<std::pair<DWORD, DWORD>> newOfOld;
            newOfOld.reserve(numVertices);
            for (DWORD n = 0; n < numVertices; ++n)
                if (vertexRemap[n] != kNoNeighbour)
                    newOfOld.emplace_back(vertexRemap[n], n);
            // Sorting by old vertex lets each influence find its new vertices by binary search.
            // The remap {2, 0, 2} becomes (0, 1), (2, 0), (2, 2): an influence on old vertex 2 is
            // repeated for new vertices 0 and 2 with the same weight, and one on old vertex 1
            // disappears.
            std::sort(newOfOld.begin(), newOfOld.end());

            std::vector<BoneRecord> remapped = bones;
            for (std::size_t b = 0; b < bones.size(); ++b)
            {
                std::vector<DWORD> vertices;
                std::vector<FLOAT> weights;
                for (std::size_t i = 0; i < bones[b].vertices.size(); ++i)
                {
                    const DWORD old = bones[b].vertices[i];
                    auto at =
                        std::lower_bound(newOfOld.begin(), newOfOld.end(), std::pair<DWORD, DWORD>{old, 0});
                    for (; at != newOfOld.end() && at->first == old; ++at)
                    {
                        vertices.push_back(at->second);
                        weights.push_back(bones[b].weights[i]);
                    }
                }
                remapped[b].vertices.swap(vertices);
                remapped[b].weights.swap(weights);
            }
            // Influences and vertex count change together at the end, since the new vertex numbers
            // are valid only against the new count. A failed allocation earlier leaves both
            // untouched.
            bones.swap(remapped);
            vertexCount = numVertices;
            return S_OK;
        });
}

HRESULT SkinInfo::SetFVF(DWORD newFvf)
{
    if (!SkinnableFvf(newFvf))
        return D3DERR_INVALIDCALL;
    fvf = newFvf;
    return S_OK;
}

HRESULT SkinInfo::SetDeclaration(const D3DVERTEXELEMENT9* declaration)
{
    DWORD described = 0;
    const HRESULT result = D3DXFVFFromDeclarator(declaration, &described);
    // SetFVF does the storing, so a declaration meets the same position test as a format.
    return FAILED(result) ? result : SetFVF(described);
}

DWORD SkinInfo::GetFVF()
{
    return fvf;
}

HRESULT SkinInfo::GetDeclaration(D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE])
{
    return D3DXDeclaratorFromFVF(fvf, declaration);
}

HRESULT SkinInfo::UpdateSkinnedMesh(const D3DXMATRIX* boneTransforms,
                                    const D3DXMATRIX* boneInvTransposeTransforms, const void* verticesSrc,
                                    void* verticesDst)
{
    if (!boneTransforms || !verticesSrc || !verticesDst)
        return D3DERR_INVALIDCALL;
    const FvfLayout layout = DescribeFvf(fvf);
    if (!layout.valid || layout.positionFloats != 3)
        return D3DERR_INVALIDCALL;
    return WithoutThrowing(
        [&]
        {
            const VertexBones table = GatherVertexBones();
            const BYTE* source = static_cast<const BYTE*>(verticesSrc);
            BYTE* target = static_cast<BYTE*>(verticesDst);
            // The whole vertex is copied first, so components other than position and normal are
            // already right and the loop overwrites just those two.
            std::memcpy(target, source, std::size_t{vertexCount} * layout.size);
            const BoneWeight unbound = {0, 1.0f};
            for (DWORD v = 0; v < vertexCount; ++v)
            {
                const BYTE* from = source + std::size_t{v} * layout.size;
                BYTE* to = target + std::size_t{v} * layout.size;
                D3DXVECTOR3 position;
                std::memcpy(&position, from, sizeof(position));
                D3DXVECTOR3 normal;
                if (layout.normal != FvfLayout::kAbsent)
                    std::memcpy(&normal, from + layout.normal, sizeof(normal));
                DWORD count = table.Count(v);
                const BoneWeight* entries = table.Of(v);
                // A vertex left without influences, perhaps because all lie below the minimum,
                // follows bone 0 at full weight. A skin without bones has no matrix to apply, so
                // the vertex stays as copied.
                if (count == 0)
                {
                    if (bones.empty())
                        continue;
                    count = 1;
                    entries = &unbound;
                }
                D3DXVECTOR3 movedPosition(0, 0, 0);
                D3DXVECTOR3 movedNormal(0, 0, 0);
                // Weights are used as gathered, without renormalising: influences of 0.5 and 0.25
                // add up to 0.75 of a moved position. The sums are kept apart from the source
                // values because every bone must transform the original position and normal.
                for (DWORD i = 0; i < count; ++i)
                {
                    const DWORD bone = entries[i].bone;
                    const float weight = entries[i].weight;
                    D3DXVECTOR3 moved;
                    D3DXVec3TransformCoord(&moved, &position, &boneTransforms[bone]);
                    movedPosition.x += weight * moved.x;
                    movedPosition.y += weight * moved.y;
                    movedPosition.z += weight * moved.z;
                    if (layout.normal == FvfLayout::kAbsent)
                        continue;
                    const D3DXMATRIX& normalMatrix =
                        boneInvTransposeTransforms ? boneInvTransposeTransforms[bone] : boneTransforms[bone];
                    // Transforms by the upper 3x3 part only, so a bone matrix used in place of an
                    // inverse transpose adds no translation to the normal. The result is not
                    // brought back to unit length.
                    D3DXVec3TransformNormal(&moved, &normal, &normalMatrix);
                    movedNormal.x += weight * moved.x;
                    movedNormal.y += weight * moved.y;
                    movedNormal.z += weight * moved.z;
                }
                std::memcpy(to, &movedPosition, sizeof(movedPosition));
                if (layout.normal != FvfLayout::kAbsent)
                    std::memcpy(to + layout.normal, &movedNormal, sizeof(movedNormal));
            }
            return S_OK;
        });
}

// Tells whether a table with an entry per vertex would be far larger than the data it serves. With
// 100 influences and no corners the limit is 4 * 100 + 65536 = 65936 vertices; above that the
// sorted pairs are used, so a huge vertex count with few influences costs little memory.
bool SkinInfo::CountSparsely(std::size_t corners) const
{
    std::size_t influences = 0;
    for (const BoneRecord& bone : bones)
        influences += bone.vertices.size();
    return vertexCount > 4 * (influences + corners) + 65536;
}

// Lists each influencing (vertex, bone) pair once, ordered by vertex. Weights serve only for the
// minimum test and are not kept, which is enough for counting bones.
std::vector<VertexBone> SkinInfo::SortedVertexBones() const
{
    std::vector<VertexBone> pairs;
    for (std::size_t b = 0; b < bones.size(); ++b)
        for (std::size_t i = 0; i < bones[b].vertices.size(); ++i)
            if (bones[b].weights[i] >= minInfluence)
                pairs.push_back({bones[b].vertices[i], DWORD(b)});
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return pairs;
}

VertexBones SkinInfo::GatherVertexBones() const
{
    VertexBones table;
    table.first.assign(std::size_t{vertexCount} + 1, 0);
    auto counts = [this](FLOAT weight) { return weight >= minInfluence; };
    for (const BoneRecord& bone : bones)
        for (std::size_t i = 0; i < bone.vertices.size(); ++i)
            if (counts(bone.weights[i]))
                ++table.first[bone.vertices[i] + 1];
    for (std::size_t v = 0; v < vertexCount; ++v)
        table.first[v + 1] += table.first[v];
    // Filled bone by bone, so each vertex's entries arrive in bone order and repeats are neighbours.
    std::vector<BoneWeight> entries(table.first.back());
    // A separate set of write positions, because advancing first itself would lose the starts
    // needed below.
    std::vector<DWORD> fill(table.first.begin(), table.first.end() - 1);
    for (std::size_t b = 0; b < bones.size(); ++b)
        for (std::size_t i = 0; i < bones[b].vertices.size(); ++i)
            if (counts(bones[b].weights[i]))
                entries[fill[bones[b].vertices[i]]++] = {DWORD(b), bones[b].weights[i]};

    // Repeats merge and each vertex's run is ordered strongest first, compacting in place.
    DWORD written = 0;
    for (DWORD v = 0; v < vertexCount; ++v)
    {
        // Both bounds are read before first[v] is overwritten, and first[v + 1] still holds its
        // old value at that point. Since written never passes begin, compacting cannot overwrite
        // entries not yet read.
        const DWORD begin = table.first[v];
        const DWORD end = table.first[v + 1];
        table.first[v] = written;
        const DWORD runStart = written;
        for (DWORD i = begin; i < end; ++i)
        {
            if (written > runStart && entries[written - 1].bone == entries[i].bone)
                entries[written - 1].weight += entries[i].weight;
            else
                entries[written++] = entries[i];
        }
        // Sorting has to wait until the run is merged, because merging relies on repeats being
        // neighbours in bone order. Entries of bone 0 at 0.2 and 0.3 and bone 1 at 0.4 merge to
        // 0.5 and 0.4, so bone 0 comes first; equal weights go by bone number.
        std::sort(entries.begin() + runStart, entries.begin() + written,
                  [](const BoneWeight& a, const BoneWeight& b)
                  { return a.weight != b.weight ? a.weight > b.weight : a.bone < b.bone; });
    }
    // Closes the last vertex's run at the compacted length; without it, that vertex would still
    // count entries that merging removed.
    table.first[vertexCount] = written;
    entries.resize(written);
    table.entries.swap(entries);
    return table;
}

// Callers rely on: a new skin with one reference, or a failure code and a null *skinInfo.
HRESULT D3DXCreateSkinInfoFVF(DWORD numVertices, DWORD fvf, DWORD numBones, ID3DXSkinInfo** skinInfo)
{
    if (!skinInfo)
        return D3DERR_INVALIDCALL;
    *skinInfo = nullptr;
    // The vertex count needs no limit here, as the constructor only stores it and memory per
    // vertex is taken later, when a table is built.
    if (!SkinnableFvf(fvf) || numBones > kMaxBones)
        return D3DERR_INVALIDCALL;
    return WithoutThrowing(
        [&]
        {
            *skinInfo = new SkinInfo(numVertices, fvf, numBones);
            return S_OK;
        });
}
