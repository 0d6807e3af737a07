// Drawing through the attribute table on the recording device: which subsets are drawn, with which
// material and texture, through which effect passes, and what Reset lets go of.

#include "MeshBuilderSupport.h"

namespace
{
// Four subsets of 1, 2, 3 and 4 triangles (so a draw's primitive count names its subset), a table
// of three entries: materials tagged 0.1, 0.2, 0.3, textures on entries 0 and 2.
class MeshBuilderDraw : public MeshBuilderFixture
{
protected:
    static constexpr float kCallerRed = 0.9f;

    void SetUp() override
    {
        MeshBuilderFixture::SetUp();
        builder.SetVertexFormat(kFvf, 2);
        for (DWORD subset = 0; subset < 4; ++subset)
            for (DWORD face = 0; face <= subset; ++face)
            {
                const Vertex corners[3] = {
                    {0, 0, 0, 0, 0, -1, 0, 0}, {0, 1, 0, 0, 0, -1, 0, 0}, {1, 1, 0, 0, 0, -1, 0, 0}};
                const WORD first = WORD(builder.AddVertices(3, corners));
                const WORD indices[3] = {first, WORD(first + 1), WORD(first + 2)};
                builder.AddFaces(1, indices, subset);
            }
        ASSERT_EQ(builder.CreateMesh(D3DXMESH_MANAGED, device, true), S_OK);
        textures[0] = MakeTexture();
        textures[2] = MakeTexture();
        const D3DMATERIAL9 caller = TaggedMaterial(kCallerRed);
        device->SetMaterial(&caller);
        device->ClearCalls();
    }

    void TearDown() override
    {
        // A bound texture holds the device that holds it.
        device->SetTexture(0, nullptr);
        builder.Reset();
        for (IDirect3DTexture9*& texture : textures)
            SafeRelease(texture);
        MeshBuilderFixture::TearDown();
    }

    void FillTable()
    {
        ASSERT_EQ(builder.AddAttributes(3), 0);
        MeshAttribute* table = builder.GetAttributeTable();
        for (DWORD i = 0; i < 3; ++i)
        {
            table[i].material = TaggedMaterial(0.1f * float(i + 1));
            table[i].texture = textures[i];
            if (textures[i])
                textures[i]->AddRef();
        }
    }

    // Stores `effect` in entry `entry`; the table takes a reference of its own.
    void SetEffect(DWORD entry, LoggingEffect* effect)
    {
        effect->AddRef();
        builder.GetAttributeTable()[entry].effect = effect;
    }

    IDirect3DTexture9* textures[3] = {};
};

struct SubsetCase
{
    DWORD subset;
    int attributeIndex;
    DWORD primitives;
    float red;   // kCallerRed: the caller's material stayed
    int texture; // which fixture texture is bound, -1 none
    bool setsState;
};

TEST_F(MeshBuilderDraw, DrawSubsetAppliesTheEntryTheIndexOrTheSubsetNames)
{
    FillTable();
    const SubsetCase cases[] = {
        {0, -1, 1, 0.1f, 0, true},         // entry 0 for subset 0
        {2, -1, 3, 0.3f, 2, true},         // entry 2 for subset 2
        {1, -1, 2, 0.2f, -1, true},        // entry 1 unbinds the texture
        {2, 0, 3, 0.1f, 0, true},          // entry 0 applied to subset 2
        {0, 2, 1, 0.3f, 2, true},          // entry 2 applied to subset 0
        {3, -1, 4, kCallerRed, -1, false}, // subset beyond the table
        {3, 1, 4, kCallerRed, -1, false},  // subset beyond the table, even with a valid entry
        {1, 3, 2, kCallerRed, -1, false},  // entry beyond the table
        {1, -7, 2, 0.2f, -1, true},        // any negative index means the subset
    };
    for (const SubsetCase& c : cases)
    {
        const D3DMATERIAL9 caller = TaggedMaterial(kCallerRed);
        device->SetMaterial(&caller);
        device->SetTexture(0, nullptr);
        device->ClearCalls();
        builder.DrawSubset(c.subset, c.attributeIndex);
        const std::vector<SeenDraw> draws = SeenDraws(*device);
        const std::string label = std::to_string(c.subset) + ", " + std::to_string(c.attributeIndex);
        ASSERT_EQ(draws.size(), 1u) << label;
        EXPECT_EQ(draws[0].primitives, c.primitives) << label;
        EXPECT_FLOAT_EQ(draws[0].materialRed, c.red) << label;
        EXPECT_EQ(draws[0].texture, c.texture < 0 ? nullptr : textures[c.texture]) << label;
        EXPECT_EQ(device->CountCalls("SetMaterial"), c.setsState ? 1u : 0u) << label;
        EXPECT_EQ(device->CountCalls("SetTexture"), c.setsState ? 1u : 0u) << label;
    }
}

TEST_F(MeshBuilderDraw, WithoutATableSubsetsDrawWithTheCallersStateAndDrawDrawsNothing)
{
    device->SetTexture(0, textures[2]);
    device->ClearCalls();
    builder.DrawSubset(1, -1);
    builder.DrawSubset(3, 0);
    const std::vector<SeenDraw> draws = SeenDraws(*device);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].primitives, 2u);
    EXPECT_EQ(draws[1].primitives, 4u);
    EXPECT_FLOAT_EQ(draws[1].materialRed, kCallerRed);
    EXPECT_EQ(draws[1].texture, textures[2]);
    EXPECT_EQ(device->CountCalls("SetMaterial"), 0u);
    EXPECT_EQ(device->CountCalls("SetTexture"), 0u);

    device->ClearCalls();
    builder.Draw();
    EXPECT_TRUE(device->Calls().empty());
}

TEST_F(MeshBuilderDraw, DrawGoesThroughTheTableInOrderAndSkipsSubsetsWithoutAnEntry)
{
    FillTable();
    builder.Draw();
    const std::vector<SeenDraw> draws = SeenDraws(*device);
    ASSERT_EQ(draws.size(), 3u);
    for (DWORD i = 0; i < 3; ++i)
    {
        EXPECT_EQ(draws[i].primitives, i + 1);
        EXPECT_FLOAT_EQ(draws[i].materialRed, 0.1f * float(i + 1));
        EXPECT_EQ(draws[i].texture, textures[i]);
    }
    EXPECT_EQ(device->CountCalls("SetMaterial"), 3u);
}

struct EffectCase
{
    const char* name;
    UINT passes;
    bool beginFails;
    UINT failingPass;
    std::vector<std::string> log; // "@n": DrawIndexedPrimitive calls so far
    DWORD drawsOfSubset;
};

TEST_F(MeshBuilderDraw, AnEffectDrawsItsSubsetOncePerPassThatBegins)
{
    // Entry 1's effect is drawn by Draw after subset 0 (one draw); subset 2 follows whatever it does.
    const std::vector<EffectCase> cases = {
        {"two passes",
         2,
         false,
         ~0u,
         {"Begin 0 @1", "BeginPass 0 @1", "EndPass @2", "BeginPass 1 @2", "EndPass @3", "End @3"},
         2},
        {"no passes", 0, false, ~0u, {"Begin 0 @1", "End @1"}, 0},
        {"failed begin", 2, true, ~0u, {"Begin 0 @1"}, 0},
        {"failed first pass",
         2,
         false,
         0,
         {"Begin 0 @1", "BeginPass 0 @1", "BeginPass 1 @1", "EndPass @2", "End @2"},
         1},
    };
    FillTable();
    for (const EffectCase& c : cases)
    {
        auto* effect = new LoggingEffect(*device, c.passes);
        effect->beginResult = c.beginFails ? static_cast<HRESULT>(0x88760B54) : S_OK;
        effect->failingPass = c.failingPass;
        SafeRelease(builder.GetAttributeTable()[1].effect);
        SetEffect(1, effect);
        device->ClearCalls();
        builder.Draw();
        EXPECT_EQ(effect->log, c.log) << c.name;
        const std::vector<SeenDraw> draws = SeenDraws(*device);
        ASSERT_EQ(draws.size(), 2u + c.drawsOfSubset) << c.name;
        for (DWORD i = 1; i <= c.drawsOfSubset; ++i)
        {
            EXPECT_EQ(draws[i].primitives, 2u) << c.name;
            EXPECT_FLOAT_EQ(draws[i].materialRed, 0.2f) << c.name;
        }
        EXPECT_EQ(draws.back().primitives, 3u) << c.name;

        // DrawSubset goes through the same passes, with entry 1 applied to subset 2.
        effect->log.clear();
        device->ClearCalls();
        builder.DrawSubset(2, 1);
        EXPECT_EQ(SeenDraws(*device).size(), c.drawsOfSubset) << c.name;
        EXPECT_EQ(effect->log.size(), c.log.size()) << c.name;
        effect->Release();
    }
}

TEST_F(MeshBuilderDraw, ResetReleasesEveryHeldObjectAndDrawsNothingAfter)
{
    FillTable();
    auto* effect = new LoggingEffect(*device, 1);
    SetEffect(0, effect);
    ASSERT_EQ(builder.GenerateAdjacency(MeshBuilder::WeldEpsilon), S_OK);
    ID3DXMesh* mesh = builder.GetMesh();
    ID3DXBuffer* adjacency = builder.GetAdjacency();
    ASSERT_EQ(RefCount(textures[0]), 2u);
    ASSERT_EQ(RefCount(effect), 2u);

    builder.Reset();
    EXPECT_EQ(RefCount(textures[0]), 1u);
    EXPECT_EQ(RefCount(textures[2]), 1u);
    EXPECT_EQ(RefCount(effect), 1u);
    EXPECT_EQ(RefCount(mesh), 1u);
    EXPECT_EQ(RefCount(adjacency), 1u);
    EXPECT_EQ(builder.GetAttributeTable(), nullptr);
    EXPECT_EQ(builder.GetVertexCount(), 0u);
    EXPECT_EQ(builder.GetVertexFormat(), 0u);
    device->ClearCalls();
    builder.Draw();
    builder.DrawSubset(0, -1);
    EXPECT_TRUE(device->Calls().empty());
    builder.Reset();

    SafeRelease(adjacency);
    SafeRelease(mesh);
    effect->Release();
}
} // namespace
