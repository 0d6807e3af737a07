// The tree as a hierarchy model on the recording device: where frames go and how they are linked,
// the bones and influences of each branch, the sway keys, and building and releasing.

#include "TreeTestSupport.h"

#include "mesh/MeshBuilder.h"
#include "model/AnimationSetWrapper.h"
#include "model/ModelFrame.h"
#include "support/CallResolver.h"
#include "support/RecordingFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace
{
const D3DXVECTOR3 kSize(1, 1, 3);
const D3DXVECTOR3 kUp(0, 1, 0);

// The largest difference between two matrices' entries.
float Distance(const D3DXMATRIX& a, const D3DXMATRIX& b)
{
    float largest = 0;
    for (UINT row = 0; row < 4; ++row)
        for (UINT column = 0; column < 4; ++column)
            largest = std::fmax(largest, std::fabs(a(row, column) - b(row, column)));
    return largest;
}

D3DXMATRIX Basis(const SkeletonNode* node)
{
    D3DXMATRIX basis;
    GetNodeBasis(&basis, node);
    return basis;
}

D3DXMATRIX Product(const D3DXMATRIX& a, const D3DXMATRIX& b)
{
    D3DXMATRIX out;
    return *D3DXMatrixMultiply(&out, &a, &b);
}

D3DXMATRIX Inverse(const D3DXMATRIX& m)
{
    D3DXMATRIX out;
    EXPECT_NE(D3DXMatrixInverse(&out, nullptr, &m), nullptr);
    return out;
}

ModelFrame* AsModelFrame(D3DXFRAME* frame)
{
    return static_cast<ModelFrame*>(frame);
}

std::string FrameName(int id)
{
    return "Branch_" + std::to_string(id);
}

class TreeHierarchyTest : public RecordingFixture
{
protected:
    void TearDown() override
    {
        tree.Release();
        RecordingFixture::TearDown();
    }

    HRESULT Build(const TreeGrowthParams& params, DWORD seed = 7)
    {
        tree.SetGrowthParams(params);
        const HRESULT result = tree.Build(D3DXMESH_MANAGED, device, &kSize, &kUp, seed);
        nodes = NodesById(tree.rootNode);
        return result;
    }

    // The trunk's chain from the root to the tip.
    std::vector<SkeletonNode*> TrunkChain()
    {
        std::vector<SkeletonNode*> chain;
        for (SkeletonNode* node = tree.rootNode; node; node = node->firstChild)
            chain.push_back(node);
        return chain;
    }

    // The trunk staged again into a builder of its own, and its skin; vertex numbers are staging's.
    RefPtr<ID3DXSkinInfo> TrunkSkin(MeshBuilder& builder)
    {
        builder.SetVertexFormat(kTreeVertexFormat, 2);
        EXPECT_EQ(tree.AddBranchGeometry(tree.rootNode, &builder), S_OK);
        RefPtr<ID3DXSkinInfo> skin;
        EXPECT_EQ(tree.BuildBranchSkin(tree.rootNode, &builder, skin.Receive()), S_OK);
        return skin;
    }

    TreeModel tree;
    std::vector<SkeletonNode*> nodes;
};

// A trunk that never splits: a frame at the start and at every third continuation, each the only
// child of the one before, one container on the first, as many bones as frames.
TEST_F(TreeHierarchyTest, StraightTrunkHasAFrameEveryThirdSegmentAndOneContainer)
{
    ASSERT_EQ(Build(StraightParams(21)), S_OK);
    std::vector<int> framed;
    for (SkeletonNode* node : TrunkChain())
    {
        const bool owns =
            node->type == BranchStart || (node->type == Continuation && node->segmentIndex % 3 == 0);
        EXPECT_EQ(node->hasFrame, owns) << node->id;
        if (owns)
            framed.push_back(node->id);
        else
        {
            EXPECT_EQ(node->frame, node->parent->frame) << "shares the frame above it: " << node->id;
        }
    }
    ASSERT_GE(framed.size(), 7u);
    EXPECT_EQ(D3DXFrameNumNamedMatrices(tree.GetRootFrame()), framed.size());

    D3DXFRAME* frame = tree.GetRootFrame();
    for (int id : framed)
    {
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(std::string(frame->Name), FrameName(id));
        EXPECT_EQ(frame->pFrameSibling, nullptr);
        EXPECT_EQ(frame, nodes[id]->frame);
        EXPECT_EQ(frame->pMeshContainer != nullptr, id == 0);
        frame = frame->pFrameFirstChild;
    }
    EXPECT_EQ(frame, nullptr);

    D3DXMESHCONTAINER* container = tree.GetRootFrame()->pMeshContainer;
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(std::string(container->Name), "Mesh_0");
    EXPECT_EQ(container->pNextMeshContainer, nullptr);
    ASSERT_NE(container->pSkinInfo, nullptr);
    ASSERT_EQ(container->pSkinInfo->GetNumBones(), framed.size());
    for (DWORD bone = 0; bone < framed.size(); ++bone)
        EXPECT_EQ(std::string(container->pSkinInfo->GetBoneName(bone)), FrameName(framed[bone]));
}

// At rest each frame's combined matrix is its node's basis (times the world), and each bone's
// offset takes branch space into its frame's space, so offset × combined is the branch basis.
TEST_F(TreeHierarchyTest, RestPoseReproducesTheNodeBases)
{
    TreeGrowthParams params;
    params.split2Chance = 50;
    params.trunkCount = 2;
    const D3DXVECTOR3 size(2, 2, 3);
    tree.SetGrowthParams(params);
    ASSERT_EQ(tree.Build(D3DXMESH_MANAGED, device, &size, &kUp, 11), S_OK);
    nodes = NodesById(tree.rootNode);
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 3, -2, 5);
    tree.SetWorldMatrix(&world, true);

    int frames = 0, containers = 0;
    for (SkeletonNode* node : nodes)
    {
        if (!node->hasFrame)
            continue;
        ++frames;
        EXPECT_LT(Distance(AsModelFrame(node->frame)->combinedMatrix, Product(Basis(node), world)), 2e-4f)
            << node->id;
        auto* container = static_cast<ModelMeshContainer*>(node->frame->pMeshContainer);
        if (node->type != BranchStart)
        {
            EXPECT_EQ(container, nullptr);
            continue;
        }
        ASSERT_NE(container, nullptr) << node->id;
        ++containers;
        EXPECT_EQ(std::string(container->Name), "Mesh_" + std::to_string(node->id));
        ASSERT_EQ(container->boneOffsets.size(), container->boneMatrixPointers.size());
        for (std::size_t bone = 0; bone < container->boneOffsets.size(); ++bone)
        {
            ASSERT_NE(container->boneMatrixPointers[bone], nullptr);
            EXPECT_LT(Distance(Product(container->boneOffsets[bone], *container->boneMatrixPointers[bone]),
                               Product(Basis(node), world)),
                      2e-4f)
                << node->id << " bone " << bone;
        }
    }
    EXPECT_GT(containers, 2);
    EXPECT_EQ(D3DXFrameNumNamedMatrices(tree.GetRootFrame()), static_cast<UINT>(frames));
}

// Every vertex has exactly one bone, weight 1: the start ring bone 0, each ring the bone of the
// nearest frame at or above its node, the tip the last bone.
TEST_F(TreeHierarchyTest, EachRingBelongsToTheNearestFrameAtOrAboveIt)
{
    for (WORD segmentsPerFrame : {1, 2, 3, 5})
    {
        SCOPED_TRACE(segmentsPerFrame);
        TreeGrowthParams params = StraightParams(12);
        params.segmentsPerFrame = segmentsPerFrame;
        ASSERT_EQ(Build(params), S_OK);
        MeshBuilder builder;
        RefPtr<ID3DXSkinInfo> skin = TrunkSkin(builder);
        ASSERT_TRUE(skin);

        std::map<DWORD, DWORD> boneOf;
        for (DWORD bone = 0; bone < skin->GetNumBones(); ++bone)
        {
            const DWORD count = skin->GetNumBoneInfluences(bone);
            std::vector<DWORD> vertices(count);
            std::vector<float> weights(count);
            if (count)
            {
                ASSERT_EQ(skin->GetBoneInfluence(bone, vertices.data(), weights.data()), S_OK);
            }
            for (DWORD i = 0; i < count; ++i)
            {
                EXPECT_TRUE(boneOf.emplace(vertices[i], bone).second) << "vertex " << vertices[i] << " twice";
                EXPECT_EQ(weights[i], 1.0f);
            }
        }
        ASSERT_EQ(boneOf.size(), builder.GetVertexCount());

        int bone = -1;
        DWORD vertex = 0;
        for (SkeletonNode* node : TrunkChain())
        {
            bone += node->hasFrame;
            const DWORD count = node->type == Tip ? 1 : params.ringVertices;
            for (DWORD i = 0; i < count; ++i, ++vertex)
                EXPECT_EQ(boneOf[vertex], static_cast<DWORD>(bone)) << "node " << node->id;
        }
        EXPECT_EQ(static_cast<DWORD>(bone) + 1, skin->GetNumBones());
    }
}

// With a frame per segment, bending one frame moves the rings at and above it with that frame and
// leaves the rings below where they were.
TEST_F(TreeHierarchyTest, EveryRingMovesWithItsOwnFrame)
{
    TreeGrowthParams params = StraightParams(6);
    params.segmentsPerFrame = 1;
    ASSERT_EQ(Build(params), S_OK);
    MeshBuilder builder;
    RefPtr<ID3DXSkinInfo> skin = TrunkSkin(builder);
    ASSERT_TRUE(skin);

    // About the frame's side (its X axis), so the branch bends rather than turns about itself.
    D3DXMATRIX bend;
    D3DXMatrixRotationX(&bend, 0.5f);
    D3DXFRAME* bent = nodes[3]->frame;
    bent->TransformationMatrix = Product(bend, bent->TransformationMatrix);
    tree.SetWorldMatrix(nullptr, true);

    const DWORD boneCount = skin->GetNumBones();
    std::vector<D3DXMATRIX> boneMatrices(boneCount);
    for (DWORD bone = 0; bone < boneCount; ++bone)
    {
        const auto* frame = AsModelFrame(D3DXFrameFind(tree.GetRootFrame(), skin->GetBoneName(bone)));
        ASSERT_NE(frame, nullptr);
        boneMatrices[bone] = Product(*skin->GetBoneOffsetMatrix(bone), frame->combinedMatrix);
    }
    const DWORD vertexCount = builder.GetVertexCount();
    std::vector<TreeVertex> moved(vertexCount);
    ASSERT_EQ(skin->UpdateSkinnedMesh(boneMatrices.data(), nullptr, builder.GetVertexArray(), moved.data()),
              S_OK);

    const auto* rest = reinterpret_cast<const TreeVertex*>(builder.GetVertexArray());
    const D3DXMATRIX trunk = Basis(tree.rootNode);
    DWORD vertex = 0;
    for (SkeletonNode* node : TrunkChain())
    {
        // The frame a ring follows: its own, or the one above for the tip.
        const SkeletonNode* owner = node->hasFrame ? node : node->parent;
        const D3DXMATRIX follow =
            Product(Product(trunk, Inverse(Basis(owner))), AsModelFrame(owner->frame)->combinedMatrix);
        const DWORD count = node->type == Tip ? 1 : params.ringVertices;
        for (DWORD i = 0; i < count; ++i, ++vertex)
        {
            D3DXVECTOR3 expected, unbent;
            D3DXVec3TransformCoord(&expected, &rest[vertex].position, &follow);
            D3DXVec3TransformCoord(&unbent, &rest[vertex].position, &trunk);
            const D3DXVECTOR3 error = moved[vertex].position - expected;
            const D3DXVECTOR3 shift = moved[vertex].position - unbent;
            EXPECT_LT(D3DXVec3Length(&error), 1e-4f) << "node " << node->id << " vertex " << i;
            if (node->id < 3)
            {
                EXPECT_LT(D3DXVec3Length(&shift), 1e-4f) << "below the bent frame: " << node->id;
            }
            else if (node->id > 3)
            {
                EXPECT_GT(D3DXVec3Length(&shift), 0.05f) << "above the bent frame: " << node->id;
            }
        }
    }
}

// Trunks are linked at the head of the root list: the last trunk is the root frame, the first its
// last sibling.
TEST_F(TreeHierarchyTest, LaterTrunksComeFirstInTheRootList)
{
    for (WORD trunks : {2, 40})
    {
        SCOPED_TRACE(trunks);
        TreeGrowthParams params = StraightParams(4);
        params.trunkCount = trunks;
        ASSERT_EQ(Build(params), S_OK);
        std::vector<int> trunkIds;
        for (SkeletonNode* trunk = tree.rootNode; trunk; trunk = trunk->nextSibling)
            trunkIds.push_back(trunk->id);
        ASSERT_EQ(trunkIds.size(), trunks);
        D3DXFRAME* frame = tree.GetRootFrame();
        for (auto id = trunkIds.rbegin(); id != trunkIds.rend(); ++id, frame = frame->pFrameSibling)
        {
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(std::string(frame->Name), FrameName(*id));
            ASSERT_NE(frame->pMeshContainer, nullptr);
            EXPECT_EQ(std::string(frame->pMeshContainer->Name), "Mesh_" + std::to_string(*id));
        }
        EXPECT_EQ(frame, nullptr);
    }
}

// The rotation the set gives a frame at key i, as a turn away from its rest rotation.
struct KeyTurn
{
    float angle;
    D3DXQUATERNION rotation;
};

KeyTurn TurnAtKey(ID3DXAnimationSet* set, const char* name, const D3DXMATRIX& local, int key)
{
    UINT index = 0;
    EXPECT_EQ(set->GetAnimationIndexByName(name, &index), S_OK);
    D3DXVECTOR3 scale, translation;
    KeyTurn turn{};
    EXPECT_EQ(set->GetSRT(key * (10.0 / 19.0), index, &scale, &turn.rotation, &translation), S_OK);
    D3DXQUATERNION rest, restInverse, change;
    D3DXQuaternionRotationMatrix(&rest, &local);
    D3DXQuaternionInverse(&restInverse, &rest);
    D3DXQuaternionMultiply(&change, &restInverse, &turn.rotation);
    turn.angle = 2.0f * std::acos(std::fmin(1.0f, std::fabs(change.w)));
    EXPECT_NEAR(translation.x, local._41, 1e-5f);
    EXPECT_NEAR(translation.y, local._42, 1e-5f);
    EXPECT_NEAR(translation.z, local._43, 1e-5f);
    return turn;
}

// The keys of each frame turn it away from its rest rotation by the share of its amplitude the
// key's phase gives: f = parentDepth / maxDepth, amplitude f · swayAngle, share
// (cos(2π(i/19 − f)) + 1) / 2 − 1/4. The trunk root (f = 0) never turns.
TEST_F(TreeHierarchyTest, SwayKeysTurnEachFrameByItsPhaseAndAmplitude)
{
    TreeGrowthParams params = StraightParams(12);
    ASSERT_EQ(Build(params), S_OK);
    const float swayAngle = 12;
    ASSERT_EQ(tree.CreateSwayAnimation(D3DXVECTOR3(1, 0, 0.5f), swayAngle, false), S_OK);
    RefPtr<ID3DXAnimationController> controller =
        RefPtr<ID3DXAnimationController>::Adopt(tree.GetController());
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->GetMaxNumAnimationOutputs(), D3DXFrameNumNamedMatrices(tree.GetRootFrame()));
    RefPtr<ID3DXAnimationSet> set;
    ASSERT_EQ(controller->GetAnimationSetByName("SwaySet", set.Receive()), S_OK);
    EXPECT_DOUBLE_EQ(set->GetPeriod(), 10.0);
    EXPECT_EQ(set->GetNumAnimations(), D3DXFrameNumNamedMatrices(tree.GetRootFrame()));
    RefPtr<ID3DXKeyframedAnimationSet> keyed;
    ASSERT_EQ(set->QueryInterface(IID_ID3DXKeyframedAnimationSet, reinterpret_cast<void**>(keyed.Receive())),
              S_OK);
    EXPECT_EQ(keyed->GetSourceTicksPerSecond(), 60.0);
    EXPECT_EQ(keyed->GetPlaybackType(), D3DXPLAY_LOOP);

    int checked = 0;
    for (SkeletonNode* node : TrunkChain())
    {
        if (!node->hasFrame)
            continue;
        UINT index = 0;
        ASSERT_EQ(set->GetAnimationIndexByName(node->frame->Name, &index), S_OK);
        EXPECT_EQ(keyed->GetNumRotationKeys(index), 20u);
        EXPECT_EQ(keyed->GetNumTranslationKeys(index), 2u);
        const double f = node->parentDepth / 12.0;
        for (int key = 0; key < 20; ++key)
        {
            const double share = (std::cos(2 * M_PI * (key / 19.0 - f)) + 1) / 2 - 0.25;
            const double expected = std::fabs(share * f * swayAngle) * M_PI / 180;
            const KeyTurn turn =
                TurnAtKey(set.Get(), node->frame->Name, node->frame->TransformationMatrix, key);
            EXPECT_NEAR(turn.angle, expected, 2e-4) << node->frame->Name << " key " << key;
            if (node == tree.rootNode)
            {
                D3DXQUATERNION rest;
                D3DXQuaternionRotationMatrix(&rest, &node->frame->TransformationMatrix);
                EXPECT_NEAR(std::fabs(D3DXQuaternionDot(&rest, &turn.rotation)), 1.0f, 1e-6f);
            }
            ++checked;
        }
    }
    EXPECT_GE(checked, 5 * 20);
}

// The set plays on track 0 at full weight and speed; wrapped, it is the model's own set.
TEST_F(TreeHierarchyTest, SwaySetPlaysOnTrackZeroAndCanBeWrapped)
{
    ASSERT_EQ(Build(StraightParams(9)), S_OK);
    for (bool wrap : {false, true})
    {
        SCOPED_TRACE(wrap);
        ASSERT_EQ(tree.CreateSwayAnimation(D3DXVECTOR3(0, 0, 1), 8, wrap), S_OK);
        RefPtr<ID3DXAnimationController> controller =
            RefPtr<ID3DXAnimationController>::Adopt(tree.GetController());
        ASSERT_TRUE(controller);
        EXPECT_EQ(controller->GetNumAnimationSets(), 1u);
        RefPtr<ID3DXAnimationSet> playing;
        ASSERT_EQ(controller->GetTrackAnimationSet(0, playing.Receive()), S_OK);
        ASSERT_TRUE(playing);
        EXPECT_EQ(std::string(playing->GetName()), "SwaySet");
        D3DXTRACK_DESC track{};
        ASSERT_EQ(controller->GetTrackDesc(0, &track), S_OK);
        EXPECT_EQ(track.Priority, D3DXPRIORITY_LOW);
        EXPECT_EQ(track.Weight, 1.0f);
        EXPECT_EQ(track.Speed, 1.0f);
        EXPECT_TRUE(track.Enable);
        RefPtr<IUnknown> wrapper;
        EXPECT_EQ(SUCCEEDED(playing->QueryInterface(IID_AnimationSetWrapper,
                                                    reinterpret_cast<void**>(wrapper.Receive()))),
                  wrap);
    }
}

// A vertical wind leaves no horizontal axis across it: the tree keeps no controller and stays
// drawable, and the result says there is no sway. Calls before a build or with values that are
// not numbers are refused.
TEST_F(TreeHierarchyTest, VerticalWindBuildsNoSwayAndBadCallsAreRefused)
{
    EXPECT_EQ(tree.CreateSwayAnimation(D3DXVECTOR3(1, 0, 0), 10, true), D3DERR_INVALIDCALL)
        << "before a build";
    ASSERT_EQ(Build(StraightParams(6)), S_OK);
    ASSERT_EQ(tree.CreateSwayAnimation(D3DXVECTOR3(1, 0, 0), 10, true), S_OK);
    EXPECT_EQ(tree.CreateSwayAnimation(D3DXVECTOR3(0, -3, 0), 10, true), S_FALSE);
    EXPECT_EQ(tree.GetController(), nullptr) << "the earlier controller is gone too";
    EXPECT_NE(tree.GetRootFrame(), nullptr);
    EXPECT_EQ(tree.CreateSwayAnimation(D3DXVECTOR3(NAN, 0, 1), 10, true), D3DERR_INVALIDCALL);
    EXPECT_EQ(tree.CreateSwayAnimation(D3DXVECTOR3(1, 0, 0), INFINITY, true), D3DERR_INVALIDCALL);
    tree.AdvanceTime(1.0, true, nullptr);
    tree.Draw();
}

// Release empties the model but keeps what the owner set; a null device changes nothing.
TEST_F(TreeHierarchyTest, ReleaseAndRefusedBuildsKeepTheOwnersSettings)
{
    tree.SetBarkMaterial("bark.png", nullptr);
    ASSERT_EQ(Build(StraightParams(6)), S_OK);
    ASSERT_EQ(tree.CreateSwayAnimation(D3DXVECTOR3(1, 0, 0), 10, true), S_OK);
    EXPECT_EQ(tree.Build(D3DXMESH_MANAGED, nullptr, &kSize, &kUp, 7), D3DERR_INVALIDCALL);
    EXPECT_EQ(tree.Build(D3DXMESH_MANAGED, device, nullptr, &kUp, 7), D3DERR_INVALIDCALL);
    EXPECT_NE(tree.GetRootFrame(), nullptr) << "a refused build changes nothing";
    EXPECT_NE(tree.rootNode, nullptr);

    const ULONG references = RefCount(device);
    tree.Release();
    EXPECT_EQ(tree.GetRootFrame(), nullptr);
    EXPECT_EQ(tree.rootNode, nullptr);
    EXPECT_EQ(tree.GetController(), nullptr);
    EXPECT_LT(RefCount(device), references);
    EXPECT_EQ(tree.barkTextureName, "bark.png");
    EXPECT_EQ(tree.params.maxDepth, 6);
    tree.Release();

    // Unusable parameters fail the build with growth's code.
    TreeGrowthParams unusable = StraightParams(6);
    unusable.segmentsPerFrame = 0;
    EXPECT_EQ(Build(unusable), D3DERR_INVALIDCALL);
    ASSERT_EQ(Build(StraightParams(6)), S_OK) << "and the model builds again afterwards";
    // Finite parameters whose geometry is not (a trunk of radius 0 ends at maxDepth in a tip whose V
    // overflows) fail it with staging's code.
    TreeGrowthParams overflowing = StraightParams(6);
    overflowing.vScale = 3.4e38f;
    const D3DXVECTOR3 thread(0, 0, 3);
    tree.SetGrowthParams(overflowing);
    EXPECT_EQ(tree.Build(D3DXMESH_MANAGED, device, &thread, &kUp, 7), TREE_E_NOTFINITE);
}

// The container's material is the bark's, with its texture name.
TEST_F(TreeHierarchyTest, ContainersResolveTheBarkMaterial)
{
    struct Seen
    {
        std::vector<std::string> names;
        std::vector<float> diffuse;
    } seen;
    CallResolver resolver(
        [&seen](const char* texture, const D3DMATERIAL9* material, const D3DXEFFECTINSTANCE*) -> DWORD
        {
            seen.names.push_back(texture ? texture : "(none)");
            seen.diffuse.push_back(material->Diffuse.r);
            return 42;
        });
    tree.SetMaterialResolver(&resolver);
    D3DMATERIAL9 bark{};
    bark.Diffuse.r = 0.25f;
    tree.SetBarkMaterial("bark.dds", &bark);
    TreeGrowthParams params;
    params.split2Chance = 60;
    ASSERT_EQ(Build(params, 3), S_OK);
    int branches = 0;
    for (SkeletonNode* node : nodes)
        branches += node->type == BranchStart;
    ASSERT_GT(branches, 1);
    ASSERT_EQ(seen.names.size(), static_cast<std::size_t>(branches));
    for (std::size_t i = 0; i < seen.names.size(); ++i)
    {
        EXPECT_EQ(seen.names[i], "bark.dds");
        EXPECT_EQ(seen.diffuse[i], 0.25f);
    }
}
} // namespace
