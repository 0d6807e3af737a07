// D3DXComputeNormals: area-weighted face normals summed at each vertex, shared across the corners
// the adjacency joins.

#include "platform/core/SameBits.h"
#include "platform/d3dx/mesh/DisjointSets.h"
#include "platform/d3dx/mesh/MeshObjects.h"

#include <cmath>
#include <cstring>

namespace
{
// Joins the corners of each shared edge: face f's edge (a, b) meets the neighbour's edge running
// (b, a) or (a, b) between vertices at the same places.
void JoinAcrossEdges(const std::vector<DWORD>& indices, const DWORD* adjacency, const MeshGeometry& geometry,
                     DisjointSets& corners)
{
    const std::size_t faces = indices.size() / 3;
    auto samePlace = [&](DWORD a, DWORD b)
    { return SameBits(geometry.Position(a), geometry.Position(b), 3); };
    for (std::size_t face = 0; face < faces; ++face)
        for (int edge = 0; edge < 3; ++edge)
        {
            const DWORD other = adjacency[face * 3 + edge];
            // An entry that is not a face number, such as the marker for no neighbour, is skipped
            // here, which also keeps the reads of the neighbour's indices below within the array.
            if (other >= faces)
                continue;
            const DWORD a = indices[face * 3 + edge], b = indices[face * 3 + (edge + 1) % 3];
            // Testing all three of the neighbour's corners against both ends makes the edge's
            // direction irrelevant. With face (0, 1, 2) and neighbour (3, 4, 5), where 3 lies at
            // 1's place and 4 at 0's, edge 0 joins 1 with 3 and 0 with 4.
            for (int corner = 0; corner < 3; ++corner)
            {
                const DWORD c = indices[std::size_t{other} * 3 + corner];
                if (c != a && samePlace(a, c))
                    corners.Join(a, c);
                if (c != b && samePlace(b, c))
                    corners.Join(b, c);
            }
        }
}
} // namespace

// Callers rely on: every vertex some face uses gets a unit normal (zero for a vertex whose faces
// have no area); other components are untouched.
HRESULT D3DXComputeNormals(ID3DXBaseMesh* mesh, const DWORD* adjacency)
{
    MeshGeometry* geometry = GeometryOf(mesh);
    // Without a normal in the vertex layout there is no offset to write to.
    if (!geometry || geometry->Layout().normal == FvfLayout::kAbsent)
        return D3DERR_INVALIDCALL;
    return WithoutThrowing(
        [&]
        {
            const std::vector<DWORD> indices = geometry->ReadIndices();
            const DWORD count = geometry->VertexCount();
            // Must come before any index is used, since the joins, the position reads and the sums
            // all index by these numbers unchecked.
            if (!IndicesInRange(indices, count))
                return D3DERR_INVALIDCALL;
            // With null adjacency nothing is joined, so only faces that name the same vertex
            // number share a normal.
            DisjointSets corners(count);
            if (adjacency)
                JoinAcrossEdges(indices, adjacency, *geometry, corners);

            // Three components per vertex, but only the entries of set roots are ever added to.
            std::vector<double> sums(std::size_t{count} * 3, 0.0);
            for (std::size_t face = 0; face < indices.size() / 3; ++face)
            {
                const float* p0 = geometry->Position(indices[face * 3]);
                const float* p1 = geometry->Position(indices[face * 3 + 1]);
                const float* p2 = geometry->Position(indices[face * 3 + 2]);
                const double e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
                const double e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
                // The cross product is left unnormalised: its length is twice the face's area,
                // which does the weighting. Edges (2, 0, 0) and (0, 3, 0) give (0, 0, 6), while
                // (1, 0, 0) and (0, 1, 0) give (0, 0, 1).
                const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                     e1[0] * e2[1] - e1[1] * e2[0]};
                for (int corner = 0; corner < 3; ++corner)
                {
                    const DWORD root = corners.Find(indices[face * 3 + corner]);
                    for (int i = 0; i < 3; ++i)
                        sums[std::size_t{root} * 3 + i] += n[i];
                }
            }
            const UINT offset = geometry->Layout().normal;
            for (DWORD vertex = 0; vertex < count; ++vertex)
            {
                // Reading the root's sum gives all joined vertices the same normal. A vertex no
                // face uses was never joined, so it reads zeros and its old normal is overwritten
                // with zero.
                const double* s = &sums[std::size_t{corners.Find(vertex)} * 3];
                const double length = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
                // The test avoids dividing by zero; a NaN length fails it too and yields a zero
                // normal.
                const float normal[3] = {length > 0 ? float(s[0] / length) : 0.0f,
                                         length > 0 ? float(s[1] / length) : 0.0f,
                                         length > 0 ? float(s[2] / length) : 0.0f};
                std::memcpy(geometry->Vertex(vertex) + offset, normal, 12);
            }
            return geometry->UploadVertices();
        });
}
