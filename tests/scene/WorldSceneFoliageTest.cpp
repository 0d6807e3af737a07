// Foliage entities in the scene, on the recording device: a world with them, read by a scene that
// passes them by, loads and draws exactly as the same world without them; each one gives the tree
// before it its leaves; those that stand anywhere else, are cut short or ask for what the growth
// refuses are skipped with a warning and cost nothing but their leaves; and the leaves' draws alone
// run with the alpha test, no culling and vertex-coloured ambient, every state put back after.

#include "SceneFixture.h"

#include "camera/FirstPersonCamera.h"
#include "model/ModelFrame.h"
#include "scene/TreeRecord.h"
#include "tree/TreeModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace scene_worlds;

// The seed is the one thing that differs between two of these trees, so trees 3 and 9 of a world
// share growth limits, bark and sway.
std::vector<uint8_t> TreeData(int32_t seed)
{
    KscTreeRecord record;
    record.flags = KscTreeSways;
    record.barkTexture = "Bark.bmp";
    record.seed = seed;
    TreeGrowthParams params;
    params.maxDepth = 7;
    params.splitMinRadius = 0.05f;
    params.split2Chance = 40.0f;
    SetGrowthParams(record, params);
    SetVector(record.windDirection, D3DXVECTOR3(1, 0, 0));
    record.swayAngle = 3.0f;
    SetVector(record.baseSize, D3DXVECTOR3(0.5f, 0.5f, 2.0f));
    SetVector(record.growDirection, D3DXVECTOR3(0, 1, 0));
    return record.Encode().value();
}

// A record with default growth parameters and the leaf image that SetUp writes. The rows of
// unusable foliage start from a copy of it and change one thing, so each fails for that reason
// alone.
KscFoliageRecord Foliage()
{
    KscFoliageRecord record;
    SetFoliageParams(record, TreeFoliageParams{});
    record.texture = "Leaves.bmp";
    return record;
}

// Takes encoded bytes instead of a record, so that a test can also write data that was cut or
// altered after encoding. The matrix is the identity and the author is the one foliage needs; the
// row with the editor's author bypasses this helper for that reason.
void WriteFoliage(KscWriter& writer, const std::vector<uint8_t>& data, const char* name = "Leaves")
{
    float identity[16];
    KscSetIdentity(identity);
    writer.WriteEntity(KscFoliageClass, name, identity, data, KscFoliageAuthor);
}

// Two trees, each with its foliage right after it when `withFoliage`.
void WriteTwoTrees(KscWriter& writer, bool withFoliage)
{
    // The light goes first because an entity between a tree and its foliage would part them.
    WriteEntity(writer, KscLightClass, LightData(KscLightDirectional, 1.0f), "");
    for (int32_t seed : {3, 9})
    {
        // The order matters: foliage carries no name or number of its tree and belongs to the
        // entity written directly before it.
        WriteEntity(writer, KscTreeClass, TreeData(seed));
        if (withFoliage)
            WriteFoliage(writer, Foliage().Encode().value());
    }
}

// Every container of the tree's hierarchy by name, with its mesh's vertex bytes.
std::vector<std::pair<std::string, std::vector<BYTE>>> Containers(HierarchyModel* model)
{
    std::vector<std::pair<std::string, std::vector<BYTE>>> found;
    // Walks the frames with a stack of its own instead of recursion. Siblings and children are
    // pushed without a check, and null ones are dropped when popped, which also covers a model
    // without a root.
    std::vector<D3DXFRAME*> stack{model->GetRootFrame()};
    while (!stack.empty())
    {
        D3DXFRAME* frame = stack.back();
        stack.pop_back();
        if (!frame)
            continue;
        // The sibling is pushed first so that the child is popped first. The walk therefore has a
        // fixed order, and two results can be compared with == without sorting.
        stack.push_back(frame->pFrameSibling);
        stack.push_back(frame->pFrameFirstChild);
        for (D3DXMESHCONTAINER* c = frame->pMeshContainer; c; c = c->pNextMeshContainer)
        {
            ID3DXMesh* mesh = c->MeshData.pMesh;
            void* data = nullptr;
            // EXPECT and not ASSERT, since a fatal assertion can only return from a function that
            // returns void.
            EXPECT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data), S_OK);
            const auto* bytes = static_cast<const BYTE*>(data);
            // The bytes are copied here because the pointer holds only until the buffer is
            // unlocked. The length is vertices times stride: 100 vertices of 32 bytes would give
            // 3200 bytes.
            found.emplace_back(c->Name, std::vector<BYTE>(bytes, bytes + mesh->GetNumVertices() *
                                                                             mesh->GetNumBytesPerVertex()));
            mesh->UnlockVertexBuffer();
        }
    }
    return found;
}

std::size_t LeafContainers(HierarchyModel* model)
{
    std::size_t count = 0;
    // rfind with start 0 can match at the beginning only, so this is a prefix test: "Leaves_0"
    // counts and "OldLeaves_0" does not. The comparison adds 1 or 0.
    for (const auto& [name, bytes] : Containers(model))
        count += name.rfind("Leaves_", 0) == 0;
    return count;
}

class WorldSceneFoliage : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        folder.Write("Bark.bmp", SolidBmp(0x806040));
        folder.Write("Leaves.bmp", SolidBmp(0x30A020));
    }

    // The calls a frame makes, by name and arguments, Get calls left out.
    std::vector<std::string> FrameCalls()
    {
        // A new camera for each frame stands in the same default place, so frames of different
        // scenes can be compared call by call.
        FirstPersonCamera camera{nullptr};
        // Drops what loading and setting up recorded. The calls of this frame stay on the device
        // afterwards, and a test may go through them again with their draw states.
        device->ClearCalls();
        scene->Render(&camera, true);
        std::vector<std::string> calls;
        for (const RecordedCall& call : device->Calls())
            if (std::strncmp(call.name, "Get", 3) != 0)
                calls.push_back(RecordingDevice::Describe(call));
        return calls;
    }

    // What a load leaves behind, held as copies: LoadAndDraw replaces the scene each time, so
    // pointers into an earlier one would dangle.
    struct Loaded
    {
        DWORD attributes;
        std::vector<std::vector<std::pair<std::string, std::vector<BYTE>>>> trees;
        std::vector<std::string> frame;
    };
    Loaded LoadAndDraw(bool withFoliage, bool readsFoliage)
    {
        scene = std::make_unique<WorldScene>();
        // Set before the load, because it decides what the load does with foliage entities.
        scene->SetReadsFoliage(readsFoliage);
        KscWriter writer;
        WriteTwoTrees(writer, withFoliage);
        EXPECT_TRUE(Load(writer));
        // Braced initialisers are evaluated from left to right, so the attributes are counted
        // before the frame is drawn. The vertices are copied after it.
        Loaded loaded{scene->GetAttributeCount(), {}, FrameCalls()};
        for (std::size_t i = 0; i < scene->GetTrees().size(); ++i)
            loaded.trees.push_back(Containers(scene->GetTreeModel(i)));
        return loaded;
    }
};
} // namespace

TEST_F(WorldSceneFoliage, FoliageUnreadLoadsAndDrawsAsTheWorldWithoutIt)
{
    // The baseline would read foliage but its file has none; the second load has foliage in the
    // file but passes it by. Equal results show that an unread entity leaves no trace in tables,
    // meshes or draws.
    const Loaded without = LoadAndDraw(false, true);
    const Loaded unread = LoadAndDraw(true, false);
    ASSERT_EQ(without.trees.size(), 2u);
    EXPECT_EQ(unread.attributes, without.attributes);
    EXPECT_EQ(unread.trees, without.trees);
    EXPECT_EQ(unread.frame, without.frame);

    // Read, the same world has the same bark and leaves besides.
    const Loaded read = LoadAndDraw(true, true);
    ASSERT_EQ(read.trees.size(), 2u);
    // One more and not two: the leaves of both trees use the same texture and share an attribute.
    EXPECT_EQ(read.attributes, without.attributes + 1);
    for (std::size_t i = 0; i < 2; ++i)
    {
        std::vector<std::pair<std::string, std::vector<BYTE>>> bark;
        for (const auto& container : read.trees[i])
            if (container.first.rfind("Leaves_", 0) != 0)
                bark.push_back(container);
        // With the leaf containers taken out, the rest must match byte for byte and in the same
        // order, so growing leaves may not move a single bark vertex.
        EXPECT_EQ(bark, without.trees[i]);
        EXPECT_GT(read.trees[i].size(), bark.size());
    }
}

// Whatever a foliage entity holds or wherever it stands, the world loads; only the trees it
// rightly follows get leaves.
TEST_F(WorldSceneFoliage, FoliageOutOfPlaceOrUnusableIsSkippedWithAWarning)
{
    const std::vector<uint8_t> good = Foliage().Encode().value();
    auto with = [](const std::function<void(KscFoliageRecord&)>& change)
    {
        KscFoliageRecord record = Foliage();
        change(record);
        return record.Encode().value();
    };
    std::vector<uint8_t> cut = good;
    // Twenty bytes end before the texture name's length, which stands at offset 37.
    cut.resize(20);
    // The offsets used below follow the layout of the encoded record, so a field added ahead of
    // the name moves them.
    std::vector<uint8_t> longName = good;
    // The texture name's length claims more bytes than follow.
    longName[37] = 0xFF, longName[38] = 0xFF;
    struct Row
    {
        const char* what;
        std::function<void(KscWriter&)> write;
        // The length is checked as well as the values: a tree that the growth refused is not
        // placed and has no element here.
        std::vector<bool> leafy; // per tree placed
        // Whether a foliage warning must appear; a warning where none is expected fails the row
        // too.
        bool warns;
    };
    const Row rows[] = {
        {"before any tree",
         [&](KscWriter& w)
         {
             WriteFoliage(w, good);
             WriteEntity(w, KscTreeClass, TreeData(3));
         },
         {false},
         true},
        {"after a light",
         [&](KscWriter& w)
         {
             WriteEntity(w, KscTreeClass, TreeData(3));
             WriteEntity(w, KscLightClass, LightData(KscLightDirectional, 1.0f), "");
             WriteFoliage(w, good);
         },
         {false},
         true},
        {"a second after one tree",
         [&](KscWriter& w)
         {
             WriteEntity(w, KscTreeClass, TreeData(3));
             WriteFoliage(w, good);
             // The first foliage keeps its effect, and only this one is refused and warned about.
             WriteFoliage(w, good);
         },
         {true},
         true},
        {"after a tree the growth refused",
         [&](KscWriter& w)
         {
             std::vector<uint8_t> refused = TreeData(3);
             KscTreeRecord record = KscTreeRecord::Decode(refused).value();
             // One vertex per ring makes the growth refuse the tree. Its foliage must then go
             // without a warning of its own and must not fall to the other tree, so the single
             // tree placed stays bare.
             record.ringVertices = 1;
             WriteEntity(w, KscTreeClass, record.Encode().value());
             WriteFoliage(w, good);
             WriteEntity(w, KscTreeClass, TreeData(4));
         },
         {false},
         false},
        {"cut short",
         [&](KscWriter& w)
         {
             WriteEntity(w, KscTreeClass, TreeData(3));
             WriteFoliage(w, cut);
         },
         {false},
         true},
        {"a name longer than its data",
         [&](KscWriter& w)
         {
             WriteEntity(w, KscTreeClass, TreeData(3));
             WriteFoliage(w, longName);
         },
         {false},
         true},
        {"absurd counts",
         [&](KscWriter& w)
         {
             WriteEntity(w, KscTreeClass, TreeData(3));
             WriteFoliage(w, with([](KscFoliageRecord& r) { r.leavesPerEnd = r.leavesPerSegment = 0xFFFF; }));
             // A good pair after the bad one shows that refusing one foliage does not stop the
             // next from being read.
             WriteEntity(w, KscTreeClass, TreeData(4));
             WriteFoliage(w, good);
         },
         {false, true},
         true},
        {"a size that is not a number",
         [&](KscWriter& w)
         {
             WriteEntity(w, KscTreeClass, TreeData(3));
             // A NaN compares false with everything, so a check that only rejects values below or
             // above a limit would let it through.
             WriteFoliage(w, with([](KscFoliageRecord& r) { r.leafSize = std::nanf(""); }));
         },
         {false},
         true},
        {"the editor's author on our class",
         [&](KscWriter& w)
         {
             WriteEntity(w, KscTreeClass, TreeData(3));
             // Class and data are right and only the author differs, so the entity is not taken
             // for foliage at all and brings no warning.
             WriteEntity(w, KscFoliageClass, good, KscEditorAuthor);
         },
         {false},
         false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        scene = std::make_unique<WorldScene>();
        KscWriter writer;
        row.write(writer);
        // The capture spans the load alone and ends before the first assertion, so a failing row
        // cannot leave stderr captured for the rest of the run.
        testing::internal::CaptureStderr();
        const bool loaded = Load(writer);
        const std::string warnings = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(loaded);
        // Fatal, because the loop below indexes the trees by the length of the expected list.
        ASSERT_EQ(scene->GetTrees().size(), row.leafy.size());
        for (std::size_t i = 0; i < row.leafy.size(); ++i)
        {
            const auto* tree = scene->GetTreeModel(i);
            // The tree's own leaf count and the containers in its hierarchy are two separate
            // answers and must agree.
            EXPECT_EQ(tree->GetLeafCount() > 0, row.leafy[i]) << "tree " << i;
            EXPECT_EQ(LeafContainers(scene->GetTreeModel(i)) > 0, row.leafy[i]) << "tree " << i;
        }
        EXPECT_EQ(warnings.find("warning: foliage \"") != std::string::npos, row.warns) << warnings;
        // The result is not needed; each world, however odd its foliage, must also get through a
        // frame.
        FrameCalls();
    }
}

// Only the leaves' draws run with the alpha test on, no culling and ambient from the vertex
// colour; the states are what they were before the frame once it is drawn.
TEST_F(WorldSceneFoliage, LeavesAloneDrawCutOutAndTwoSidedAndTheStatesComeBack)
{
    KscWriter writer;
    WriteTwoTrees(writer, true);
    ASSERT_TRUE(Load(writer));
    // The switches, the comparison, the culling and the ambient source all start at values other
    // than those the leaves need, so a state that is not set for the leaves, or not put back,
    // shows up.
    const std::pair<D3DRENDERSTATETYPE, DWORD> before[] = {
        {D3DRS_ALPHATESTENABLE, FALSE},
        {D3DRS_ALPHAREF, 0x10},
        {D3DRS_ALPHAFUNC, D3DCMP_LESS},
        {D3DRS_CULLMODE, D3DCULL_CW},
        {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
    };
    for (const auto& [state, value] : before)
        device->SetRenderState(state, value);
    // Clears the recording first, so the state changes just above are not among the calls gone
    // through below.
    FrameCalls();
    std::size_t leafDraws = 0, barkDraws = 0;
    for (const RecordedCall& call : device->Calls())
    {
        if (call.drawIndex == RecordedCall::kNoDraw)
            continue;
        // The states as they stood at this draw, not as they are now that the frame is over.
        const DeviceState& state = device->DrawState(call);
        // Leaves are told apart by their vertices: they carry a diffuse colour and are drawn with
        // vertex blending on. Draws with normals that fail this test count as bark, and draws with
        // neither are left unchecked.
        if (state.fvf & D3DFVF_DIFFUSE && state.renderStates[D3DRS_VERTEXBLEND] != D3DVBF_DISABLE)
        {
            ++leafDraws;
            EXPECT_EQ(state.renderStates[D3DRS_ALPHATESTENABLE], DWORD(TRUE));
            EXPECT_EQ(state.renderStates[D3DRS_ALPHAREF], WorldScene::kLeafAlphaReference);
            EXPECT_EQ(state.renderStates[D3DRS_ALPHAFUNC], DWORD(D3DCMP_GREATEREQUAL));
            EXPECT_EQ(state.renderStates[D3DRS_CULLMODE], DWORD(D3DCULL_NONE));
            EXPECT_EQ(state.renderStates[D3DRS_AMBIENTMATERIALSOURCE], DWORD(D3DMCS_COLOR1));
        }
        else if (state.fvf & D3DFVF_NORMAL)
        {
            ++barkDraws;
            EXPECT_EQ(state.renderStates[D3DRS_ALPHATESTENABLE], DWORD(FALSE));
            // Bark keeps the culling set before the frame, which also shows that the leaves'
            // setting does not leak into it.
            EXPECT_EQ(state.renderStates[D3DRS_CULLMODE], DWORD(D3DCULL_CW));
        }
    }
    // Without these two checks a frame that drew nothing would pass, as the loop would have tested
    // nothing.
    EXPECT_GT(leafDraws, 0u);
    EXPECT_GT(barkDraws, 0u);
    for (const auto& [state, value] : before)
    {
        DWORD now = 0;
        device->GetRenderState(state, &now);
        EXPECT_EQ(now, value) << "state " << state;
    }
}
