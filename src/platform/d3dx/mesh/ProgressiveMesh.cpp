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
// How often a level is simplified again to bring its count between the floor and the target.
constexpr int kRetargetAttempts = 6;
} // namespace

HRESULT ProgressiveMeshObject::Initialize(const MeshGeometry& source, DWORD minimum, DWORD options)
{
    const DWORD faces = source.FaceCount();
    maxVertices = source.VertexCount();
    std::vector<DWORD> indices = source.ReadIndices();
    if (!IndicesInRange(indices, maxVertices))
        return D3DXERR_INVALIDMESH;
    fullIndices = std::move(indices);
    fullAttributes = source.Attributes();
    SortFacesByAttribute(fullIndices, fullAttributes);
    const BYTE* first = source.Vertex(0);
    fullVertices.assign(first, first + std::size_t{maxVertices} * source.VertexSize());
    maxFaces = faces;
    minValue = minimum;
    simplifyOptions = options;
    vertexOrder.resize(maxVertices);
    std::iota(vertexOrder.begin(), vertexOrder.end(), 0u);
    const HRESULT result =
        geometry.Initialize(faces, maxVertices, source.Options(), source.Fvf(), source.Device());
    if (FAILED(result))
        return result;
    // Apply keeps what the shown vertices hold, so they must start as the source's.
    geometry.VertexBytes() = fullVertices;
    return ApplyFull();
}

HRESULT ProgressiveMeshObject::QueryInterface(REFIID riid, void** object)
{
    return QueryAmong(riid, object, {&IID_ID3DXBaseMesh, &IID_ID3DXPMesh});
}

DWORD ProgressiveMeshObject::GetNumVertices()
{
    return currentVertices;
}

HRESULT ProgressiveMeshObject::SetNumFaces(DWORD faces)
{
    return WithoutThrowing(
        [&]
        {
            FindMinimum();
            faces = std::clamp(faces, minFaces, maxFaces);
            return Apply(LevelWithFaces(faces, minFaces));
        });
}

HRESULT ProgressiveMeshObject::SetNumVertices(DWORD vertices)
{
    return WithoutThrowing(
        [&]
        {
            FindMinimum();
            vertices = std::clamp(vertices, minVertices, maxVertices);
            return Apply(LevelWithVertices(vertices, minVertices));
        });
}

DWORD ProgressiveMeshObject::GetMaxFaces()
{
    return maxFaces;
}

DWORD ProgressiveMeshObject::GetMinFaces()
{
    if (FAILED(WithoutThrowing(
            [&]
            {
                FindMinimum();
                return S_OK;
            })))
        return maxFaces;
    return minFaces;
}

DWORD ProgressiveMeshObject::GetMaxVertices()
{
    return maxVertices;
}

DWORD ProgressiveMeshObject::GetMinVertices()
{
    GetMinFaces();
    return minimumKnown ? minVertices : maxVertices;
}

HRESULT ProgressiveMeshObject::OptimizeBaseLOD(DWORD, DWORD* faceRemap)
{
    return WithoutThrowing(
        [&]
        {
            const DWORD shownFaces = geometry.FaceCount();
            std::vector<DWORD> order;
            OrderFacesForVertexCache(fullIndices, fullAttributes, maxVertices, &order, false);
            if (faceRemap)
                std::copy(order.begin(), order.end(), faceRemap);
            // Simplification follows the face order, so the lowest level is found again, but only
            // once it is needed: at full detail nothing has to be simplified now.
            minimumKnown = false;
            if (shownFaces >= maxFaces)
                return ApplyFull();
            FindMinimum();
            return Apply(LevelWithFaces(std::max(shownFaces, minFaces), minFaces));
        });
}

ProgressiveMeshObject::Level ProgressiveMeshObject::FullLevel() const
{
    return {fullIndices, fullAttributes};
}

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
        const std::size_t target = std::max<std::size_t>(1, (faces * targetFaces + maxFaces - 1) / maxFaces);
        const std::size_t count =
            meshopt_simplify(level.indices.data() + written, fullIndices.data() + start * 3, faces * 3,
                             positions, maxVertices, geometry.VertexSize(), std::min(faces, target) * 3,
                             kAnyError, meshopt_SimplifyLockBorder, nullptr);
        written += count;
        level.attributes.insert(level.attributes.end(), count / 3, fullAttributes[start]);
        start = end;
    }
    level.indices.resize(written);
    return level;
}

ProgressiveMeshObject::Level ProgressiveMeshObject::LevelWithFaces(DWORD targetFaces, DWORD floorFaces) const
{
    // meshoptimizer stops at or below its target; when it overshoots below the floor the target is
    // raised by the shortfall.
    DWORD request = targetFaces;
    Level level = request >= maxFaces ? FullLevel() : Simplified(request);
    for (int attempt = 0; attempt < kRetargetAttempts; ++attempt)
    {
        const DWORD faces = static_cast<DWORD>(level.indices.size() / 3);
        if (faces >= floorFaces || request >= maxFaces)
            break;
        request = std::min(maxFaces, request + (floorFaces - faces));
        level = request >= maxFaces ? FullLevel() : Simplified(request);
    }
    return level;
}

ProgressiveMeshObject::Level ProgressiveMeshObject::LevelWithVertices(DWORD targetVertices,
                                                                      DWORD floorVertices) const
{
    if (targetVertices >= maxVertices)
        return FullLevel();
    // Vertex counts grow with the face target, though not strictly: first the largest face target
    // whose level stays within `targetVertices`, then, if that fell below the floor, the smallest
    // one that keeps it.
    auto verticesAt = [&](DWORD request) { return CountVertices(Simplified(request), maxVertices); };
    DWORD best = 1;
    for (DWORD low = 1, high = maxFaces - 1; low <= high;)
    {
        const DWORD middle = low + (high - low) / 2;
        if (verticesAt(middle) <= targetVertices)
        {
            best = middle;
            low = middle + 1;
        }
        else
            high = middle - 1;
    }
    Level level = Simplified(best);
    if (CountVertices(level, maxVertices) >= floorVertices)
        return level;
    DWORD low = best, high = maxFaces;
    while (low < high)
    {
        const DWORD middle = low + (high - low) / 2;
        if (verticesAt(middle) >= floorVertices)
            high = middle;
        else
            low = middle + 1;
    }
    return low >= maxFaces ? FullLevel() : Simplified(low);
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
    const DWORD faceFloor = std::clamp<DWORD>(minValue, 1, maxFaces);
    const DWORD vertexFloor = std::clamp<DWORD>(minValue, 3, maxVertices);
    const Level lowest = simplifyOptions == D3DXMESHSIMP_VERTEX ? LevelWithVertices(vertexFloor, vertexFloor)
                                                                : LevelWithFaces(faceFloor, faceFloor);
    minFaces = std::min(maxFaces, static_cast<DWORD>(lowest.indices.size() / 3));
    minVertices = std::min(maxVertices, CountVertices(lowest, maxVertices));
    minimumKnown = true;
}

HRESULT ProgressiveMeshObject::ApplyFull()
{
    return Apply(fullIndices, fullAttributes);
}

HRESULT ProgressiveMeshObject::Apply(const Level& level)
{
    return Apply(level.indices, level.attributes);
}

HRESULT ProgressiveMeshObject::Apply(const std::vector<DWORD>& levelIndices,
                                     const std::vector<DWORD>& levelAttributes)
{
    if (levelIndices.empty())
        return D3DERR_INVALIDCALL;
    // Vertices written through a lock since the last change of level are kept.
    const std::size_t size = geometry.VertexSize();
    const BYTE* shown = geometry.VertexBytes().data();
    for (std::size_t i = 0; i < vertexOrder.size(); ++i)
        std::memcpy(fullVertices.data() + std::size_t{vertexOrder[i]} * size, shown + i * size, size);

    std::vector<DWORD> newNumber(maxVertices, kNoNeighbour);
    vertexOrder.clear();
    for (DWORD index : levelIndices)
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
    std::vector<DWORD> indices(levelIndices.size());
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = newNumber[levelIndices[i]];
    HRESULT result = geometry.ReplaceVertices(std::move(bytes));
    if (SUCCEEDED(result))
        result = geometry.WriteIndices(indices);
    geometry.Attributes() = levelAttributes;
    geometry.BuildTableFromRuns();
    return result;
}

// Callers rely on: a new progressive mesh (one reference) at full detail, with the mesh's faces
// grouped by attribute id; `mesh` is untouched. The weights are accepted but do not steer the
// simplification, which keeps subset borders and texture seams on its own.
HRESULT D3DXGeneratePMesh(ID3DXMesh* mesh, const DWORD*, const D3DXATTRIBUTEWEIGHTS*, const FLOAT*,
                          DWORD minValue, DWORD options, ID3DXPMesh** pmesh)
{
    if (!pmesh)
        return D3DERR_INVALIDCALL;
    *pmesh = nullptr;
    MeshGeometry* geometry = GeometryOf(mesh);
    if (!geometry || (options != D3DXMESHSIMP_FACE && options != D3DXMESHSIMP_VERTEX))
        return D3DERR_INVALIDCALL;
    return MakeMeshObject<ProgressiveMeshObject>(pmesh, [&](ProgressiveMeshObject& made)
                                                 { return made.Initialize(*geometry, minValue, options); });
}
