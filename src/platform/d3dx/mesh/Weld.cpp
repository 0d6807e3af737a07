// D3DXWeldVertices: each vertex is compared with the earlier kept vertices near its position and
// merged into the first whose every component lies within its epsilon.

#include "platform/d3dx/mesh/MeshObjects.h"
#include "platform/d3dx/mesh/PositionGrid.h"

#include <cmath>
#include <cstring>

namespace
{
class VertexComparer
{
public:
    VertexComparer(const FvfLayout& layout, const D3DXWELDEPSILONS& epsilons) : layout(layout), epsilons(epsilons) {}

    bool Matches(const BYTE* a, const BYTE* b) const
    {
        bool all = true;
        ForEachComponent(a, b, [&all](bool near, UINT, UINT) { all = all && near; });
        return all;
    }

    // Gives `b` the components of `a` that lie within their epsilon.
    void CopyMatching(const BYTE* a, BYTE* b) const
    {
        ForEachComponent(a, b, [&](bool near, UINT offset, UINT bytes) {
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
        auto floats = [&](UINT offset, UINT count, float epsilon) {
            if (offset != FvfLayout::kAbsent)
                visit(FloatsNear(a + offset, b + offset, count, epsilon), offset, count * 4);
        };
        auto colour = [&](UINT offset, float epsilon) {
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

// For each vertex, the kept vertex it merges into (itself when kept).
std::vector<DWORD> ChooseTargets(MeshGeometry& geometry, DWORD flags, const D3DXWELDEPSILONS& epsilons)
{
    const VertexComparer comparer(geometry.Layout(), epsilons);
    const DWORD count = geometry.VertexCount();
    std::vector<DWORD> target(count);
    PositionGrid grid(count, epsilons.Position);
    for (DWORD vertex = 0; vertex < count; ++vertex)
    {
        BYTE* bytes = geometry.Vertex(vertex);
        DWORD found = vertex;
        grid.FindNear(geometry.Position(vertex), [&](DWORD kept) {
            if ((flags & D3DXWELDEPSILONS_WELDALL) == 0 && !comparer.Matches(geometry.Vertex(kept), bytes))
                return false;
            found = kept;
            return true;
        });
        if (found == vertex)
        {
            if (flags & D3DXWELDEPSILONS_WELDPARTIALMATCHES)
                grid.FindNear(geometry.Position(vertex), [&](DWORD kept) {
                    comparer.CopyMatching(geometry.Vertex(kept), bytes);
                    return true;
                });
            grid.Insert(vertex, geometry.Position(vertex));
        }
        target[vertex] = found;
    }
    return target;
}

HRESULT Weld(MeshGeometry& geometry, DWORD flags, const D3DXWELDEPSILONS& epsilons, const DWORD* adjacencyIn,
             DWORD* adjacencyOut, DWORD* faceRemap, ID3DXBuffer** vertexRemap)
{
    std::vector<DWORD> indices = geometry.ReadIndices();
    const DWORD count = geometry.VertexCount();
    for (DWORD index : indices)
        if (index >= count)
            return D3DERR_INVALIDCALL;
    std::vector<DWORD> adjacency;
    if (adjacencyIn)
        adjacency.assign(adjacencyIn, adjacencyIn + indices.size());

    std::vector<DWORD> target = ChooseTargets(geometry, flags, epsilons);
    std::vector<DWORD> vertexOrder;
    HRESULT result = S_OK;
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
                bytes.insert(bytes.end(), geometry.Vertex(vertex), geometry.Vertex(vertex) + geometry.VertexSize());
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
    if (adjacencyOut && adjacencyIn)
        std::memcpy(adjacencyOut, adjacency.data(), adjacency.size() * 4);
    else if (adjacencyOut && FAILED(result = BuildAdjacency(geometry, epsilons.Position, adjacencyOut)))
        return result;
    if (vertexRemap)
    {
        if (FAILED(result = D3DXCreateBuffer(static_cast<DWORD>(vertexOrder.size() * 4), vertexRemap)))
            return result;
        std::memcpy((*vertexRemap)->GetBufferPointer(), vertexOrder.data(), vertexOrder.size() * 4);
    }
    return S_OK;
}
} // namespace

// Callers rely on: the same faces in the same order over fewer vertices; on failure the mesh may
// hold the welded vertices already.
HRESULT D3DXWeldVertices(ID3DXMesh* mesh, DWORD flags, const D3DXWELDEPSILONS* epsilons, const DWORD* adjacencyIn,
                         DWORD* adjacencyOut, DWORD* faceRemap, ID3DXBuffer** vertexRemap)
{
    if (vertexRemap)
        *vertexRemap = nullptr;
    MeshGeometry* geometry = GeometryOf(mesh);
    if (!geometry)
        return D3DERR_INVALIDCALL;
    const D3DXWELDEPSILONS exact = {};
    return WithoutThrowing([&] {
        return Weld(*geometry, flags, epsilons ? *epsilons : exact, adjacencyIn, adjacencyOut, faceRemap, vertexRemap);
    });
}
