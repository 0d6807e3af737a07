// Welding, adjacency, optimisation, cleaning, validation, normals and cloning of meshes on the
// recording device, with expected results worked out from small shapes.

#include "platform/d3dx/mesh/MeshShapes.h"
#include "support/RecordingFixture.h"

#include <meshoptimizer.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <tuple>

namespace
{
constexpr DWORD N = kNoNeighbour;

using Point = std::tuple<float, float, float>;
using Triangle = std::array<Point, 3>;
// The triangles of each attribute id by corner positions, each rotated to start at its smallest
// corner so that winding is kept but the starting corner does not matter.
using TriangleSets = std::map<DWORD, std::multiset<Triangle>>;

TriangleSets TrianglesByAttribute(const Shape& shape)
{
    TriangleSets sets;
    for (std::size_t face = 0; face < shape.attributes.size(); ++face)
    {
        Triangle t;
        for (int k = 0; k < 3; ++k)
        {
            const ShapeVertex& v = shape.vertices.at(shape.indices[face * 3 + k]);
            t[k] = {v.x, v.y, v.z};
        }
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        sets[shape.attributes[face]].insert(t);
    }
    return sets;
}

std::vector<DWORD> AdjacencyOf(ID3DXBaseMesh* mesh, float epsilon)
{
    std::vector<DWORD> adjacency(mesh->GetNumFaces() * 3, 0xDEADBEEF);
    EXPECT_EQ(mesh->GenerateAdjacency(epsilon, adjacency.data()), S_OK);
    return adjacency;
}

D3DXWELDEPSILONS AllEpsilons(float value)
{
    D3DXWELDEPSILONS epsilons;
    std::fill_n(reinterpret_cast<float*>(&epsilons), sizeof(epsilons) / sizeof(float), value);
    return epsilons;
}

// Two rings of `points` vertices around the z axis (radius 1, z = 0 and z = 1), the first and last
// vertex of a ring on the same point with u = 0 and u = 1, joined by quads; with `shared` false
// every quad has four vertices of its own.
Shape MakeTube(DWORD points, bool shared)
{
    Shape shape;
    auto ringVertex = [&](DWORD i, DWORD ring)
    {
        const double angle = -2.0 * 3.14159265358979 * i / (points - 1);
        const float x = i == points - 1 ? 1.0f : float(std::cos(angle));
        const float y = i == points - 1 ? 0.0f : float(std::sin(angle));
        shape.vertices.push_back({x, y, float(ring), x, y, 0, float(i) / (points - 1), float(ring)});
        return DWORD(shape.vertices.size() - 1);
    };
    if (shared)
        for (DWORD ring = 0; ring < 2; ++ring)
            for (DWORD i = 0; i < points; ++i)
                ringVertex(i, ring);
    for (DWORD k = 0; k + 1 < points; ++k)
    {
        DWORD r0 = k, r1 = k + 1, s0 = points + k, s1 = points + k + 1;
        if (!shared)
        {
            r0 = ringVertex(k, 0);
            r1 = ringVertex(k + 1, 0);
            s0 = ringVertex(k, 1);
            s1 = ringVertex(k + 1, 1);
        }
        shape.indices.insert(shape.indices.end(), {r0, s0, r1, s0, s1, r1});
        shape.attributes.insert(shape.attributes.end(), {0, 0});
    }
    return shape;
}

class MeshAlgorithmsTest : public RecordingFixture
{
protected:
    void TearDown() override
    {
        for (IUnknown* object : owned)
            object->Release();
        RecordingFixture::TearDown();
    }

    // A mesh of `shape` that the fixture releases.
    ID3DXMesh* Make(const Shape& shape, DWORD options = D3DXMESH_MANAGED)
    {
        ID3DXMesh* mesh = MakeMesh(device, shape, options);
        EXPECT_NE(mesh, nullptr);
        if (mesh)
            owned.push_back(mesh);
        return mesh;
    }

    template <class Object> Object* Own(Object* object)
    {
        if (object)
            owned.push_back(object);
        return object;
    }

    std::vector<IUnknown*> owned;
};

// ---- Welding ----

TEST_F(MeshAlgorithmsTest, WeldMergesDuplicatesOfAGridAndKeepsTheFaces)
{
    const Shape split = MakeGrid(2, 2, 1, false); // 4 quads × 4 vertices
    ID3DXMesh* mesh = Make(split);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetNumVertices(), 16u);
    const D3DXWELDEPSILONS epsilons = AllEpsilons(0.001f);
    std::vector<DWORD> adjacency = AdjacencyOf(mesh, 0.001f);
    const std::vector<DWORD> adjacencyBefore = adjacency;
    std::vector<DWORD> faceRemap(mesh->GetNumFaces(), 0xDEADBEEF);
    ID3DXBuffer* vertexRemap = nullptr;
    ASSERT_EQ(D3DXWeldVertices(mesh, 0, &epsilons, adjacency.data(), adjacency.data(), faceRemap.data(),
                               &vertexRemap),
              S_OK);
    Own(vertexRemap);

    EXPECT_EQ(mesh->GetNumVertices(), 9u) << "a 2 × 2 grid has 3 × 3 distinct corners";
    const Shape welded = ReadMesh(mesh);
    ASSERT_EQ(welded.indices.size(), split.indices.size());
    for (std::size_t corner = 0; corner < split.indices.size(); ++corner)
    {
        const ShapeVertex& before = split.vertices[split.indices[corner]];
        const ShapeVertex& after = welded.vertices[welded.indices[corner]];
        EXPECT_EQ(std::tie(before.x, before.y, before.u, before.v),
                  std::tie(after.x, after.y, after.u, after.v));
    }
    EXPECT_EQ(welded.attributes, split.attributes);
    std::vector<DWORD> identity(split.attributes.size());
    std::iota(identity.begin(), identity.end(), 0u);
    EXPECT_EQ(faceRemap, identity);
    EXPECT_EQ(adjacency, adjacencyBefore) << "faces keep their order, so their neighbours stay";
    EXPECT_EQ(adjacency, AdjacencyOf(mesh, 0.0f));

    ASSERT_EQ(vertexRemap->GetBufferSize(), 9u * 4u);
    const DWORD* from = static_cast<const DWORD*>(vertexRemap->GetBufferPointer());
    for (DWORD v = 0; v < 9; ++v)
    {
        ASSERT_LT(from[v], 16u);
        EXPECT_EQ(split.vertices[from[v]].x, welded.vertices[v].x);
        EXPECT_EQ(split.vertices[from[v]].y, welded.vertices[v].y);
    }
}

struct NudgeCase
{
    const char* component;
    std::size_t floatIndex; // into ShapeVertex as floats
    float offset;
    DWORD expectedVertices;
};

TEST_F(MeshAlgorithmsTest, WeldKeepsVerticesThatDifferInAnyComponentBeyondItsEpsilon)
{
    // Two quads side by side with their own vertices: welding joins the two shared corners (8 → 6)
    // unless the copy of corner (1, 0) in the right quad is nudged beyond the epsilon. Moved beyond
    // it, that corner also parts the quads' common edge, so the quads only touch at (1, 1) and
    // that corner stays split too (8).
    const NudgeCase cases[] = {
        {"position x", 0, 0.0005f, 6},
        {"position x", 0, 0.01f, 8},
        {"position z", 2, 0.01f, 8},
        {"normal", 3, 0.0005f, 6},
        {"normal", 4, 0.01f, 7},
        {"u", 6, 0.0005f, 6},
        {"u", 6, 0.01f, 7},
        {"v", 7, 0.01f, 7},
    };
    for (const NudgeCase& c : cases)
    {
        Shape shape = MakeGrid(2, 1, 1, false);
        // The right quad's vertices are 4..7: (1,0) (1,1) (2,1) (2,0).
        ASSERT_EQ(shape.vertices[4].x, 1.0f);
        ASSERT_EQ(shape.vertices[4].y, 0.0f);
        // Both quads take u from their corner's x, so the shared corners match in every component.
        reinterpret_cast<float*>(&shape.vertices[4])[c.floatIndex] += c.offset;
        ID3DXMesh* mesh = Make(shape);
        ASSERT_NE(mesh, nullptr);
        const D3DXWELDEPSILONS epsilons = AllEpsilons(0.001f);
        ASSERT_EQ(D3DXWeldVertices(mesh, 0, &epsilons, nullptr, nullptr, nullptr, nullptr), S_OK);
        EXPECT_EQ(mesh->GetNumVertices(), c.expectedVertices) << c.component << " + " << c.offset;
    }
}

TEST_F(MeshAlgorithmsTest, WeldKeepsCopiesApartWhoseComponentIsNotANumber)
{
    // Two quads with their own vertices (8): their common corners (1, 1) and (1, 0) have a copy in
    // each quad. Copies whose normal is NaN match nothing, not even each other, so only (1, 1)
    // merges (7); with ordinary normals both do (6).
    for (bool notANumber : {false, true})
    {
        Shape shape = MakeGrid(2, 1, 1, false);
        // Vertex 3 is the left quad's (1, 0), vertex 4 the right quad's.
        ASSERT_EQ(shape.vertices[3].x, 1.0f);
        ASSERT_EQ(shape.vertices[4].x, 1.0f);
        if (notANumber)
            shape.vertices[3].nx = shape.vertices[4].nx = std::nanf("");
        ID3DXMesh* mesh = Make(shape);
        ASSERT_NE(mesh, nullptr);
        const D3DXWELDEPSILONS epsilons = AllEpsilons(0.001f);
        ASSERT_EQ(D3DXWeldVertices(mesh, 0, &epsilons, nullptr, nullptr, nullptr, nullptr), S_OK);
        EXPECT_EQ(mesh->GetNumVertices(), notANumber ? 7u : 6u) << "NaN normal: " << notANumber;
    }
}

TEST_F(MeshAlgorithmsTest, WeldLeavesTheSeamOfARingSplit)
{
    // Four quads around a tube, each with its own vertices: the rings have 4 distinct points but
    // the seam point carries u = 0 and u = 1, so 5 vertices a ring remain.
    ID3DXMesh* mesh = Make(MakeTube(5, false));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetNumVertices(), 16u);
    const D3DXWELDEPSILONS epsilons = AllEpsilons(0.001f);
    std::vector<DWORD> adjacency = AdjacencyOf(mesh, 0.001f);
    ASSERT_EQ(D3DXWeldVertices(mesh, 0, &epsilons, adjacency.data(), adjacency.data(), nullptr, nullptr),
              S_OK);
    EXPECT_EQ(mesh->GetNumVertices(), 10u);
    const Shape welded = ReadMesh(mesh);
    int seamCopies = 0;
    for (const ShapeVertex& v : welded.vertices)
        seamCopies += v.x == 1.0f && v.y == 0.0f;
    EXPECT_EQ(seamCopies, 4) << "u = 0 and u = 1 on both rings";

    // Welding on position alone closes the seam.
    ID3DXMesh* closed = Make(MakeTube(5, false));
    ASSERT_EQ(
        D3DXWeldVertices(closed, D3DXWELDEPSILONS_WELDALL, &epsilons, nullptr, nullptr, nullptr, nullptr),
        S_OK);
    EXPECT_EQ(closed->GetNumVertices(), 8u);
}

TEST_F(MeshAlgorithmsTest, WeldJoinsOnlyVerticesOfFacesTheAdjacencyConnects)
{
    // Two triangles touching at the point (1, 0, 0) but sharing no edge.
    Shape shape;
    shape.vertices = {{0, 0, 0, 0, 0, -1, 0, 0}, {0, 1, 0, 0, 0, -1, 0, 0}, {1, 0, 0, 0, 0, -1, 0, 0},
                      {1, 0, 0, 0, 0, -1, 0, 0}, {2, 1, 0, 0, 0, -1, 0, 0}, {2, 0, 0, 0, 0, -1, 0, 0}};
    shape.indices = {0, 1, 2, 3, 4, 5};
    shape.attributes = {0, 0};
    ID3DXMesh* mesh = Make(shape);
    ASSERT_NE(mesh, nullptr);
    const D3DXWELDEPSILONS epsilons = AllEpsilons(0.001f);
    std::vector<DWORD> adjacency = AdjacencyOf(mesh, 0.001f);
    EXPECT_EQ(adjacency, (std::vector<DWORD>{N, N, N, N, N, N}));
    ASSERT_EQ(D3DXWeldVertices(mesh, 0, &epsilons, adjacency.data(), adjacency.data(), nullptr, nullptr),
              S_OK);
    EXPECT_EQ(mesh->GetNumVertices(), 6u) << "welding them would make a bow tie";

    // An adjacency that joins edge 1 of face 0 to edge 0 of face 1 makes their common point one.
    std::vector<DWORD> joined = {N, 1, N, 0, N, N};
    ASSERT_EQ(D3DXWeldVertices(mesh, 0, &epsilons, joined.data(), nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(mesh->GetNumVertices(), 5u);
}

TEST_F(MeshAlgorithmsTest, WeldWithoutRemovingVerticesRenumbersTheFacesOnly)
{
    ID3DXMesh* mesh = Make(MakeGrid(2, 1, 1, false));
    ASSERT_NE(mesh, nullptr);
    const D3DXWELDEPSILONS epsilons = AllEpsilons(0.001f);
    ASSERT_EQ(D3DXWeldVertices(mesh, D3DXWELDEPSILONS_DONOTREMOVEVERTICES, &epsilons, nullptr, nullptr,
                               nullptr, nullptr),
              S_OK);
    EXPECT_EQ(mesh->GetNumVertices(), 8u);
    const Shape welded = ReadMesh(mesh);
    std::set<DWORD> used(welded.indices.begin(), welded.indices.end());
    EXPECT_EQ(used.size(), 6u);
    EXPECT_EQ(used.count(4), 0u) << "the right quad's copy of (1, 0) is no longer used";
    EXPECT_EQ(used.count(5), 0u) << "nor its copy of (1, 1)";
}

TEST_F(MeshAlgorithmsTest, AWeldThatMergesNothingLeavesTheMeshAndStillHandsBackTheAdjacency)
{
    // A grid of shared corners has no vertex to merge, whatever the flags; the adjacency asked for
    // without one handed in is still made, as the mesh's own at the position epsilon.
    for (DWORD flags : {DWORD{0}, DWORD{D3DXWELDEPSILONS_DONOTREMOVEVERTICES}})
    {
        const Shape shared = MakeGrid(3, 2, 1, true);
        ID3DXMesh* mesh = Make(shared);
        ASSERT_NE(mesh, nullptr);
        const D3DXWELDEPSILONS epsilons = AllEpsilons(0.001f);
        std::vector<DWORD> adjacency(std::size_t{mesh->GetNumFaces()} * 3, 0xDEADBEEF);
        ID3DXBuffer* vertexRemap = nullptr;
        ASSERT_EQ(D3DXWeldVertices(mesh, flags, &epsilons, nullptr, adjacency.data(), nullptr, &vertexRemap),
                  S_OK);
        Own(vertexRemap);
        const Shape welded = ReadMesh(mesh);
        EXPECT_EQ(welded.indices, shared.indices) << "flags " << flags;
        EXPECT_EQ(welded.vertices.size(), shared.vertices.size());
        EXPECT_EQ(adjacency, AdjacencyOf(mesh, 0.001f));
        ASSERT_EQ(vertexRemap->GetBufferSize(), shared.vertices.size() * 4);
        const DWORD* from = static_cast<const DWORD*>(vertexRemap->GetBufferPointer());
        for (DWORD v = 0; v < shared.vertices.size(); ++v)
            EXPECT_EQ(from[v], v);
    }
}

// ---- Adjacency ----

TEST_F(MeshAlgorithmsTest, AdjacencyOfAQuadAndAStripAsWorkedOutByHand)
{
    // Quad: faces (0, 2, 3) and (0, 3, 1); they share the diagonal 3-0 / 0-3.
    ID3DXMesh* quad = Make(MakeGrid(1, 1, 1));
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(AdjacencyOf(quad, 0.0f), (std::vector<DWORD>{N, N, 1, 0, N, N}));

    // Strip of three quads: face 2x is (x, x+4, x+5), face 2x+1 is (x, x+5, x+1). Edge 0 of face
    // 2x meets edge 1 of face 2x-1; edge 2 of face 2x meets edge 0 of face 2x+1.
    const std::vector<DWORD> strip = {N, N, 1, 0, 2, N, 1, N, 3, 2, 4, N, 3, N, 5, 4, N, N};
    ID3DXMesh* shared = Make(MakeGrid(3, 1, 1));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(AdjacencyOf(shared, 0.0f), strip);
    // The same strip with its own vertices a quad: corners meet by position.
    ID3DXMesh* split = Make(MakeGrid(3, 1, 1, false));
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(AdjacencyOf(split, 0.0f), strip);
    // Within an epsilon every copy also lies within reach of a cell edge (z = 0), which must not
    // change whom the copies meet.
    EXPECT_EQ(AdjacencyOf(split, 0.001f), strip);
    EXPECT_EQ(AdjacencyOf(split, 0.3f), strip);
}

TEST_F(MeshAlgorithmsTest, AdjacencyMeetsNoCornerAtAPositionThatIsNotANumber)
{
    // Two quads with their own vertices, both copies of their common corner (1, 0) moved to the
    // same NaN: that corner matches nothing, not even its copy, so the quads part along their
    // common edge while each quad's diagonal (whose faces use one vertex) still joins.
    const std::vector<DWORD> apart = {N, N, 1, 0, N, N, N, N, 3, 2, N, N};
    for (float epsilon : {0.0f, 0.001f})
    {
        Shape shape = MakeGrid(2, 1, 1, false);
        // Vertex 3 is the left quad's (1, 0), vertex 4 the right quad's.
        ASSERT_EQ(shape.vertices[3].x, 1.0f);
        ASSERT_EQ(shape.vertices[4].x, 1.0f);
        shape.vertices[3].x = shape.vertices[4].x = std::nanf("");
        ID3DXMesh* mesh = Make(shape);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(AdjacencyOf(mesh, epsilon), apart) << "epsilon " << epsilon;
    }
}

TEST_F(MeshAlgorithmsTest, AdjacencyMatchesCornersWithinTheEpsilon)
{
    // Two quads with their own vertices; the right quad's left edge is moved by 0.01 in x.
    Shape shape = MakeGrid(2, 1, 1, false);
    shape.vertices[4].x += 0.01f;
    shape.vertices[5].x += 0.01f;
    ID3DXMesh* mesh = Make(shape);
    ASSERT_NE(mesh, nullptr);
    const std::vector<DWORD> apart = {N, N, 1, 0, N, N, N, N, 3, 2, N, N};
    const std::vector<DWORD> joined = {N, N, 1, 0, 2, N, 1, N, 3, 2, N, N};
    EXPECT_EQ(AdjacencyOf(mesh, 0.0f), apart);
    EXPECT_EQ(AdjacencyOf(mesh, 0.001f), apart);
    EXPECT_EQ(AdjacencyOf(mesh, 0.02f), joined);
    EXPECT_EQ(mesh->GenerateAdjacency(0.0f, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(MeshAlgorithmsTest, AdjacencyIgnoresAForgedIndex)
{
    Shape shape = MakeGrid(2, 1, 1);
    ID3DXMesh* mesh = Make(shape);
    ASSERT_NE(mesh, nullptr);
    WORD* indices = nullptr;
    ASSERT_EQ(mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&indices)), S_OK);
    indices[0] = 60000; // face 0 (0, 3, 4) now starts at a vertex the mesh does not have
    mesh->UnlockIndexBuffer();
    const std::vector<DWORD> adjacency = AdjacencyOf(mesh, 0.0f);
    // Face 0's edges 0 and 2 touch the forged corner; its edge 1 (3-4) has no neighbour anyway.
    EXPECT_EQ(adjacency[0], N);
    EXPECT_EQ(adjacency[2], N);
    EXPECT_EQ(adjacency[3], N) << "face 1 lost its diagonal neighbour";
    EXPECT_EQ(adjacency[4], 2u) << "the rest is intact";
}

// ---- Optimisation ----

// A 12 × 12 grid whose faces carry ids 0..2 in a checker of diagonals and come in a scrambled
// order, followed by two vertices no face uses.
Shape ScrambledGrid()
{
    Shape grid = MakeGrid(12, 12, 1);
    const std::size_t faces = grid.attributes.size();
    for (std::size_t face = 0; face < faces; ++face)
        grid.attributes[face] = DWORD((face / 2 + face / 24) % 3);
    Shape scrambled = grid;
    for (std::size_t face = 0; face < faces; ++face)
    {
        const std::size_t from = (face * 97) % faces; // 97 is prime to 288
        std::copy_n(&grid.indices[from * 3], 3, &scrambled.indices[face * 3]);
        scrambled.attributes[face] = grid.attributes[from];
    }
    scrambled.vertices.push_back({50, 50, 0, 0, 0, -1, 0, 0});
    scrambled.vertices.push_back({60, 60, 0, 0, 0, -1, 0, 0});
    return scrambled;
}

float Acmr(const Shape& shape)
{
    return meshopt_analyzeVertexCache(shape.indices.data(), shape.indices.size(), shape.vertices.size(), 16,
                                      0, 0)
        .acmr;
}

TEST_F(MeshAlgorithmsTest, VertexCacheOptimisationKeepsEveryTriangleOfEachAttribute)
{
    const Shape before = ScrambledGrid();
    ID3DXMesh* mesh = Make(before);
    ASSERT_NE(mesh, nullptr);
    const DWORD faces = mesh->GetNumFaces();
    std::vector<DWORD> adjacency = AdjacencyOf(mesh, 0.0f);
    std::vector<DWORD> faceRemap(faces);
    ID3DXBuffer* vertexRemap = nullptr;
    ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, adjacency.data(), adjacency.data(),
                                    faceRemap.data(), &vertexRemap),
              S_OK);
    Own(vertexRemap);
    const Shape after = ReadMesh(mesh);

    EXPECT_EQ(TrianglesByAttribute(after), TrianglesByAttribute(before));
    EXPECT_TRUE(std::is_sorted(after.attributes.begin(), after.attributes.end()));
    EXPECT_EQ(mesh->GetNumVertices(), 169u) << "the two unused vertices are dropped";
    EXPECT_LT(Acmr(after), Acmr(before));
    EXPECT_EQ(adjacency, AdjacencyOf(mesh, 0.0f)) << "the adjacency handed back is renumbered";

    // Remaps: new face f is old face faceRemap[f], new vertex v old vertex vertexRemap[v].
    std::vector<DWORD> sortedRemap = faceRemap;
    std::sort(sortedRemap.begin(), sortedRemap.end());
    std::vector<DWORD> identity(faces);
    std::iota(identity.begin(), identity.end(), 0u);
    EXPECT_EQ(sortedRemap, identity);
    ASSERT_EQ(vertexRemap->GetBufferSize(), 169u * 4u);
    const DWORD* oldVertex = static_cast<const DWORD*>(vertexRemap->GetBufferPointer());
    for (DWORD face = 0; face < faces; ++face)
    {
        EXPECT_EQ(after.attributes[face], before.attributes[faceRemap[face]]);
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(oldVertex[after.indices[face * 3 + k]], before.indices[faceRemap[face] * 3 + k])
                << "face " << face << " corner " << k;
    }

    // One table entry an id, its faces contiguous and its indices inside its vertex range.
    DWORD size = 0;
    ASSERT_EQ(mesh->GetAttributeTable(nullptr, &size), S_OK);
    ASSERT_EQ(size, 3u);
    D3DXATTRIBUTERANGE table[3];
    mesh->GetAttributeTable(table, &size);
    DWORD next = 0;
    for (DWORD id = 0; id < 3; ++id)
    {
        EXPECT_EQ(table[id].AttribId, id);
        EXPECT_EQ(table[id].FaceStart, next);
        EXPECT_EQ(table[id].FaceCount, 96u);
        next += table[id].FaceCount;
        for (DWORD corner = table[id].FaceStart * 3; corner < next * 3; ++corner)
        {
            EXPECT_GE(after.indices[corner], table[id].VertexStart);
            EXPECT_LT(after.indices[corner], table[id].VertexStart + table[id].VertexCount);
        }
    }
}

TEST_F(MeshAlgorithmsTest, AttributeSortAndCompactionEachDoOnlyTheirPart)
{
    const Shape before = ScrambledGrid();
    ID3DXMesh* sorted = Make(before);
    ASSERT_NE(sorted, nullptr);
    std::vector<DWORD> faceRemap(sorted->GetNumFaces());
    ASSERT_EQ(sorted->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, faceRemap.data(), nullptr),
              S_OK);
    const Shape afterSort = ReadMesh(sorted);
    EXPECT_EQ(sorted->GetNumVertices(), 171u) << "sorting alone keeps the vertices";
    EXPECT_TRUE(std::is_sorted(afterSort.attributes.begin(), afterSort.attributes.end()));
    EXPECT_EQ(TrianglesByAttribute(afterSort), TrianglesByAttribute(before));
    for (std::size_t f = 1; f < faceRemap.size(); ++f)
    {
        if (afterSort.attributes[f] == afterSort.attributes[f - 1])
        {
            EXPECT_LT(faceRemap[f - 1], faceRemap[f]) << "faces of one id keep their order";
        }
    }

    ID3DXMesh* compacted = Make(before);
    ASSERT_NE(compacted, nullptr);
    ASSERT_EQ(compacted->OptimizeInplace(D3DXMESHOPT_COMPACT, nullptr, nullptr, nullptr, nullptr), S_OK);
    const Shape afterCompact = ReadMesh(compacted);
    EXPECT_EQ(compacted->GetNumVertices(), 169u);
    EXPECT_EQ(afterCompact.attributes, before.attributes) << "compaction alone keeps the face order";
    EXPECT_EQ(TrianglesByAttribute(afterCompact), TrianglesByAttribute(before));
}

TEST_F(MeshAlgorithmsTest, OptimizeMakesANewMeshAndLeavesTheSourceAlone)
{
    const Shape before = ScrambledGrid();
    ID3DXMesh* mesh = Make(before);
    ASSERT_NE(mesh, nullptr);
    ID3DXMesh* optimized = nullptr;
    ASSERT_EQ(mesh->Optimize(D3DXMESHOPT_VERTEXCACHE | D3DXMESH_MANAGED | D3DXMESH_32BIT, nullptr, nullptr,
                             nullptr, nullptr, &optimized),
              S_OK);
    Own(optimized);
    EXPECT_EQ(optimized->GetOptions(), D3DXMESH_MANAGED | D3DXMESH_32BIT);
    EXPECT_EQ(TrianglesByAttribute(ReadMesh(optimized)), TrianglesByAttribute(before));
    const Shape source = ReadMesh(mesh);
    EXPECT_EQ(source.indices, before.indices);
    EXPECT_EQ(source.attributes, before.attributes);
    EXPECT_EQ(mesh->Optimize(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr, nullptr, nullptr, nullptr),
              D3DERR_INVALIDCALL);
}

TEST_F(MeshAlgorithmsTest, OptimizeRefusesAForgedIndexAndChangesNothing)
{
    ID3DXMesh* mesh = Make(MakeGrid(2, 2, 2));
    ASSERT_NE(mesh, nullptr);
    WORD* indices = nullptr;
    ASSERT_EQ(mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&indices)), S_OK);
    indices[7] = 9; // one past the last vertex
    mesh->UnlockIndexBuffer();
    const Shape before = ReadMesh(mesh);
    EXPECT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr, nullptr, nullptr),
              D3DERR_INVALIDCALL);
    const Shape after = ReadMesh(mesh);
    EXPECT_EQ(after.indices, before.indices);
    EXPECT_EQ(mesh->GetNumVertices(), 9u);
    EXPECT_EQ(D3DXWeldVertices(mesh, 0, nullptr, nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXComputeNormals(mesh, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXValidMesh(mesh, nullptr, nullptr), D3DXERR_INVALIDMESH);
}

// ---- Validation and cleaning ----

// Two triangles that share only vertex 0 (a bow tie): (0, 1, 2) and (0, 3, 4).
Shape BowTie()
{
    Shape shape;
    shape.vertices = {{0, 0, 0, 0, 0, -1, 0.5f, 0.5f},
                      {-1, 1, 0, 0, 0, -1, 0, 0},
                      {1, 1, 0, 0, 0, -1, 1, 0},
                      {1, -1, 0, 0, 0, -1, 1, 1},
                      {-1, -1, 0, 0, 0, -1, 0, 1}};
    shape.indices = {0, 1, 2, 0, 3, 4};
    shape.attributes = {0, 1};
    return shape;
}

TEST_F(MeshAlgorithmsTest, ValidMeshAcceptsAGridAndNamesTheFaultsOfOthers)
{
    ID3DXMesh* grid = Make(MakeGrid(3, 3, 1));
    ASSERT_NE(grid, nullptr);
    std::vector<DWORD> adjacency = AdjacencyOf(grid, 0.0f);
    ID3DXBuffer* errors = reinterpret_cast<ID3DXBuffer*>(1);
    EXPECT_EQ(D3DXValidMesh(grid, adjacency.data(), &errors), S_OK);
    EXPECT_EQ(errors, nullptr);

    ID3DXMesh* bowTie = Make(BowTie());
    ASSERT_NE(bowTie, nullptr);
    std::vector<DWORD> bowTieAdjacency = AdjacencyOf(bowTie, 0.0f);
    ASSERT_EQ(D3DXValidMesh(bowTie, bowTieAdjacency.data(), &errors), D3DXERR_INVALIDMESH);
    ASSERT_NE(errors, nullptr);
    Own(errors);
    EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer())).find("bow tie"),
              std::string::npos);

    Shape twice = MakeGrid(1, 1, 1);
    twice.indices.insert(twice.indices.end(), {0, 3, 2}); // face 0 (0, 2, 3) wound the other way
    twice.attributes.push_back(0);
    ID3DXMesh* backFacing = Make(twice);
    ASSERT_NE(backFacing, nullptr);
    EXPECT_EQ(D3DXValidMesh(backFacing, nullptr, nullptr), D3DXERR_INVALIDMESH);
}

TEST_F(MeshAlgorithmsTest, ValidMeshDetectsBadAdjacency)
{
    ID3DXMesh* quad = Make(MakeGrid(1, 1, 1));
    ASSERT_NE(quad, nullptr);
    const std::vector<DWORD> bad[] = {
        {N, N, 1, N, N, N}, // face 0 names face 1, which does not name it back
        {N, N, 7, 0, N, N}, // a face the mesh does not have
        {0, N, N, N, N, N}, // a face its own neighbour
    };
    for (const std::vector<DWORD>& adjacency : bad)
    {
        EXPECT_EQ(D3DXValidMesh(quad, adjacency.data(), nullptr), D3DXERR_INVALIDMESH);
        ID3DXMesh* cleaned = reinterpret_cast<ID3DXMesh*>(1);
        EXPECT_EQ(D3DXCleanMesh(D3DXCLEAN_SIMPLIFICATION, quad, adjacency.data(), &cleaned, nullptr, nullptr),
                  D3DXERR_INVALIDMESH);
        EXPECT_EQ(cleaned, nullptr);
    }
    const std::vector<DWORD> good = {N, N, 1, 0, N, N};
    EXPECT_EQ(D3DXValidMesh(quad, good.data(), nullptr), S_OK);
}

TEST_F(MeshAlgorithmsTest, CleanGivesTheSecondFanOfABowTieItsOwnVertex)
{
    const Shape before = BowTie();
    ID3DXMesh* mesh = Make(before);
    ASSERT_NE(mesh, nullptr);
    std::vector<DWORD> adjacency = AdjacencyOf(mesh, 0.0f);
    ID3DXMesh* cleaned = nullptr;
    std::vector<DWORD> cleanedAdjacency(6, 0xDEADBEEF);
    ASSERT_EQ(D3DXCleanMesh(D3DXCLEAN_SIMPLIFICATION, mesh, adjacency.data(), &cleaned,
                            cleanedAdjacency.data(), nullptr),
              S_OK);
    Own(cleaned);
    EXPECT_EQ(cleaned->GetNumVertices(), 6u);
    EXPECT_EQ(mesh->GetNumVertices(), 5u) << "the source is untouched";
    const Shape after = ReadMesh(cleaned);
    EXPECT_EQ(after.indices[0], 0u);
    EXPECT_EQ(after.indices[3], 5u) << "the second triangle uses the copy";
    EXPECT_EQ(after.vertices[5].x, 0.0f);
    EXPECT_EQ(after.vertices[5].u, 0.5f) << "the copy carries every component";
    EXPECT_EQ(after.attributes, before.attributes);
    EXPECT_EQ(TrianglesByAttribute(after), TrianglesByAttribute(before));
    EXPECT_EQ(cleanedAdjacency, (std::vector<DWORD>{N, N, N, N, N, N}));
    EXPECT_EQ(D3DXValidMesh(cleaned, cleanedAdjacency.data(), nullptr), S_OK);

    // Back-facing cleaning alone leaves the bow tie.
    ID3DXMesh* backOnly = nullptr;
    ASSERT_EQ(D3DXCleanMesh(D3DXCLEAN_BACKFACING, mesh, adjacency.data(), &backOnly, nullptr, nullptr), S_OK);
    Own(backOnly);
    EXPECT_EQ(backOnly->GetNumVertices(), 5u);
}

TEST_F(MeshAlgorithmsTest, CleanGivesAFaceRepeatingAnotherVerticesOfItsOwn)
{
    Shape twice = MakeGrid(1, 1, 1);
    twice.indices.insert(twice.indices.end(), {0, 3, 2});
    twice.attributes.push_back(0);
    ID3DXMesh* mesh = Make(twice);
    ASSERT_NE(mesh, nullptr);
    ID3DXMesh* cleaned = nullptr;
    std::vector<DWORD> adjacency(9);
    ASSERT_EQ(D3DXCleanMesh(D3DXCLEAN_SIMPLIFICATION, mesh, nullptr, &cleaned, adjacency.data(), nullptr),
              S_OK);
    Own(cleaned);
    EXPECT_EQ(cleaned->GetNumVertices(), 7u);
    const Shape after = ReadMesh(cleaned);
    EXPECT_EQ(std::vector<DWORD>(after.indices.begin() + 6, after.indices.end()),
              (std::vector<DWORD>{4, 5, 6}));
    EXPECT_EQ(TrianglesByAttribute(after), TrianglesByAttribute(twice));
    EXPECT_EQ(D3DXValidMesh(cleaned, adjacency.data(), nullptr), S_OK);
}

// ---- Normals ----

struct Vector
{
    float x, y, z;
};

void ExpectNormal(const ShapeVertex& vertex, Vector expected, const char* what)
{
    EXPECT_NEAR(vertex.nx, expected.x, 1e-5f) << what;
    EXPECT_NEAR(vertex.ny, expected.y, 1e-5f) << what;
    EXPECT_NEAR(vertex.nz, expected.z, 1e-5f) << what;
}

// A square in z = 0 facing -z and a square in x = 1 facing +x, hinged along x = 1, z = 0, each
// with vertices of its own: the floor is 0 (0,0,0) 1 (0,1,0) 2 (1,1,0) 3 (1,0,0), the wall
// 4 (1,0,0) 5 (1,1,0) 6 (1,1,1) 7 (1,0,1); faces (0,1,2) (0,2,3) (4,5,6) (4,6,7).
Shape Hinge()
{
    Shape shape;
    const float corners[8][3] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0},
                                 {1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}};
    for (const auto& c : corners)
        shape.vertices.push_back({c[0], c[1], c[2], 7, 7, 7, 0.25f, 0.75f});
    shape.indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    shape.attributes = {0, 0, 0, 0};
    return shape;
}

TEST_F(MeshAlgorithmsTest, NormalsOfAHingeWithAndWithoutAdjacency)
{
    ID3DXMesh* apart = Make(Hinge());
    ASSERT_NE(apart, nullptr);
    ASSERT_EQ(D3DXComputeNormals(apart, nullptr), S_OK);
    Shape result = ReadMesh(apart);
    for (int v = 0; v < 4; ++v)
        ExpectNormal(result.vertices[v], {0, 0, -1}, "floor");
    for (int v = 4; v < 8; ++v)
        ExpectNormal(result.vertices[v], {1, 0, 0}, "wall");
    EXPECT_EQ(result.vertices[0].u, 0.25f) << "other components stay";

    // With adjacency the hinge corners sum the face normals around the point, weighted by area
    // (each face 1/2): (1,0,0) has the floor's face 1 and both wall faces: (1, 0, -1/2);
    // (1,1,0) has both floor faces and the wall's face 0: (1/2, 0, -1).
    ID3DXMesh* joined = Make(Hinge());
    ASSERT_NE(joined, nullptr);
    std::vector<DWORD> adjacency = AdjacencyOf(joined, 0.0f);
    ASSERT_EQ(adjacency[1 * 3 + 1], 2u) << "floor face 1's edge (1,1,0)-(1,0,0) meets wall face 0";
    ASSERT_EQ(D3DXComputeNormals(joined, adjacency.data()), S_OK);
    result = ReadMesh(joined);
    const float s5 = std::sqrt(5.0f);
    ExpectNormal(result.vertices[3], {2 / s5, 0, -1 / s5}, "floor (1,0,0)");
    ExpectNormal(result.vertices[4], {2 / s5, 0, -1 / s5}, "wall (1,0,0)");
    ExpectNormal(result.vertices[2], {1 / s5, 0, -2 / s5}, "floor (1,1,0)");
    ExpectNormal(result.vertices[5], {1 / s5, 0, -2 / s5}, "wall (1,1,0)");
    ExpectNormal(result.vertices[0], {0, 0, -1}, "floor (0,0,0)");
    ExpectNormal(result.vertices[7], {1, 0, 0}, "wall (1,0,1)");
}

TEST_F(MeshAlgorithmsTest, NormalsNeedANormalInTheFormat)
{
    ID3DXMesh* mesh = Make(MakeGrid(1, 1, 1));
    ASSERT_NE(mesh, nullptr);
    ID3DXMesh* bare = nullptr;
    ASSERT_EQ(mesh->CloneMeshFVF(D3DXMESH_MANAGED, D3DFVF_XYZ | D3DFVF_TEX1, device, &bare), S_OK);
    Own(bare);
    EXPECT_EQ(D3DXComputeNormals(bare, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXComputeNormals(nullptr, nullptr), D3DERR_INVALIDCALL);
}

// ---- Cloning ----

TEST_F(MeshAlgorithmsTest, CloneAddingNormalsAndDroppingTexcoordsKeepsPositions)
{
    const Shape original = MakeGrid(2, 2, 2);
    ID3DXMesh* mesh = Make(original);
    ASSERT_NE(mesh, nullptr);
    ID3DXMesh* positions = nullptr;
    ASSERT_EQ(mesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM, D3DFVF_XYZ, device, &positions), S_OK);
    Own(positions);
    ASSERT_EQ(positions->GetNumBytesPerVertex(), 12u);
    ID3DXMesh* withNormals = nullptr;
    ASSERT_EQ(positions->CloneMeshFVF(D3DXMESH_MANAGED, D3DFVF_XYZ | D3DFVF_NORMAL, device, &withNormals),
              S_OK);
    Own(withNormals);
    ASSERT_EQ(withNormals->GetNumBytesPerVertex(), 24u);
    ASSERT_EQ(D3DXComputeNormals(withNormals, nullptr), S_OK);
    const Shape result = ReadMesh(withNormals);
    ASSERT_EQ(result.vertices.size(), original.vertices.size());
    for (std::size_t v = 0; v < original.vertices.size(); ++v)
    {
        EXPECT_EQ(result.vertices[v].x, original.vertices[v].x);
        EXPECT_EQ(result.vertices[v].y, original.vertices[v].y);
        EXPECT_EQ(result.vertices[v].z, original.vertices[v].z);
        ExpectNormal(result.vertices[v], {0, 0, -1}, "grid facing -z");
    }
    EXPECT_EQ(result.indices, original.indices);
    EXPECT_EQ(result.attributes, original.attributes);
}

// A clone into the same format copies the bytes whole; one into the other index width converts
// each index. Both keep every vertex byte, index, attribute id and table entry.
TEST_F(MeshAlgorithmsTest, CloneKeepsEveryByteInTheSameOrTheOtherIndexWidth)
{
    Shape original = MakeGrid(3, 2, 2);
    for (std::size_t face = 0; face < original.attributes.size(); ++face)
        original.attributes[face] = DWORD(face % 3);
    const auto bytesOf = [](ID3DXMesh* mesh)
    {
        void* data = nullptr;
        EXPECT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data), S_OK);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        std::vector<std::uint8_t> copy(bytes, bytes + mesh->GetNumVertices() * mesh->GetNumBytesPerVertex());
        mesh->UnlockVertexBuffer();
        return copy;
    };
    const auto tableOf = [](ID3DXMesh* mesh)
    {
        DWORD size = 0;
        mesh->GetAttributeTable(nullptr, &size);
        std::vector<D3DXATTRIBUTERANGE> table(size);
        mesh->GetAttributeTable(table.data(), &size);
        std::vector<DWORD> words;
        for (const D3DXATTRIBUTERANGE& range : table)
            words.insert(words.end(), {range.AttribId, range.FaceStart, range.FaceCount, range.VertexStart,
                                       range.VertexCount});
        return words;
    };
    for (const DWORD from : {DWORD(0), DWORD(D3DXMESH_32BIT)})
        for (const DWORD to : {DWORD(0), DWORD(D3DXMESH_32BIT)})
        {
            SCOPED_TRACE(std::string(from ? "32" : "16") + "-bit to " + (to ? "32" : "16") + "-bit");
            ID3DXMesh* mesh = Make(original, D3DXMESH_MANAGED | from);
            ASSERT_NE(mesh, nullptr);
            ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr), S_OK);
            ID3DXMesh* clone = nullptr;
            ASSERT_EQ(mesh->CloneMeshFVF(D3DXMESH_MANAGED | to, kShapeFvf, device, &clone), S_OK);
            Own(clone);
            EXPECT_EQ(clone->GetOptions() & D3DXMESH_32BIT, to);
            EXPECT_EQ(bytesOf(clone), bytesOf(mesh));
            const Shape copied = ReadMesh(clone), source = ReadMesh(mesh);
            EXPECT_EQ(copied.indices, source.indices);
            EXPECT_EQ(copied.attributes, source.attributes);
            EXPECT_EQ(tableOf(clone), tableOf(mesh));
            EXPECT_EQ(tableOf(clone).size(), 15u) << "three subsets";
        }
}

TEST_F(MeshAlgorithmsTest, CloneRefusesWhatNoMeshCanHold)
{
    ID3DXMesh* mesh = Make(MakeGrid(1, 1, 1));
    ASSERT_NE(mesh, nullptr);
    ID3DXMesh* clone = reinterpret_cast<ID3DXMesh*>(1);
    EXPECT_EQ(mesh->CloneMeshFVF(D3DXMESH_MANAGED, 0, device, &clone), D3DERR_INVALIDCALL);
    EXPECT_EQ(clone, nullptr);
    EXPECT_EQ(mesh->CloneMeshFVF(D3DXMESH_MANAGED, D3DFVF_NORMAL, device, &clone), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh->CloneMeshFVF(D3DXMESH_MANAGED, kShapeFvf, nullptr, &clone), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh->CloneMeshFVF(D3DXMESH_MANAGED, kShapeFvf, device, nullptr), D3DERR_INVALIDCALL);
}

// ---- Arguments ----

TEST_F(MeshAlgorithmsTest, FunctionsRefuseMissingMeshesAndOutputs)
{
    ID3DXMesh* mesh = Make(MakeGrid(1, 1, 1));
    ASSERT_NE(mesh, nullptr);
    ID3DXBuffer* buffer = reinterpret_cast<ID3DXBuffer*>(1);
    EXPECT_EQ(D3DXWeldVertices(nullptr, 0, nullptr, nullptr, nullptr, nullptr, &buffer), D3DERR_INVALIDCALL);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(D3DXValidMesh(nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCleanMesh(D3DXCLEAN_SIMPLIFICATION, nullptr, nullptr, nullptr, nullptr, nullptr),
              D3DERR_INVALIDCALL);
    ID3DXMesh* out = reinterpret_cast<ID3DXMesh*>(1);
    EXPECT_EQ(D3DXCleanMesh(D3DXCLEAN_SIMPLIFICATION, nullptr, nullptr, &out, nullptr, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_MANAGED, kShapeFvf, device, nullptr), D3DERR_INVALIDCALL);

    void* data = nullptr;
    DWORD* ids = nullptr;
    EXPECT_EQ(mesh->LockVertexBuffer(0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh->LockIndexBuffer(0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh->LockAttributeBuffer(0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh->UnlockIndexBuffer(), D3DERR_INVALIDCALL) << "not locked";
    EXPECT_EQ(mesh->UnlockAttributeBuffer(), D3DERR_INVALIDCALL);
    ASSERT_EQ(mesh->LockAttributeBuffer(0, &ids), S_OK);
    EXPECT_EQ(mesh->LockAttributeBuffer(0, &ids), D3DERR_INVALIDCALL);
    mesh->UnlockAttributeBuffer();
    ASSERT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &data), S_OK);
    EXPECT_EQ(mesh->LockIndexBuffer(0, &data), D3DERR_INVALIDCALL);
    mesh->UnlockIndexBuffer();
    EXPECT_EQ(mesh->GetAttributeTable(nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh->SetAttributeTable(nullptr, 2), D3DERR_INVALIDCALL);
    const D3DXATTRIBUTERANGE wrapping[] = {{0, 1, 0xFFFFFFFF, 0, 4}};
    EXPECT_EQ(mesh->SetAttributeTable(wrapping, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh->GetDevice(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh->GetVertexBuffer(nullptr), D3DERR_INVALIDCALL);
}
} // namespace
