// D3DXValidMesh and D3DXCleanMesh: faces that repeat an earlier face's three vertices (a face and
// its back face), and bow ties (a vertex where fans of faces meet that no edge joins), found and
// split so that simplification can treat every vertex as one disc of faces.

#include "platform/d3dx/mesh/DisjointSets.h"
#include "platform/d3dx/mesh/HashTables.h"
#include "platform/d3dx/mesh/MeshObjects.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

namespace
{
struct Faults
{
    bool indexOutOfRange = false;
    bool adjacencyBroken = false;
    bool repeatedFaces = false;
    bool bowTies = false;
};

// The faces seen so far by their sorted corners, in a flat table with room for every face.
class FaceSet
{
public:
    explicit FaceSet(const std::vector<DWORD>& indices) : indices(indices)
    {
        const std::size_t size = HashTableSize(indices.size() / 3);
        mask = size - 1;
        slots.assign(size, kEmpty);
    }

    // Whether an earlier face uses the same three vertices as `face`; `face` is added when not.
    bool RepeatsEarlier(DWORD face)
    {
        DWORD key[3];
        SortedCorners(face, key);
        for (std::size_t slot = Hash(key);; slot = (slot + 1) & mask)
        {
            if (slots[slot] == kEmpty)
            {
                slots[slot] = face;
                return false;
            }
            DWORD other[3];
            SortedCorners(slots[slot], other);
            if (std::equal(key, key + 3, other))
                return true;
        }
    }

private:
    static constexpr DWORD kEmpty = 0xFFFFFFFF;

    void SortedCorners(DWORD face, DWORD* out) const
    {
        const DWORD* corners = &indices[std::size_t{face} * 3];
        out[0] = std::min({corners[0], corners[1], corners[2]});
        out[2] = std::max({corners[0], corners[1], corners[2]});
        out[1] = corners[0] ^ corners[1] ^ corners[2] ^ out[0] ^ out[2];
    }

    std::size_t Hash(const DWORD* key) const
    {
        return static_cast<std::size_t>(HashOfThree(key[0], key[1], key[2])) & mask;
    }

    const std::vector<DWORD>& indices;
    std::size_t mask;
    std::vector<DWORD> slots;
};

// For each face, whether an earlier face uses the same three vertices.
std::vector<bool> FindRepeatedFaces(const std::vector<DWORD>& indices)
{
    const std::size_t faces = indices.size() / 3;
    std::vector<bool> repeated(faces, false);
    FaceSet seen(indices);
    for (std::size_t face = 0; face < faces; ++face)
        repeated[face] = seen.RepeatsEarlier(static_cast<DWORD>(face));
    return repeated;
}

bool AnyRepeatedFace(const std::vector<DWORD>& indices)
{
    FaceSet seen(indices);
    for (std::size_t face = 0; face < indices.size() / 3; ++face)
        if (seen.RepeatsEarlier(static_cast<DWORD>(face)))
            return true;
    return false;
}

// Groups the corners of each vertex into fans: two corners of one vertex are in the same fan when
// an adjacency edge through that vertex joins their faces.
std::vector<DWORD> GroupCornersIntoFans(const std::vector<DWORD>& indices, const DWORD* adjacency)
{
    const std::size_t faces = indices.size() / 3;
    DisjointSets fans(indices.size());
    for (std::size_t face = 0; face < faces; ++face)
        for (int edge = 0; edge < 3; ++edge)
        {
            const DWORD other = adjacency[face * 3 + edge];
            if (other >= faces)
                continue;
            for (int end = 0; end < 2; ++end)
            {
                const std::size_t corner = face * 3 + (edge + end) % 3;
                for (int k = 0; k < 3; ++k)
                    if (indices[std::size_t{other} * 3 + k] == indices[corner])
                        fans.Join(static_cast<DWORD>(corner), static_cast<DWORD>(other * 3 + k));
            }
        }
    return fans.TakeRoots();
}

bool AdjacencyMutual(const DWORD* adjacency, std::size_t faces)
{
    for (std::size_t face = 0; face < faces; ++face)
        for (int edge = 0; edge < 3; ++edge)
        {
            const DWORD other = adjacency[face * 3 + edge];
            if (other == kNoNeighbour)
                continue;
            if (other >= faces || other == face)
                return false;
            const DWORD* back = &adjacency[std::size_t{other} * 3];
            if (back[0] != face && back[1] != face && back[2] != face)
                return false;
        }
    return true;
}

Faults Inspect(const std::vector<DWORD>& indices, DWORD vertexCount, const DWORD* adjacency)
{
    Faults faults;
    const std::size_t faces = indices.size() / 3;
    faults.indexOutOfRange = !IndicesInRange(indices, vertexCount);
    if (faults.indexOutOfRange)
        return faults;
    faults.adjacencyBroken = !AdjacencyMutual(adjacency, faces);
    faults.repeatedFaces = AnyRepeatedFace(indices);
    if (faults.adjacencyBroken)
        return faults;
    const std::vector<DWORD> fans = GroupCornersIntoFans(indices, adjacency);
    std::vector<DWORD> firstFan(vertexCount, kNoNeighbour);
    for (std::size_t corner = 0; corner < indices.size() && !faults.bowTies; ++corner)
    {
        DWORD& fan = firstFan[indices[corner]];
        if (fan == kNoNeighbour)
            fan = fans[corner];
        faults.bowTies = fan != fans[corner];
    }
    return faults;
}

HRESULT WriteReport(const Faults& faults, ID3DXBuffer** errors)
{
    std::string text;
    if (faults.indexOutOfRange)
        text += "A face uses a vertex the mesh does not have.\n";
    if (faults.adjacencyBroken)
        text += "The adjacency is out of range or not mutual.\n";
    if (faults.repeatedFaces)
        text += "Two faces use the same three vertices.\n";
    if (faults.bowTies)
        text += "A vertex joins fans of faces that share no edge (a bow tie).\n";
    return CreateBufferHolding(text.c_str(), static_cast<DWORD>(text.size() + 1), errors);
}

std::vector<DWORD> AdjacencyFor(const MeshGeometry& geometry, const DWORD* given, HRESULT& result)
{
    const std::size_t entries = std::size_t{geometry.FaceCount()} * 3;
    if (given)
        return std::vector<DWORD>(given, given + entries);
    std::vector<DWORD> made(entries);
    result = BuildAdjacency(geometry, 0.0f, made.data());
    return made;
}

// Gives each repeated face vertices of its own and cuts it from its neighbours.
void SplitRepeatedFaces(std::vector<DWORD>& indices, std::vector<DWORD>& adjacency,
                        std::vector<DWORD>& copies)
{
    const std::vector<bool> repeated = FindRepeatedFaces(indices);
    for (std::size_t face = 0; face < repeated.size(); ++face)
    {
        if (!repeated[face])
            continue;
        for (int corner = 0; corner < 3; ++corner)
        {
            copies.push_back(copies[indices[face * 3 + corner]]);
            indices[face * 3 + corner] = static_cast<DWORD>(copies.size() - 1);
            DWORD& neighbour = adjacency[face * 3 + corner];
            if (neighbour < repeated.size())
                for (int back = 0; back < 3; ++back)
                    if (adjacency[std::size_t{neighbour} * 3 + back] == face)
                        adjacency[std::size_t{neighbour} * 3 + back] = kNoNeighbour;
            neighbour = kNoNeighbour;
        }
    }
}

// Gives every fan after the first around a vertex its own copy of that vertex.
void SplitBowTies(std::vector<DWORD>& indices, const std::vector<DWORD>& adjacency,
                  std::vector<DWORD>& copies)
{
    const std::vector<DWORD> fans = GroupCornersIntoFans(indices, adjacency.data());
    std::vector<DWORD> firstFan(copies.size(), kNoNeighbour);
    std::vector<DWORD> fanVertex(indices.size(), kNoNeighbour);
    for (std::size_t corner = 0; corner < indices.size(); ++corner)
    {
        const DWORD vertex = indices[corner];
        const DWORD fan = fans[corner];
        if (firstFan[vertex] == kNoNeighbour)
        {
            firstFan[vertex] = fan;
            fanVertex[fan] = vertex;
        }
        else if (fanVertex[fan] == kNoNeighbour)
        {
            copies.push_back(copies[vertex]);
            fanVertex[fan] = static_cast<DWORD>(copies.size() - 1);
        }
        indices[corner] = fanVertex[fan];
    }
}

HRESULT Clean(D3DXCLEANTYPE cleanType, MeshGeometry& source, const DWORD* adjacencyIn, ID3DXMesh** meshOut,
              DWORD* adjacencyOut)
{
    std::vector<DWORD> indices = source.ReadIndices();
    const DWORD vertexCount = source.VertexCount();
    if (!IndicesInRange(indices, vertexCount))
        return D3DXERR_INVALIDMESH;
    HRESULT result = S_OK;
    std::vector<DWORD> adjacency = AdjacencyFor(source, adjacencyIn, result);
    if (FAILED(result))
        return result;
    if (!AdjacencyMutual(adjacency.data(), indices.size() / 3))
        return D3DXERR_INVALIDMESH;

    // copies[v]: the source vertex that vertex v of the cleaned mesh repeats.
    std::vector<DWORD> copies(vertexCount);
    std::iota(copies.begin(), copies.end(), 0u);
    if (cleanType & D3DXCLEAN_BACKFACING)
        SplitRepeatedFaces(indices, adjacency, copies);
    if (cleanType & D3DXCLEAN_BOWTIES)
        SplitBowTies(indices, adjacency, copies);

    ID3DXMesh* clone = nullptr;
    IDirect3DDevice9* device = source.Device();
    if (FAILED(result = CloneGeometry(source, source.Options(), source.Fvf(), device, &clone)))
        return result;
    MeshGeometry& cleaned = *GeometryOf(clone);
    if (copies.size() > vertexCount)
    {
        if (!cleaned.Uses32BitIndices() && copies.size() > 0xFFFF)
            result = D3DXERR_INVALIDMESH;
        else
        {
            std::vector<BYTE> bytes(copies.size() * cleaned.VertexSize());
            for (std::size_t v = 0; v < copies.size(); ++v)
                std::memcpy(bytes.data() + v * cleaned.VertexSize(), cleaned.Vertex(copies[v]),
                            cleaned.VertexSize());
            result = cleaned.ReplaceVertices(std::move(bytes));
        }
        if (SUCCEEDED(result))
            result = cleaned.WriteIndices(indices);
        cleaned.RefreshTableRanges();
    }
    if (FAILED(result))
    {
        clone->Release();
        return result;
    }
    if (adjacencyOut)
        std::copy(adjacency.begin(), adjacency.end(), adjacencyOut);
    *meshOut = clone;
    return S_OK;
}
} // namespace

// Callers rely on: S_OK only for a mesh that progressive simplification can take as it is.
HRESULT D3DXValidMesh(ID3DXMesh* mesh, const DWORD* adjacency, ID3DXBuffer** errors)
{
    if (errors)
        *errors = nullptr;
    MeshGeometry* geometry = GeometryOf(mesh);
    if (!geometry)
        return D3DERR_INVALIDCALL;
    return WithoutThrowing(
        [&]
        {
            HRESULT result = S_OK;
            // Given adjacency is only read, so it is used where it lies.
            std::vector<DWORD> made;
            if (!adjacency)
            {
                made = AdjacencyFor(*geometry, nullptr, result);
                if (FAILED(result))
                    return result;
            }
            const Faults faults = Inspect(geometry->ReadIndices(), geometry->VertexCount(),
                                          adjacency ? adjacency : made.data());
            if (!faults.indexOutOfRange && !faults.adjacencyBroken && !faults.repeatedFaces &&
                !faults.bowTies)
                return S_OK;
            if (errors)
                WriteReport(faults, errors);
            return D3DXERR_INVALIDMESH;
        });
}

// Callers rely on: a new mesh (one reference) with the same faces in the same order, ids and
// table; `meshIn` is untouched.
HRESULT D3DXCleanMesh(D3DXCLEANTYPE cleanType, ID3DXMesh* meshIn, const DWORD* adjacencyIn,
                      ID3DXMesh** meshOut, DWORD* adjacencyOut, ID3DXBuffer** errors)
{
    if (errors)
        *errors = nullptr;
    if (!meshOut)
        return D3DERR_INVALIDCALL;
    *meshOut = nullptr;
    MeshGeometry* geometry = GeometryOf(meshIn);
    if (!geometry)
        return D3DERR_INVALIDCALL;
    return WithoutThrowing([&] { return Clean(cleanType, *geometry, adjacencyIn, meshOut, adjacencyOut); });
}
