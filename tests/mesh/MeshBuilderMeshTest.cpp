// The mesh half of the builder on the recording device: building from the staged arrays, taking
// meshes over, adjacency, welding, optimising, progressive meshes, which mesh each operation uses,
// and failure codes handed back as the mesh gave them.

#include "MeshBuilderSupport.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>

namespace
{
// A triangle as its three corner positions, rotated to start at the smallest corner so that the
// same triangle compares equal whichever corner a mesh lists first; the winding is kept.
using Corner = std::array<float, 3>;
using Triangle = std::array<Corner, 3>;

Triangle TriangleOf(const MeshContents& contents, std::size_t face)
{
    Triangle triangle;
    for (int i = 0; i < 3; ++i)
    {
        const Vertex& vertex = contents.vertices.at(contents.indices.at(face * 3 + i));
        triangle[i] = {vertex.x, vertex.y, vertex.z};
    }
    std::rotate(triangle.begin(), std::min_element(triangle.begin(), triangle.end()), triangle.end());
    return triangle;
}

// Each attribute id's triangles, as a sorted list (a face may repeat).
std::map<DWORD, std::vector<Triangle>> TrianglesByAttribute(const MeshContents& contents)
{
    std::map<DWORD, std::vector<Triangle>> byAttribute;
    for (std::size_t face = 0; face < contents.attributes.size(); ++face)
        byAttribute[contents.attributes[face]].push_back(TriangleOf(contents, face));
    for (auto& [id, triangles] : byAttribute)
        std::sort(triangles.begin(), triangles.end());
    return byAttribute;
}

std::vector<DWORD> BufferWords(ID3DXBuffer* buffer)
{
    const DWORD* words = static_cast<const DWORD*>(buffer->GetBufferPointer());
    return std::vector<DWORD>(words, words + buffer->GetBufferSize() / 4);
}

bool IsPermutation(std::vector<DWORD> values)
{
    std::sort(values.begin(), values.end());
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] != i)
            return false;
    return true;
}

// Every neighbour entry in range, and every neighbour naming the face back.
void ExpectMutualAdjacency(const std::vector<DWORD>& adjacency)
{
    const std::size_t faces = adjacency.size() / 3;
    for (std::size_t face = 0; face < faces; ++face)
        for (int edge = 0; edge < 3; ++edge)
        {
            const DWORD neighbour = adjacency[face * 3 + edge];
            if (neighbour == kNoNeighbour)
                continue;
            ASSERT_LT(neighbour, faces);
            const DWORD* back = &adjacency[std::size_t{neighbour} * 3];
            EXPECT_TRUE(std::find(back, back + 3, DWORD(face)) != back + 3) << face << " -> " << neighbour;
        }
}

class MeshBuilderMesh : public MeshBuilderFixture
{
protected:
    // A row of `quads` quads, quad q in attribute attributeOf(q), every quad with its own vertices.
    template <class AttributeOf> void StageRow(DWORD quads, DWORD indexSize, AttributeOf attributeOf)
    {
        builder.SetVertexFormat(kFvf, indexSize);
        for (DWORD q = 0; q < quads; ++q)
            StageQuad(builder, float(q), 0, float(q + 1), 1, attributeOf(q));
    }

    // A grid of columns × rows unit quads, attributes as the caller says, own vertices per quad and
    // one texture mapping across the whole grid, so the copies at each grid point are equal.
    template <class AttributeOf> void StageGrid(DWORD columns, DWORD rows, AttributeOf attributeOf)
    {
        builder.SetVertexFormat(kFvf, 2);
        for (DWORD y = 0; y < rows; ++y)
            for (DWORD x = 0; x < columns; ++x)
            {
                const QuadUv uv = {float(x) / columns, 1 - float(y + 1) / rows, float(x + 1) / columns,
                                   1 - float(y) / rows};
                StageQuad(builder, float(x), float(y), float(x + 1), float(y + 1), attributeOf(x, y), uv);
            }
    }

    MeshContents Contents()
    {
        ID3DXMesh* mesh = builder.GetMesh();
        EXPECT_NE(mesh, nullptr);
        MeshContents contents = mesh ? ReadContents(mesh) : MeshContents{};
        SafeRelease(mesh);
        return contents;
    }

    std::vector<DWORD> Adjacency()
    {
        ID3DXBuffer* buffer = builder.GetAdjacency();
        EXPECT_NE(buffer, nullptr);
        std::vector<DWORD> words = buffer ? BufferWords(buffer) : std::vector<DWORD>{};
        SafeRelease(buffer);
        return words;
    }
};

TEST_F(MeshBuilderMesh, CreateMeshNeedsFacesThenCopiesEveryStagedArray)
{
    builder.SetVertexFormat(kFvf, 2);
    const Vertex vertices[3] = {
        {0, 0, 0, 0, 0, -1, 0, 1}, {0, 1, 0, 0, 0, -1, 0, 0}, {1, 1, 0, 0, 0, -1, 1, 0}};
    builder.AddVertices(3, vertices);
    EXPECT_EQ(builder.CreateMesh(D3DXMESH_MANAGED, device, false), D3DERR_INVALIDCALL);
    EXPECT_EQ(builder.GetMesh(), nullptr);

    const WORD indices[6] = {0, 1, 2, 2, 1, 0};
    builder.AddFaces(1, indices, 7);
    builder.AddFaces(1, indices + 3, 9);
    ASSERT_EQ(builder.CreateMesh(D3DXMESH_MANAGED, device, false), S_OK);
    const MeshContents contents = Contents();
    ASSERT_EQ(contents.vertices.size(), 3u);
    EXPECT_EQ(contents.vertices[2].x, 1.0f);
    EXPECT_EQ(contents.vertices[2].u, 1.0f);
    EXPECT_EQ(contents.indices, (std::vector<DWORD>{0, 1, 2, 2, 1, 0}));
    EXPECT_EQ(contents.attributes, (std::vector<DWORD>{7, 9}));
    // Without releasing, the staged arrays stay for another build.
    EXPECT_EQ(builder.GetStagedVertexCount(), 3u);
    EXPECT_NE(builder.GetVertexArray(), nullptr);
}

struct IndexSizeCase
{
    DWORD indexSize;
    DWORD options;
    bool wide;
};

TEST_F(MeshBuilderMesh, FourByteIndicesBuildAThirtyTwoBitMeshWhateverTheOptions)
{
    const IndexSizeCase cases[] = {{2, D3DXMESH_MANAGED, false},
                                   {4, D3DXMESH_MANAGED, true},
                                   {4, D3DXMESH_MANAGED | D3DXMESH_32BIT, true},
                                   // 16-bit staged indices cannot fill a 32-bit buffer.
                                   {2, D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, false}};
    for (const IndexSizeCase& c : cases)
    {
        builder.Reset();
        StageRow(3, c.indexSize, [](DWORD q) { return q; });
        ASSERT_EQ(builder.CreateMesh(c.options, device, true), S_OK) << c.indexSize;
        ID3DXMesh* mesh = builder.GetMesh();
        EXPECT_EQ((mesh->GetOptions() & D3DXMESH_32BIT) != 0, c.wide) << c.indexSize << " " << c.options;
        SafeRelease(mesh);
        // Quad 2's second triangle is a c d over vertices 8, 10, 11.
        const MeshContents contents = Contents();
        EXPECT_EQ(std::vector<DWORD>(contents.indices.begin() + 15, contents.indices.end()),
                  (std::vector<DWORD>{8, 10, 11}));
    }
}

TEST_F(MeshBuilderMesh, ReleasingStagingZeroesStagedCountsWhileGettersReportTheMesh)
{
    StageRow(60, 2, [](DWORD) { return 0u; }); // 240 vertices, 120 faces
    ASSERT_EQ(builder.GetVertexCapacity(), 300u);
    ASSERT_EQ(builder.CreateMesh(D3DXMESH_MANAGED, device, true), S_OK);
    EXPECT_EQ(builder.GetStagedVertexCount(), 0u);
    EXPECT_EQ(builder.GetStagedFaceCount(), 0u);
    EXPECT_EQ(builder.GetVertexCapacity(), 0u);
    EXPECT_EQ(builder.GetFaceCapacity(), 0u);
    EXPECT_EQ(builder.GetVertexArray(), nullptr);
    EXPECT_EQ(builder.GetIndexArray(), nullptr);
    EXPECT_EQ(builder.GetVertexCount(), 240u);
    EXPECT_EQ(builder.GetFaceCount(), 120u);
    EXPECT_EQ(builder.GetVertexFormat(), kFvf);
    EXPECT_EQ(builder.GetVertexSize(), 32u);
    EXPECT_EQ(builder.GetIndexSize(), 2u);
    IDirect3DDevice9* meshDevice = builder.GetDevice();
    EXPECT_EQ(meshDevice, device);
    SafeRelease(meshDevice);

    // The format stays, so a second set can be staged and replaces the first mesh.
    ID3DXMesh* first = builder.GetMesh();
    StageQuad(builder, 0, 0, 1, 1, 3);
    ASSERT_EQ(builder.CreateMesh(D3DXMESH_MANAGED, device, true), S_OK);
    EXPECT_EQ(RefCount(first), 1u);
    EXPECT_EQ(builder.GetFaceCount(), 2u);
    SafeRelease(first);
}

TEST_F(MeshBuilderMesh, CreateMeshDropsBothMeshesButKeepsTheAdjacency)
{
    StageRow(2, 2, [](DWORD q) { return q; });
    ASSERT_EQ(builder.CreateMesh(D3DXMESH_MANAGED, device, false), S_OK);
    ASSERT_EQ(builder.GenerateProgressiveMesh(nullptr, nullptr, 1, D3DXMESHSIMP_FACE, false), S_OK);
    ID3DXBuffer* adjacency = builder.GetAdjacency();
    ID3DXPMesh* progressive = builder.GetProgressiveMesh();
    ASSERT_NE(progressive, nullptr);

    // 70 000 vertices cannot have 16-bit indices: the mesh's refusal comes back, both meshes gone.
    builder.AddVertices(70000, nullptr);
    EXPECT_EQ(builder.CreateMesh(D3DXMESH_MANAGED, device, false), D3DERR_INVALIDCALL);
    EXPECT_EQ(builder.GetMesh(), nullptr);
    EXPECT_EQ(builder.GetProgressiveMesh(), nullptr);
    EXPECT_EQ(RefCount(progressive), 1u);
    ID3DXBuffer* kept = builder.GetAdjacency();
    EXPECT_EQ(kept, adjacency);
    SafeRelease(kept);
    SafeRelease(adjacency);
    SafeRelease(progressive);
}

TEST_F(MeshBuilderMesh, AttachWithoutKeepingStartsOverWithTheMeshsFormat)
{
    MeshBuilder source;
    source.SetVertexFormat(kFvf, 4);
    StageQuad(source, 0, 0, 1, 1, 0);
    ASSERT_EQ(source.CreateMesh(D3DXMESH_MANAGED, device, false), S_OK);
    ID3DXMesh* mesh = source.GetMesh();
    ID3DXBuffer* adjacency = nullptr;
    ASSERT_EQ(D3DXCreateBuffer(24, &adjacency), S_OK);

    builder.SetVertexFormat(D3DFVF_XYZ, 2);
    builder.AddVertices(5, nullptr);
    builder.AddFaces(1, nullptr, 0);
    ASSERT_EQ(builder.AddAttributes(1), 0);
    IDirect3DTexture9* texture = MakeTexture();
    texture->AddRef();
    builder.GetAttributeTable()[0].texture = texture;

    ASSERT_EQ(builder.AttachMesh(mesh, adjacency, false), S_OK);
    EXPECT_EQ(RefCount(mesh), 3u); // source builder, caller, this builder
    EXPECT_EQ(RefCount(adjacency), 2u);
    EXPECT_EQ(RefCount(texture), 1u);
    EXPECT_EQ(builder.GetAttributeTable(), nullptr);
    EXPECT_EQ(builder.GetStagedVertexCount(), 0u);
    EXPECT_EQ(builder.GetVertexArray(), nullptr);
    EXPECT_EQ(builder.GetVertexFormat(), kFvf);
    EXPECT_EQ(builder.GetVertexSize(), 32u);
    EXPECT_EQ(builder.GetIndexSize(), 4u);
    EXPECT_EQ(builder.GetFaceCount(), 2u);
    EXPECT_EQ(builder.GetProgressiveMesh(), nullptr);

    builder.Reset();
    EXPECT_EQ(RefCount(mesh), 2u);
    EXPECT_EQ(RefCount(adjacency), 1u);
    SafeRelease(texture);
    SafeRelease(adjacency);
    SafeRelease(mesh);
}

TEST_F(MeshBuilderMesh, AttachKeepingAttributesSwapsOnlyTheMesh)
{
    StageRow(1, 2, [](DWORD) { return 0u; });
    ASSERT_EQ(builder.CreateMesh(D3DXMESH_MANAGED, device, false), S_OK);
    ASSERT_EQ(builder.GenerateAdjacency(MeshBuilder::WeldEpsilon), S_OK);
    ASSERT_EQ(builder.AddAttributes(2), 0);
    builder.GetAttributeTable()[1].material = TaggedMaterial(0.5f);
    ID3DXMesh* first = builder.GetMesh();
    ID3DXBuffer* firstAdjacency = builder.GetAdjacency();

    MeshBuilder other;
    other.SetVertexFormat(kFvf, 4);
    StageQuad(other, 0, 0, 1, 1, 1);
    StageQuad(other, 1, 0, 2, 1, 1);
    ASSERT_EQ(other.CreateMesh(D3DXMESH_MANAGED, device, false), S_OK);
    ID3DXMesh* second = other.GetMesh();

    // No adjacency given: the old one stays.
    ASSERT_EQ(builder.AttachMesh(second, nullptr, true), S_OK);
    EXPECT_EQ(RefCount(first), 1u);
    EXPECT_EQ(builder.GetFaceCount(), 4u);
    EXPECT_EQ(builder.GetIndexSize(), 4u);
    ASSERT_EQ(builder.GetAttributeCount(), 2u);
    EXPECT_EQ(builder.GetAttributeTable()[1].material.Diffuse.r, 0.5f);
    EXPECT_EQ(builder.GetStagedVertexCount(), 4u);
    ID3DXBuffer* held = builder.GetAdjacency();
    EXPECT_EQ(held, firstAdjacency);
    SafeRelease(held);

    // Adjacency given: it replaces and releases the old one.
    ID3DXBuffer* secondAdjacency = nullptr;
    ASSERT_EQ(D3DXCreateBuffer(4 * 12, &secondAdjacency), S_OK);
    ASSERT_EQ(builder.AttachMesh(first, secondAdjacency, true), S_OK);
    EXPECT_EQ(RefCount(firstAdjacency), 1u);
    EXPECT_EQ(RefCount(secondAdjacency), 2u);
    EXPECT_EQ(RefCount(second), 2u);
    EXPECT_EQ(builder.GetIndexSize(), 2u);
    EXPECT_EQ(builder.GetAttributeCount(), 2u);

    SafeRelease(secondAdjacency);
    SafeRelease(firstAdjacency);
    SafeRelease(second);
    SafeRelease(first);
}

TEST_F(MeshBuilderMesh, AttachingAProgressiveMeshHoldsItAsTheProgressiveMesh)
{
    MeshBuilder source;
    source.SetVertexFormat(kFvf, 2);
    StageQuad(source, 0, 0, 1, 1, 0);
    ASSERT_EQ(source.CreateMesh(D3DXMESH_MANAGED, device, false), S_OK);
    ASSERT_EQ(source.GenerateProgressiveMesh(nullptr, nullptr, 1, D3DXMESHSIMP_FACE, true), S_OK);
    ID3DXPMesh* progressive = source.GetProgressiveMesh();
    ASSERT_NE(progressive, nullptr);

    ASSERT_EQ(builder.AttachMesh(progressive, nullptr, false), S_OK);
    EXPECT_EQ(builder.GetMesh(), nullptr);
    ID3DXPMesh* held = builder.GetProgressiveMesh();
    EXPECT_EQ(held, progressive);
    EXPECT_EQ(RefCount(progressive), 4u); // source, caller, builder, held
    EXPECT_EQ(builder.GetFaceCount(), 2u);
    EXPECT_EQ(builder.GetIndexSize(), 2u);
    SafeRelease(held);
    SafeRelease(progressive);
}

// A mesh of some other implementation: every operation that can fail fails with `failure`, and
// QueryInterface answers for the mesh interfaces only when `answers` says so.
class ForeignMesh final : public RefCounted<ID3DXMesh>
{
public:
    static constexpr HRESULT kFailure = static_cast<HRESULT>(0x88760B59);

    bool answers = true;
    HRESULT queryFailure = E_NOINTERFACE;
    int draws = 0;

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (answers)
            return QueryAmong(riid, object, {&IID_ID3DXBaseMesh, &IID_ID3DXMesh});
        *object = reinterpret_cast<void*>(1); // a careless object's leftover
        return queryFailure;
    }
    HRESULT DrawSubset(DWORD) override
    {
        ++draws;
        return kFailure;
    }
    DWORD GetNumFaces() override { return 2; }
    DWORD GetNumVertices() override { return 4; }
    DWORD GetFVF() override { return kFvf; }
    DWORD GetNumBytesPerVertex() override { return 32; }
    DWORD GetOptions() override { return D3DXMESH_32BIT; }
    HRESULT GetDevice(IDirect3DDevice9**) override { return kFailure; }
    HRESULT CloneMeshFVF(DWORD, DWORD, IDirect3DDevice9*, ID3DXMesh**) override { return kFailure; }
    HRESULT GetVertexBuffer(IDirect3DVertexBuffer9**) override { return kFailure; }
    HRESULT GetIndexBuffer(IDirect3DIndexBuffer9**) override { return kFailure; }
    HRESULT LockVertexBuffer(DWORD, LPVOID*) override { return kFailure; }
    HRESULT UnlockVertexBuffer() override { return kFailure; }
    HRESULT LockIndexBuffer(DWORD, LPVOID*) override { return kFailure; }
    HRESULT UnlockIndexBuffer() override { return kFailure; }
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE*, DWORD*) override { return kFailure; }
    HRESULT GenerateAdjacency(FLOAT, DWORD*) override { return kFailure; }
    HRESULT LockAttributeBuffer(DWORD, DWORD**) override { return kFailure; }
    HRESULT UnlockAttributeBuffer() override { return kFailure; }
    HRESULT Optimize(DWORD, const DWORD*, DWORD*, DWORD*, ID3DXBuffer**, ID3DXMesh**) override
    {
        return kFailure;
    }
    HRESULT OptimizeInplace(DWORD, const DWORD*, DWORD*, DWORD*, ID3DXBuffer**) override { return kFailure; }
    HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE*, DWORD) override { return kFailure; }
};

TEST_F(MeshBuilderMesh, FailureCodesOfTheMeshComeBackUnchangedAndDoneStepsStay)
{
    auto* foreign = new ForeignMesh();
    ASSERT_EQ(builder.AttachMesh(foreign, nullptr, false), S_OK);
    EXPECT_EQ(builder.GetIndexSize(), 4u);
    EXPECT_EQ(builder.GetDevice(), nullptr);

    // The adjacency buffer is made before the mesh is asked to fill it.
    EXPECT_EQ(builder.GenerateAdjacency(0.5f), ForeignMesh::kFailure);
    ID3DXBuffer* adjacency = builder.GetAdjacency();
    ASSERT_NE(adjacency, nullptr);
    EXPECT_EQ(adjacency->GetBufferSize(), 24u);
    SafeRelease(adjacency);

    // The face remap is handed out even though the optimisation then fails.
    ID3DXBuffer* faceRemap = nullptr;
    EXPECT_EQ(builder.Optimize(D3DXMESHOPT_VERTEXCACHE, &faceRemap, nullptr), ForeignMesh::kFailure);
    ASSERT_NE(faceRemap, nullptr);
    EXPECT_EQ(faceRemap->GetBufferSize(), 8u);
    SafeRelease(faceRemap);

    // Drawing reports nothing but does reach the mesh.
    builder.DrawSubset(0, -1);
    EXPECT_EQ(foreign->draws, 1);

    // Without adjacency, welding fails where regenerating it fails.
    ID3DXBuffer* none = nullptr;
    builder.Reset();
    ASSERT_EQ(builder.AttachMesh(foreign, none, false), S_OK);
    EXPECT_EQ(builder.WeldVertices(0, nullptr), ForeignMesh::kFailure);
    // The buffer made for that adjacency stays; a mesh of another implementation can be neither
    // validated nor cleaned, and the cleaning's refusal comes back.
    EXPECT_EQ(builder.GenerateProgressiveMesh(nullptr, nullptr, 1, D3DXMESHSIMP_FACE, false),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(builder.GetProgressiveMesh(), nullptr);
    builder.Reset();
    EXPECT_EQ(RefCount(foreign), 1u);
    foreign->Release();
}

TEST_F(MeshBuilderMesh, AttachingAnObjectThatIsNoMeshReturnsItsCode)
{
    auto* foreign = new ForeignMesh();
    foreign->answers = false;
    foreign->queryFailure = static_cast<HRESULT>(0x80040154);
    EXPECT_EQ(builder.AttachMesh(foreign, nullptr, false), static_cast<HRESULT>(0x80040154));
    EXPECT_EQ(builder.GetMesh(), nullptr);
    EXPECT_EQ(builder.GetProgressiveMesh(), nullptr);
    builder.Draw();
    builder.DrawSubset(0, -1);
    EXPECT_EQ(RefCount(foreign), 1u);
    foreign->Release();
}

// ---- Welding ----

struct WeldCase
{
    const char* name;
    Vertex offset; // added to the second triangle's copy of corner (0, 0)
    bool merged;
};

TEST_F(MeshBuilderMesh, WeldingMergesCopiesWithinEpsilonInEveryComponent)
{
    // A quad as triangles (0 1 2) and (3 4 5) on vertices of their own, sharing the diagonal from
    // (0, 0) to (1, 1): 4 is an exact copy of 2, and 3 is a copy of 0 moved by the case's offset.
    // Default epsilons are 0.001 in every component.
    const WeldCase cases[] = {
        {"exact", {}, true},
        {"position within", {0.0004f, -0.0004f, 0, 0, 0, 0, 0, 0}, true},
        {"position beyond", {0, 0.01f, 0, 0, 0, 0, 0, 0}, false},
        {"normal within", {0, 0, 0, 0.0004f, 0, 0, 0, 0}, true},
        {"normal beyond", {0, 0, 0, 0, 0.5f, 0, 0, 0}, false},
        {"texture within", {0, 0, 0, 0, 0, 0, 0.0004f, 0}, true},
        {"texture beyond", {0, 0, 0, 0, 0, 0, 0, 0.25f}, false},
    };
    for (const WeldCase& c : cases)
    {
        builder.Reset();
        builder.SetVertexFormat(kFvf, 2);
        const Vertex shared0 = {0, 0, 0, 0, 0, -1, 0, 1};
        const Vertex o = c.offset;
        const Vertex vertices[6] = {
            shared0,
            {0, 1, 0, 0, 0, -1, 0, 0},
            {1, 1, 0, 0, 0, -1, 1, 0},
            {shared0.x + o.x, shared0.y + o.y, shared0.z + o.z, shared0.nx + o.nx, shared0.ny + o.ny,
             shared0.nz + o.nz, shared0.u + o.u, shared0.v + o.v},
            {1, 1, 0, 0, 0, -1, 1, 0},
            {1, 0, 0, 0, 0, -1, 1, 1},
        };
        const WORD indices[6] = {0, 1, 2, 3, 4, 5};
        builder.AddVertices(6, vertices);
        builder.AddFaces(2, indices, 0);
        ASSERT_EQ(builder.CreateMesh(D3DXMESH_MANAGED, device, true), S_OK);
        ASSERT_EQ(builder.WeldVertices(0, nullptr), S_OK) << c.name;

        const MeshContents contents = Contents();
        ASSERT_EQ(contents.indices.size(), 6u);
        EXPECT_EQ(contents.indices[3] == contents.indices[0], c.merged) << c.name;
        const Vertex& moved = contents.vertices.at(contents.indices[3]);
        EXPECT_EQ(moved.y, c.merged ? 0.0f : o.y) << c.name;
        // Moving a corner of the diagonal beyond the position epsilon parts the two triangles, so
        // only the cases that keep it shared say how many vertices remain.
        if (o.y < 0.001f)
        {
            EXPECT_EQ(contents.indices[4], contents.indices[2]) << c.name;
            EXPECT_EQ(contents.vertices.size(), c.merged ? 4u : 5u) << c.name;
        }
        // The faces keep their corners' places.
        const Vertex& corner = contents.vertices.at(contents.indices[5]);
        EXPECT_EQ(corner.x, 1.0f);
        EXPECT_EQ(corner.y, 0.0f);
    }
}

TEST_F(MeshBuilderMesh, WeldingTakesTheCallersEpsilons)
{
    // Two quads side by side whose shared edge has normals 0.05 apart: kept apart by the default
    // epsilons, merged with a normal epsilon of 0.1.
    for (const bool wide : {false, true})
    {
        builder.Reset();
        builder.SetVertexFormat(kFvf, 2);
        StageQuad(builder, 0, 0, 1, 1, 0, {0, 0, 0.5f, 1});
        StageQuad(builder, 1, 0, 2, 1, 0, {0.5f, 0, 1, 1});
        Vertex* vertices = reinterpret_cast<Vertex*>(builder.GetVertexArray());
        vertices[4].nx = vertices[5].nx = 0.05f; // the second quad's corners at x = 1
        ASSERT_EQ(builder.CreateMesh(D3DXMESH_MANAGED, device, true), S_OK);
        D3DXWELDEPSILONS epsilons{};
        epsilons.Normal = 0.1f;
        ASSERT_EQ(builder.WeldVertices(0, wide ? &epsilons : nullptr), S_OK);
        EXPECT_EQ(builder.GetVertexCount(), wide ? 6u : 8u);
    }
}

TEST_F(MeshBuilderMesh, AdjacencyLeftFromAnEarlierMeshIsRebuiltBeforeUse)
{
    // A second build keeps the adjacency of the first, which holds too few faces to weld with.
    builder.SetVertexFormat(kFvf, 2);
    StageQuad(builder, 0, 0, 1, 1, 0);
    ASSERT_EQ(builder.CreateMesh(D3DXMESH_MANAGED, device, true), S_OK);
    ASSERT_EQ(builder.GenerateAdjacency(MeshBuilder::WeldEpsilon), S_OK);
    for (DWORD q = 0; q < 5; ++q)
        StageQuad(builder, float(q), 0, float(q + 1), 1, 0, {q / 5.0f, 0, (q + 1) / 5.0f, 1});
    ASSERT_EQ(builder.CreateMesh(D3DXMESH_MANAGED, device, true), S_OK);
    ASSERT_EQ(Adjacency().size(), 6u);
    ASSERT_EQ(builder.WeldVertices(0, nullptr), S_OK);
    EXPECT_EQ(builder.GetVertexCount(), 12u);
    const std::vector<DWORD> adjacency = Adjacency();
    ASSERT_EQ(adjacency.size(), 30u);
    ExpectMutualAdjacency(adjacency);
    EXPECT_EQ(std::count(adjacency.begin(), adjacency.end(), kNoNeighbour), 12); // the strip's outline
}

TEST_F(MeshBuilderMesh, AWeldedRingKeepsItsSeamSplitByTheTwoUValues)
{
    // Eight quads around a ring of radius 1, each with its own four vertices. The seam column has
    // the same positions and normals at u = 0 and u = 1, so welding leaves 9 columns of 2 rings.
    constexpr int kSegments = 8;
    builder.SetVertexFormat(kFvf, 2);
    auto column = [](int k, float y)
    {
        const double angle = 2.0 * 3.14159265358979 * (k % kSegments) / kSegments;
        const float c = float(std::cos(angle)), s = float(std::sin(angle));
        return Vertex{c, y, s, c, 0, s, float(k) / kSegments, y};
    };
    for (int k = 0; k < kSegments; ++k)
    {
        const Vertex corners[4] = {column(k, 0), column(k, 1), column(k + 1, 1), column(k + 1, 0)};
        const WORD first = WORD(builder.AddVertices(4, corners));
        const WORD indices[6] = {first, WORD(first + 1), WORD(first + 2),
                                 first, WORD(first + 2), WORD(first + 3)};
        builder.AddFaces(2, indices, 0);
    }
    ASSERT_EQ(builder.CreateMesh(D3DXMESH_MANAGED, device, true), S_OK);
    ASSERT_EQ(builder.GetVertexCount(), 32u);
    ASSERT_EQ(builder.WeldVertices(0, nullptr), S_OK);
    EXPECT_EQ(builder.GetVertexCount(), 18u);
    EXPECT_EQ(builder.GetFaceCount(), 16u);

    const MeshContents contents = Contents();
    std::set<float> seamUs;
    for (const Vertex& vertex : contents.vertices)
        if (vertex.x == 1.0f)
            seamUs.insert(vertex.u);
    EXPECT_EQ(seamUs, (std::set<float>{0.0f, 1.0f}));

    // The regenerated adjacency matches corners by position, so the seam's faces are neighbours
    // and a closed ring has no open edge but its two rims: one per face.
    const std::vector<DWORD> adjacency = Adjacency();
    ASSERT_EQ(adjacency.size(), 48u);
    ExpectMutualAdjacency(adjacency);
    EXPECT_EQ(std::count(adjacency.begin(), adjacency.end(), kNoNeighbour), 16);
}

// ---- Optimising ----

TEST_F(MeshBuilderMesh, OptimisingKeepsEachAttributesTrianglesAndRemapsThem)
{
    // A 6 × 4 grid whose quads cycle through three ids, plus one vertex no face uses.
    StageGrid(6, 4, [](DWORD x, DWORD y) { return (x + 2 * y) % 3; });
    const Vertex unused = {50, 50, 0, 0, 0, -1, 0, 0};
    builder.AddVertices(1, &unused);
    ASSERT_EQ(builder.CreateMesh(D3DXMESH_MANAGED, device, true), S_OK);
    ASSERT_EQ(builder.WeldVertices(0, nullptr), S_OK);
    const MeshContents before = Contents();
    ASSERT_EQ(before.vertices.size(), 7u * 5u + 1u);

    ID3DXBuffer* faceRemap = nullptr;
    ID3DXBuffer* vertexRemap = nullptr;
    ASSERT_EQ(builder.Optimize(D3DXMESHOPT_VERTEXCACHE, &faceRemap, &vertexRemap), S_OK);
    const MeshContents after = Contents();

    EXPECT_EQ(TrianglesByAttribute(after), TrianglesByAttribute(before));
    EXPECT_TRUE(std::is_sorted(after.attributes.begin(), after.attributes.end()));
    EXPECT_EQ(after.vertices.size(), 7u * 5u); // the unused vertex is dropped

    ASSERT_NE(faceRemap, nullptr);
    ASSERT_NE(vertexRemap, nullptr);
    const std::vector<DWORD> faces = BufferWords(faceRemap);
    const std::vector<DWORD> vertices = BufferWords(vertexRemap);
    ASSERT_EQ(faces.size(), 48u);
    ASSERT_EQ(vertices.size(), after.vertices.size());
    EXPECT_TRUE(IsPermutation(faces));
    for (std::size_t face = 0; face < faces.size(); ++face)
    {
        EXPECT_EQ(TriangleOf(after, face), TriangleOf(before, faces[face])) << face;
        EXPECT_EQ(after.attributes[face], before.attributes[faces[face]]);
    }
    for (std::size_t v = 0; v < vertices.size(); ++v)
        EXPECT_EQ(std::memcmp(&after.vertices[v], &before.vertices.at(vertices[v]), sizeof(Vertex)), 0) << v;

    // Adjacency is rebuilt for the new face order: inner edges of the grid have neighbours.
    const std::vector<DWORD> adjacency = Adjacency();
    ASSERT_EQ(adjacency.size(), 48u * 3u);
    ExpectMutualAdjacency(adjacency);
    EXPECT_EQ(std::count(adjacency.begin(), adjacency.end(), kNoNeighbour), 2 * (6 + 4));
    SafeRelease(faceRemap);
    SafeRelease(vertexRemap);
}

// ---- Progressive meshes ----

class MeshBuilderProgressive : public MeshBuilderMesh
{
protected:
    // An 8 × 8 grid in two attribute bands, welded: 81 vertices, 128 faces.
    void BuildWeldedGrid()
    {
        StageGrid(8, 8, [](DWORD, DWORD y) { return y < 4 ? 0u : 1u; });
        ASSERT_EQ(builder.CreateMesh(D3DXMESH_MANAGED, device, true), S_OK);
        ASSERT_EQ(builder.WeldVertices(0, nullptr), S_OK);
        ASSERT_EQ(builder.GetVertexCount(), 81u);
        ASSERT_EQ(builder.AddAttributes(2), 0);
        builder.GetAttributeTable()[0].material = TaggedMaterial(0.25f);
        builder.GetAttributeTable()[1].material = TaggedMaterial(0.75f);
    }

    DWORD DrawnFaces()
    {
        device->ClearCalls();
        builder.Draw();
        DWORD faces = 0;
        for (const SeenDraw& draw : SeenDraws(*device))
            faces += draw.primitives;
        return faces;
    }
};

TEST_F(MeshBuilderProgressive, ReleasingTheMeshDrawsAllFacesUntilTheCountIsLowered)
{
    BuildWeldedGrid();
    ASSERT_EQ(builder.GenerateProgressiveMesh(nullptr, nullptr, 8, D3DXMESHSIMP_FACE, true), S_OK);
    EXPECT_EQ(builder.GetMesh(), nullptr);
    ID3DXPMesh* progressive = builder.GetProgressiveMesh();
    ASSERT_NE(progressive, nullptr);
    EXPECT_EQ(builder.GetFaceCount(), 128u);
    EXPECT_EQ(DrawnFaces(), 128u);

    ASSERT_EQ(progressive->SetNumFaces(40), S_OK);
    const DWORD lowered = progressive->GetNumFaces();
    EXPECT_LT(lowered, 128u);
    EXPECT_GT(lowered, 0u);
    EXPECT_EQ(builder.GetFaceCount(), lowered);
    EXPECT_EQ(builder.GetVertexCount(), progressive->GetNumVertices());
    EXPECT_LT(builder.GetVertexCount(), 81u);
    EXPECT_EQ(DrawnFaces(), lowered);

    ASSERT_EQ(progressive->SetNumFaces(128), S_OK);
    EXPECT_EQ(DrawnFaces(), 128u);
    SafeRelease(progressive);
}

TEST_F(MeshBuilderProgressive, WithBothMeshesQueriesUseTheProgressiveAndDrawsTheOrdinary)
{
    BuildWeldedGrid();
    ASSERT_EQ(builder.GenerateProgressiveMesh(nullptr, nullptr, 8, D3DXMESHSIMP_FACE, false), S_OK);
    ID3DXPMesh* progressive = builder.GetProgressiveMesh();
    ID3DXMesh* mesh = builder.GetMesh();
    ASSERT_NE(progressive, nullptr);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(progressive->SetNumFaces(40), S_OK);
    ASSERT_LT(progressive->GetNumFaces(), 128u);

    EXPECT_EQ(builder.GetFaceCount(), progressive->GetNumFaces());
    EXPECT_EQ(builder.GetVertexCount(), progressive->GetNumVertices());
    EXPECT_EQ(DrawnFaces(), 128u);
    device->ClearCalls();
    builder.DrawSubset(1, -1);
    const std::vector<SeenDraw> draws = SeenDraws(*device);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].primitives, 64u);
    EXPECT_EQ(draws[0].materialRed, 0.75f);

    // Adjacency is regenerated for the mesh queries use.
    ASSERT_EQ(builder.GenerateAdjacency(MeshBuilder::WeldEpsilon), S_OK);
    EXPECT_EQ(Adjacency().size(), std::size_t{progressive->GetNumFaces()} * 3);

    // A new progressive mesh replaces the old one.
    ASSERT_EQ(builder.GenerateProgressiveMesh(nullptr, nullptr, 8, D3DXMESHSIMP_FACE, false), S_OK);
    EXPECT_EQ(RefCount(progressive), 1u);
    EXPECT_EQ(builder.GetFaceCount(), 128u);
    SafeRelease(progressive);
    SafeRelease(mesh);
}

TEST_F(MeshBuilderProgressive, AProgressiveOnlyBuilderRefusesWeldingButOptimisesItsBaseLevel)
{
    BuildWeldedGrid();
    ASSERT_EQ(builder.GenerateProgressiveMesh(nullptr, nullptr, 8, D3DXMESHSIMP_FACE, true), S_OK);
    EXPECT_EQ(builder.WeldVertices(0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(builder.GenerateProgressiveMesh(nullptr, nullptr, 8, D3DXMESHSIMP_FACE, false),
              D3DERR_INVALIDCALL);
    ID3DXPMesh* progressive = builder.GetProgressiveMesh();
    ASSERT_NE(progressive, nullptr);
    const MeshContents before = ReadContents(progressive);

    // Lowered first: the remap still covers every full-detail face.
    ASSERT_EQ(progressive->SetNumFaces(40), S_OK);
    const DWORD lowered = progressive->GetNumFaces();
    ID3DXBuffer* faceRemap = nullptr;
    ASSERT_EQ(builder.Optimize(D3DXMESHOPT_VERTEXCACHE, &faceRemap, nullptr), S_OK);
    ASSERT_NE(faceRemap, nullptr);
    const std::vector<DWORD> faces = BufferWords(faceRemap);
    EXPECT_EQ(faces.size(), 128u);
    EXPECT_TRUE(IsPermutation(faces));
    EXPECT_EQ(progressive->GetNumFaces(), lowered);
    EXPECT_EQ(Adjacency().size(), std::size_t{lowered} * 3);

    ASSERT_EQ(progressive->SetNumFaces(128), S_OK);
    const MeshContents after = ReadContents(progressive);
    std::vector<Triangle> beforeTriangles, afterTriangles;
    for (std::size_t face = 0; face < 128; ++face)
    {
        beforeTriangles.push_back(TriangleOf(before, face));
        afterTriangles.push_back(TriangleOf(after, face));
    }
    std::sort(beforeTriangles.begin(), beforeTriangles.end());
    std::sort(afterTriangles.begin(), afterTriangles.end());
    EXPECT_EQ(afterTriangles, beforeTriangles);
    SafeRelease(faceRemap);
    SafeRelease(progressive);
}

TEST_F(MeshBuilderProgressive, AnInvalidMeshIsSimplifiedThroughACleanedCopy)
{
    // Two triangles that meet only at vertex 0: a bow tie, which the validity check refuses.
    builder.SetVertexFormat(kFvf, 2);
    const Vertex vertices[5] = {{0, 0, 0, 0, 0, -1, 0, 0},
                                {-1, 1, 0, 0, 0, -1, 0, 0},
                                {1, 1, 0, 0, 0, -1, 0, 0},
                                {1, -1, 0, 0, 0, -1, 0, 0},
                                {-1, -1, 0, 0, 0, -1, 0, 0}};
    const WORD indices[6] = {0, 1, 2, 0, 3, 4};
    builder.AddVertices(5, vertices);
    builder.AddFaces(2, indices, 0);
    ASSERT_EQ(builder.CreateMesh(D3DXMESH_MANAGED, device, true), S_OK);
    ASSERT_EQ(builder.GenerateAdjacency(MeshBuilder::WeldEpsilon), S_OK);
    ID3DXMesh* mesh = builder.GetMesh();
    ID3DXBuffer* adjacency = builder.GetAdjacency();
    ASSERT_TRUE(FAILED(D3DXValidMesh(mesh, static_cast<DWORD*>(adjacency->GetBufferPointer()), nullptr)));
    const std::vector<DWORD> adjacencyBefore = BufferWords(adjacency);

    ASSERT_EQ(builder.GenerateProgressiveMesh(nullptr, nullptr, 1, D3DXMESHSIMP_FACE, false), S_OK);
    ID3DXPMesh* progressive = builder.GetProgressiveMesh();
    ASSERT_NE(progressive, nullptr);
    EXPECT_EQ(progressive->GetNumVertices(), 6u); // the bow-tie vertex, once per fan
    EXPECT_EQ(progressive->GetNumFaces(), 2u);
    const MeshContents own = ReadContents(mesh);
    EXPECT_EQ(own.vertices.size(), 5u);
    EXPECT_EQ(own.indices, (std::vector<DWORD>{0, 1, 2, 0, 3, 4}));
    ID3DXBuffer* heldAdjacency = builder.GetAdjacency();
    EXPECT_EQ(heldAdjacency, adjacency);
    EXPECT_EQ(BufferWords(heldAdjacency), adjacencyBefore);
    SafeRelease(heldAdjacency);

    // With releaseMesh the builder lets go of its mesh after the same path.
    EXPECT_EQ(RefCount(mesh), 2u);
    ASSERT_EQ(builder.GenerateProgressiveMesh(nullptr, nullptr, 1, D3DXMESHSIMP_FACE, true), S_OK);
    EXPECT_EQ(RefCount(mesh), 1u);
    EXPECT_EQ(builder.GetMesh(), nullptr);
    EXPECT_EQ(RefCount(progressive), 1u);
    SafeRelease(progressive);
    SafeRelease(adjacency);
    SafeRelease(mesh);
}

TEST_F(MeshBuilderProgressive, AFailedGenerationKeepsTheMeshEvenWhenAskedToReleaseIt)
{
    BuildWeldedGrid();
    ASSERT_EQ(builder.GenerateProgressiveMesh(nullptr, nullptr, 8, D3DXMESHSIMP_FACE, false), S_OK);
    ID3DXPMesh* old = builder.GetProgressiveMesh();
    // Neither a face nor a vertex target: the generation's own refusal comes back.
    EXPECT_EQ(builder.GenerateProgressiveMesh(nullptr, nullptr, 8, 3, true), D3DERR_INVALIDCALL);
    EXPECT_EQ(builder.GetProgressiveMesh(), nullptr);
    EXPECT_EQ(RefCount(old), 1u);
    ID3DXMesh* mesh = builder.GetMesh();
    EXPECT_NE(mesh, nullptr);
    EXPECT_EQ(builder.GetFaceCount(), 128u);
    SafeRelease(mesh);
    SafeRelease(old);
}
} // namespace
