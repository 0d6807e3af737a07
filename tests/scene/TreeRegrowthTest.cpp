// Trees regrown off the frame thread: a finished build lands on the scene's device in the tree's
// place, a build overtaken by a newer request is never swapped in (cancelled when it is running), and a
// record the growth refuses leaves the old tree with the reason.

#include "SceneFixture.h"

#include "camera/FirstPersonCamera.h"
#include "scene/TreeRecord.h"
#include "scene/TreeRegrowth.h"
#include "tree/TreeModel.h"

#include <gmock/gmock.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

namespace
{
using namespace scene_worlds;

KscTreeRecord SmallTree(int32_t seed, WORD trunks = 1)
{
    TreeGrowthParams params;
    params.trunkCount = trunks;
    params.maxDepth = 6;
    params.splitMinRadius = 0.05f;
    params.split2Chance = 40.0f;
    params.lengthFalloff = 0.1f;
    params.uScale = 1.0f;
    params.vScale = 0.25f;
    KscTreeRecord record;
    record.flags = KscTreeSways;
    record.barkTexture = "Bark.bmp";
    record.seed = seed;
    SetGrowthParams(record, params);
    SetVector(record.windDirection, D3DXVECTOR3(1, 0, 0));
    record.swayAngle = 3.0f;
    SetVector(record.baseSize, D3DXVECTOR3(0.5f, 0.5f, 2.0f));
    SetVector(record.growDirection, D3DXVECTOR3(0, 1, 0));
    return record;
}

// Every container's drawn mesh, for checking where it lives.
std::vector<ModelMeshContainer*> Containers(const HierarchyModel& model)
{
    std::vector<ModelMeshContainer*> containers;
    std::vector<D3DXFRAME*> frames{model.GetRootFrame()};
    while (!frames.empty())
    {
        D3DXFRAME* frame = frames.back();
        frames.pop_back();
        if (!frame)
            continue;
        for (D3DXMESHCONTAINER* c = frame->pMeshContainer; c; c = c->pNextMeshContainer)
            containers.push_back(static_cast<ModelMeshContainer*>(c));
        frames.push_back(frame->pFrameSibling);
        frames.push_back(frame->pFrameFirstChild);
    }
    return containers;
}

DWORD VertexCount(const HierarchyModel& model)
{
    DWORD vertices = 0;
    for (ModelMeshContainer* container : Containers(model))
        vertices += container->builder->GetVertexCount();
    return vertices;
}

class TreeRegrowthTest : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        folder.Write("Bark.bmp", SolidBmp(0x806040));
        KscWriter writer;
        float placed[16];
        KscSetIdentity(placed);
        placed[12] = 4.0f;
        WriteEntity(writer, KscTreeClass, SmallTree(7).Encode().value(), KscEditorAuthor, placed);
        WriteEntity(writer, KscTreeClass, SmallTree(5).Encode().value());
        ASSERT_TRUE(Load(writer));
        ASSERT_EQ(scene->GetTrees().size(), 2u);
    }
    void TearDown() override
    {
        regrowth.reset();
        SceneFixture::TearDown();
    }

    // Polls until the newest request has come back, as frames would; a build that met a bark the
    // scene had no id for yet is started again by the poll, so a few rounds may be needed.
    TreeRegrowth::Outcome Finish()
    {
        for (int round = 0; round < 4; ++round)
        {
            regrowth->WaitUntilIdle();
            TreeRegrowth::Outcome outcome = regrowth->Poll(*scene);
            if (outcome.kind != TreeRegrowth::Outcome::Nothing)
                return outcome;
        }
        ADD_FAILURE() << "the regrowth never finished";
        return {};
    }

    std::unique_ptr<TreeRegrowth> regrowth = std::make_unique<TreeRegrowth>();
};

TEST_F(TreeRegrowthTest, FinishedTreeIsMovedOntoTheScenesDeviceInTheTreesPlace)
{
    const DWORD attributes = scene->GetAttributeCount();
    const SceneObject* object = scene->GetTrees()[0].object;
    regrowth->Request(*scene, 0, SmallTree(21));
    EXPECT_TRUE(regrowth->IsBuilding());
    const TreeRegrowth::Outcome outcome = Finish();
    ASSERT_EQ(outcome.kind, TreeRegrowth::Outcome::Swapped) << outcome.problem;
    EXPECT_FALSE(regrowth->IsBuilding());

    TreeModel* tree = scene->GetTreeModel(0);
    EXPECT_EQ(tree->seed, 21u);
    EXPECT_EQ(scene->GetTrees()[0].object, object);
    EXPECT_EQ(object->world.m[3][0], 4.0f);
    EXPECT_EQ(scene->GetAttributeCount(), attributes) << "the bark kept its attribute";
    EXPECT_EQ(RefPtr<IDirect3DDevice9>::Adopt(tree->GetDevice()).Get(),
              static_cast<IDirect3DDevice9*>(device));
    const std::vector<ModelMeshContainer*> containers = Containers(*tree);
    ASSERT_FALSE(containers.empty());
    for (ModelMeshContainer* container : containers)
        EXPECT_EQ(RefPtr<IDirect3DDevice9>::Adopt(container->builder->GetDevice()).Get(),
                  static_cast<IDirect3DDevice9*>(device));
    EXPECT_TRUE(RefPtr<ID3DXAnimationController>::Adopt(tree->GetController())) << "it sways";

    // The same tree grown on the frame thread has the same vertices.
    TreeBuild direct = BuildTreeFromRecord(SmallTree(21), &scene->GetMaterialResolver(), device);
    ASSERT_TRUE(direct.tree);
    EXPECT_EQ(VertexCount(*tree), VertexCount(*direct.tree));
    // The moved meshes kept their adjacency: it is the adjacency of the tree made where it is drawn.
    const std::vector<ModelMeshContainer*> made = Containers(*direct.tree);
    ASSERT_EQ(made.size(), containers.size());
    for (std::size_t i = 0; i < made.size(); ++i)
    {
        const RefPtr<ID3DXBuffer> moved = RefPtr<ID3DXBuffer>::Adopt(containers[i]->builder->GetAdjacency());
        const RefPtr<ID3DXBuffer> here = RefPtr<ID3DXBuffer>::Adopt(made[i]->builder->GetAdjacency());
        ASSERT_TRUE(moved && here);
        ASSERT_EQ(moved->GetBufferSize(), here->GetBufferSize());
        EXPECT_EQ(std::memcmp(moved->GetBufferPointer(), here->GetBufferPointer(), here->GetBufferSize()), 0);
    }

    FirstPersonCamera camera(nullptr);
    device->ClearCalls();
    scene->Render(&camera, false);
    EXPECT_GT(device->CountCalls("DrawIndexedPrimitive"), 0u);
}

TEST_F(TreeRegrowthTest, BuildOvertakenByANewerRequestIsNeverSwappedIn)
{
    // One round first, so that the bark's id is known and each request is one build.
    regrowth->Request(*scene, 0, SmallTree(8));
    ASSERT_EQ(Finish().kind, TreeRegrowth::Outcome::Swapped);

    std::mutex gate;
    std::condition_variable changed;
    bool held = false, released = false;
    std::vector<std::uint64_t> built;
    regrowth->SetBuildObserver(
        [&](std::uint64_t request)
        {
            std::unique_lock lock(gate);
            built.push_back(request);
            if (!held)
            {
                held = true;
                changed.notify_all();
                changed.wait(lock, [&] { return released; });
            }
        });
    regrowth->Request(*scene, 0, SmallTree(31));
    {
        std::unique_lock lock(gate);
        changed.wait(lock, [&] { return held; });
    }
    // The first build is done but held; the edit that overtakes it arrives now.
    regrowth->Request(*scene, 0, SmallTree(32));
    EXPECT_EQ(regrowth->Poll(*scene).kind, TreeRegrowth::Outcome::Nothing);
    {
        std::lock_guard lock(gate);
        released = true;
    }
    changed.notify_all();
    regrowth->WaitUntilIdle();
    const TreeRegrowth::Outcome outcome = regrowth->Poll(*scene);
    ASSERT_EQ(outcome.kind, TreeRegrowth::Outcome::Swapped);
    EXPECT_EQ(scene->GetTreeModel(0)->seed, 32u);
    EXPECT_EQ(regrowth->Poll(*scene).kind, TreeRegrowth::Outcome::Nothing) << "the stale build never comes";
    EXPECT_EQ(scene->GetTreeModel(0)->seed, 32u);
    regrowth->SetBuildObserver(nullptr);
    EXPECT_EQ(built.size(), 2u);
}

// An edit while a build runs cancels it: the build stops early and the newest request is built
// next; a request between them is replaced while it waits, so it is never built at all.
TEST_F(TreeRegrowthTest, EditDuringABuildCancelsItAndBuildsTheNewest)
{
    regrowth->Request(*scene, 0, SmallTree(8));
    ASSERT_EQ(Finish().kind, TreeRegrowth::Outcome::Swapped);
    const std::uint64_t cancelledBefore = regrowth->CancelledBuilds();

    std::mutex gate;
    std::condition_variable changed;
    bool held = false, released = false;
    std::vector<std::uint64_t> started, built;
    regrowth->SetStartObserver(
        [&](std::uint64_t request)
        {
            std::unique_lock lock(gate);
            started.push_back(request);
            if (!held)
            {
                held = true;
                changed.notify_all();
                changed.wait(lock, [&] { return released; });
            }
        });
    regrowth->SetBuildObserver(
        [&](std::uint64_t request)
        {
            std::lock_guard lock(gate);
            built.push_back(request);
        });
    regrowth->Request(*scene, 0, SmallTree(31));
    {
        std::unique_lock lock(gate);
        changed.wait(lock, [&] { return held; });
    }
    // The first build has started and is held there; two edits arrive while it runs.
    regrowth->Request(*scene, 0, SmallTree(32));
    regrowth->Request(*scene, 0, SmallTree(33));
    {
        std::lock_guard lock(gate);
        released = true;
    }
    changed.notify_all();
    regrowth->WaitUntilIdle();
    const TreeRegrowth::Outcome outcome = regrowth->Poll(*scene);
    ASSERT_EQ(outcome.kind, TreeRegrowth::Outcome::Swapped) << outcome.problem;
    EXPECT_EQ(scene->GetTreeModel(0)->seed, 33u);
    EXPECT_EQ(regrowth->Poll(*scene).kind, TreeRegrowth::Outcome::Nothing);
    EXPECT_FALSE(regrowth->IsBuilding());
    EXPECT_EQ(regrowth->CancelledBuilds(), cancelledBefore + 1) << "the running build stopped early";
    regrowth->SetStartObserver(nullptr);
    regrowth->SetBuildObserver(nullptr);
    ASSERT_EQ(started.size(), 2u) << "the edit in between was never built";
    EXPECT_EQ(built, started);
    EXPECT_EQ(started[1], started[0] + 2);
}

// A regrown tree's lower detail, built later on the frame thread, draws under the scene's attribute
// ids as its full bark does: a bark the scene met after its first one has an id the tree's own
// numbering would not give.
TEST_F(TreeRegrowthTest, RegrownTreesLowDetailResolvesThroughTheScene)
{
    folder.Write("Moss.bmp", SolidBmp(0x408040));
    KscTreeRecord record = SmallTree(22, 3);
    record.barkTexture = "Moss.bmp";
    regrowth->Request(*scene, 0, record);
    ASSERT_EQ(Finish().kind, TreeRegrowth::Outcome::Swapped);
    TreeModel* tree = scene->GetTreeModel(0);
    ASSERT_EQ(tree->BuildLowDetail({40.0f, 0.5f, 4, 1.0f}), S_OK);
    std::size_t compared = 0;
    for (const ModelMeshContainer* full : Containers(*tree))
    {
        const ModelMeshContainer* low = tree->GetLowMesh(full);
        if (!low)
            continue;
        ASSERT_FALSE(full->materialIds.empty());
        EXPECT_NE(full->materialIds[0], 0u) << "the moss bark is not the scene's first material";
        EXPECT_EQ(low->materialIds, full->materialIds);
        ++compared;
    }
    EXPECT_GT(compared, 0u);
}

// A tree is moved onto the scene's device a part at a time: with a budget of one vertex each poll
// moves one branch mesh; the old tree is drawn until the last part is moved, and the new one draws
// on the scene's device. A newer request drops a tree part way.
TEST_F(TreeRegrowthTest, TreeIsMovedOverSeveralPollsAndSwappedInByTheLast)
{
    regrowth->Request(*scene, 0, SmallTree(8, 4));
    ASSERT_EQ(Finish().kind, TreeRegrowth::Outcome::Swapped);
    const std::size_t meshes = Containers(*scene->GetTreeModel(0)).size();
    ASSERT_GT(meshes, 2u) << "a tree of several trunks";
    regrowth->SetMoveBudget(1);

    TreeModel* old = scene->GetTreeModel(0);
    regrowth->Request(*scene, 0, SmallTree(50, 4));
    regrowth->WaitUntilIdle();
    ASSERT_EQ(regrowth->Poll(*scene).kind, TreeRegrowth::Outcome::Nothing);
    EXPECT_EQ(scene->GetTreeModel(0), old);
    // The edit that overtakes the tree part way onto the device.
    regrowth->Request(*scene, 0, SmallTree(51, 4));
    regrowth->WaitUntilIdle();
    std::size_t polls = 0;
    TreeRegrowth::Outcome outcome;
    while (regrowth->IsBuilding() && outcome.kind == TreeRegrowth::Outcome::Nothing && polls < 4 * meshes)
    {
        outcome = regrowth->Poll(*scene);
        ++polls;
        if (outcome.kind == TreeRegrowth::Outcome::Nothing)
        {
            EXPECT_EQ(scene->GetTreeModel(0), old);
        }
    }
    ASSERT_EQ(outcome.kind, TreeRegrowth::Outcome::Swapped) << outcome.problem;
    EXPECT_EQ(scene->GetTreeModel(0)->seed, 51u) << "the overtaken tree never swaps in";
    const std::size_t moved = Containers(*scene->GetTreeModel(0)).size();
    EXPECT_EQ(polls, moved) << "one branch mesh a poll";
    for (ModelMeshContainer* container : Containers(*scene->GetTreeModel(0)))
        EXPECT_EQ(RefPtr<IDirect3DDevice9>::Adopt(container->builder->GetDevice()).Get(),
                  static_cast<IDirect3DDevice9*>(device));

    FirstPersonCamera camera(nullptr);
    device->ClearCalls();
    scene->Render(&camera, false);
    EXPECT_GT(device->CountCalls("DrawIndexedPrimitive"), 0u);
}

// Staleness is per tree: an edit of one tree does not drop the build of another.
TEST_F(TreeRegrowthTest, RequestsForTwoTreesBothSwapIn)
{
    regrowth->Request(*scene, 0, SmallTree(40));
    regrowth->Request(*scene, 1, SmallTree(41));
    std::vector<std::size_t> swapped;
    for (int round = 0; round < 8 && swapped.size() < 2; ++round)
    {
        regrowth->WaitUntilIdle();
        const TreeRegrowth::Outcome outcome = regrowth->Poll(*scene);
        if (outcome.kind == TreeRegrowth::Outcome::Swapped)
            swapped.push_back(outcome.tree);
    }
    EXPECT_THAT(swapped, ::testing::UnorderedElementsAre(0u, 1u));
    EXPECT_EQ(scene->GetTreeModel(0)->seed, 40u);
    EXPECT_EQ(scene->GetTreeModel(1)->seed, 41u);
}

TEST_F(TreeRegrowthTest, RefusedRecordOrForgottenRequestLeavesTheOldTree)
{
    TreeModel* old = scene->GetTreeModel(0);
    KscTreeRecord ringless = SmallTree(9);
    ringless.ringVertices = 1;
    regrowth->Request(*scene, 0, ringless);
    const TreeRegrowth::Outcome outcome = Finish();
    EXPECT_EQ(outcome.kind, TreeRegrowth::Outcome::Refused);
    EXPECT_EQ(outcome.problem, "unusable parameters: ringVertices is below 2");
    EXPECT_EQ(scene->GetTreeModel(0), old);

    regrowth->Request(*scene, 0, SmallTree(10));
    regrowth->Forget();
    regrowth->WaitUntilIdle();
    EXPECT_EQ(regrowth->Poll(*scene).kind, TreeRegrowth::Outcome::Nothing);
    EXPECT_FALSE(regrowth->IsBuilding());
    EXPECT_EQ(scene->GetTreeModel(0), old);
}
} // namespace
