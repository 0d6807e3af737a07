// Progressive meshes: each level of detail is the full-detail faces simplified by meshoptimizer
// subset by subset, with subset borders locked so that neighbouring subsets still meet. Vertices
// the level uses come first in the vertex buffer, so [0, GetNumVertices) holds all of them.

#include "platform/d3dx/mesh/ProgressiveMesh.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace
{
// The relative error meshoptimizer may reach: the whole mesh, so only the target count stops it.
constexpr float kAnyError = 1.0f;
} // namespace

HRESULT ProgressiveMeshObject::Initialize(const MeshGeometry& source, DWORD minimum, DWORD options)
{
    const DWORD faces = source.FaceCount();
    maxVertices = source.VertexCount();
    std::vector<DWORD> indices = source.ReadIndices();
    if (std::any_of(indices.begin(), indices.end(), [&](DWORD index) { return index >= maxVertices; }))
        return D3DXERR_INVALIDMESH;
    std::vector<DWORD> order(faces);
    std::iota(order.begin(), order.end(), 0u);
    const std::vector<DWORD>& ids = source.Attributes();
    std::stable_sort(order.begin(), order.end(), [&](DWORD a, DWORD b) { return ids[a] < ids[b]; });
    fullIndices.resize(indices.size());
    fullAttributes.resize(faces);
    for (DWORD face = 0; face < faces; ++face)
    {
        std::copy_n(&indices[std::size_t{order[face]} * 3], 3, &fullIndices[std::size_t{face} * 3]);
        fullAttributes[face] = ids[order[face]];
    }
    const BYTE* first = source.Vertex(0);
    fullVertices.assign(first, first + std::size_t{maxVertices} * source.VertexSize());
    maxFaces = faces;
    minValue = minimum;
    simplifyOptions = options;
    vertexOrder.resize(maxVertices);
    std::iota(vertexOrder.begin(), vertexOrder.end(), 0u);
    const HRESULT result = geometry.Initialize(faces, maxVertices, source.Options(), source.Fvf(), source.Device());
    return FAILED(result) ? result : Apply(FullLevel());
}

HRESULT ProgressiveMeshObject::QueryInterface(REFIID riid, void** object)
{
    return QueryAmong(riid, object, {&IID_ID3DXBaseMesh, &IID_ID3DXPMesh});
}

HRESULT ProgressiveMeshObject::DrawSubset(DWORD attribId) { return geometry.DrawSubset(attribId); }
DWORD ProgressiveMeshObject::GetNumFaces() { return geometry.FaceCount(); }
DWORD ProgressiveMeshObject::GetNumVertices() { return currentVertices; }
DWORD ProgressiveMeshObject::GetFVF() { return geometry.Fvf(); }
DWORD ProgressiveMeshObject::GetNumBytesPerVertex() { return geometry.VertexSize(); }
DWORD ProgressiveMeshObject::GetOptions() { return geometry.Options(); }
HRESULT ProgressiveMeshObject::GetDevice(IDirect3DDevice9** device) { return geometry.GetDevice(device); }

HRESULT ProgressiveMeshObject::CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device,
                                            ID3DXMesh** cloneMesh)
{
    return CloneGeometry(geometry, options, fvf, device, cloneMesh);
}

HRESULT ProgressiveMeshObject::GetVertexBuffer(IDirect3DVertexBuffer9** vertexBuffer)
{
    return geometry.GetVertexBuffer(vertexBuffer);
}
HRESULT ProgressiveMeshObject::GetIndexBuffer(IDirect3DIndexBuffer9** indexBuffer)
{
    return geometry.GetIndexBuffer(indexBuffer);
}
HRESULT ProgressiveMeshObject::LockVertexBuffer(DWORD flags, LPVOID* data)
{
    return geometry.LockVertexBuffer(flags, data);
}
HRESULT ProgressiveMeshObject::UnlockVertexBuffer() { return geometry.UnlockVertexBuffer(); }
HRESULT ProgressiveMeshObject::LockIndexBuffer(DWORD flags, LPVOID* data)
{
    return geometry.LockIndexBuffer(flags, data);
}
HRESULT ProgressiveMeshObject::UnlockIndexBuffer() { return geometry.UnlockIndexBuffer(); }
HRESULT ProgressiveMeshObject::GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size)
{
    return geometry.GetAttributeTable(table, size);
}
HRESULT ProgressiveMeshObject::GenerateAdjacency(FLOAT epsilon, DWORD* adjacency)
{
    return BuildAdjacency(geometry, epsilon, adjacency);
}

HRESULT ProgressiveMeshObject::SetNumFaces(DWORD faces)
{
    return WithoutThrowing([&] {
        FindMinimum();
        faces = std::clamp(faces, minFaces, maxFaces);
        return Apply(faces >= maxFaces ? FullLevel() : Simplified(faces));
    });
}

HRESULT ProgressiveMeshObject::SetNumVertices(DWORD vertices)
{
    return WithoutThrowing([&] {
        FindMinimum();
        vertices = std::clamp(vertices, minVertices, maxVertices);
        return Apply(vertices >= maxVertices ? FullLevel() : SimplifiedToVertices(vertices));
    });
}

DWORD ProgressiveMeshObject::GetMaxFaces() { return maxFaces; }

DWORD ProgressiveMeshObject::GetMinFaces()
{
    if (FAILED(WithoutThrowing([&] {
            FindMinimum();
            return S_OK;
        })))
        return maxFaces;
    return minFaces;
}

DWORD ProgressiveMeshObject::GetMaxVertices() { return maxVertices; }

DWORD ProgressiveMeshObject::GetMinVertices()
{
    GetMinFaces();
    return minimumKnown ? minVertices : maxVertices;
}

HRESULT ProgressiveMeshObject::OptimizeBaseLOD(DWORD, DWORD* faceRemap)
{
    return WithoutThrowing([&] {
        const DWORD shownFaces = geometry.FaceCount();
        std::vector<DWORD> order;
        OrderFacesForVertexCache(fullIndices, fullAttributes, maxVertices, order, false);
        if (faceRemap)
            std::copy(order.begin(), order.end(), faceRemap);
        return Apply(shownFaces >= maxFaces ? FullLevel() : Simplified(shownFaces));
    });
}

ProgressiveMeshObject::Level ProgressiveMeshObject::FullLevel() const { return {fullIndices, fullAttributes}; }

ProgressiveMeshObject::Level ProgressiveMeshObject::Simplified(DWORD targetFaces) const
{
    Level level;
    level.indices.resize(fullIndices.size());
    std::size_t written = 0;
    const float* positions = reinterpret_cast<const float*>(fullVertices.data());
    for (std::size_t start = 0; start < maxFaces;)
    {
        std::size_t end = start;
        while (end < maxFaces && fullAttributes[end] == fullAttributes[start])
            ++end;
        const std::size_t faces = end - start;
        const std::size_t target = std::max<std::size_t>(1, faces * targetFaces / maxFaces);
        const std::size_t count = meshopt_simplify(
            level.indices.data() + written, fullIndices.data() + start * 3, faces * 3, positions, maxVertices,
            geometry.VertexSize(), std::min(faces, target) * 3, kAnyError, meshopt_SimplifyLockBorder, nullptr);
        written += count;
        level.attributes.insert(level.attributes.end(), count / 3, fullAttributes[start]);
        start = end;
    }
    level.indices.resize(written);
    return level;
}

ProgressiveMeshObject::Level ProgressiveMeshObject::SimplifiedToVertices(DWORD targetVertices) const
{
    // Face counts fall roughly with vertex counts; a few corrections land at or below the target.
    DWORD faces = static_cast<DWORD>(std::uint64_t{maxFaces} * targetVertices / std::max<DWORD>(1, maxVertices));
    Level level = Simplified(std::max<DWORD>(faces, 1));
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const DWORD used = CountVertices(level, maxVertices);
        if (used <= targetVertices || faces <= 1)
            break;
        faces = static_cast<DWORD>(std::uint64_t{faces} * targetVertices / used);
        level = Simplified(std::max<DWORD>(faces, 1));
    }
    return level;
}

DWORD ProgressiveMeshObject::CountVertices(const Level& level, DWORD vertexCount)
{
    std::vector<bool> used(vertexCount, false);
    DWORD count = 0;
    for (DWORD index : level.indices)
        if (!used[index])
        {
            used[index] = true;
            ++count;
        }
    return count;
}

void ProgressiveMeshObject::FindMinimum()
{
    if (minimumKnown)
        return;
    const Level lowest = simplifyOptions == D3DXMESHSIMP_VERTEX ? SimplifiedToVertices(std::max<DWORD>(minValue, 3))
                                                                 : Simplified(std::max<DWORD>(minValue, 1));
    minFaces = std::min(maxFaces, static_cast<DWORD>(lowest.indices.size() / 3));
    minVertices = std::min(maxVertices, CountVertices(lowest, maxVertices));
    minimumKnown = true;
}

HRESULT ProgressiveMeshObject::Apply(const Level& level)
{
    if (level.indices.empty())
        return D3DERR_INVALIDCALL;
    // Vertices written through a lock since the last change of level are kept.
    const std::size_t size = geometry.VertexSize();
    const BYTE* shown = geometry.VertexBytes().data();
    for (std::size_t i = 0; i < vertexOrder.size(); ++i)
        std::memcpy(fullVertices.data() + std::size_t{vertexOrder[i]} * size, shown + i * size, size);

    std::vector<DWORD> newNumber(maxVertices, kNoNeighbour);
    vertexOrder.clear();
    for (DWORD index : level.indices)
        if (newNumber[index] == kNoNeighbour)
            newNumber[index] = 0;
    for (DWORD vertex = 0; vertex < maxVertices; ++vertex)
        if (newNumber[vertex] == 0)
        {
            newNumber[vertex] = static_cast<DWORD>(vertexOrder.size());
            vertexOrder.push_back(vertex);
        }
    currentVertices = static_cast<DWORD>(vertexOrder.size());
    for (DWORD vertex = 0; vertex < maxVertices; ++vertex)
        if (newNumber[vertex] == kNoNeighbour)
            vertexOrder.push_back(vertex);

    std::vector<BYTE> bytes(fullVertices.size());
    for (std::size_t i = 0; i < vertexOrder.size(); ++i)
        std::memcpy(bytes.data() + i * size, fullVertices.data() + std::size_t{vertexOrder[i]} * size, size);
    std::vector<DWORD> indices(level.indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = newNumber[level.indices[i]];
    HRESULT result = geometry.ReplaceVertices(std::move(bytes));
    if (SUCCEEDED(result))
        result = geometry.WriteIndices(indices);
    geometry.Attributes() = level.attributes;
    geometry.BuildTableFromRuns();
    return result;
}

// Callers rely on: a new progressive mesh (one reference) at full detail, with the mesh's faces
// grouped by attribute id; `mesh` is untouched. The weights are accepted but do not steer the
// simplification, which keeps subset borders and texture seams on its own.
HRESULT D3DXGeneratePMesh(ID3DXMesh* mesh, const DWORD*, const D3DXATTRIBUTEWEIGHTS*, const FLOAT*, DWORD minValue,
                          DWORD options, ID3DXPMesh** pmesh)
{
    if (!pmesh)
        return D3DERR_INVALIDCALL;
    *pmesh = nullptr;
    MeshGeometry* geometry = GeometryOf(mesh);
    if (!geometry || (options != D3DXMESHSIMP_FACE && options != D3DXMESHSIMP_VERTEX))
        return D3DERR_INVALIDCALL;
    return WithoutThrowing([&] {
        auto* made = new ProgressiveMeshObject();
        const HRESULT result = made->Initialize(*geometry, minValue, options);
        if (FAILED(result))
        {
            made->Release();
            return result;
        }
        *pmesh = made;
        return S_OK;
    });
}
