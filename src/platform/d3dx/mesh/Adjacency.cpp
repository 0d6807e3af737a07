// Face adjacency: corners are matched through point representatives (the first vertex at the same
// position within epsilon), then every half-edge is paired with one running the other way, and
// what is left with one running the same way (a neighbour wound the other way round).

#include "platform/core/SameBits.h"
#include "platform/d3dx/mesh/MeshObjects.h"
#include "platform/d3dx/mesh/PositionGrid.h"
#include "platform/d3dx/mesh/RecentCopies.h"

#include <algorithm>

namespace
{
// The usable half-edges grouped by the point they start from, each group in half-edge order with
// the end point beside each entry, so that a half-edge's partners are found among the few that
// leave its end point without looking up their faces' corners.
class HalfEdges
{
public:
    explicit HalfEdges(const std::vector<DWORD>& reps) : to(reps.size()), matched(reps.size(), 0)
    {
        DWORD points = 0;
        for (std::size_t face = 0; face < reps.size() / 3; ++face)
            for (std::size_t edge = 0; edge < 3; ++edge)
            {
                const std::size_t half = face * 3 + edge;
                const DWORD a = reps[half], b = reps[face * 3 + (edge + 1) % 3];
                const bool usable = a != kNoNeighbour && b != kNoNeighbour && a != b;
                to[half] = usable ? b : kNoNeighbour;
                if (usable)
                    points = std::max(points, a + 1);
            }
        // first[p] counts the half-edges leaving p, then marks the end of their group; filling
        // each group from its end, last half-edge first, leaves it marking the start.
        first.assign(std::size_t{points} + 1, 0);
        for (std::size_t half = 0; half < to.size(); ++half)
            if (Usable(half))
                ++first[reps[half]];
        for (std::size_t point = 1; point <= points; ++point)
            first[point] += first[point - 1];
        leaving.resize(first[points]);
        for (std::size_t half = to.size(); half-- > 0;)
            if (Usable(half))
                leaving[--first[reps[half]]] = {static_cast<DWORD>(half), to[half]};
    }

    bool Usable(std::size_t half) const { return to[half] != kNoNeighbour; }
    DWORD To(std::size_t half) const { return to[half]; }

    // The first unmatched half-edge of another face than `face` running from `from` to `end`, below
    // `limit`; -1 when there is none.
    std::ptrdiff_t FindUnmatched(DWORD from, DWORD end, std::size_t face, std::size_t limit) const
    {
        for (DWORD i = first[from], stop = first[from + 1]; i < stop; ++i)
        {
            const Leaving& other = leaving[i];
            if (other.half >= limit)
                break;
            if (other.to == end && !matched[other.half] && other.half / 3 != face)
                return other.half;
        }
        return -1;
    }

    void Pair(std::size_t a, std::size_t b, DWORD* adjacency)
    {
        matched[a] = matched[b] = 1;
        adjacency[a] = static_cast<DWORD>(b / 3);
        adjacency[b] = static_cast<DWORD>(a / 3);
    }

    bool Matched(std::size_t half) const { return matched[half] != 0; }

private:
    struct Leaving
    {
        DWORD half;
        DWORD to;
    };

    std::vector<DWORD> to;              // per half-edge: its end point, kNoNeighbour when unusable
    std::vector<unsigned char> matched; // per half-edge
    std::vector<DWORD> first;           // per point: where its half-edges start in `leaving`
    std::vector<Leaving> leaving;       // usable half-edges by start point
};

// For each vertex, the first vertex whose position lies within `epsilon` of it in every coordinate.
//
// A copy of an earlier vertex takes the earlier one's representative when no search of the grid
// could now give another, so only such vertices are remembered: when the earlier vertex is its own
// representative (any point inserted since near it would have found it and not been inserted), or
// when its search stayed in one cell (points inserted since come after the representative in that
// cell's chain). Positions that are not finite match nothing, not even themselves, so their copies
// are searched for.
std::vector<DWORD> FindPointReps(const MeshGeometry& geometry, float epsilon)
{
    const DWORD count = geometry.VertexCount();
    std::vector<DWORD> reps(count);
    RecentCopies recent(count);
    PositionGrid grid(count, epsilon, geometry.Vertex(0), geometry.VertexSize());
    SearchesAhead ahead(grid, geometry);
    for (DWORD vertex = 0; vertex < count; ++vertex)
    {
        const PositionGrid::Cells& cells = ahead.Next(vertex);
        const float* position = geometry.Position(vertex);
        const std::uint64_t hash =
            RecentCopies::Hash(reinterpret_cast<const BYTE*>(position), 3 * sizeof(float));
        const DWORD earlier = recent.Find(hash);
        if (earlier != RecentCopies::kNone && SameBits(geometry.Position(earlier), position, 3))
        {
            reps[vertex] = reps[earlier];
            continue;
        }
        DWORD rep = vertex;
        grid.FindNear(position, cells,
                      [&rep](DWORD id)
                      {
                          rep = id;
                          return true;
                      });
        if (rep == vertex)
            grid.Insert(vertex, cells);
        reps[vertex] = rep;
        if (geometry.FinitePosition(vertex) && (rep == vertex || cells.Single()))
            recent.Remember(hash, vertex);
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
        const std::ptrdiff_t opposite = edges.FindUnmatched(edges.To(half), cornerReps[half], half / 3, half);
        if (opposite >= 0)
            edges.Pair(half, static_cast<std::size_t>(opposite), adjacency);
    }
    for (std::size_t half = 0; half < halves; ++half)
    {
        if (edges.Matched(half) || !edges.Usable(half))
            continue;
        const std::ptrdiff_t same = edges.FindUnmatched(cornerReps[half], edges.To(half), half / 3, halves);
        if (same >= 0)
            edges.Pair(half, static_cast<std::size_t>(same), adjacency);
    }
}
} // namespace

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
