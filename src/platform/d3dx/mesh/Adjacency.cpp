// Face adjacency: corners are matched through point representatives (the first vertex at the same
// position within epsilon), then every half-edge is paired with one running the other way, and
// what is left with one running the same way (a neighbour wound the other way round).

#include "platform/d3dx/mesh/MeshObjects.h"
#include "platform/d3dx/mesh/PositionGrid.h"

#include <algorithm>

namespace
{
// The usable half-edges grouped by the point they start from, each group in half-edge order, so
// that a half-edge's partners are found among the few that leave its end point.
class HalfEdges
{
public:
    explicit HalfEdges(const std::vector<DWORD>& cornerReps)
        : reps(cornerReps), matched(cornerReps.size(), false)
    {
        DWORD points = 0;
        for (std::size_t half = 0; half < reps.size(); ++half)
            if (Usable(half))
                points = std::max(points, From(half) + 1);
        first.assign(std::size_t{points} + 1, 0);
        for (std::size_t half = 0; half < reps.size(); ++half)
            if (Usable(half))
                ++first[From(half) + 1];
        for (std::size_t point = 0; point < points; ++point)
            first[point + 1] += first[point];
        leaving.resize(first[points]);
        std::vector<DWORD> cursor(first.begin(), first.end() - 1);
        for (std::size_t half = 0; half < reps.size(); ++half)
            if (Usable(half))
                leaving[cursor[From(half)]++] = static_cast<DWORD>(half);
    }

    DWORD From(std::size_t half) const { return reps[half]; }
    DWORD To(std::size_t half) const { return reps[half - half % 3 + (half % 3 + 1) % 3]; }
    bool Usable(std::size_t half) const
    {
        return From(half) != kNoNeighbour && To(half) != kNoNeighbour && From(half) != To(half);
    }

    // The first unmatched half-edge of another face than `half`'s running from `from` to `to`,
    // below `limit`; -1 when there is none.
    std::ptrdiff_t FindUnmatched(DWORD from, DWORD to, std::size_t half, std::size_t limit) const
    {
        for (DWORD i = first[from]; i < first[from + 1]; ++i)
        {
            const DWORD other = leaving[i];
            if (other >= limit)
                break;
            if (!matched[other] && other / 3 != half / 3 && To(other) == to)
                return other;
        }
        return -1;
    }

    void Pair(std::size_t a, std::size_t b, DWORD* adjacency)
    {
        matched[a] = matched[b] = true;
        adjacency[a] = static_cast<DWORD>(b / 3);
        adjacency[b] = static_cast<DWORD>(a / 3);
    }

    bool Matched(std::size_t half) const { return matched[half]; }

private:
    const std::vector<DWORD>& reps;
    std::vector<bool> matched;
    std::vector<DWORD> first;   // per point: where its half-edges start in `leaving`
    std::vector<DWORD> leaving; // usable half-edges by start point
};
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
// corner that cannot be matched) and writes three neighbours a face. Each half-edge takes the
// first earlier unmatched one running the other way; what is left then takes the first unmatched
// one running the same way.
void PairHalfEdges(const std::vector<DWORD>& cornerReps, DWORD* adjacency)
{
    const std::size_t halves = cornerReps.size();
    std::fill(adjacency, adjacency + halves, kNoNeighbour);
    HalfEdges edges(cornerReps);
    for (std::size_t half = 0; half < halves; ++half)
    {
        if (!edges.Usable(half))
            continue;
        const std::ptrdiff_t opposite = edges.FindUnmatched(edges.To(half), edges.From(half), half, half);
        if (opposite >= 0)
            edges.Pair(half, static_cast<std::size_t>(opposite), adjacency);
    }
    for (std::size_t half = 0; half < halves; ++half)
    {
        if (edges.Matched(half) || !edges.Usable(half))
            continue;
        const std::ptrdiff_t same = edges.FindUnmatched(edges.From(half), edges.To(half), half, halves);
        if (same >= 0)
            edges.Pair(half, static_cast<std::size_t>(same), adjacency);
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
