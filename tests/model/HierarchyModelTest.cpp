// The hierarchy model on the recording device: combined matrices, the order frames are drawn in,
// the skinned drawing paths with the palette and blend states each draw sees, skeleton markers,
// the controller operations, and that building and releasing leaves every count as it was.

#include "ModelTestSupport.h"

#include "model/AnimationSetWrapper.h"
#include "support/CallResolver.h"
#include "support/XFileWriter.h"

#include <filesystem>
#include <fstream>

namespace
{
using HierarchyModelTest = ModelFixture;

// Returned by value so that calls can be multiplied in place. D3DX uses row vectors: the offset
// sits in _41, _42 and _43, and in a product the left matrix is applied first.
D3DXMATRIX Translation(float x, float y, float z)
{
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

D3DXMATRIX RotationZ(float radians)
{
    D3DXMATRIX m;
    D3DXMatrixRotationZ(&m, radians);
    return m;
}

// The arguments are the controller's maximum numbers of outputs, sets, tracks and events. The
// caller owns the one reference returned. A failed creation is reported by EXPECT, which doesn't
// stop the test, so the result may then be null.
ID3DXAnimationController* MakeController(UINT outputs, UINT sets, UINT tracks, UINT events)
{
    ID3DXAnimationController* controller = nullptr;
    EXPECT_EQ(D3DXCreateAnimationController(outputs, sets, tracks, events, &controller), S_OK);
    return controller;
}

// Builds a looping set with one animation, named "Root" to match the output that a test registers
// for the root frame. At 4800 ticks a second its two keys move x from 0 to 1 in one second, so
// position 0.5 is tick 2400 and gives x = 0.5. The caller releases the set.
ID3DXKeyframedAnimationSet* MakeSet(const char* name)
{
    ID3DXKeyframedAnimationSet* set = nullptr;
    EXPECT_EQ(D3DXCreateKeyframedAnimationSet(name, 4800.0, D3DXPLAY_LOOP, 1, 0, nullptr, &set), S_OK);
    const D3DXKEY_VECTOR3 keys[2] = {{0.0f, {0, 0, 0}}, {4800.0f, {1, 0, 0}}};
    // The three counts are scale, rotation and translation keys: 0, 0 and 2. The two key arrays
    // without entries are therefore null.
    set->RegisterAnimationSRTKeys("Root", 0, 0, 2, nullptr, nullptr, keys, nullptr);
    return set;
}

TEST_F(HierarchyModelTest, WithoutAHierarchyTimeCallsLeaveTheControllerAlone)
{
    ID3DXAnimationController* controller = MakeController(1, 1, 2, 30);
    // Starting from 2.0 makes both mistakes visible: a stray advance would give 3.0 and a stray
    // reset 0.0.
    controller->AdvanceTime(2.0, nullptr);
    model.SetController(controller, false);

    model.AdvanceTime(1.0, true, nullptr);
    EXPECT_DOUBLE_EQ(controller->GetTime(), 2.0);
    model.ResetTime(true);
    EXPECT_DOUBLE_EQ(controller->GetTime(), 2.0);

    // With a root frame in place the same two calls reach the controller: 2.0 + 1.0 = 3.0, then
    // back to 0.0.
    model.SetRoot(AddFrame(allocator, "Root", 0, 0, 0, nullptr));
    model.AdvanceTime(1.0, false, nullptr);
    EXPECT_DOUBLE_EQ(controller->GetTime(), 3.0);
    model.ResetTime(false);
    EXPECT_DOUBLE_EQ(controller->GetTime(), 0.0);
    // Drops the reference that MakeController returned; the model holds one of its own.
    controller->Release();
}

TEST_F(HierarchyModelTest, CombinedMatricesComposeLocalTimesParentFromTheWorldMatrix)
{
    // Root (turned and moved) with a sibling; the root's child composes with the root's matrix.
    ModelFrame* root = AddFrame(allocator, "Root", 0, 0, 0, nullptr);
    // The rotation is the left factor, so the frame turns about its own origin and is moved
    // afterwards. Swapping the factors would turn the offset as well and put the root at (0, 1,
    // 0).
    root->TransformationMatrix = RotationZ(1.5707964f) * Translation(1, 0, 0);
    ModelFrame* sibling = AddFrame(allocator, "Sibling", 0, 5, 0, nullptr);
    // A frame made with a null parent is not linked to anything, so the sibling link is set by
    // hand.
    root->pFrameSibling = sibling;
    ModelFrame* child = AddFrame(allocator, "Child", 2, 0, 0, root);
    model.SetRoot(root);

    // A null matrix stands for the identity, and true recomputes the frames' combined matrices
    // within the call.
    model.SetWorldMatrix(nullptr, true);
    EXPECT_TRUE(MatricesNear(model.GetWorldMatrix(), Translation(0, 0, 0)));
    EXPECT_TRUE(MatricesNear(root->combinedMatrix, root->TransformationMatrix));
    EXPECT_TRUE(MatricesNear(sibling->combinedMatrix, sibling->TransformationMatrix));
    EXPECT_TRUE(
        MatricesNear(child->combinedMatrix, child->TransformationMatrix * root->TransformationMatrix));
    // The child's origin: (2, 0, 0) turned a quarter about z is (0, 2, 0), then moved by (1, 0, 0).
    EXPECT_NEAR(child->combinedMatrix._41, 1.0f, 1e-5f);
    // Leaving out the root's rotation would give (3, 0, 0) here, and multiplying in the wrong
    // order would also miss (1, 2, 0), so the two checks pin down the order of composition.
    EXPECT_NEAR(child->combinedMatrix._42, 2.0f, 1e-5f);

    const D3DXMATRIX world = Translation(0, 0, 10);
    // With false the new world matrix is stored but the combined matrices keep their old values
    // until the next update.
    model.SetWorldMatrix(&world, false);
    EXPECT_TRUE(MatricesNear(root->combinedMatrix, root->TransformationMatrix))
        << "frames were not to be updated";
    // An advance of zero with the update flag set is enough to bring the stored world matrix into
    // the frames, even though this model has no controller.
    model.AdvanceTime(0.0, true, nullptr);
    EXPECT_TRUE(MatricesNear(root->combinedMatrix, root->TransformationMatrix * world));
    EXPECT_TRUE(MatricesNear(sibling->combinedMatrix, sibling->TransformationMatrix * world));
    EXPECT_TRUE(MatricesNear(child->combinedMatrix,
                             child->TransformationMatrix * root->TransformationMatrix * world));
}

// The walk handles a frame, then its sibling chain, then its children, recursively. Here that
// gives Root, First, Second; Second has no child, so the walk returns to First and takes
// FirstChild, and last returns to Root and takes RootChild.
TEST_F(HierarchyModelTest, FramesAreDrawnBeforeTheirSiblingsWalkWhichComesBeforeTheirChildren)
{
    ModelFrame* root = AddFrame(allocator, "Root", 0, 0, 0, nullptr);
    ModelFrame* first = AddFrame(allocator, "First", 0, 0, 0, nullptr);
    ModelFrame* second = AddFrame(allocator, "Second", 0, 0, 0, nullptr);
    root->pFrameSibling = first;
    first->pFrameSibling = second;
    ModelFrame* firstChild = AddFrame(allocator, "FirstChild", 0, 0, 0, first);
    ModelFrame* rootChild = AddFrame(allocator, "RootChild", 0, 0, 0, root);
    model.SetRoot(root);
    model.SetWorldMatrix(nullptr, true);
    // Building the frames may have left calls in the record; clearing it keeps the order below to
    // what Draw does.
    device->ClearCalls();

    model.Draw();
    std::vector<const void*> order;
    // None of these frames has a mesh, so there are no draws to look at. The world transform set
    // for a frame shows the visit instead, and the recorded pointer tells which frame's combined
    // matrix it was.
    for (const RecordedCall& call : device->Calls())
        if (std::strcmp(call.name, "SetTransform") == 0 && call.args[0] == D3DTS_WORLD)
            order.push_back(call.object);
    const std::vector<const void*> expected = {&root->combinedMatrix, &first->combinedMatrix,
                                               &second->combinedMatrix, &firstChild->combinedMatrix,
                                               &rootChild->combinedMatrix};
    EXPECT_EQ(order, expected);
}

TEST_F(HierarchyModelTest, UnskinnedContainersDrawOnlyTheSubsetsOfTheFilter)
{
    // Scene attribute ids 10 + the material's index; the builders have no table of their own.
    CallResolver resolver(
        [](const char*, const D3DMATERIAL9*, const D3DXEFFECTINSTANCE*) -> DWORD
        {
            // The counter alternates the ids, so the two materials of either container become 10
            // and 11.
            static DWORD next = 0;
            return 10 + next++ % 2;
        });
    // The resolver has to be in place before the root frame is set, as a model with a hierarchy
    // refuses one.
    ASSERT_TRUE(model.SetMaterialResolver(&resolver));
    ModelFrame* root = AddFrame(allocator, "Root", 0, 0, 0, nullptr);
    // An entry in the attribute list stands for two triangles: {0, 1, 1} gives subset 0 two faces
    // and subset 1 four, while {0, 1} gives two and two.
    AddContainer(root, {0, 1, 1});
    AddContainer(root, {0, 1});
    model.SetRoot(root);
    device->ClearCalls();

    // Filter 10 picks the first subset of both containers, hence 2 and 2; filter 11 picks the
    // second, hence 4 and 2. Filter 0 matches nothing, because the filter is compared with the
    // resolved ids and not with the mesh's own attribute numbers. Without a filter the containers
    // are drawn in the order they were added.
    const struct
    {
        DWORD filter;
        std::vector<DWORD> primitives; // per draw
    } cases[] = {{10, {2, 2}}, {11, {4, 2}}, {0, {}}, {kAllSubsets, {2, 4, 2, 2}}};
    for (const auto& c : cases)
    {
        device->ClearCalls();
        if (c.filter == kAllSubsets)
            model.Draw();
        else
            model.DrawSubset(c.filter);
        std::vector<DWORD> primitives;
        // Argument 5 of DrawIndexedPrimitive is the primitive count.
        for (const RecordedCall* draw : IndexedDraws())
            primitives.push_back(draw->args[5]);
        EXPECT_EQ(primitives, c.primitives) << "filter " << c.filter;
    }
}

// Three bone frames under the root, each with a child so that markers have somewhere to point.
struct Skeleton
{
    ModelFrame* root;
    ModelFrame* bones[3];
};

// The bones stand at x = 1, 2 and 3, with their tips two units up in y, so no two bones share a
// matrix. AddFrame puts a new child in front of the older ones, which makes the order under the
// root Bone2, Bone1, Bone0.
Skeleton MakeSkeleton(FrameAllocator& allocator)
{
    Skeleton skeleton{};
    skeleton.root = AddFrame(allocator, "Root", 0, 0, 0, nullptr);
    for (int b = 0; b < 3; ++b)
    {
        const std::string name = "Bone" + std::to_string(b);
        skeleton.bones[b] = AddFrame(allocator, name.c_str(), float(b + 1), 0, 0, skeleton.root);
        AddFrame(allocator, (name + "Tip").c_str(), 0, 2, 0, skeleton.bones[b]);
    }
    return skeleton;
}

// Bone b gets an offset of 10 * (b + 1) along z while the skeleton's bones differ in x, so a
// palette entry shows which offset and which frame went into it. A combination lists its attribute
// id, first face, face count and the bone in each matrix slot. The caller owns one reference on
// the skin and must release it.
FakeSkin* MakeSkin(DWORD bones, DWORD influences, std::vector<FakeCombination> combinations)
{
    FakeSkin* skin = FakeSkin::Create();
    skin->SetBones(bones);
    for (DWORD b = 0; b < bones; ++b)
        skin->offsets[b] = Translation(0, 0, float(b + 1) * 10);
    skin->faceInfluences = influences;
    skin->reportedInfluences = influences;
    skin->combinations = std::move(combinations);
    return skin;
}

TEST_F(HierarchyModelTest, IndexedBlendingSetsThePaletteOfEachCombinationItDraws)
{
    Skeleton skeleton = MakeSkeleton(allocator);
    model.SetRoot(skeleton.root);
    // Combination 0 (attribute 0) uses bones 0 and 1; combination 1 (attribute 1) bone 2 in slot 0
    // and bone 0 in slot 2.
    FakeSkin* skin = MakeSkin(3, 2, {{0, 0, 2, {0, 1}}, {1, 2, 4, {2, kUnusedBone, 0}}});
    // The mesh's faces agree with the combinations: one pair with attribute 0, then two pairs with
    // attribute 1, which are the faces 2 to 5 of combination 1.
    ModelMeshContainer* container = AddContainer(skeleton.root, {0, 1, 1}, skin);
    ASSERT_EQ(container->skinningMethod, IndexedBlending);
    // Binding needs both the frames and the container to exist, so it comes after AddContainer and
    // before the first skinned draw.
    ASSERT_EQ(model.SetupBoneMatrixPointers(skeleton.root), S_OK);
    model.SetWorldMatrix(nullptr, true);
    device->ClearCalls();

    model.DrawSubset(1);
    const std::vector<const RecordedCall*> draws = IndexedDraws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->args[5], 4u) << "the faces of combination 1";
    // This is the state the device had at the moment of the draw. Asking the device afterwards
    // would show the values the model put back.
    const DeviceState& state = device->DrawState(*draws[0]);
    EXPECT_EQ(state.renderStates[D3DRS_VERTEXBLEND], 1u) << "two influences blend with one weight";
    EXPECT_EQ(state.renderStates[D3DRS_INDEXEDVERTEXBLENDENABLE], DWORD(TRUE));
    EXPECT_FALSE(state.softwareVertexProcessing);
    // A palette entry is the bone's offset matrix times its frame's combined matrix. Slot 0 holds
    // bone 2, so its translation is (3, 0, 30); slot 2 holds bone 0 and has (1, 0, 10).
    EXPECT_TRUE(MatricesNear(state.world[0], skin->offsets[2] * skeleton.bones[2]->combinedMatrix));
    EXPECT_TRUE(MatricesNear(state.world[2], skin->offsets[0] * skeleton.bones[0]->combinedMatrix));
    // Counts how often a given transform was set, which the matrix values alone can't show.
    auto transformsOf = [&](DWORD state)
    {
        int count = 0;
        for (const RecordedCall& call : device->Calls())
            count += std::strcmp(call.name, "SetTransform") == 0 && call.args[0] == state ? 1 : 0;
        return count;
    };
    // Slot 1 is used by combination 0 and empty in combination 1. A call for it would mean that
    // the palette of a combination outside the filter was loaded, or that an unused slot was
    // written.
    EXPECT_EQ(transformsOf(D3DTS_WORLDMATRIX(2)), 1);
    EXPECT_EQ(transformsOf(D3DTS_WORLDMATRIX(1)), 0) << "only the entries the combination uses";

    // Blending must be off again after the draw, or an unskinned mesh drawn next would be blended
    // with whatever is left in the palette.
    DWORD value = 0;
    device->GetRenderState(D3DRS_VERTEXBLEND, &value);
    EXPECT_EQ(value, DWORD(D3DVBF_DISABLE));
    device->GetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, &value);
    EXPECT_EQ(value, DWORD(FALSE));

    device->ClearCalls();
    // A filter that matches nothing issues no draw, and the full draw after it still reaches both
    // combinations.
    model.DrawSubset(7);
    EXPECT_TRUE(IndexedDraws().empty()) << "no combination has attribute 7";
    model.Draw();
    EXPECT_EQ(IndexedDraws().size(), 2u);
    skin->Release();
}

// One attribute's draw visits only the containers that have it, from lists the model keeps: they
// must follow a pose that moved and containers made since the last draw.
TEST_F(HierarchyModelTest, DrawingAnAttributeFollowsTheNewPoseAndContainersMadeSinceTheLastDraw)
{
    Skeleton skeleton = MakeSkeleton(allocator);
    model.SetRoot(skeleton.root);
    // Bone 1 sits in matrix slot 0, so its palette entry is found in world[0] and not in world[1].
    FakeSkin* skin = MakeSkin(3, 1, {{0, 0, 2, {1}}});
    AddContainer(skeleton.root, {0}, skin);
    ASSERT_EQ(model.SetupBoneMatrixPointers(skeleton.root), S_OK);
    model.SetWorldMatrix(nullptr, true);
    // This first draw matters even though nothing is checked: it gives the model the chance to
    // keep its lists, which the later steps then have to outdate.
    model.DrawSubset(0);

    // Writing the frame's local matrix changes nothing drawn until the combined matrices are
    // recomputed, which the SetWorldMatrix call with true does.
    D3DXMatrixTranslation(&skeleton.bones[1]->TransformationMatrix, 0, 7, 0);
    const D3DXMATRIX world = Translation(100, 0, 0);
    model.SetWorldMatrix(&world, true);
    device->ClearCalls();
    model.DrawSubset(0);
    ASSERT_EQ(IndexedDraws().size(), 1u);
    // The root is at the identity, so the expected translation is (0, 0, 20) + (0, 7, 0) + (100,
    // 0, 0) = (100, 7, 20).
    EXPECT_TRUE(MatricesNear(device->DrawState(*IndexedDraws()[0]).world[0],
                             skin->offsets[1] * Translation(0, 7, 0) * world))
        << "the bone matrix of the pose after the move";

    // An unskinned container on a new frame, through the model's allocator.
    ModelFrame* added = AddFrame(allocator, "Added", 0, 0, 3, skeleton.bones[2]);
    AddContainer(added, {0, 0});
    // The new frame needs a combined matrix of its own before it is drawn. Bone2 lies at x = 3 and
    // the frame at z = 3 below it, so with the world matrix it ends up at (103, 0, 3).
    model.SetWorldMatrix(&world, true);
    device->ClearCalls();
    model.DrawSubset(0);
    const std::vector<const RecordedCall*> draws = IndexedDraws();
    ASSERT_EQ(draws.size(), 2u);
    // The new container has no skin, so its draw uses the frame's combined matrix directly with no
    // offset in front.
    EXPECT_TRUE(MatricesNear(device->DrawState(*draws[1]).world[0], added->combinedMatrix));
    EXPECT_TRUE(model.DrawsAttribute(0));
    EXPECT_FALSE(model.DrawsAttribute(1));
    skin->Release();
}

TEST_F(HierarchyModelTest, OneInfluenceBlendsThroughOneMatrixAndSoftwarePalettesSwitchProcessing)
{
    Skeleton skeleton = MakeSkeleton(allocator);
    model.SetRoot(skeleton.root);
    // A palette of 8 entries halves to 4 with normals: fewer than 5 influences, so the mesh is
    // made for software processing.
    device->Caps().MaxVertexBlendMatrixIndex = 7;
    FakeSkin* single = MakeSkin(3, 1, {{0, 0, 2, {1}}});
    FakeSkin* wide = MakeSkin(3, 5, {{0, 0, 2, {0, 1, 2}}});
    AddContainer(skeleton.root, {0}, single);
    ModelMeshContainer* software = AddContainer(skeleton.bones[0], {0}, wide);
    ASSERT_TRUE(software->softwareVertexProcessing);
    ASSERT_EQ(model.SetupBoneMatrixPointers(skeleton.root), S_OK);
    device->ClearCalls();

    model.Draw();
    const std::vector<const RecordedCall*> draws = IndexedDraws();
    ASSERT_EQ(draws.size(), 2u);
    // The usual rule of influences minus one would give 0 here, which is D3DVBF_DISABLE. One
    // influence needs D3DVBF_0WEIGHTS instead, so that the vertices still go through the single
    // matrix.
    EXPECT_EQ(device->DrawState(*draws[0]).renderStates[D3DRS_VERTEXBLEND], DWORD(D3DVBF_0WEIGHTS));
    EXPECT_FALSE(device->DrawState(*draws[0]).softwareVertexProcessing);
    // Five influences give 5 - 1 = 4 under the usual rule.
    EXPECT_EQ(device->DrawState(*draws[1]).renderStates[D3DRS_VERTEXBLEND], 4u);
    EXPECT_TRUE(device->DrawState(*draws[1]).softwareVertexProcessing);
    EXPECT_FALSE(device->GetSoftwareVertexProcessing()) << "switched back off after the container";
    single->Release();
    wide->Release();
}

// Without an indexed palette each combination loads its own matrices, and the device's matrix
// limit decides which can be drawn in hardware. Those groups come first, so that one drawing pass
// switches to software processing once at most, after the last hardware group.
TEST_F(HierarchyModelTest, NonIndexedBlendingDrawsGroupsTheDeviceCanBlendFirst)
{
    Skeleton skeleton = MakeSkeleton(allocator);
    model.SetRoot(skeleton.root);
    // An index limit of 0 rules out the indexed palette, and two blend matrices are fewer than
    // combination 0 needs. Both must be set before the container is made, because it picks its
    // method then.
    device->Caps().MaxVertexBlendMatrixIndex = 0;
    device->Caps().MaxVertexBlendMatrices = 2;
    // Combination 0 needs three matrices, so it is drawn last and in software.
    FakeSkin* skin =
        MakeSkin(3, 3, {{0, 0, 2, {0, 1, 2}}, {1, 2, 2, {2}}, {1, 4, 2, {kUnusedBone, 1, kUnusedBone}}});
    ModelMeshContainer* container = AddContainer(skeleton.root, {0, 1, 1}, skin);
    ASSERT_EQ(container->skinningMethod, NonIndexedBlending);
    // What a combination needs is its highest used slot plus one, not the number of bones in it.
    // Combination 1 uses slot 0 and needs one matrix; combination 2 uses just slot 1 and needs
    // two. Both fit the limit of two and keep their order; combination 0 needs three and goes to
    // the end.
    EXPECT_EQ(container->groupOrder, (std::vector<DWORD>{1, 2, 0}));
    EXPECT_EQ(container->hardwareGroupCount, 2u);
    ASSERT_EQ(model.SetupBoneMatrixPointers(skeleton.root), S_OK);
    model.SetWorldMatrix(nullptr, true);
    device->ClearCalls();

    model.Draw();
    const std::vector<const RecordedCall*> draws = IndexedDraws();
    ASSERT_EQ(draws.size(), 3u);
    // The second draw is combination 2, following the group order {1, 2, 0}.
    const DeviceState& second = device->DrawState(*draws[1]);
    EXPECT_EQ(second.renderStates[D3DRS_VERTEXBLEND], 1u) << "slot 1 is the highest bone slot used";
    EXPECT_TRUE(MatricesNear(second.world[1], skin->offsets[1] * skeleton.bones[1]->combinedMatrix));
    EXPECT_FALSE(second.softwareVertexProcessing);
    const DeviceState& last = device->DrawState(*draws[2]);
    // Three matrices blend with two weights; the last weight follows from the others.
    EXPECT_EQ(last.renderStates[D3DRS_VERTEXBLEND], 2u);
    EXPECT_TRUE(last.softwareVertexProcessing);
    EXPECT_TRUE(MatricesNear(last.world[2], skin->offsets[2] * skeleton.bones[2]->combinedMatrix));
    EXPECT_FALSE(device->GetSoftwareVertexProcessing());
    DWORD blend = 0;
    device->GetRenderState(D3DRS_VERTEXBLEND, &blend);
    EXPECT_EQ(blend, DWORD(D3DVBF_DISABLE));

    // Filter 0 selects just the software group, so the hardware groups before it are skipped
    // without a draw. The switch to software processing must not depend on one of them having been
    // drawn.
    device->ClearCalls();
    model.DrawSubset(0);
    ASSERT_EQ(IndexedDraws().size(), 1u);
    EXPECT_TRUE(device->DrawState(*IndexedDraws()[0]).softwareVertexProcessing)
        << "software processing starts where the hardware groups end, whatever the filter";
    skin->Release();
}

// Binding looks up a frame for each bone name of a skin and stores the address of that frame's
// combined matrix. A name without a frame makes the whole call fail with D3DERR_INVALIDCALL.
TEST_F(HierarchyModelTest, EveryBoneOfEverySkinnedContainerIsBoundOrTheBindingFails)
{
    Skeleton skeleton = MakeSkeleton(allocator);
    model.SetRoot(skeleton.root);
    FakeSkin* first = MakeSkin(2, 1, {{0, 0, 2, {0}}});
    FakeSkin* second = MakeSkin(3, 1, {{0, 0, 2, {2}}});
    ModelMeshContainer* a = AddContainer(skeleton.root, {0}, first);
    ModelMeshContainer* b = AddContainer(skeleton.root, {0}, second);
    ASSERT_EQ(model.SetupBoneMatrixPointers(skeleton.root), S_OK);
    ASSERT_EQ(a->boneMatrixPointers.size(), 2u);
    ASSERT_EQ(b->boneMatrixPointers.size(), 3u) << "the second container of a frame is bound too";
    // The pointer leads to the frame's own matrix and not to a copy, which is why later pose
    // updates reach the skin without binding again.
    EXPECT_EQ(b->boneMatrixPointers[2], &skeleton.bones[2]->combinedMatrix);

    // The skeleton has "Bone1". The binding succeeded a moment ago, so the changed case of this
    // one name is what makes the second call fail.
    second->names[1] = "bone1"; // frame names are exact
    EXPECT_EQ(model.SetupBoneMatrixPointers(skeleton.root), D3DERR_INVALIDCALL);
    first->Release();
    second->Release();
}

// Where two frames share a bone's name, the bone follows the one D3DXFrameFind finds first: a
// frame's children are searched before its next sibling.
TEST_F(HierarchyModelTest, ABoneNamedTwiceFollowsTheFrameFoundFirst)
{
    Skeleton skeleton = MakeSkeleton(allocator);
    model.SetRoot(skeleton.root);
    // Root's children run newest first (Bone2, Bone1, Bone0), so this frame below Bone2 comes
    // before the Bone1 that is Root's child.
    ModelFrame* earlier = AddFrame(allocator, "Bone1", 0, 5, 0, skeleton.bones[2]);
    // Confirms the arrangement before the model is tested: if the lookup found the other Bone1,
    // the checks below would prove nothing.
    ASSERT_EQ(D3DXFrameFind(skeleton.root, "Bone1"), earlier);
    FakeSkin* skin = MakeSkin(3, 1, {{0, 0, 2, {1}}});
    ModelMeshContainer* container = AddContainer(skeleton.root, {0}, skin);
    ASSERT_EQ(model.SetupBoneMatrixPointers(skeleton.root), S_OK);
    ASSERT_EQ(container->boneMatrixPointers.size(), 3u);
    // Bones 0 and 2 have unique names and show that the duplicate affects bone 1 alone.
    EXPECT_EQ(container->boneMatrixPointers[0], &skeleton.bones[0]->combinedMatrix);
    EXPECT_EQ(container->boneMatrixPointers[1], &earlier->combinedMatrix);
    EXPECT_EQ(container->boneMatrixPointers[2], &skeleton.bones[2]->combinedMatrix);
    skin->Release();
}

// Overlays the raw vertex bytes of the marker draws, so its layout must match D3DFVF_XYZ |
// D3DFVF_DIFFUSE: 12 bytes of position and 4 of colour, 16 together, which is the stride checked
// below.
struct MarkerVertex
{
    D3DXVECTOR3 position;
    D3DCOLOR colour;
};

// A marker is a line list in its own space, placed by a world matrix that puts its origin at the
// bone and turns it towards the child. The test transforms the recorded vertices by that matrix
// and compares the results with the frames' positions.
TEST_F(HierarchyModelTest, SkeletonMarkersRunFromEachBoneToItsFirstChild)
{
    ModelFrame* root = AddFrame(allocator, "Root", 0, 0, 0, nullptr);
    ModelFrame* across = AddFrame(allocator, "Across", 1, 2, 3, root);
    AddFrame(allocator, "AcrossEnd", 4, 0, 0, across);
    ModelFrame* upward = AddFrame(allocator, "Upward", -5, 0, 0, root);
    AddFrame(allocator, "UpwardEnd", 0, 3, 0, upward);
    AddFrame(allocator, "Leaf", 0, 0, 7, root);
    model.SetRoot(root);
    model.SetWorldMatrix(nullptr, true);
    // Bone names match frames without regard to case; the leaf has no child and gets no marker.
    FakeSkin* skin = MakeSkin(3, 1, {{0, 0, 2, {0}}});
    skin->names = {"ACROSS", "upward", "Leaf"};
    // The markers take their bones from the names in a skin, so a container with one is needed.
    // The bone pointers are not set up here, which shows that drawing the skeleton does not depend
    // on them.
    AddContainer(root, {0}, skin);
    device->ClearCalls();

    model.DrawSkeleton(nullptr);
    std::vector<const RecordedCall*> draws;
    for (const RecordedCall& call : device->Calls())
        if (std::strcmp(call.name, "DrawPrimitiveUP") == 0)
            draws.push_back(&call);
    ASSERT_EQ(draws.size(), 2u);

    // The ends follow from the frames: Across at (1, 2, 3) with a child 4 along x gives (5, 2, 3),
    // and Upward at (-5, 0, 0) with a child 3 along y gives (-5, 3, 0).
    const struct
    {
        D3DXVECTOR3 from, to;
        D3DXVECTOR3 localY; // where the marker's local +y points
    } expected[] = {
        {{1, 2, 3}, {5, 2, 3}, {0, 1, 0}}, {{-5, 0, 0}, {-5, 3, 0}, {0, 0, -1}}, // nearly vertical: up is -z
    };
    for (int m = 0; m < 2; ++m)
    {
        const RecordedCall& draw = *draws[m];
        EXPECT_EQ(draw.args[0], DWORD(D3DPT_LINELIST));
        // Nine lines: one red along the bone, four blue spokes and four green ring edges, 18
        // vertices in all.
        EXPECT_EQ(draw.args[1], 9u);
        EXPECT_EQ(draw.args[2], 16u);
        const DeviceState& state = device->DrawState(draw);
        // With the depth test passing everywhere, the markers stay visible through the mesh around
        // them.
        EXPECT_EQ(state.renderStates[D3DRS_ZFUNC], DWORD(D3DCMP_ALWAYS));
        EXPECT_EQ(state.renderStates[D3DRS_LIGHTING], DWORD(FALSE));
        EXPECT_EQ(state.fvf, DWORD(D3DFVF_XYZ | D3DFVF_DIFFUSE));

        // DrawPrimitiveUP takes its vertices from the caller's memory, so the test reads the bytes
        // the recording device kept for this draw.
        const std::vector<BYTE>& bytes = device->UserVertices(draw);
        ASSERT_EQ(bytes.size(), 18u * sizeof(MarkerVertex));
        const auto* vertices = reinterpret_cast<const MarkerVertex*>(bytes.data());
        const D3DXMATRIX world(state.world[0]);
        auto placed = [&](int i)
        {
            D3DXVECTOR3 out;
            D3DXVec3TransformCoord(&out, &vertices[i].position, &world);
            return out;
        };
        auto near = [](const D3DXVECTOR3& a, const D3DXVECTOR3& b)
        { return std::abs(a.x - b.x) < 1e-4f && std::abs(a.y - b.y) < 1e-4f && std::abs(a.z - b.z) < 1e-4f; };
        const D3DXVECTOR3 from = expected[m].from, to = expected[m].to;
        EXPECT_TRUE(near(placed(0), from)) << "marker " << m;
        EXPECT_TRUE(near(placed(1), to)) << "marker " << m;
        // The first spoke starts 0.7 units from the bone along the marker's local y. The distance
        // is the same for the bones of length 4 and 3, so the ring does not grow with the bone.
        EXPECT_TRUE(near(placed(2), from + 0.7f * expected[m].localY)) << "marker " << m;
        // Spokes take the vertices 2 to 9 in pairs, so the odd indices are their far ends.
        for (int i = 3; i < 10; i += 2)
            EXPECT_TRUE(near(placed(i), to)) << "blue lines end at the child, marker " << m;
        // Vertices 0 and 1 are red, 2 to 9 blue and 10 to 17 green, in ARGB order with full alpha.
        for (int i = 0; i < 18; ++i)
            EXPECT_EQ(vertices[i].colour, i < 2 ? 0xFFFF0000u : i < 10 ? 0xFF0000FFu : 0xFF00FF00u) << i;
        // The green ring joins the four spokes' starts in turn.
        for (int i = 10; i < 18; i += 2)
            EXPECT_TRUE(near(vertices[i + 1].position, vertices[i + 2 < 18 ? i + 2 : 10].position)) << i;
    }
    // Lighting and the depth comparison must be back at these values after the markers, or the
    // meshes drawn next would be unlit and ignore depth.
    DWORD value = 0;
    device->GetRenderState(D3DRS_LIGHTING, &value);
    EXPECT_EQ(value, DWORD(TRUE));
    device->GetRenderState(D3DRS_ZFUNC, &value);
    EXPECT_EQ(value, DWORD(D3DCMP_LESSEQUAL));
    skin->Release();
}

TEST_F(HierarchyModelTest, ADetachedControllerBelongsToTheCallerAndFramesStillUpdate)
{
    ModelFrame* root = AddFrame(allocator, "Root", 0, 0, 0, nullptr);
    model.SetRoot(root);
    ID3DXAnimationController* controller = MakeController(1, 1, 2, 30);
    model.SetController(controller, false);
    // One reference belongs to the test and one to the model.
    EXPECT_EQ(RefCount(controller), 2u);

    // Detaching hands over the model's reference without adding one, so the count stays at 2 and
    // the test has to release both pointers, although they are the same object.
    ID3DXAnimationController* detached = model.DetachController();
    EXPECT_EQ(detached, controller);
    EXPECT_EQ(RefCount(controller), 2u) << "the model's reference went to the caller";
    EXPECT_EQ(model.GetController(), nullptr);
    root->TransformationMatrix = Translation(3, 0, 0);
    // Without a controller nothing animates the frames, but the combined matrices are still
    // recomputed from the local ones.
    model.AdvanceTime(0.5, true, nullptr);
    EXPECT_FLOAT_EQ(root->combinedMatrix._41, 3.0f);
    // Track operations need a controller and fail with D3DERR_INVALIDCALL without one.
    EXPECT_EQ(model.SetTrackAnimationSet(0, nullptr), D3DERR_INVALIDCALL);
    detached->Release();
    controller->Release();
}

TEST_F(HierarchyModelTest, SetControllerAtTimeZeroWritesTheCurrentPoseIntoTheFrames)
{
    ModelFrame* root = AddFrame(allocator, "Root", 0, 0, 0, nullptr);
    model.SetRoot(root);
    ID3DXAnimationController* controller = MakeController(1, 1, 2, 30);
    ID3DXKeyframedAnimationSet* set = MakeSet("Walk");
    // The output writes straight into the frame's local matrix and is matched by name with the
    // animation "Root" that MakeSet registers.
    controller->RegisterAnimationOutput("Root", &root->TransformationMatrix, nullptr, nullptr, nullptr);
    controller->RegisterAnimationSet(set);
    controller->SetTrackAnimationSet(0, set);
    // Half a second is tick 2400 of 4800, halfway between the keys, so x must become 0.5.
    controller->SetTrackPosition(0, 0.5);

    // No time is advanced in this test; the pose reaches the frame through this call alone.
    model.SetController(controller, true);
    EXPECT_FLOAT_EQ(root->TransformationMatrix._41, 0.5f);
    set->Release();
    controller->Release();
}

TEST_F(HierarchyModelTest, ControllersAreClonedUpToTheMinimumsAndTheirSetsWrappedInOrder)
{
    model.SetRoot(AddFrame(allocator, "Root", 0, 0, 0, nullptr));
    EXPECT_EQ(model.WrapAnimationSets(), D3DERR_INVALIDCALL) << "no controller";
    // Room for three sets is enough for the test, while one track and one event lie below the
    // minimums of 2 and 30. Growing must raise those two and leave the outputs and sets as they
    // are.
    ID3DXAnimationController* small = MakeController(1, 3, 1, 1);
    model.SetController(small, false);
    EXPECT_EQ(model.WrapAnimationSets(), D3DERR_INVALIDCALL) << "no sets";

    ID3DXKeyframedAnimationSet* walk = MakeSet("Walk");
    ID3DXKeyframedAnimationSet* run = MakeSet("Run");
    AnimationSetWrapper* copied = nullptr;
    // The wrapper is registered as a set in its own right. It reports the name of the set it was
    // made from, hence the second "Walk" expected below.
    ASSERT_EQ(AnimationSetWrapper::Create(walk, &copied), S_OK); // a set without keys of its own
    small->RegisterAnimationSet(walk);
    small->RegisterAnimationSet(copied);
    small->RegisterAnimationSet(run);

    ASSERT_EQ(model.EnsureControllerCapacity(), S_OK);
    // GetController adds a reference for the caller, so this pointer and the one fetched after the
    // second call are both released.
    ID3DXAnimationController* grown = model.GetController();
    ASSERT_NE(grown, small);
    EXPECT_EQ(grown->GetMaxNumAnimationOutputs(), 1u);
    EXPECT_EQ(grown->GetMaxNumAnimationSets(), 3u);
    EXPECT_EQ(grown->GetMaxNumTracks(), 2u);
    EXPECT_EQ(grown->GetMaxNumEvents(), 30u);
    ASSERT_EQ(model.EnsureControllerCapacity(), S_OK);
    ID3DXAnimationController* again = model.GetController();
    EXPECT_EQ(again, grown) << "a controller that is large enough stays";
    again->Release();

    // Wrapping replaces the sets in place, so their indices and names stay the same.
    ASSERT_EQ(model.WrapAnimationSets(), S_OK);
    const char* names[] = {"Walk", "Walk", "Run"};
    for (UINT i = 0; i < 3; ++i)
    {
        ID3DXAnimationSet* set = nullptr;
        ASSERT_EQ(grown->GetAnimationSet(i, &set), S_OK);
        EXPECT_STREQ(set->GetName(), names[i]);
        void* wrapper = nullptr;
        // The set left in place answers to this interface too, because it is a wrapper already. A
        // successful query adds a reference, which is released at once.
        EXPECT_EQ(set->QueryInterface(IID_AnimationSetWrapper, &wrapper), S_OK) << i;
        // The void pointer is first cast to the interface it was returned as; casting it directly
        // to a base could give a wrong address if the object has several bases.
        if (wrapper)
            static_cast<IUnknown*>(static_cast<ID3DXAnimationSet*>(wrapper))->Release();
        if (i == 1)
        {
            EXPECT_EQ(set, static_cast<ID3DXAnimationSet*>(copied)) << "a set that cannot be copied stays";
        }
        set->Release();
    }
    // The test put nothing on a track, so finding the first set on track 0 shows that the wrapping
    // placed it there.
    ID3DXAnimationSet* onTrack = nullptr;
    ID3DXAnimationSet* first = nullptr;
    grown->GetTrackAnimationSet(0, &onTrack);
    grown->GetAnimationSet(0, &first);
    EXPECT_EQ(onTrack, first);
    // The two references are the test's own and the registration in the first controller. A count
    // of 3 would mean that the grown controller still held the unwrapped set.
    EXPECT_EQ(RefCount(walk), 2u)
        << "the clone let go of the set it copied; the first controller still has it";
    SafeRelease(onTrack);
    SafeRelease(first);
    grown->Release();
    copied->Release();
    walk->Release();
    run->Release();
    small->Release();
}

// A non-null resolver is accepted while the model has no root frame and refused afterwards,
// leaving the current one in place. Null is accepted in either state.
TEST_F(HierarchyModelTest, ResolverIsRefusedOnceAHierarchyExists)
{
    CallResolver resolver([](const char*, const D3DMATERIAL9*, const D3DXEFFECTINSTANCE*) -> DWORD
                          { return 0; });
    EXPECT_TRUE(model.SetMaterialResolver(&resolver));
    EXPECT_EQ(model.GetMaterialResolver(), &resolver);

    model.SetRoot(AddFrame(allocator, "Root", 0, 0, 0, nullptr));
    EXPECT_FALSE(model.SetMaterialResolver(&resolver));
    EXPECT_EQ(model.GetMaterialResolver(), &resolver) << "a refused resolver changes nothing";
    EXPECT_TRUE(model.SetMaterialResolver(nullptr)) << "clearing is always allowed";
    EXPECT_EQ(model.GetMaterialResolver(), nullptr);
}

TEST_F(HierarchyModelTest, BuildingDrawingAndReleasingLeavesEveryCountWhereItWas)
{
    // The fixture's model already holds the device, so it is released first to get a count without
    // the model's share.
    model.Release();
    const ULONG deviceCount = RefCount(device);
    model.Begin(device, D3DXMESH_MANAGED);
    FakeSkin* skin = MakeSkin(3, 2, {{0, 0, 2, {0, 1}}, {1, 2, 4, {2}}});
    {
        Skeleton skeleton = MakeSkeleton(allocator);
        model.SetRoot(skeleton.root);
        AddContainer(skeleton.root, {0, 1, 1}, skin);
        AddContainer(skeleton.bones[1], {0, 0});
        ID3DXAnimationController* controller = MakeController(4, 1, 2, 30);
        model.SetController(controller, false);
        // From here on the model's reference alone keeps the controller alive.
        controller->Release();
        ASSERT_EQ(model.SetupBoneMatrixPointers(skeleton.root), S_OK);
        model.AdvanceTime(0.1, true, nullptr);
        model.Draw();
        model.DrawSkeleton(nullptr);
        // These two checks show that the model really took references, so that equal counts at the
        // end mean something.
        EXPECT_GT(RefCount(device), deviceCount);
        EXPECT_GT(RefCount(skin), 1u);
    }
    model.Release();
    EXPECT_EQ(model.GetRootFrame(), nullptr);
    EXPECT_EQ(model.GetDevice(), nullptr);
    EXPECT_EQ(RefCount(device), deviceCount);
    EXPECT_EQ(RefCount(skin), 1u) << "the container gave back its reference on the skin";
    // A second release finds nothing left to give back and must not lower the device's count
    // again.
    model.Release();
    EXPECT_EQ(RefCount(device), deviceCount);
    skin->Release();
}

// A frame "Root" with bones "Still" and "Mover", a quad on each skinned to it, one textured
// material, and a set "Rise" that moves Mover; `bone` names the second skin's bone.
std::string BonesFile(const char* bone = "Mover")
{
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    XFileWriter w(XWriteForm::Text);
    w.Begin("Frame", "Root");
    w.Begin("Frame", "Still").Begin("FrameTransformMatrix").Floats(identity).End().End();
    w.Begin("Frame", "Mover").Begin("FrameTransformMatrix").Floats(identity).End().End();
    w.Begin("Mesh", "Quads").Dwords({8});
    // Two quads side by side, the left from x = -0.8 to -0.2 and the right from 0.2 to 0.8, with
    // four vertices each and none shared. Each can therefore follow its own bone.
    w.Floats({-0.8f, -0.3f, 0.5f, -0.8f, 0.1f, 0.5f, -0.2f, 0.1f, 0.5f, -0.2f, -0.3f, 0.5f,
              0.2f,  -0.3f, 0.5f, 0.2f,  0.1f, 0.5f, 0.8f,  0.1f, 0.5f, 0.8f,  -0.3f, 0.5f});
    // Two faces, each given as its corner count and its vertex indices: 0 to 3 and 4 to 7.
    w.Dwords({2, 4, 0, 1, 2, 3, 4, 4, 5, 6, 7});
    // One material for two faces, both using index 0.
    w.Begin("MeshMaterialList").Dwords({1, 2, 0, 0});
    // Diffuse colour with alpha, specular power, specular colour and emissive colour: 4 + 1 + 3 +
    // 3 values. The red of 1 is what the resolver is checked to have seen.
    w.Begin("Material").Floats({1, 0.5f, 0.25f, 1, 8, 0, 0, 0, 0, 0, 0});
    w.Begin("TextureFilename").String("bark.png").End();
    w.End().End();
    // One weight per vertex, one per face and two bones, which must match the two SkinWeights
    // blocks that follow.
    w.Begin("XSkinMeshHeader").Dwords({1, 1, 2}).End();
    w.Begin("SkinWeights")
        .String("Still")
        .Dwords({4, 0, 1, 2, 3})
        .Floats({1, 1, 1, 1})
        .Floats(identity)
        .End();
    // The right quad's vertices 4 to 7 follow the bone named by the parameter. A name that no
    // frame in the file has makes the binding fail.
    w.Begin("SkinWeights").String(bone).Dwords({4, 4, 5, 6, 7}).Floats({1, 1, 1, 1}).Floats(identity).End();
    w.End();
    w.End();
    w.Begin("AnimationSet", "Rise").Begin("Animation").Reference("Mover");
    // Key type 2 is position. The two keys raise y from 0 at tick 0 to 0.5 at tick 4800, one
    // second at the format's default rate.
    w.Begin("AnimationKey")
        .Dwords({2, 2, 0, 3})
        .Floats({0, 0, 0})
        .Dwords({4800, 3})
        .Floats({0, 0.5f, 0})
        .End();
    w.End().End();
    return w.Finish();
}

TEST_F(HierarchyModelTest, ALoadedFileHasItsBonesBoundItsMaterialsResolvedAndItsControllerPrepared)
{
    // A folder deep enough that the path passes the 259 characters a model keeps of it.
    std::filesystem::path folder = testing::TempDir();
    // Six names of 45 characters with their separators make 276, which passes the limit whatever
    // the length of the temporary folder.
    for (int i = 0; i < 6; ++i)
        folder /= std::string(45, char('a' + i));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "bones.x").string();
    // If the path fitted, the check of the shortened name below would pass without testing
    // anything.
    ASSERT_GT(path.size(), HierarchyModel::kMaxFileName);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(path, std::ios::binary) << BonesFile();

    struct Seen
    {
        std::string texture;
        float red = 0;
    } seen;
    CallResolver resolver(
        [&seen](const char* texture, const D3DMATERIAL9* material, const D3DXEFFECTINSTANCE*) -> DWORD
        {
            seen.texture = texture ? texture : "";
            seen.red = material->Diffuse.r;
            return 42;
        });
    ASSERT_TRUE(model.SetMaterialResolver(&resolver));

    // The second pass loads over the hierarchy of the first, so it also covers loading into a
    // model that is already in use.
    for (const bool wrap : {true, false})
    {
        SCOPED_TRACE(wrap ? "sets wrapped" : "sets as loaded");
        ASSERT_EQ(model.LoadFromFile(path.c_str(), D3DXMESH_MANAGED, device, wrap), S_OK);
        EXPECT_EQ(std::string(model.GetFileName()), path.substr(0, HierarchyModel::kMaxFileName));
        ModelFrame* root = model.GetRootFrame();
        ASSERT_NE(root, nullptr);
        EXPECT_STREQ(root->Name, "Root");
        EXPECT_EQ(seen.texture, "bark.png");
        EXPECT_EQ(seen.red, 1.0f);

        auto* container = static_cast<ModelMeshContainer*>(root->pMeshContainer);
        ASSERT_NE(container, nullptr);
        ASSERT_NE(container->pSkinInfo, nullptr);
        ASSERT_EQ(container->boneMatrixPointers.size(), 2u);
        auto* still = static_cast<ModelFrame*>(D3DXFrameFind(root, "Still"));
        auto* mover = static_cast<ModelFrame*>(D3DXFrameFind(root, "Mover"));
        EXPECT_EQ(container->boneMatrixPointers[0], &still->combinedMatrix);
        EXPECT_EQ(container->boneMatrixPointers[1], &mover->combinedMatrix);
        // The file's material index 0 must have been replaced by the resolver's 42 in the
        // combinations as well, because drawing by attribute compares against them.
        for (DWORD i = 0; i < container->boneCombinationCount; ++i)
            EXPECT_EQ(container->BoneCombinations()[i].AttribId, 42u) << "combination " << i;

        ID3DXAnimationController* controller = model.GetController();
        ASSERT_NE(controller, nullptr);
        EXPECT_GE(controller->GetMaxNumTracks(), 2u);
        EXPECT_GE(controller->GetMaxNumEvents(), 30u);
        ID3DXAnimationSet* set = nullptr;
        ASSERT_EQ(controller->GetAnimationSet(0, &set), S_OK);
        void* wrapper = nullptr;
        // The wrapper interface is expected exactly when wrapping was asked for; otherwise the
        // query fails and there is no reference to release.
        EXPECT_EQ(SUCCEEDED(set->QueryInterface(IID_AnimationSetWrapper, &wrapper)), wrap);
        if (wrapper)
            static_cast<ID3DXAnimationSet*>(wrapper)->Release();
        set->Release();

        model.AdvanceTime(0.5, true, nullptr);
        // Half a second is halfway to the key at one second, so y is 0.5 / 2 = 0.25. Reaching it
        // needs the controller's output to be connected to the loaded frame and the combined
        // matrices to be updated.
        EXPECT_NEAR(mover->combinedMatrix._42, 0.25f, 1e-5f) << "the controller drives the loaded frames";
        controller->Release();
    }
    // Removing the outermost of the nested folders takes the others and the file with it.
    std::filesystem::remove_all(std::filesystem::path(testing::TempDir()) / std::string(45, 'a'));
}

TEST_F(HierarchyModelTest, AFileWhoseBoneNamesNoFrameFailsToBindAndKeepsWhatWasMade)
{
    const std::string path = testing::TempDir() + "unbound.x";
    // The file itself is valid, so the hierarchy loads and the failure comes from the later
    // binding step.
    std::ofstream(path, std::ios::binary) << BonesFile("Elbow");
    EXPECT_EQ(model.LoadFromFile(path.c_str(), D3DXMESH_MANAGED, device, true), D3DERR_INVALIDCALL);
    EXPECT_NE(model.GetRootFrame(), nullptr) << "the caller releases or deletes the model";
    EXPECT_STREQ(model.GetFileName(), "") << "the name is kept only once the bones are bound";
    // After the failed load a normal release is enough to clear the partly prepared model.
    model.Release();
    EXPECT_EQ(model.GetRootFrame(), nullptr);
    std::filesystem::remove(path);
}

TEST_F(HierarchyModelTest, LoadingRefusesMissingArgumentsAndReportsTheLoadersFailure)
{
    ModelFrame* root = AddFrame(allocator, "Root", 0, 0, 0, nullptr);
    model.SetRoot(root);
    // Both arguments are checked before the old hierarchy is given up, which is why the root set
    // above survives these calls.
    EXPECT_EQ(model.LoadFromFile(nullptr, 0, device, false), D3DERR_INVALIDCALL);
    EXPECT_EQ(model.LoadFromFile("Data/none.x", 0, nullptr, false), D3DERR_INVALIDCALL);
    EXPECT_EQ(model.GetRootFrame(), root) << "refused loads change nothing";

    // These arguments pass the check, so the old hierarchy is released before the loader finds
    // that the file is missing. A caller can't go back to the former model after such a failure.
    const HRESULT loaded = model.LoadFromFile("Data/there-is-no-such-file.x", D3DXMESH_MANAGED, device, true);
    EXPECT_TRUE(FAILED(loaded));
    EXPECT_EQ(model.GetRootFrame(), nullptr) << "the model was released before loading";
    EXPECT_STREQ(model.GetFileName(), "");
}
} // namespace
