// The low-detail bark of a tree on the recording device: which rings each branch keeps for the size
// it is made for, that every kept vertex follows the frame its node follows in the full tree (so
// the low bark sways with the full tree's frames), and the calls it refuses.

#include "TreeTestSupport.h"

#include "model/ModelFrame.h"
#include "support/RecordingFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
const D3DXVECTOR3 kSize(1, 1, 3);
const D3DXVECTOR3 kUp(0, 1, 0);

class TreeDetailTest : public RecordingFixture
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
        return tree.Build(D3DXMESH_MANAGED, device, &kSize, &kUp, seed);
    }

    // Every bark container of the tree with its branch start.
    std::vector<std::pair<const ModelMeshContainer*, const SkeletonNode*>> Branches()
    {
        std::vector<std::pair<const ModelMeshContainer*, const SkeletonNode*>> branches;
        VisitSkeleton(tree.rootNode,
                      [&](SkeletonNode* node)
                      {
                          if (node->type == BranchStart && node->frame && node->frame->pMeshContainer)
                              branches.emplace_back(
                                  static_cast<const ModelMeshContainer*>(node->frame->pMeshContainer), node);
                      });
        return branches;
    }

    TreeModel tree;
};

// The next node of a branch's chain, or null at its end.
const SkeletonNode* NextOnChain(const SkeletonNode* node)
{
    for (const SkeletonNode* child = node->firstChild; child; child = child->nextSibling)
        if (child->type != BranchStart)
            return child;
    return nullptr;
}

// A straight trunk of eight segments with a frame every third one, rings of eight vertices: drawn
// large it keeps every ring of eight, drawn small only triangles at its start, its frames, its last
// ring and its tip; in between the trunk, a tenth of the tree across, keeps more sides.
TEST_F(TreeDetailTest, EachBranchKeepsTheRingsItsSizeOnScreenNeeds)
{
    TreeGrowthParams params = StraightParams(8);
    ASSERT_EQ(Build(params), S_OK);
    const auto branches = Branches();
    ASSERT_EQ(branches.size(), 1u);
    const ModelMeshContainer* full = branches[0].first;
    const DWORD fullFaces = full->builder->GetFaceCount();
    int rings = 0, frameRings = 0;
    for (const SkeletonNode* node = tree.rootNode; node; node = NextOnChain(node))
        if (node->type == Continuation)
        {
            ++rings;
            const SkeletonNode* next = NextOnChain(node);
            frameRings += node->hasFrame || !next || next->type == Tip;
        }
    ASSERT_EQ(fullFaces, DWORD(rings * 14 + 7)) << "quads of seven sides between rings and a cone of seven";

    struct Case
    {
        float pixelsAcross;
        DWORD faces;
    };
    const float across = tree.GetSkeletonDiameter();
    const float radius = std::fmax(tree.rootNode->radiusX, tree.rootNode->radiusY);
    // A ring of n sides lies radius·(1 − cos(π/n)) inside its circle: at 1.69 pixels a square
    // stays within half a pixel and a triangle does not.
    const float square = 1.69f / radius * across;
    const Case cases[] = {
        {1e6f, fullFaces},
        {square, DWORD(rings * 8 + 4)},     // over a pixel across: every ring, of four sides
        {1e-3f, DWORD(frameRings * 6 + 3)}, // under a pixel across: triangles, frame rings only
    };
    for (const Case& test : cases)
    {
        ASSERT_EQ(tree.BuildLowDetail({test.pixelsAcross, 0.5f, 4, 1.0f}), S_OK) << test.pixelsAcross;
        const ModelMeshContainer* low = tree.GetLowMesh(full);
        ASSERT_NE(low, nullptr);
        EXPECT_EQ(low->builder->GetFaceCount(), test.faces) << test.pixelsAcross;
        tree.SetLowDetail(true);
        EXPECT_EQ(tree.GetDrawnFaceCount(), test.faces);
        tree.SetLowDetail(false);
        EXPECT_EQ(tree.GetDrawnFaceCount(), fullFaces);
    }
    EXPECT_LT(frameRings, rings);
    // The full tree is untouched: staging it again gives its rings of eight.
    EXPECT_EQ(tree.params.ringVertices, 8);
}

// A branching tree whose frames are bent: every vertex of every low container, skinned with the
// bones its skin names (the full container's bones, offsets and frames), lands where the full
// tree's frame of its node puts that node's ring: at the ring's radius about the node's posed
// centre.
TEST_F(TreeDetailTest, LowBarkFollowsTheFramesOfTheFullTree)
{
    TreeGrowthParams params;
    params.maxDepth = 9;
    params.split2Chance = 40;
    params.splitMinRadius = 0;
    ASSERT_EQ(Build(params, 11), S_OK);
    ASSERT_EQ(tree.BuildLowDetail({20.0f, 0.5f, 4, 1.0f}), S_OK);
    const auto branches = Branches();
    ASSERT_GT(branches.size(), 2u);

    // Bend every frame a little, as the sway does.
    std::vector<D3DXFRAME*> frames{tree.GetRootFrame()};
    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        if (frames[i]->pFrameSibling)
            frames.push_back(frames[i]->pFrameSibling);
        if (frames[i]->pFrameFirstChild)
            frames.push_back(frames[i]->pFrameFirstChild);
        D3DXMATRIX bend;
        D3DXMatrixRotationX(&bend, 0.2f);
        frames[i]->TransformationMatrix = bend * frames[i]->TransformationMatrix;
    }
    tree.SetWorldMatrix(nullptr, true);

    std::size_t checked = 0;
    for (const auto& [full, start] : branches)
    {
        const ModelMeshContainer* low = tree.GetLowMesh(full);
        ASSERT_NE(low, nullptr);
        ID3DXSkinInfo* skin = low->pSkinInfo;
        ID3DXMesh* mesh = low->MeshData.pMesh;
        ASSERT_TRUE(skin && mesh);
        ASSERT_EQ(skin->GetNumBones(), full->pSkinInfo->GetNumBones());
        // Where the full tree puts each node of the chain: its posed centre and radius, by bone.
        struct Ring
        {
            DWORD bone;
            D3DXVECTOR3 centre;
            float radius;
        };
        std::vector<Ring> chain;
        DWORD bone = 0;
        int owner = start->id;
        D3DXMATRIX branchInverse, startBasis;
        GetNodeBasis(&startBasis, start);
        D3DXMatrixInverse(&branchInverse, nullptr, &startBasis);
        for (const SkeletonNode* node = start; node; node = NextOnChain(node))
        {
            if (node != start && node->hasFrame)
            {
                ++bone;
                owner = node->id;
            }
            ASSERT_LT(bone, skin->GetNumBones());
            ASSERT_EQ(std::string(skin->GetBoneName(bone)), "Branch_" + std::to_string(owner));
            D3DXVECTOR3 local, posed;
            D3DXVec3TransformCoord(&local, &node->position, &branchInverse);
            const D3DXMATRIX place = *skin->GetBoneOffsetMatrix(bone) * *low->boneMatrixPointers[bone];
            D3DXVec3TransformCoord(&posed, &local, &place);
            chain.push_back({bone, posed, node->type == Tip ? 0.0f : node->radiusX});
        }
        void* data = nullptr;
        ASSERT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data), S_OK);
        const DWORD stride = mesh->GetNumBytesPerVertex();
        for (DWORD each = 0; each < skin->GetNumBones(); ++each)
        {
            const DWORD count = skin->GetNumBoneInfluences(each);
            std::vector<DWORD> vertices(count);
            std::vector<float> weights(count);
            skin->GetBoneInfluence(each, vertices.data(), weights.data());
            const D3DXMATRIX place = *skin->GetBoneOffsetMatrix(each) * *low->boneMatrixPointers[each];
            for (DWORD i = 0; i < count; ++i)
            {
                D3DXVECTOR3 rest, posed;
                std::memcpy(&rest, static_cast<const BYTE*>(data) + std::size_t{vertices[i]} * stride,
                            sizeof rest);
                D3DXVec3TransformCoord(&posed, &rest, &place);
                float nearest = std::numeric_limits<float>::infinity();
                for (const Ring& ring : chain)
                    if (ring.bone == each)
                    {
                        const D3DXVECTOR3 offset = posed - ring.centre;
                        nearest = std::fmin(nearest, std::fabs(D3DXVec3Length(&offset) - ring.radius));
                    }
                EXPECT_LT(nearest, 1e-3f) << full->Name << " bone " << each;
                ++checked;
            }
        }
        mesh->UnlockVertexBuffer();
    }
    EXPECT_GT(checked, 50u);
}

TEST_F(TreeDetailTest, RefusesBeforeABuildAndForSizesItCannotUse)
{
    EXPECT_EQ(tree.BuildLowDetail({100.0f, 0.5f, 4, 1.0f}), D3DERR_INVALIDCALL) << "no tree built";
    ASSERT_EQ(Build(StraightParams(6)), S_OK);
    const TreeModel::LowDetail refused[] = {
        {0.0f, 0.5f, 4, 1.0f},
        {std::nanf(""), 0.5f, 4, 1.0f},
        {100.0f, 0.0f, 4, 1.0f},
        {100.0f, 0.5f, 2, 1.0f},
    };
    for (const TreeModel::LowDetail& detail : refused)
    {
        EXPECT_EQ(tree.BuildLowDetail(detail), D3DERR_INVALIDCALL) << detail.pixelsAcross;
        EXPECT_FALSE(tree.HasLowDetail());
    }
    ASSERT_EQ(tree.BuildLowDetail({100.0f, 0.5f, 4, 1.0f}), S_OK);
    EXPECT_TRUE(tree.HasLowDetail());
    // A release lets the low build go with the containers it stood in for; a rebuild has none.
    tree.SetLowDetail(true);
    tree.Release();
    EXPECT_FALSE(tree.HasLowDetail());
    EXPECT_FALSE(tree.IsLowDetail());
    ASSERT_EQ(Build(StraightParams(6)), S_OK);
    EXPECT_FALSE(tree.HasLowDetail());
}
} // namespace
