// Face adjacency: corners are matched through point representatives (the first vertex at the same
// position within epsilon), then every half-edge is paired with one running the other way, and
// what is left with one running the same way (a neighbour wound the other way round).

#include "platform/d3dx/mesh/MeshObjects.h"
#include "platform/d3dx/mesh/PositionGrid.h"

namespace
{
class HalfEdgeTable
{
public:
    HalfEdgeTable(const std::vector<DWORD>& cornerReps) : reps(cornerReps)
    {
        std::size_t size = 64;
        while (size < reps.size() * 2)
            size *= 2;
        mask = size - 1;
        slots.assign(size, 0);
        matched.assign(reps.size(), false);
    }

    DWORD From(std::size_t half) const { return reps[half]; }
    DWORD To(std::size_t half) const { return reps[half - half % 3 + (half % 3 + 1) % 3]; }

    // An unmatched half-edge of another face running from `from` to `to`, or -1.
    std::ptrdiff_t FindUnmatched(DWORD from, DWORD to, std::size_t except) const
    {
        for (std::size_t slot = Hash(from, to);; slot = (slot + 1) & mask)
        {
            const DWORD entry = slots[slot];
            if (entry == 0)
                return -1;
            const std::size_t half = entry - 1;
            if (!matched[half] && half / 3 != except / 3 && From(half) == from && To(half) == to)
                return static_cast<std::ptrdiff_t>(half);
        }
    }

    void Insert(std::size_t half)
    {
        std::size_t slot = Hash(From(half), To(half));
        while (slots[slot] != 0)
            slot = (slot + 1) & mask;
        slots[slot] = static_cast<DWORD>(half + 1);
    }

    std::vector<bool> matched;

private:
    std::size_t Hash(DWORD from, DWORD to) const
    {
        const std::uint64_t h =
            (std::uint64_t{from} * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t{to} * 0xC2B2AE3D27D4EB4Full);
        return static_cast<std::size_t>(h ^ (h >> 31)) & mask;
    }

    const std::vector<DWORD>& reps;
    std::size_t mask;
    std::vector<DWORD> slots;
};

void Pair(HalfEdgeTable& table, std::size_t a, std::size_t b, DWORD* adjacency)
{
    table.matched[a] = table.matched[b] = true;
    adjacency[a] = static_cast<DWORD>(b / 3);
    adjacency[b] = static_cast<DWORD>(a / 3);
}
} // namespace

std::vector<DWORD> FindPointReps(const MeshGeometry& geometry, float epsilon)
{
    const DWORD count = geometry.VertexCount();
    std::vector<DWORD> reps(count);
    PositionGrid grid(count, epsilon);
    for (DWORD vertex = 0; vertex < count; ++vertex)
    {
        DWORD rep = vertex;
        grid.FindNear(geometry.Position(vertex),
                      [&rep](DWORD id)
                      {
                          rep = id;
                          return true;
                      });
        if (rep == vertex)
            grid.Insert(vertex, geometry.Position(vertex));
        reps[vertex] = rep;
    }
    return reps;
}

// Pairs the half-edges of faces whose corners carry the given representatives (kNoNeighbour for a
// corner that cannot be matched) and writes three neighbours a face.
void PairHalfEdges(const std::vector<DWORD>& cornerReps, DWORD* adjacency)
{
    const std::size_t halves = cornerReps.size();
    for (std::size_t half = 0; half < halves; ++half)
        adjacency[half] = kNoNeighbour;
    HalfEdgeTable table(cornerReps);
    auto usable = [&](std::size_t half)
    {
        return table.From(half) != kNoNeighbour && table.To(half) != kNoNeighbour &&
               table.From(half) != table.To(half);
    };
    for (std::size_t half = 0; half < halves; ++half)
    {
        if (!usable(half))
            continue;
        const std::ptrdiff_t opposite = table.FindUnmatched(table.To(half), table.From(half), half);
        if (opposite >= 0)
            Pair(table, half, static_cast<std::size_t>(opposite), adjacency);
        else
            table.Insert(half);
    }
    for (std::size_t half = 0; half < halves; ++half)
    {
        if (table.matched[half] || !usable(half))
            continue;
        const std::ptrdiff_t same = table.FindUnmatched(table.From(half), table.To(half), half);
        if (same >= 0)
            Pair(table, half, static_cast<std::size_t>(same), adjacency);
    }
}

HRESULT BuildAdjacency(const MeshGeometry& geometry, float epsilon, DWORD* adjacency)
{
    if (!adjacency)
        return D3DERR_INVALIDCALL;
    return WithoutThrowing(
        [&]
        {
            const std::vector<DWORD> reps = FindPointReps(geometry, epsilon);
            std::vector<DWORD> corners = geometry.ReadIndices();
            for (DWORD& corner : corners)
                corner = corner < reps.size() ? reps[corner] : kNoNeighbour;
            PairHalfEdges(corners, adjacency);
            return S_OK;
        });
}
