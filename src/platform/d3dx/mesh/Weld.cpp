// D3DXWeldVertices: each vertex is compared with the earlier kept vertices near its position and
// merged into the first whose every component lies within its epsilon.

#include "platform/d3dx/mesh/DisjointSets.h"
#include "platform/d3dx/mesh/MeshObjects.h"
#include "platform/d3dx/mesh/PositionGrid.h"
#include "platform/d3dx/mesh/RecentCopies.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace
{
class VertexComparer
{
public:
    VertexComparer(const FvfLayout& layout, const D3DXWELDEPSILONS& epsilons)
        : layout(layout), epsilons(epsilons)
    {
    }

    bool Matches(const BYTE* a, const BYTE* b) const
    {
        bool all = true;
        ForEachComponent(a, b, [&all](bool near, UINT, UINT) { all = all && near; });
        return all;
    }

    // Gives `b` the components of `a` that lie within their epsilon.
    void CopyMatching(const BYTE* a, BYTE* b) const
    {
        ForEachComponent(a, b,
                         [&](bool near, UINT offset, UINT bytes)
                         {
                             if (near)
                                 std::memmove(b + offset, a + offset, bytes);
                         });
    }

private:
    static bool FloatsNear(const BYTE* a, const BYTE* b, UINT count, float epsilon)
    {
        for (UINT i = 0; i < count; ++i)
        {
            float x, y;
            std::memcpy(&x, a + i * 4, 4);
            std::memcpy(&y, b + i * 4, 4);
            if (!(std::fabs(x - y) <= epsilon))
                return false;
        }
        return true;
    }

    static bool ColourNear(const BYTE* a, const BYTE* b, float epsilon)
    {
        for (int i = 0; i < 4; ++i)
            if (!(std::abs(int{a[i]} - int{b[i]}) / 255.0f <= epsilon))
                return false;
        return true;
    }

    // Calls visit(near, offset, bytes) for every component of the format.
    template <class Visit> void ForEachComponent(const BYTE* a, const BYTE* b, const Visit& visit) const
    {
        visit(FloatsNear(a, b, layout.positionFloats, epsilons.Position), 0, layout.positionFloats * 4);
        auto floats = [&](UINT offset, UINT count, float epsilon)
        {
            if (offset != FvfLayout::kAbsent)
                visit(FloatsNear(a + offset, b + offset, count, epsilon), offset, count * 4);
        };
        auto colour = [&](UINT offset, float epsilon)
        {
            if (offset != FvfLayout::kAbsent)
                visit(ColourNear(a + offset, b + offset, epsilon), offset, 4);
        };
        floats(layout.blendWeights, layout.blendFloats, epsilons.BlendWeights);
        if (layout.packedBeta != FvfLayout::kAbsent)
            visit(std::memcmp(a + layout.packedBeta, b + layout.packedBeta, 4) == 0, layout.packedBeta, 4);
        floats(layout.normal, 3, epsilons.Normal);
        floats(layout.pointSize, 1, epsilons.PSize);
        colour(layout.diffuse, epsilons.Diffuse);
        colour(layout.specular, epsilons.Specular);
        for (UINT set = 0; set < layout.texCount; ++set)
            floats(layout.texOffset[set], layout.texFloats[set], epsilons.Texcoord[set]);
    }

    const FvfLayout& layout;
    const D3DXWELDEPSILONS& epsilons;
};

float DistanceSquared(const float* a, const float* b)
{
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

// For each vertex, a representative of the vertices the adjacency shows as one point: across each
// shared edge, the neighbour's corner nearest to each end of the edge is the same point.
std::vector<DWORD> GroupByAdjacency(const MeshGeometry& geometry, const std::vector<DWORD>& indices,
                                    const std::vector<DWORD>& adjacency)
{
    DisjointSets groups(geometry.VertexCount());
    const std::size_t faces = indices.size() / 3;
    for (std::size_t face = 0; face < faces; ++face)
        for (std::size_t edge = 0; edge < 3; ++edge)
        {
            const DWORD other = adjacency[face * 3 + edge];
            if (other >= faces)
                continue;
            const DWORD* candidates = &indices[std::size_t{other} * 3];
            for (std::size_t end = 0; end < 2; ++end)
            {
                const DWORD corner = indices[face * 3 + (edge + end) % 3];
                const float* at = geometry.Position(corner);
                DWORD nearest = candidates[0];
                float nearestDistance = DistanceSquared(geometry.Position(nearest), at);
                for (std::size_t k = 1; k < 3; ++k)
                {
                    const float distance = DistanceSquared(geometry.Position(candidates[k]), at);
                    if (distance < nearestDistance)
                    {
                        nearest = candidates[k];
                        nearestDistance = distance;
                    }
                }
                // Each group ends up under its lowest vertex whatever the order of the joins, so
                // a corner that is its neighbour's own vertex needs no join.
                if (nearest == corner)
                    continue;
                groups.Join(corner, nearest);
            }
        }
    return groups.TakeRoots();
}

// For each vertex, the kept vertex it merges into (itself when kept). Only vertices of one point
// group are compared, so parts that merely touch stay apart.
//
// Without partial matches no vertex changes, and a copy of an earlier vertex (the same bytes, the
// same group) then merges where that one did whenever no search could now give another: when the
// earlier one was kept and matches itself (a vertex kept since that matched the copy would have
// merged into it instead), or when its search stayed in one cell (vertices kept since come after
// its target in that cell's chain); only such vertices are remembered.
std::vector<DWORD> ChooseTargets(MeshGeometry& geometry, DWORD flags, const D3DXWELDEPSILONS& epsilons,
                                 const std::vector<DWORD>& group)
{
    const VertexComparer comparer(geometry.Layout(), epsilons);
    const DWORD count = geometry.VertexCount();
    const bool weldAll = (flags & D3DXWELDEPSILONS_WELDALL) != 0;
    const bool partial = (flags & D3DXWELDEPSILONS_WELDPARTIALMATCHES) != 0;
    std::vector<DWORD> target(count);
    // A vertex that partial matching changes is inserted only after the change.
    PositionGrid grid(count, epsilons.Position, geometry.Vertex(0), geometry.VertexSize());
    SearchesAhead ahead(grid, geometry);
    RecentCopies recent(count);
    for (DWORD vertex = 0; vertex < count; ++vertex)
    {
        const PositionGrid::Cells& cells = ahead.Next(vertex);
        BYTE* bytes = geometry.Vertex(vertex);
        std::uint64_t hash = 0;
        if (!partial)
        {
            hash = RecentCopies::Hash(bytes, geometry.VertexSize(), group[vertex]);
            const DWORD earlier = recent.Find(hash);
            if (earlier != RecentCopies::kNone && group[earlier] == group[vertex] &&
                std::memcmp(geometry.Vertex(earlier), bytes, geometry.VertexSize()) == 0)
            {
                target[vertex] = target[earlier];
                continue;
            }
        }
        DWORD found = vertex;
        grid.FindNear(geometry.Position(vertex), cells,
                      [&](DWORD kept)
                      {
                          if (group[kept] != group[vertex])
                              return false;
                          if (!weldAll && !comparer.Matches(geometry.Vertex(kept), bytes))
                              return false;
                          found = kept;
                          return true;
                      });
        if (found == vertex)
        {
            if (partial)
            {
                grid.FindNear(geometry.Position(vertex), cells,
                              [&](DWORD kept)
                              {
                                  if (group[kept] != group[vertex])
                                      return false;
                                  comparer.CopyMatching(geometry.Vertex(kept), bytes);
                                  return true;
                              });
                // The vertex may have moved onto its neighbour's position.
                grid.Insert(vertex, grid.CellsNear(geometry.Position(vertex)));
            }
            else
                grid.Insert(vertex, cells);
        }
        target[vertex] = found;
        if (!partial &&
            (found == vertex ? geometry.FinitePosition(vertex) && (weldAll || comparer.Matches(bytes, bytes))
                             : cells.Single()))
            recent.Remember(hash, vertex);
    }
    return target;
}

// Whether any vertex could merge into an earlier one, whatever their point groups: without partial
// matches a vertex merges only into an earlier kept one near it that it matches, so when no earlier
// vertex at all qualifies every vertex is kept, and neither the adjacency nor the groups are needed.
bool AnyVertexCanMerge(const MeshGeometry& geometry, DWORD flags, const D3DXWELDEPSILONS& epsilons)
{
    const VertexComparer comparer(geometry.Layout(), epsilons);
    const DWORD count = geometry.VertexCount();
    const bool weldAll = (flags & D3DXWELDEPSILONS_WELDALL) != 0;
    PositionGrid grid(count, epsilons.Position, geometry.Vertex(0), geometry.VertexSize());
    SearchesAhead ahead(grid, geometry);
    for (DWORD vertex = 0; vertex < count; ++vertex)
    {
        const PositionGrid::Cells& cells = ahead.Next(vertex);
        const BYTE* bytes = geometry.Vertex(vertex);
        if (grid.FindNear(geometry.Position(vertex), cells,
                          [&](DWORD kept)
                          { return weldAll || comparer.Matches(geometry.Vertex(kept), bytes); }))
            return true;
        grid.Insert(vertex, cells);
    }
    return false;
}

HRESULT Weld(MeshGeometry& geometry, DWORD flags, const D3DXWELDEPSILONS& epsilons, const DWORD* adjacencyIn,
             DWORD* adjacencyOut, DWORD* faceRemap, ID3DXBuffer** vertexRemap)
{
    std::vector<DWORD> indices = geometry.ReadIndices();
    const DWORD count = geometry.VertexCount();
    if (!IndicesInRange(indices, count))
        return D3DERR_INVALIDCALL;
    const bool merges =
        (flags & D3DXWELDEPSILONS_WELDPARTIALMATCHES) != 0 || AnyVertexCanMerge(geometry, flags, epsilons);
    std::vector<DWORD> adjacency;
    HRESULT result = S_OK;
    if (merges || adjacencyOut)
    {
        adjacency.resize(indices.size());
        if (adjacencyIn)
            std::copy(adjacencyIn, adjacencyIn + indices.size(), adjacency.begin());
        else if (FAILED(result = BuildAdjacency(geometry, epsilons.Position, adjacency.data())))
            return result;
    }

    std::vector<DWORD> target(count);
    if (merges)
        target = ChooseTargets(geometry, flags, epsilons, GroupByAdjacency(geometry, indices, adjacency));
    else
        std::iota(target.begin(), target.end(), 0u);
    std::vector<DWORD> vertexOrder;
    if (flags & D3DXWELDEPSILONS_DONOTREMOVEVERTICES)
    {
        for (DWORD& index : indices)
            index = target[index];
        for (DWORD vertex = 0; vertex < count; ++vertex)
            vertexOrder.push_back(vertex);
        result = geometry.UploadVertices();
    }
    else
    {
        std::vector<DWORD> newNumber(count);
        std::vector<BYTE> bytes;
        bytes.reserve(geometry.VertexBytes().size());
        for (DWORD vertex = 0; vertex < count; ++vertex)
            if (target[vertex] == vertex)
            {
                newNumber[vertex] = static_cast<DWORD>(vertexOrder.size());
                vertexOrder.push_back(vertex);
                bytes.insert(bytes.end(), geometry.Vertex(vertex),
                             geometry.Vertex(vertex) + geometry.VertexSize());
            }
        for (DWORD& index : indices)
            index = newNumber[target[index]];
        result = geometry.ReplaceVertices(std::move(bytes));
    }
    if (SUCCEEDED(result))
        result = geometry.WriteIndices(indices);
    if (FAILED(result))
        return result;
    geometry.RefreshTableRanges();

    if (faceRemap)
        for (DWORD face = 0; face < geometry.FaceCount(); ++face)
            faceRemap[face] = face;
    if (adjacencyOut)
        std::memcpy(adjacencyOut, adjacency.data(), adjacency.size() * 4);
    if (vertexRemap)
        return CreateBufferHolding(vertexOrder.data(), static_cast<DWORD>(vertexOrder.size() * 4),
                                   vertexRemap);
    return S_OK;
}
} // namespace

// Callers rely on: the same faces in the same order over fewer vertices; on failure the mesh may
// hold the welded vertices already.
HRESULT D3DXWeldVertices(ID3DXMesh* mesh, DWORD flags, const D3DXWELDEPSILONS* epsilons,
                         const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                         ID3DXBuffer** vertexRemap)
{
    if (vertexRemap)
        *vertexRemap = nullptr;
    MeshGeometry* geometry = GeometryOf(mesh);
    if (!geometry)
        return D3DERR_INVALIDCALL;
    const D3DXWELDEPSILONS exact = {};
    return WithoutThrowing(
        [&]
        {
            return Weld(*geometry, flags, epsilons ? *epsilons : exact, adjacencyIn, adjacencyOut, faceRemap,
                        vertexRemap);
        });
}
