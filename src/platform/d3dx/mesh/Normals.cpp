// D3DXComputeNormals: area-weighted face normals summed at each vertex, shared across the corners
// the adjacency joins.

#include "platform/d3dx/mesh/MeshObjects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace
{
DWORD FindRoot(std::vector<DWORD>& parent, DWORD v)
{
    while (parent[v] != v)
        v = parent[v] = parent[parent[v]];
    return v;
}

void Join(std::vector<DWORD>& parent, DWORD a, DWORD b)
{
    a = FindRoot(parent, a);
    b = FindRoot(parent, b);
    if (a != b)
        parent[std::max(a, b)] = std::min(a, b);
}

// Joins the corners of each shared edge: face f's edge (a, b) meets the neighbour's edge running
// (b, a) or (a, b) between vertices at the same places.
void JoinAcrossEdges(const std::vector<DWORD>& indices, const DWORD* adjacency, const MeshGeometry& geometry,
                     std::vector<DWORD>& parent)
{
    const std::size_t faces = indices.size() / 3;
    auto samePlace = [&](DWORD a, DWORD b)
    { return std::memcmp(geometry.Position(a), geometry.Position(b), 12) == 0; };
    for (std::size_t face = 0; face < faces; ++face)
        for (int edge = 0; edge < 3; ++edge)
        {
            const DWORD other = adjacency[face * 3 + edge];
            if (other >= faces)
                continue;
            const DWORD a = indices[face * 3 + edge], b = indices[face * 3 + (edge + 1) % 3];
            for (int corner = 0; corner < 3; ++corner)
            {
                const DWORD c = indices[std::size_t{other} * 3 + corner];
                if (c != a && samePlace(a, c))
                    Join(parent, a, c);
                if (c != b && samePlace(b, c))
                    Join(parent, b, c);
            }
        }
}
} // namespace

// Callers rely on: every vertex some face uses gets a unit normal (zero for a vertex whose faces
// have no area); other components are untouched.
HRESULT D3DXComputeNormals(ID3DXBaseMesh* mesh, const DWORD* adjacency)
{
    MeshGeometry* geometry = GeometryOf(mesh);
    if (!geometry || geometry->Layout().normal == FvfLayout::kAbsent)
        return D3DERR_INVALIDCALL;
    return WithoutThrowing(
        [&]
        {
            const std::vector<DWORD> indices = geometry->ReadIndices();
            const DWORD count = geometry->VertexCount();
            for (DWORD index : indices)
                if (index >= count)
                    return D3DERR_INVALIDCALL;
            std::vector<DWORD> parent(count);
            std::iota(parent.begin(), parent.end(), 0u);
            if (adjacency)
                JoinAcrossEdges(indices, adjacency, *geometry, parent);

            std::vector<double> sums(std::size_t{count} * 3, 0.0);
            for (std::size_t face = 0; face < indices.size() / 3; ++face)
            {
                const float* p0 = geometry->Position(indices[face * 3]);
                const float* p1 = geometry->Position(indices[face * 3 + 1]);
                const float* p2 = geometry->Position(indices[face * 3 + 2]);
                const double e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
                const double e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
                const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                     e1[0] * e2[1] - e1[1] * e2[0]};
                for (int corner = 0; corner < 3; ++corner)
                {
                    const DWORD root = FindRoot(parent, indices[face * 3 + corner]);
                    for (int i = 0; i < 3; ++i)
                        sums[std::size_t{root} * 3 + i] += n[i];
                }
            }
            const UINT offset = geometry->Layout().normal;
            for (DWORD vertex = 0; vertex < count; ++vertex)
            {
                const double* s = &sums[std::size_t{FindRoot(parent, vertex)} * 3];
                const double length = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
                const float normal[3] = {length > 0 ? float(s[0] / length) : 0.0f,
                                         length > 0 ? float(s[1] / length) : 0.0f,
                                         length > 0 ? float(s[2] / length) : 0.0f};
                std::memcpy(geometry->Vertex(vertex) + offset, normal, 12);
            }
            return geometry->UploadVertices();
        });
}
