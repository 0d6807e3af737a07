// Progressive meshes on the recording device: created at full detail, lowered and raised between
// their minimum and full face counts, drawn like ordinary meshes.

#include "platform/d3dx/mesh/MeshShapes.h"
#include "support/RecordingFixture.h"

#include <meshoptimizer.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <tuple>

namespace
{
using Point = std::tuple<float, float, float>;
using Triangle = std::array<Point, 3>;
using TriangleSets = std::map<DWORD, std::multiset<Triangle>>;

// A 16 × 16 grid in two attribute bands: rows 0-7 carry id 0, rows 8-15 id 1. 512 faces, 289 vertices.
constexpr DWORD kFaces = 512;
// 17 × 17 shared grid points; the faces are 16 × 16 quads of two triangles. Both constants must
// match the grid made in SetUp.
constexpr DWORD kVertices = 289;

// Groups triangles by attribute id and describes them by corner positions, so two meshes compare
// equal even if their vertices are numbered or their faces ordered differently. The multiset keeps
// duplicates, so a face drawn twice is noticed. `attributes` sets the number of faces read and may
// not exceed those in `shape`.
TriangleSets TrianglesOf(const Shape& shape, const std::vector<DWORD>& attributes)
{
    TriangleSets sets;
    for (std::size_t face = 0; face < attributes.size(); ++face)
    {
        Triangle t;
        for (int k = 0; k < 3; ++k)
        {
            const ShapeVertex& v = shape.vertices.at(shape.indices[face * 3 + k]);
            t[k] = {v.x, v.y, v.z};
        }
        // Starts each triangle at its smallest corner without changing the winding: (1,0,0)
        // (0,1,0) (0,0,0) becomes (0,0,0) (1,0,0) (0,1,0). Sorting the corners would make a
        // flipped face equal to the original.
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        sets[attributes[face]].insert(t);
    }
    return sets;
}

// The attribute id of each face of `mesh`, from its attribute table.
std::vector<DWORD> AttributesFromTable(ID3DXBaseMesh* mesh)
{
    // The first call, with no table, only asks for the number of ranges, which sizes the vector
    // for the second.
    DWORD size = 0;
    mesh->GetAttributeTable(nullptr, &size);
    std::vector<D3DXATTRIBUTERANGE> table(size);
    mesh->GetAttributeTable(table.data(), &size);
    // A face that no range covers keeps this marker, so a gap in the table shows up as an id that
    // matches nothing.
    std::vector<DWORD> ids(mesh->GetNumFaces(), 0xDEADBEEF);
    // The check against ids.size() keeps a range that runs past the current faces from writing
    // outside the vector.
    for (const D3DXATTRIBUTERANGE& range : table)
        for (DWORD face = range.FaceStart; face < range.FaceStart + range.FaceCount && face < ids.size();
             ++face)
            ids[face] = range.AttribId;
    return ids;
}

// These tests turn one grid mesh into a progressive mesh, move it between levels of detail, and
// compare what it shows with the untouched `source`. SetUp makes `mesh` from `source`; most tests
// then call Generate to fill `pmesh` and read it back through its locks, its attribute table or
// the recorded draws. A test may replace `mesh` before Generate, which reads the member.
class ProgressiveMeshTest : public RecordingFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because MakeMesh needs its device.
        RecordingFixture::SetUp();
        source = MakeGrid(16, 16, 2);
        mesh = MakeMesh(device, source);
        ASSERT_NE(mesh, nullptr);
    }

    void TearDown() override
    {
        // Both meshes were made on the fixture's device, so they go before the base takes it down.
        // `pmesh` is still null in a test that never fills it.
        SafeRelease(pmesh);
        SafeRelease(mesh);
        RecordingFixture::TearDown();
    }

    void Generate(DWORD minValue, DWORD options)
    {
        // Lets a test generate a second time without leaking the first result.
        SafeRelease(pmesh);
        // One entry for each edge of each face, 1536 for the grid. Grid points are a whole unit
        // apart, so a tolerance of 0.001 joins only vertices at the same place.
        std::vector<DWORD> adjacency(mesh->GetNumFaces() * 3);
        ASSERT_EQ(mesh->GenerateAdjacency(0.001f, adjacency.data()), S_OK);
        ASSERT_EQ(D3DXGeneratePMesh(mesh, adjacency.data(), nullptr, nullptr, minValue, options, &pmesh),
                  S_OK);
    }

    // Primitives drawn by DrawSubset for ids 0 and 1.
    DWORD DrawnFaces()
    {
        // Clearing first leaves only the next two draws in the log, so the sum is the face count
        // of the level in use.
        device->ClearCalls();
        EXPECT_EQ(pmesh->DrawSubset(0), S_OK);
        EXPECT_EQ(pmesh->DrawSubset(1), S_OK);
        DWORD faces = 0;
        for (const RecordedCall& call : device->Calls())
            if (std::strcmp(call.name, "DrawIndexedPrimitive") == 0)
            {
                EXPECT_EQ(call.result, S_OK);
                faces += call.args[5];
            }
        return faces;
    }

    // Every index of the level in use names one of its GetNumVertices() vertices.
    void ExpectIndicesInRange()
    {
        // A lower level has fewer vertices, so an index left over from a finer one would fail
        // here.
        const Shape shown = ReadMesh(pmesh);
        for (DWORD index : shown.indices)
            ASSERT_LT(index, pmesh->GetNumVertices());
    }

    // The ids come from the table because ReadMesh fills attributes only for an ID3DXMesh, an
    // interface the progressive mesh does not answer for.
    TriangleSets ShownTriangles() { return TrianglesOf(ReadMesh(pmesh), AttributesFromTable(pmesh)); }

    Shape source;
    ID3DXMesh* mesh = nullptr;
    ID3DXPMesh* pmesh = nullptr;
};

TEST_F(ProgressiveMeshTest, StartsAtFullDetailWithTheSourcesFacesAndVertices)
{
    Generate(50, D3DXMESHSIMP_FACE);
    EXPECT_EQ(pmesh->GetNumFaces(), kFaces);
    EXPECT_EQ(pmesh->GetMaxFaces(), kFaces);
    EXPECT_EQ(pmesh->GetNumVertices(), kVertices);
    EXPECT_EQ(pmesh->GetMaxVertices(), kVertices);
    EXPECT_EQ(pmesh->GetFVF(), kShapeFvf);
    EXPECT_EQ(pmesh->GetNumBytesPerVertex(), 32u);
    EXPECT_EQ(DrawnFaces(), kFaces);
    EXPECT_EQ(ShownTriangles(), TrianglesOf(source, source.attributes));

    // Every vertex is one of the source's, byte for byte.
    const Shape shown = ReadMesh(pmesh);
    // ShapeVertex is eight floats without padding, so its bytes make an exact key covering normal
    // and texture pair too, which the triangle comparison ignores.
    const auto bytesOf = [](const ShapeVertex& v)
    { return std::string(reinterpret_cast<const char*>(&v), sizeof v); };
    std::set<std::string> sourceVertices;
    for (const ShapeVertex& v : source.vertices)
        sourceVertices.insert(bytesOf(v));
    for (const ShapeVertex& v : shown.vertices)
        EXPECT_EQ(sourceVertices.count(bytesOf(v)), 1u) << "vertex at " << v.x << ", " << v.y << " u " << v.u;
}

TEST_F(ProgressiveMeshTest, GroupsInterleavedIdsKeepingTheFaceOrderWithinEach)
{
    // The faces of the two bands taken in turns (ids 0, 1, 0, 1 …): grouping them again, each id's
    // faces in the order they came, gives back the grid's own face order.
    Shape interleaved = source;
    interleaved.indices.clear();
    interleaved.attributes.clear();
    const DWORD half = kFaces / 2;
    // Row 8 begins at face 8 × 32 = 256, so k and half + k are the matching faces of the two
    // bands: 0, 256, 1, 257 and so on.
    for (DWORD k = 0; k < half; ++k)
        for (DWORD face : {k, half + k})
        {
            // The end is reached by adding 3 to a pointer, because for the last face a subscript
            // would name an element past the vector's end.
            interleaved.indices.insert(interleaved.indices.end(), &source.indices[face * 3],
                                       &source.indices[face * 3] + 3);
            interleaved.attributes.push_back(source.attributes[face]);
        }
    // Only the faces were rearranged; `source` stays as the expected result.
    SafeRelease(mesh);
    mesh = MakeMesh(device, interleaved);
    ASSERT_NE(mesh, nullptr);
    Generate(50, D3DXMESHSIMP_FACE);

    // Comparing raw indices asks for more than face order: the corner order and vertex numbering
    // must also be unchanged at full detail.
    EXPECT_EQ(ReadMesh(pmesh).indices, source.indices);
    DWORD size = 0;
    ASSERT_EQ(pmesh->GetAttributeTable(nullptr, &size), S_OK);
    ASSERT_EQ(size, 2u);
    D3DXATTRIBUTERANGE table[2];
    ASSERT_EQ(pmesh->GetAttributeTable(table, &size), S_OK);
    EXPECT_EQ(table[0].AttribId, 0u);
    EXPECT_EQ(table[0].FaceStart, 0u);
    EXPECT_EQ(table[0].FaceCount, half);
    EXPECT_EQ(table[1].AttribId, 1u);
    EXPECT_EQ(table[1].FaceStart, half);
    EXPECT_EQ(table[1].FaceCount, half);
}

TEST_F(ProgressiveMeshTest, DrawsAllFacesUntilLoweredAndClampsToItsRange)
{
    Generate(50, D3DXMESHSIMP_FACE);
    const DWORD minimum = pmesh->GetMinFaces();
    EXPECT_GE(minimum, 50u);
    EXPECT_LT(minimum, kFaces);

    // The level may land below the request, so the checks only bound it between the minimum and
    // 200.
    ASSERT_EQ(pmesh->SetNumFaces(200), S_OK);
    const DWORD lowered = pmesh->GetNumFaces();
    EXPECT_LE(lowered, 200u);
    EXPECT_GE(lowered, minimum);
    EXPECT_EQ(DrawnFaces(), lowered);
    EXPECT_LT(pmesh->GetNumVertices(), kVertices);
    ExpectIndicesInRange();

    // A request below the range stops at the minimum, and the one for 100000 further on stops at
    // full detail.
    ASSERT_EQ(pmesh->SetNumFaces(0), S_OK);
    EXPECT_EQ(pmesh->GetNumFaces(), minimum);
    EXPECT_EQ(DrawnFaces(), minimum);
    ExpectIndicesInRange();

    ASSERT_EQ(pmesh->SetNumFaces(100000), S_OK);
    EXPECT_EQ(pmesh->GetNumFaces(), kFaces);
    EXPECT_EQ(pmesh->GetNumVertices(), kVertices);
    EXPECT_EQ(ShownTriangles(), TrianglesOf(source, source.attributes)) << "full detail comes back whole";

    // The vertex setter moves the same level, so the faces must follow: down to the minimum here,
    // and back to all 512 when 294 vertices are asked for.
    ASSERT_EQ(pmesh->SetNumVertices(0), S_OK);
    EXPECT_EQ(pmesh->GetNumVertices(), pmesh->GetMinVertices());
    EXPECT_EQ(DrawnFaces(), pmesh->GetNumFaces());
    ASSERT_EQ(pmesh->SetNumVertices(kVertices + 5), S_OK);
    EXPECT_EQ(pmesh->GetNumFaces(), kFaces);
}

TEST_F(ProgressiveMeshTest, LowerLevelsKeepTheBordersOfEachSubset)
{
    Generate(50, D3DXMESHSIMP_FACE);
    ASSERT_EQ(pmesh->SetNumFaces(0), S_OK);
    const Shape shown = ReadMesh(pmesh);
    // Collected through the indices, so a vertex that is stored but no longer used by a face does
    // not count as kept. Exact comparison works because the coordinates are small whole numbers.
    std::set<std::pair<float, float>> used;
    for (DWORD index : shown.indices)
        used.insert({shown.vertices[index].x, shown.vertices[index].y});
    // The line between the bands (y = 8) and the outline of the grid stay where they were.
    for (int i = 0; i <= 16; ++i)
    {
        EXPECT_EQ(used.count({float(i), 8.0f}), 1u) << "band border at x = " << i;
        EXPECT_EQ(used.count({float(i), 0.0f}), 1u) << "outline at x = " << i;
        EXPECT_EQ(used.count({0.0f, float(i)}), 1u) << "outline at y = " << i;
    }
    // The lowered level still covers the grid: its triangles' areas sum to 16 × 16.
    double area = 0;
    // Half the cross product of two edges is a triangle's area: (0,0) (0,1) (1,1) gives 0.5, and
    // 512 of those make 256. A hole would lower the sum and an overlap would raise it.
    for (std::size_t f = 0; f < shown.indices.size() / 3; ++f)
    {
        const ShapeVertex& a = shown.vertices[shown.indices[f * 3]];
        const ShapeVertex& b = shown.vertices[shown.indices[f * 3 + 1]];
        const ShapeVertex& c = shown.vertices[shown.indices[f * 3 + 2]];
        area += 0.5 * std::abs(double(b.x - a.x) * (c.y - a.y) - double(c.x - a.x) * (b.y - a.y));
    }
    EXPECT_NEAR(area, 256.0, 1e-3);
}

// A tube of `rings` rings of `points` vertices around the z axis, one unit apart, each ring's first
// and last vertex on the same point with u = 0 and u = 1 (a texture seam), joined by quads.
Shape MakeTube(DWORD points, DWORD rings)
{
    Shape shape;
    for (DWORD ring = 0; ring < rings; ++ring)
        for (DWORD i = 0; i < points; ++i)
        {
            // Dividing by points - 1 brings the last vertex a full turn round to the first: 17
            // points make 16 steps.
            const double angle = -2.0 * 3.14159265358979 * i / (points - 1);
            // The last vertex is set and not computed, since the sine of a rounded full turn is
            // not exactly 0 and the two sides of the seam would then differ in position.
            const float x = i == points - 1 ? 1.0f : float(std::cos(angle));
            const float y = i == points - 1 ? 0.0f : float(std::sin(angle));
            shape.vertices.push_back({x, y, float(ring), x, y, 0, float(i) / (points - 1), float(ring)});
        }
    // Written as ring + 1 < rings because with unsigned counts rings - 1 would wrap at zero.
    for (DWORD ring = 0; ring + 1 < rings; ++ring)
        for (DWORD k = 0; k + 1 < points; ++k)
        {
            // r and s are the same column on neighbouring rings. With 17 points the first quad is
            // (0, 17, 1) and (17, 18, 1). No quad joins a ring's last vertex to its first; the
            // tube closes there by position alone.
            const DWORD r = ring * points + k, s = r + points;
            shape.indices.insert(shape.indices.end(), {r, s, r + 1, s, s + 1, r + 1});
            shape.attributes.insert(shape.attributes.end(), {0, 0});
        }
    return shape;
}

TEST_F(ProgressiveMeshTest, LowerLevelsKeepATextureSeamClosed)
{
    const Shape tube = MakeTube(17, 20);
    ID3DXMesh* tubeMesh = MakeMesh(device, tube);
    ASSERT_NE(tubeMesh, nullptr);
    // No adjacency is passed here, and a minimum of one face leaves the lowering as free as
    // possible.
    ASSERT_EQ(D3DXGeneratePMesh(tubeMesh, nullptr, nullptr, nullptr, 1, D3DXMESHSIMP_FACE, &pmesh), S_OK);
    // The source mesh goes before the level changes, so the progressive mesh has to work without
    // it.
    tubeMesh->Release();
    ASSERT_EQ(pmesh->SetNumFaces(0), S_OK);
    // 16 quads around, 19 along, two faces each: 608. Without a real reduction the edge count
    // below would prove nothing.
    ASSERT_LT(pmesh->GetNumFaces(), 16u * 19u * 2u);

    // Counted by position, every edge is shared by two faces except around the open ends (z = 0
    // and z = 19): a seam pulled apart would leave open edges along the tube.
    const Shape shown = ReadMesh(pmesh);
    std::map<std::pair<Point, Point>, int> edges;
    auto point = [&](DWORD index)
    {
        const ShapeVertex& v = shown.vertices[index];
        return Point{v.x, v.y, v.z};
    };
    for (std::size_t f = 0; f < shown.indices.size() / 3; ++f)
        for (int k = 0; k < 3; ++k)
        {
            // Neighbouring faces walk a shared edge in opposite directions, so minmax orders its
            // ends to give both the same key. It returns references, hence the named a and b.
            Point a = point(shown.indices[f * 3 + k]), b = point(shown.indices[f * 3 + (k + 1) % 3]);
            ++edges[std::minmax(a, b)];
        }
    for (const auto& [edge, count] : edges)
    {
        // An edge on an open end has both points on the same end ring and borders one face only.
        const bool end = std::get<2>(edge.first) == std::get<2>(edge.second) &&
                         (std::get<2>(edge.first) == 0.0f || std::get<2>(edge.first) == 19.0f);
        EXPECT_EQ(count, end ? 1 : 2)
            << "edge from z " << std::get<2>(edge.first) << " to z " << std::get<2>(edge.second);
    }
}

TEST_F(ProgressiveMeshTest, AMinimumInVerticesOrAboveTheFaceCount)
{
    // The option decides what the minimum counts: 100 vertices here, faces in the other tests.
    Generate(100, D3DXMESHSIMP_VERTEX);
    EXPECT_GE(pmesh->GetMinVertices(), 100u);
    EXPECT_LT(pmesh->GetMinVertices(), kVertices);
    ASSERT_EQ(pmesh->SetNumVertices(0), S_OK);
    EXPECT_EQ(pmesh->GetNumVertices(), pmesh->GetMinVertices());
    ExpectIndicesInRange();

    Generate(10000, D3DXMESHSIMP_FACE);
    EXPECT_EQ(pmesh->GetMinFaces(), kFaces) << "a minimum above the face count leaves nothing to lower";
    ASSERT_EQ(pmesh->SetNumFaces(10), S_OK);
    EXPECT_EQ(pmesh->GetNumFaces(), kFaces);
}

TEST_F(ProgressiveMeshTest, OptimizeBaseLodReordersTheFullDetailFaces)
{
    Generate(50, D3DXMESHSIMP_FACE);
    const Shape before = ReadMesh(pmesh);
    const std::vector<DWORD> beforeIds = AttributesFromTable(pmesh);
    std::vector<DWORD> faceRemap(kFaces, 0xDEADBEEF);
    ASSERT_EQ(pmesh->OptimizeBaseLOD(D3DXMESHOPT_VERTEXCACHE, faceRemap.data()), S_OK);
    const Shape after = ReadMesh(pmesh);
    EXPECT_EQ(pmesh->GetNumFaces(), kFaces);
    EXPECT_EQ(TrianglesOf(after, AttributesFromTable(pmesh)), TrianglesOf(source, source.attributes));
    // Once sorted, the remap must read 0 to 511, which shows that every old face is used exactly
    // once.
    std::vector<DWORD> sorted = faceRemap;
    std::sort(sorted.begin(), sorted.end());
    std::vector<DWORD> identity(kFaces);
    std::iota(identity.begin(), identity.end(), 0u);
    EXPECT_EQ(sorted, identity);
    for (DWORD face = 0; face < kFaces; ++face)
    {
        // faceRemap goes from new face to old. The loop below compares corner by corner, so the
        // order of corners within a face must survive as well.
        EXPECT_EQ(AttributesFromTable(pmesh)[face], beforeIds[faceRemap[face]]);
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(after.vertices[after.indices[face * 3 + k]].x,
                      before.vertices[before.indices[faceRemap[face] * 3 + k]].x);
    }
    // ACMR is the average number of vertices transformed per triangle, here with a simulated cache
    // of 16 entries; lower is better. Equality is allowed because the grid's order may leave
    // nothing to gain.
    const float acmrBefore =
        meshopt_analyzeVertexCache(before.indices.data(), before.indices.size(), kVertices, 16, 0, 0).acmr;
    const float acmrAfter =
        meshopt_analyzeVertexCache(after.indices.data(), after.indices.size(), kVertices, 16, 0, 0).acmr;
    EXPECT_LE(acmrAfter, acmrBefore);
    EXPECT_EQ(DrawnFaces(), kFaces);

    // Lowering still works on the new order.
    ASSERT_EQ(pmesh->SetNumFaces(0), S_OK);
    EXPECT_EQ(pmesh->GetNumFaces(), pmesh->GetMinFaces());
    EXPECT_GE(pmesh->GetMinFaces(), 50u);
}

TEST_F(ProgressiveMeshTest, AVertexWrittenThroughALockSurvivesAChangeOfLevel)
{
    Generate(50, D3DXMESHSIMP_FACE);
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    ShapeVertex* vertices = nullptr;
    ASSERT_EQ(pmesh->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices)), S_OK);
    // A corner of the grid is kept at every level.
    DWORD corner = 0;
    // Found by position, because the progressive mesh may number its vertices differently from the
    // grid.
    while (!(vertices[corner].x == 16 && vertices[corner].y == 16))
        ++corner;
    vertices[corner].u = 42.0f;
    ASSERT_EQ(pmesh->UnlockVertexBuffer(), S_OK);
    ASSERT_EQ(pmesh->GetVertexBuffer(&vertexBuffer), S_OK);
    const ShapeVertex* mirrored = nullptr;
    // The level has not changed since the lock, so `corner` still names the same vertex in the
    // device buffer.
    ASSERT_EQ(vertexBuffer->Lock(0, 0, (void**)&mirrored, D3DLOCK_READONLY), S_OK);
    EXPECT_EQ(mirrored[corner].u, 42.0f) << "the unlock reached the device buffer";
    vertexBuffer->Unlock();
    vertexBuffer->Release();

    // Going to the minimum and back makes the mesh supply its vertices for other levels; were they
    // taken from a copy older than the lock, the 42 would be lost.
    ASSERT_EQ(pmesh->SetNumFaces(0), S_OK);
    ASSERT_EQ(pmesh->SetNumFaces(kFaces), S_OK);
    const Shape shown = ReadMesh(pmesh);
    // Searched by position again, since the index may differ after the change. The shared grid has
    // a single vertex at this corner, so one match is expected.
    int found = 0;
    for (const ShapeVertex& v : shown.vertices)
        if (v.x == 16 && v.y == 16)
            found += v.u == 42.0f;
    EXPECT_EQ(found, 1);
}

TEST_F(ProgressiveMeshTest, AnswersForTheProgressiveInterfaceAndClonesItsLevel)
{
    Generate(50, D3DXMESHSIMP_FACE);
    void* object = nullptr;
    ASSERT_EQ(pmesh->QueryInterface(IID_ID3DXPMesh, &object), S_OK);
    EXPECT_EQ(object, pmesh);
    pmesh->Release();
    ASSERT_EQ(pmesh->QueryInterface(IID_ID3DXBaseMesh, &object), S_OK);
    pmesh->Release();
    EXPECT_EQ(pmesh->QueryInterface(IID_ID3DXMesh, &object), E_NOINTERFACE);
    IDirect3DDevice9* owner = nullptr;
    ASSERT_EQ(pmesh->GetDevice(&owner), S_OK);
    EXPECT_EQ(owner, device);
    owner->Release();

    // Lowered first, so the clone must hold the level in use and not the full mesh.
    ASSERT_EQ(pmesh->SetNumFaces(200), S_OK);
    ID3DXMesh* clone = nullptr;
    ASSERT_EQ(pmesh->CloneMeshFVF(D3DXMESH_MANAGED, kShapeFvf, device, &clone), S_OK);
    EXPECT_EQ(clone->GetNumFaces(), pmesh->GetNumFaces());
    // The clone is an ordinary mesh, so ReadMesh also returns its attribute buffer, which must
    // agree with the progressive mesh's table.
    Shape cloned = ReadMesh(clone);
    EXPECT_EQ(TrianglesOf(cloned, cloned.attributes), ShownTriangles());
    clone->Release();
}

TEST_F(ProgressiveMeshTest, GenerationRefusesBadArgumentsAndForgedIndices)
{
    ID3DXPMesh* made = reinterpret_cast<ID3DXPMesh*>(1);
    EXPECT_EQ(D3DXGeneratePMesh(nullptr, nullptr, nullptr, nullptr, 10, D3DXMESHSIMP_FACE, &made),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(made, nullptr);
    // The option must name exactly one unit: 0 names none, and 3 sets the vertex and face flags
    // together.
    EXPECT_EQ(D3DXGeneratePMesh(mesh, nullptr, nullptr, nullptr, 10, 0, &made), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXGeneratePMesh(mesh, nullptr, nullptr, nullptr, 10, 3, &made), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXGeneratePMesh(mesh, nullptr, nullptr, nullptr, 10, D3DXMESHSIMP_FACE, nullptr),
              D3DERR_INVALIDCALL);

    // Weights are taken.
    D3DXATTRIBUTEWEIGHTS weights{};
    weights.Position = 1;
    weights.Normal = 1;
    std::vector<float> vertexWeights(kVertices, 1.0f);
    ASSERT_EQ(D3DXGeneratePMesh(mesh, nullptr, &weights, vertexWeights.data(), 50, D3DXMESHSIMP_FACE, &made),
              S_OK);
    EXPECT_EQ(made->GetNumFaces(), kFaces);
    made->Release();

    // Kept for last because it spoils `mesh`. Valid indices end at 288, so 289 is the first one
    // out of range. Damaged contents give D3DXERR_INVALIDMESH, unlike the bad arguments above, and
    // `made` must again be reset to null.
    WORD* indices = nullptr;
    ASSERT_EQ(mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&indices)), S_OK);
    indices[5] = WORD(kVertices);
    mesh->UnlockIndexBuffer();
    EXPECT_EQ(D3DXGeneratePMesh(mesh, nullptr, nullptr, nullptr, 50, D3DXMESHSIMP_FACE, &made),
              D3DXERR_INVALIDMESH);
    EXPECT_EQ(made, nullptr);
}
} // namespace
