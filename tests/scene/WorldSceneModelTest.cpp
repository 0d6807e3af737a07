// Mesh files and trees in the scene, on the recording device: one load per file however its name
// is spelt, the first placement taking over the model's controller and every other one a clone,
// trees grown from the bytes of their entity, mesh files loaded on their own, and models drawn
// attribute by attribute with their skeletons on request.

#include "SceneFixture.h"

#include "camera/FirstPersonCamera.h"
#include "scene/TreeBuild.h"
#include "scene/TreeRecord.h"
#include "timer/FrameTimer.h"
#include "timer/ScriptedCounter.h"
#include "tree/TreeModel.h"

#include <gmock/gmock.h>

#include <cstring>
#include <limits>

namespace
{
using namespace scene_worlds;

// One triangle on frame "Blade" under "Root"; with `animated`, a set turning the blade about z by
// a quarter turn every 50 ticks.
std::string BladeXFile(bool animated)
{
    // Both matrices are the identity, so the triangle's vertices sit at their written coordinates
    // until an animation turns the blade.
    std::string text = R"(xof 0303txt 0032
Frame Root {
 FrameTransformMatrix { 1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;; }
 Frame Blade {
  FrameTransformMatrix { 1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;; }
  Mesh Tri {
   3;
   0.0;0.0;0.0;,
   1.0;0.0;0.0;,
   0.0;1.0;0.0;;
   1;
   3;0,1,2;;
   MeshMaterialList { 1; 1; 0;; Material { 1.0;0.0;0.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }
  }
 }
}
)";
    // The set names the blade by reference, so it is appended after the frame it refers to. Key
    // type 0 is rotation, stored as a quaternion with w first: 0.7071068 is the cosine of 45
    // degrees, which makes tick 50 a quarter turn about z, and w = 0 at tick 100 makes a half
    // turn.
    if (animated)
        text += R"(AnimationSet Turn {
 Animation {
  {Blade}
  AnimationKey {
   0;
   3;
   0;4;1.0,0.0,0.0,0.0;;,
   50;4;0.7071068,0.0,0.0,0.7071068;;,
   100;4;0.0,0.0,0.0,1.0;;;
  }
 }
}
)";
    return text;
}

std::vector<uint8_t> Text(const std::string& text)
{
    return {text.begin(), text.end()};
}

// The kind can be overridden so that a test can write a reference the scene has to pass over.
std::vector<uint8_t> MeshReferenceData(const std::string& name, int32_t kind = KscMeshFileKind)
{
    KscMeshReferenceRecord reference;
    reference.kind = kind;
    reference.fileName = name;
    return reference.Encode().value();
}

// A tree's values in the types the tests like to change; TreeData turns them into the entity's
// bytes. The growth parameters start at their own defaults, so a test that wants a known tree
// assigns SmallTreeParams first.
struct TreeEntity
{
    // Bit 0x2 is the one that makes a tree sway: the tests below that write 0x1 or 0 instead
    // expect no controller, or no reading of the wind.
    uint32_t flags = 0x2;
    // Signed in the record but compared as unsigned on the grown model, so the tests keep to small
    // positive seeds.
    int32_t seed = 7;
    TreeGrowthParams params;
    D3DXVECTOR3 wind{1.0f, 0.0f, 0.0f};
    float swayAngle = 3.0f;
    D3DXVECTOR3 baseSize{0.5f, 0.5f, 2.0f};
    D3DXVECTOR3 grow{0.0f, 1.0f, 0.0f};
};

// Fields not set here, ringVertices and trunkCount among them, keep the defaults of
// TreeGrowthParams; the refusal cases further down change those from this valid starting point.
TreeGrowthParams SmallTreeParams()
{
    TreeGrowthParams params;
    params.maxDepth = 6;
    params.splitMinRadius = 0.05f;
    params.split2Chance = 40.0f;
    params.lengthFalloff = 0.1f;
    params.uScale = 1.0f;
    params.vScale = 0.25f;
    return params;
}

// Flags, bark name, a first list of one name and an empty second list (both skipped), then the
// tree parameters with the 30 unread bytes among them set.
std::vector<uint8_t> TreeData(const TreeEntity& tree)
{
    KscTreeRecord record;
    record.flags = tree.flags;
    record.barkTexture = "Bark.bmp";
    record.firstNames = {"ignored"};
    record.seed = tree.seed;
    SetGrowthParams(record, tree.params);
    // Non-zero filler, so a reader that took these bytes for parameters would get values the
    // comparisons below do not expect.
    record.reserved.fill(0xEE);
    SetVector(record.windDirection, tree.wind);
    SetVector(record.baseSize, tree.baseSize);
    SetVector(record.growDirection, tree.grow);
    record.swayAngle = tree.swayAngle;
    return record.Encode().value();
}

class WorldSceneModels : public SceneFixture
{
protected:
    void SetUp() override
    {
        // The base set-up runs first because the folder and the scene belong to it. The files are
        // then in place before a test calls Load, which looks up mesh and bark names there.
        SceneFixture::SetUp();
        folder.Write("Blade.x", Text(BladeXFile(true)));
        folder.Write("Still.x", Text(BladeXFile(false)));
        folder.Write("Bark.bmp", SolidBmp(0x806040));
    }

    // Returns the fixture's single matrix, overwritten by each call, so the pointer has to be used
    // up before the next call. Two results passed to one function would both show the later
    // translation.
    const float* Translation(float x, float y, float z)
    {
        KscSetIdentity(matrix);
        // Elements 12 to 14 are the fourth row of a row-vector matrix, which the tests read back
        // as world.m[3][0] to world.m[3][2].
        matrix[12] = x, matrix[13] = y, matrix[14] = z;
        return matrix;
    }

    float matrix[16];
};

TEST_F(WorldSceneModels, FileReferencedTwiceInAnyCaseLoadsOnceWithTheControllerFirstAndACloneSecond)
{
    // The two spellings differ in case alone, and the placements differ in x, so the checks can
    // tell which object came from which entity.
    KscWriter writer;
    WriteEntity(writer, KscMeshReferenceClass, MeshReferenceData("Blade.x"), KscEditorAuthor,
                Translation(1, 0, 0));
    WriteEntity(writer, KscMeshReferenceClass, MeshReferenceData("BLADE.X"), KscEditorAuthor,
                Translation(2, 0, 0));
    WriteEntity(writer, KscMeshReferenceClass, MeshReferenceData("Blade.x", 2)); // another kind: ignored
    ASSERT_TRUE(Load(writer));

    ASSERT_EQ(scene->GetModels().size(), 1u);
    ASSERT_EQ(scene->GetObjects().size(), 2u);
    const SceneObject& first = *scene->GetObjects()[0];
    const SceneObject& second = *scene->GetObjects()[1];
    // Both objects point at the one model the scene owns, so anything posed on that model's frames
    // is shared between the placements.
    EXPECT_EQ(first.model, scene->GetModels()[0].get());
    EXPECT_EQ(second.model, first.model);
    EXPECT_EQ(first.world.m[3][0], 1.0f);
    EXPECT_EQ(second.world.m[3][0], 2.0f);
    ASSERT_TRUE(first.controller);
    ASSERT_TRUE(second.controller);
    EXPECT_NE(first.controller.Get(), second.controller.Get());
    // Null here shows that the controller was handed to the first object rather than shared with
    // it; a model still holding it would leave two owners advancing one clock.
    RefPtr<ID3DXAnimationController> modelsOwn =
        RefPtr<ID3DXAnimationController>::Adopt(first.model->GetController());
    EXPECT_FALSE(modelsOwn) << "the first placement took the model's controller over";
    // A clone has to carry the same animation sets as its source, otherwise the second copy would
    // stand still.
    EXPECT_EQ(second.controller->GetNumAnimationSets(), first.controller->GetNumAnimationSets());
}

TEST_F(WorldSceneModels, FileWithoutAnimationPlacesEveryCopyWithoutAController)
{
    KscWriter writer;
    WriteEntity(writer, KscMeshReferenceClass, MeshReferenceData("Still.x"));
    WriteEntity(writer, KscMeshReferenceClass, MeshReferenceData("still.x"));
    ASSERT_TRUE(Load(writer));
    ASSERT_EQ(scene->GetModels().size(), 1u);
    ASSERT_EQ(scene->GetObjects().size(), 2u);
    EXPECT_FALSE(scene->GetObjects()[0]->controller);
    EXPECT_FALSE(scene->GetObjects()[1]->controller);
}

TEST_F(WorldSceneModels, ShortOrOverlongReferencesAreSkippedAndAMissingFileFailsTheLoad)
{
    KscWriter writer;
    std::vector<uint8_t> cut = MeshReferenceData("Blade.x");
    // A record one byte short must be skipped as a whole, not read with a missing tail.
    cut.pop_back(); // the three trailing values are part of the layout
    WriteEntity(writer, KscMeshReferenceClass, cut);
    // The name comes to 1026 characters, too long for the scene to accept. Like the cut record, it
    // costs the world that entity and not the load.
    WriteEntity(writer, KscMeshReferenceClass, MeshReferenceData(std::string(1024, 'b') + ".x"));
    ASSERT_TRUE(Load(writer));
    EXPECT_TRUE(scene->GetObjects().empty());

    // The first world is released before the second is loaded into the same scene. A well-formed
    // reference to a file that is not there fails the whole load, unlike the malformed ones above.
    scene->Release();
    KscWriter missing;
    WriteEntity(missing, KscMeshReferenceClass, MeshReferenceData("Absent.x"));
    EXPECT_FALSE(Load(missing));
}

TEST_F(WorldSceneModels, TreeIsGrownFromTheEntitysBytesAndSwaysOnlyWhenItsFlagAsks)
{
    TreeEntity swaying;
    swaying.params = SmallTreeParams();
    // Copied after the parameters are set, so the two trees differ in flags and seed alone and the
    // missing controller can be put down to the flag.
    TreeEntity still = swaying;
    still.flags = 0x1;
    still.seed = 11;
    KscWriter writer;
    WriteEntity(writer, KscTreeClass, TreeData(swaying), KscEditorAuthor, Translation(5, 0, 5));
    WriteEntity(writer, KscTreeClass, TreeData(still));
    std::vector<uint8_t> cut = TreeData(still);
    cut.pop_back();
    WriteEntity(writer, KscTreeClass, cut); // one byte short of its parameters: skipped
    ASSERT_TRUE(Load(writer));

    ASSERT_EQ(scene->GetModels().size(), 2u);
    ASSERT_EQ(scene->GetObjects().size(), 2u);
    auto* grown = dynamic_cast<TreeModel*>(scene->GetModels()[0].get());
    auto* unswaying = dynamic_cast<TreeModel*>(scene->GetModels()[1].get());
    ASSERT_NE(grown, nullptr);
    ASSERT_NE(unswaying, nullptr);
    // Compared byte for byte, so the floats must come through encoding and decoding with their
    // exact bits; a field read from the wrong offset would show up here.
    EXPECT_EQ(std::memcmp(&grown->params, &swaying.params, sizeof swaying.params), 0);
    EXPECT_EQ(grown->seed, 7u);
    EXPECT_EQ(unswaying->seed, 11u);
    EXPECT_EQ(grown->barkTextureName, "Bark.bmp");
    EXPECT_NE(grown->GetRootFrame(), nullptr);
    RefPtr<ID3DXAnimationController> sway = RefPtr<ID3DXAnimationController>::Adopt(grown->GetController());
    RefPtr<ID3DXAnimationController> none =
        RefPtr<ID3DXAnimationController>::Adopt(unswaying->GetController());
    EXPECT_TRUE(sway);
    EXPECT_FALSE(none);
    EXPECT_EQ(scene->GetObjects()[0]->world.m[3][2], 5.0f);
    EXPECT_FALSE(scene->GetObjects()[0]->controller) << "a tree animates through its own controller";
    // The bark resolved to a scene attribute with the texture loaded from the world's folder.
    bool barkAttribute = false;
    for (DWORD i = 0; i < scene->GetAttributeCount(); ++i)
    {
        // A negative index means the attribute has no texture. The test for it stands before the
        // lookup, so GetTextureEntry is not called with such an index.
        const int texture = scene->GetAttribute(i).textureIndex;
        barkAttribute =
            barkAttribute || (texture >= 0 && scene->GetTextureEntry(texture)->name == "Bark.bmp");
    }
    EXPECT_TRUE(barkAttribute);

    // The skeletons' line markers come only when asked for, after each tree's subsets.
    FirstPersonCamera camera(nullptr);
    // The record is cleared before each render, so each count covers that one frame. Without the
    // second clearing, the indexed draws and markers of both frames would be added together.
    device->ClearCalls();
    scene->Render(&camera, false);
    EXPECT_EQ(device->CountCalls("DrawPrimitiveUP"), 0u);
    EXPECT_GT(device->CountCalls("DrawIndexedPrimitive"), 0u);
    device->ClearCalls();
    scene->Render(&camera, true);
    EXPECT_GT(device->CountCalls("DrawPrimitiveUP"), 0u);
}

// A tree the growth refuses costs the world that tree alone: the trees before and after it load,
// and standard error names the entity and the reason.
TEST_F(WorldSceneModels, TreeTheGrowthRefusesIsSkippedWithAWarningAndTheOthersLoad)
{
    TreeEntity valid;
    valid.params = SmallTreeParams();
    const float kNaN = std::numeric_limits<float>::quiet_NaN(),
                kInfinity = std::numeric_limits<float>::infinity();
    // One way to spoil a valid tree and the exact reason expected for it. The change is a plain
    // function pointer, which a lambda converts to only if it captures nothing, so NaN and
    // infinity are passed in as arguments.
    struct Case
    {
        const char* name;
        void (*change)(TreeEntity&, float nan, float infinity);
        const char* reason;
    } cases[] = {
        {"Ringless", [](TreeEntity& t, float, float) { t.params.ringVertices = 1; },
         "unusable parameters: ringVertices is below 2"},
        // 61 trunks of two rings of 32 767 vertices and a tip reach the vertex budget in a few nodes.
        {"Overgrown",
         [](TreeEntity& t, float, float)
         {
             // Each trunk takes 2 * 32767 + 1 = 65535 vertices. Sixty-one of them make 3997635,
             // and the sixty-second would bring the total to 4063170, past the 4000000 allowed,
             // long before the trunk count runs out.
             t.params.maxDepth = 1;
             t.params.ringVertices = 32767;
             t.params.trunkCount = 65535;
         },
         "the tree would grow past the growth budget of 4000000 vertices and 1000000 nodes"},
        {"Unscaled", [](TreeEntity& t, float nan, float) { t.params.uScale = nan; },
         "unusable parameters: uScale is not finite"},
        {"Endless", [](TreeEntity& t, float, float infinity) { t.baseSize.z = infinity; },
         "unusable parameters: baseSize is not finite"},
        {"Pointless", [](TreeEntity& t, float nan, float) { t.grow.x = nan; },
         "unusable parameters: growDirection is not finite"},
        {"Windless", [](TreeEntity& t, float nan, float) { t.wind.z = nan; },
         "unusable parameters: windDirection is not finite"},
        {"Restless", [](TreeEntity& t, float, float infinity) { t.swayAngle = infinity; },
         "unusable parameters: swayAngle is not finite"},
        // A trunk of radius 0 ends at maxDepth in a tip whose V is past the largest float.
        {"Overflowing",
         [](TreeEntity& t, float, float)
         {
             // vScale is itself finite, just under the largest float of about 3.4028e38, so this
             // case gets through the parameter checks and is refused for its geometry instead.
             // Twice 3.4e38 is already too large for a float.
             t.baseSize = D3DXVECTOR3(0, 0, 2);
             t.params.vScale = 3.4e38f;
         },
         "the parameters make geometry that is not finite"},
    };
    float identity[16];
    KscSetIdentity(identity);
    KscWriter writer;
    // Written through the writer directly because the name matters here: it is what the warning
    // quotes.
    writer.WriteEntity(KscTreeClass, "First", identity, TreeData(valid), KscEditorAuthor);
    std::string expected;
    for (const Case& c : cases)
    {
        // Each case starts from a fresh copy of the valid tree, so one case's change cannot carry
        // over and supply the reason for the next.
        TreeEntity refused = valid;
        c.change(refused, kNaN, kInfinity);
        writer.WriteEntity(KscTreeClass, c.name, identity, TreeData(refused), KscEditorAuthor);
        // The expected text grows in the order the entities are written, so the warnings must come
        // in file order too. The first line reads: warning: tree "Ringless" skipped: unusable
        // parameters: ringVertices is below 2.
        expected += std::string("warning: tree \"") + c.name + "\" skipped: " + c.reason + "\n";
    }
    // A tree that does not sway never reads its wind.
    TreeEntity last = valid;
    // The new seed tells this tree from the first one in the checks below. The NaN in its wind
    // would have it refused, as "Windless" is, if its flags asked for sway.
    last.seed = 11;
    last.flags = 0;
    last.wind.x = kNaN;
    writer.WriteEntity(KscTreeClass, "Last", identity, TreeData(last), KscEditorAuthor);
    ::testing::internal::CaptureStderr();
    // The result is kept and asserted only after the capture has ended; an assertion in between
    // would leave the test with standard error still captured.
    const bool loaded = Load(writer);
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loaded);
    // An exact match also proves that the valid trees at both ends caused no warning.
    EXPECT_EQ(warnings, expected);
    ASSERT_EQ(scene->GetModels().size(), 2u);
    EXPECT_EQ(scene->GetObjects().size(), 2u);
    // The cast to a reference throws if the model is not a tree. Seeds 7 and 11 in this order show
    // that the survivors kept their file order.
    EXPECT_EQ(dynamic_cast<TreeModel&>(*scene->GetModels()[0]).seed, 7u);
    EXPECT_EQ(dynamic_cast<TreeModel&>(*scene->GetModels()[1]).seed, 11u);
}

TEST_F(WorldSceneModels, MeshFileLoadsAsOneModelWithTheDefaultLightsReplacingAnyOthers)
{
    KscWriter writer;
    WriteEntity(writer, KscLightClass, LightData(0, 0.3f), "");
    ASSERT_TRUE(Load(writer));
    ASSERT_EQ(scene->GetLightCount(), 1u);

    // Neither a null path nor the path of a world file is taken as a mesh file; both calls report
    // false, and the valid call after them still works.
    EXPECT_FALSE(scene->LoadMeshFile(nullptr));
    EXPECT_FALSE(scene->LoadMeshFile((folder.Path() / "world.ksc").c_str()));
    ASSERT_TRUE(scene->LoadMeshFile((folder.Path() / "Blade.x").c_str()));
    ASSERT_EQ(scene->GetModels().size(), 1u);
    ASSERT_EQ(scene->GetObjects().size(), 1u);
    // Blade.x is animated, yet a mesh file loaded on its own gives its object no controller,
    // unlike a placement made by a reference in a world.
    EXPECT_FALSE(scene->GetObjects()[0]->controller);
    // The world's single light is gone: had the defaults been added to it, there would be five.
    EXPECT_EQ(scene->GetLightCount(), 4u);
    EXPECT_EQ(scene->GetLight(0).Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(scene->GetLight(0).Diffuse.g, 0.92f);
}

TEST_F(WorldSceneModels, UpdateAdvancesEveryPlacementsControllerOnceAndRenderPosesEachApart)
{
    KscWriter writer;
    // Neither entity is given a matrix of its own, so both stand in the same place and any
    // difference in what is drawn comes from the pose.
    WriteEntity(writer, KscMeshReferenceClass, MeshReferenceData("Blade.x"));
    WriteEntity(writer, KscMeshReferenceClass, MeshReferenceData("Blade.x"));
    ASSERT_TRUE(Load(writer));
    const SceneObject& first = *scene->GetObjects()[0];
    const SceneObject& second = *scene->GetObjects()[1];

    // A scripted clock of 64 ticks a second, a frame of 16 ticks: a quarter second each.
    ScriptedCounter counter;
    FrameTimer timer(counter);
    counter.now += 16;
    timer.Tick(0.0f);
    ASSERT_EQ(timer.GetElapsedTime(), 0.25f);
    scene->Update(timer);
    // The two controllers are advanced separately. A placement advanced twice in one update would
    // read 0.5, and one left out would read 0. A quarter is exact in binary, so plain equality
    // will do.
    EXPECT_EQ(first.controller->GetTime(), 0.25);
    EXPECT_EQ(second.controller->GetTime(), 0.25);

    // Put out of step by half a second, the two copies are drawn in two poses.
    first.controller->AdvanceTime(0.5, nullptr);
    FirstPersonCamera camera(nullptr);
    device->ClearCalls();
    scene->Render(&camera);
    std::vector<D3DMATRIX> worlds;
    for (const RecordedCall& call : device->Calls())
    {
        // Other recorded calls are passed over. For a draw, the world matrix in force at that
        // moment is taken, which gives one matrix per placement because the mesh has a single
        // material.
        if (call.drawIndex != RecordedCall::kNoDraw)
            worlds.push_back(device->DrawState(call).world[0]);
    }
    ASSERT_EQ(worlds.size(), 2u);
    EXPECT_NE(std::memcmp(&worlds[0], &worlds[1], sizeof(D3DMATRIX)), 0);
}
// A tree rebuilt in place keeps its object, placement and drawing order, sways on from the old
// tree's time, and leaves the scene's tables as they were however often it is replaced.
TEST_F(WorldSceneModels, ReplacedTreeTakesTheOldOnesPlaceAndLeavesTheTablesAsTheyWere)
{
    TreeEntity first;
    first.params = SmallTreeParams();
    TreeEntity second = first;
    second.seed = 11;
    KscWriter writer;
    WriteEntity(writer, KscTreeClass, TreeData(first), KscEditorAuthor, Translation(5, 0, 5));
    // A mesh reference between the trees makes the two numberings differ: the second tree has
    // index 1 among the trees but index 2 among the entities.
    WriteEntity(writer, KscMeshReferenceClass, MeshReferenceData("Blade.x"));
    WriteEntity(writer, KscTreeClass, TreeData(second), KscEditorAuthor, Translation(-3, 0, 2));
    ASSERT_TRUE(Load(writer));
    ASSERT_EQ(scene->GetTrees().size(), 2u);
    EXPECT_EQ(scene->GetTrees()[0].entity, 0u);
    EXPECT_EQ(scene->GetTrees()[1].entity, 2u);
    const SceneObject* placed = scene->GetTrees()[1].object;
    // A copy, not a reference, so the later comparison is against the placement as it was before
    // any replacement.
    const D3DXMATRIX world = placed->world;
    // Gathers the object addresses in scene order; comparing two such lists catches an object that
    // was recreated as well as one that moved.
    const auto objectOrder = [this]
    {
        std::vector<const SceneObject*> order;
        for (const auto& object : scene->GetObjects())
            order.push_back(object.get());
        return order;
    };
    const std::vector<const SceneObject*> order = objectOrder();
    const DWORD attributes = scene->GetAttributeCount(), textures = scene->GetTextureCount(),
                materialCount = scene->GetMaterialCount();
    const size_t models = scene->GetModels().size();

    KscTreeRecord record = KscTreeRecord::Decode(TreeData(second)).value();
    // Each new tree comes from the second tree's own record with just the seed changed. It
    // resolves its bark through the scene's resolver, which is where a repeated build could add
    // entries to the tables counted above.
    auto build = [&](int32_t seed)
    {
        record.seed = seed;
        TreeBuild built = BuildTreeFromRecord(record, &scene->GetMaterialResolver(), device);
        EXPECT_TRUE(built.tree) << built.refusal;
        // The tree is a member of a local, not a local itself, so returning it without the move
        // would try to copy it.
        return std::move(built.tree);
    };
    // An index past the end and a null tree are both refused. The checks after the loop also cover
    // what these calls may have left behind, since the rejected tree was built through the scene's
    // resolver as well.
    EXPECT_FALSE(scene->ReplaceTree(2, build(3))) << "there is no third tree";
    EXPECT_FALSE(scene->ReplaceTree(0, nullptr));

    ScriptedCounter counter;
    FrameTimer timer(counter);
    counter.now += 16;
    timer.Tick(0.0f);
    // Moves the sway off zero before anything is replaced. At time 0 a replacement that restarted
    // its sway would look the same as one that carried on.
    scene->Update(timer);
    const double swayTime =
        RefPtr<ID3DXAnimationController>::Adopt(scene->GetTreeModel(1)->GetController())->GetTime();
    // Seeds run from 100 to 299, so the last tree can be recognised, and even one leaked table
    // entry per swap would leave a count 200 too high.
    for (int swap = 0; swap < 200; ++swap)
        ASSERT_TRUE(scene->ReplaceTree(1, build(100 + swap)));
    // Fetched after the loop, because each replacement puts a different model in this slot while
    // the object pointer stays the same.
    TreeModel* replaced = scene->GetTreeModel(1);
    EXPECT_EQ(replaced->seed, 299u);
    EXPECT_EQ(scene->GetTrees()[1].object, placed);
    EXPECT_EQ(placed->model, replaced);
    EXPECT_EQ(std::memcmp(&placed->world, &world, sizeof world), 0);
    EXPECT_EQ(objectOrder(), order);
    EXPECT_EQ(scene->GetModels().size(), models);
    EXPECT_EQ(scene->GetAttributeCount(), attributes);
    EXPECT_EQ(scene->GetTextureCount(), textures);
    EXPECT_EQ(scene->GetMaterialCount(), materialCount);
    EXPECT_GT(swayTime, 0.0);
    // No update ran during the swaps, so the time must be exactly the one read before them, handed
    // on from tree to tree 200 times.
    EXPECT_EQ(RefPtr<ID3DXAnimationController>::Adopt(replaced->GetController())->GetTime(), swayTime);
    EXPECT_EQ(scene->GetTreeModel(0)->seed, 7u) << "the other tree is untouched";

    FirstPersonCamera camera(nullptr);
    device->ClearCalls();
    // A last frame shows that the scene still draws after the swaps, with no attribute or object
    // left pointing at a replaced tree's data.
    scene->Render(&camera, false);
    EXPECT_GT(device->CountCalls("DrawIndexedPrimitive"), 0u);
}
} // namespace
