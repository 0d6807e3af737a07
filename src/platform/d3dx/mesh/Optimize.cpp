// OptimizeInplace: faces sorted by attribute id, each subset put in vertex-cache order by
// meshoptimizer, then vertices renumbered in the order the faces first use them.

#include "platform/d3dx/mesh/HashTables.h"
#include "platform/d3dx/mesh/MeshObjects.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace
{
// Finds, for each triangle of a reordered run, which original triangle it is.
class TriangleLookup
{
public:
    // Fills an open-addressing table with linear probing. The index array is kept by pointer, so
    // it must outlive the lookup unchanged. Identical triangles are not merged: each takes its own
    // slot, the lower face number earlier in the probe order.
    TriangleLookup(const DWORD* indices, std::size_t count) : indices(indices)
    {
        const std::size_t size = HashTableSize(count);
        // Masking stands in for a modulus, which needs the table size to be a power of two.
        mask = size - 1;
        slots.assign(size, 0);
        used.assign(count, false);
        for (std::size_t face = 0; face < count; ++face)
        {
            std::size_t slot = Hash(indices + face * 3);
            while (slots[slot] != 0)
                slot = (slot + 1) & mask;
            slots[slot] = static_cast<DWORD>(face + 1);
        }
    }

    // The first unclaimed original triangle with these corners, claimed now.
    DWORD Claim(const DWORD* corners)
    {
        // The loop has no exit for an empty slot, so the corners must be those of a triangle still
        // unclaimed in the run, starting at the same corner. Such a triangle is reached before any
        // empty slot, because insertion passed over filled slots only.
        for (std::size_t slot = Hash(corners);; slot = (slot + 1) & mask)
        {
            const DWORD face = slots[slot] - 1;
            // Different triangles can share a probe sequence, so the corners are compared as well.
            // Skipping claimed faces hands out duplicates one at a time, in ascending order.
            if (!used[face] && std::equal(corners, corners + 3, indices + std::size_t{face} * 3))
            {
                used[face] = true;
                return face;
            }
        }
    }

private:
    std::size_t Hash(const DWORD* c) const
    {
        return static_cast<std::size_t>(HashOfThree(c[0], c[1], c[2])) & mask;
    }

    const DWORD* indices;
    std::size_t mask;
    // Face number + 1, with 0 for an empty slot.
    std::vector<DWORD> slots;
    std::vector<bool> used;
};

// Moves groups of `stride` values so that new group i is old group order[i]; `order` must cover
// all groups, or the rest end up zero. With order {2, 0, 1} and stride 3, new face 0 takes old
// indices 6 to 8.
template <class T> void Permute(std::vector<T>& values, const std::vector<DWORD>& order, std::size_t stride)
{
    std::vector<T> out(values.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        std::copy_n(values.begin() + std::size_t{order[i]} * stride, stride, out.begin() + i * stride);
    values.swap(out);
}

// Old-to-new vertex numbers keeping the current order, unused vertices dropped; returns the count kept.
DWORD CompactInOrder(const std::vector<DWORD>& indices, DWORD vertexCount, std::vector<DWORD>& remap)
{
    // Used vertices are first marked 0, then numbered in one pass. Four vertices and indices {3,
    // 0, 1} give the remap {0, 1, none, 2} and a count of 3.
    remap.assign(vertexCount, kNoNeighbour);
    for (DWORD index : indices)
        remap[index] = 0;
    DWORD kept = 0;
    // Each entry is visited once, so the new number 0 is never mistaken for the mark.
    for (DWORD& entry : remap)
        if (entry == 0)
            entry = kept++;
    return kept;
}

// Gathers the kept vertices at their new numbers and rewrites `indices` to match; `vertexOrder`
// receives the inverse of `remap`, the old number for each new one. The numbers in `remap` must be
// exactly 0 to kept - 1.
HRESULT RenumberVertices(MeshGeometry& geometry, std::vector<DWORD>& indices, const std::vector<DWORD>& remap,
                         DWORD kept, std::vector<DWORD>& vertexOrder)
{
    const std::size_t size = geometry.VertexSize();
    std::vector<BYTE> bytes(std::size_t{kept} * size);
    vertexOrder.assign(kept, 0);
    // The remap may come from meshoptimizer, which marks unused vertices with all bits set, so
    // this test relies on kNoNeighbour having that value.
    for (DWORD old = 0; old < remap.size(); ++old)
        if (remap[old] != kNoNeighbour)
        {
            std::memcpy(bytes.data() + std::size_t{remap[old]} * size, geometry.Vertex(old), size);
            vertexOrder[remap[old]] = old;
        }
    for (DWORD& index : indices)
        index = remap[index];
    // Replaced last, because the copies above still read the old vertices from the geometry.
    return geometry.ReplaceVertices(std::move(bytes));
}

// `faceOrder` gives old numbers for new faces, so its inverse is built to translate the
// neighbours. With order {2, 0, 1} the inverse is {1, 2, 0}: new face 0 is old face 2, and its
// neighbour 1 becomes 2. Entries that name no face become kNoNeighbour.
void RenumberAdjacency(const std::vector<DWORD>& adjacencyIn, const std::vector<DWORD>& faceOrder, DWORD* out)
{
    std::vector<DWORD> newFace(faceOrder.size());
    for (std::size_t i = 0; i < faceOrder.size(); ++i)
        newFace[faceOrder[i]] = static_cast<DWORD>(i);
    for (std::size_t face = 0; face < faceOrder.size(); ++face)
        for (int edge = 0; edge < 3; ++edge)
        {
            const DWORD neighbour = adjacencyIn[std::size_t{faceOrder[face]} * 3 + edge];
            out[face * 3 + edge] = neighbour < newFace.size() ? newFace[neighbour] : kNoNeighbour;
        }
}
} // namespace

std::vector<DWORD> SortFacesByAttribute(std::vector<DWORD>& indices, std::vector<DWORD>& attributes)
{
    std::vector<DWORD> order(attributes.size());
    std::iota(order.begin(), order.end(), 0u);
    // Meshes mostly come optimised, their faces grouped already.
    if (std::is_sorted(attributes.begin(), attributes.end()))
        return order;
    // Only the face numbers are sorted, as the comparison looks attributes up by old number; the
    // arrays themselves follow afterwards. Attributes {1, 0, 1, 0} give the order {1, 3, 0, 2}.
    std::stable_sort(order.begin(), order.end(),
                     [&](DWORD a, DWORD b) { return attributes[a] < attributes[b]; });
    Permute(indices, order, 3);
    Permute(attributes, order, 1);
    return order;
}

void OrderFacesForVertexCache(std::vector<DWORD>& indices, const std::vector<DWORD>& attributes,
                              DWORD vertexCount, std::vector<DWORD>* order, bool strips)
{
    const std::size_t faces = indices.size() / 3;
    if (order)
        order->resize(faces);
    // The result is built aside because the lookup below still needs the original triangles of
    // each run.
    std::vector<DWORD> reordered(indices.size());
    for (std::size_t start = 0; start < faces;)
    {
        // Faces never leave their run, so `attributes` stays correct without being reordered.
        // Attributes {0, 0, 1} give the runs [0, 2) and [2, 3).
        std::size_t end = start;
        while (end < faces && attributes[end] == attributes[start])
            ++end;
        const DWORD* run = indices.data() + start * 3;
        if (strips)
            meshopt_optimizeVertexCacheStrip(reordered.data() + start * 3, run, (end - start) * 3,
                                             vertexCount);
        else
            meshopt_optimizeVertexCache(reordered.data() + start * 3, run, (end - start) * 3, vertexCount);
        if (order)
        {
            TriangleLookup lookup(run, end - start);
            // Claim counts from the start of the run, so `start` is added: claim 3 in a run
            // starting at face 10 is old face 13.
            for (std::size_t face = start; face < end; ++face)
                (*order)[face] = static_cast<DWORD>(start + lookup.Claim(reordered.data() + face * 3));
        }
        start = end;
    }
    indices.swap(reordered);
}

HRESULT OptimizeGeometry(MeshGeometry& geometry, DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut,
                         DWORD* faceRemap, ID3DXBuffer** vertexRemap)
{
    // Cleared first, so the caller sees null on every failure that follows.
    if (vertexRemap)
        *vertexRemap = nullptr;
    return WithoutThrowing(
        [&]() -> HRESULT
        {
            // Either cache flag brings sorting and compaction with it; IGNOREVERTS then holds back
            // only the compaction, so faces move while vertices stay put.
            const bool cache = (flags & (D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER)) != 0;
            const bool sort = cache || (flags & D3DXMESHOPT_ATTRSORT) != 0;
            const bool compact =
                (cache || (flags & D3DXMESHOPT_COMPACT) != 0) && (flags & D3DXMESHOPT_IGNOREVERTS) == 0;
            const DWORD faces = geometry.FaceCount();
            const DWORD vertexCount = geometry.VertexCount();
            std::vector<DWORD> indices = geometry.ReadIndices();
            if (!IndicesInRange(indices, vertexCount))
                return D3DERR_INVALIDCALL;
            // A copy, so the caller may pass the same array as adjacencyIn and adjacencyOut.
            std::vector<DWORD> adjacency;
            if (adjacencyIn)
                adjacency.assign(adjacencyIn, adjacencyIn + std::size_t{faces} * 3);
            // A reference: sorting reorders the mesh's own attributes directly, and nothing writes
            // them back later.
            std::vector<DWORD>& attributes = geometry.Attributes();

            std::vector<DWORD> faceOrder;
            if (sort)
                faceOrder = SortFacesByAttribute(indices, attributes);
            else
            {
                faceOrder.resize(faces);
                std::iota(faceOrder.begin(), faceOrder.end(), 0u);
            }
            // The faces' old numbers are only handed back, through the remap or the adjacency.
            const bool faceOrderWanted = faceRemap || (adjacencyOut && adjacencyIn);
            if (cache)
            {
                std::vector<DWORD> cacheOrder;
                OrderFacesForVertexCache(indices, attributes, vertexCount,
                                         faceOrderWanted ? &cacheOrder : nullptr,
                                         (flags & D3DXMESHOPT_STRIPREORDER) != 0);
                // Cache order refers to the sorted faces, so it is chained through the sort to
                // reach the original numbers. Sort order {1, 3, 0, 2} and cache order {1, 0, 2, 3}
                // give {3, 1, 0, 2}.
                for (DWORD& entry : cacheOrder)
                    entry = faceOrder[entry];
                // When the order is not wanted this leaves `faceOrder` empty, so any new use of it
                // below must also be counted in `faceOrderWanted`.
                faceOrder.swap(cacheOrder);
            }

            std::vector<DWORD> vertexOrder;
            HRESULT result = S_OK;
            if (compact)
            {
                std::vector<DWORD> remap;
                DWORD kept;
                if (cache)
                {
                    remap.resize(vertexCount);
                    kept = static_cast<DWORD>(meshopt_optimizeVertexFetchRemap(remap.data(), indices.data(),
                                                                               indices.size(), vertexCount));
                }
                else
                    kept = CompactInOrder(indices, vertexCount, remap);
                result = RenumberVertices(geometry, indices, remap, kept, vertexOrder);
            }
            else
            {
                vertexOrder.resize(vertexCount);
                std::iota(vertexOrder.begin(), vertexOrder.end(), 0u);
            }
            if (SUCCEEDED(result))
                result = geometry.WriteIndices(indices);
            if (FAILED(result))
                return result;
            // Only sorting guarantees a single run for each attribute id, so only then is the
            // table built from the runs.
            if (sort)
                geometry.BuildTableFromRuns();
            else
                geometry.RefreshTableRanges();

            if (faceRemap)
                std::copy(faceOrder.begin(), faceOrder.end(), faceRemap);
            // Given adjacency only needs its faces renumbered. Without it, adjacency is found from
            // the finished mesh, so this has to follow the writing of the vertices and indices.
            if (adjacencyOut && adjacencyIn)
                RenumberAdjacency(adjacency, faceOrder, adjacencyOut);
            else if (adjacencyOut)
                result = BuildAdjacency(geometry, 0.0f, adjacencyOut);
            // Entry i is the old number of new vertex i, four bytes each. It is skipped if
            // building the adjacency failed, leaving the pointer null.
            if (vertexRemap && SUCCEEDED(result))
                result = CreateBufferHolding(vertexOrder.data(), static_cast<DWORD>(vertexOrder.size() * 4),
                                             vertexRemap);
            return result;
        });
}
