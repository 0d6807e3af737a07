// Growth and staging when an allocation fails. The tree and the mesh builder allocate with the
// non-throwing forms of new, which this program refuses once, at a chosen allocation.

#include "TreeTestSupport.h"

#include "mesh/MeshBuilder.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
const D3DXVECTOR3 kBaseSize(1, 1, 3);
const D3DXVECTOR3 kUp(0, 1, 0);

class TreeAllocationTest : public ::testing::Test
{
protected:
    void TearDown() override { RefuseNothrowAllocation(-1); }

    // Grows with allocation number `failing` (counted from 0) refused.
    HRESULT GrowFailing(const TreeGrowthParams& params, int failing)
    {
        model.SetGrowthParams(params);
        RefuseNothrowAllocation(failing);
        const HRESULT result = model.GrowSkeleton(&kBaseSize, &kUp, 7);
        RefuseNothrowAllocation(-1);
        nodes = NodesById(model.rootNode);
        return result;
    }

    TreeModel model;
    std::vector<SkeletonNode*> nodes;
};

TEST_F(TreeAllocationTest, TrunkThatCannotBeMadeIsSkipped)
{
    TreeGrowthParams params = StraightParams(1);
    EXPECT_EQ(GrowFailing(params, 0), E_OUTOFMEMORY);
    EXPECT_EQ(model.rootNode, nullptr);
    EXPECT_EQ(model.seed, 7u) << "the seed is stored before any trunk is made";

    // The second trunk takes the first one's place and its id; the lost trunk made no draws.
    params.trunkCount = 2;
    ASSERT_EQ(GrowFailing(params, 0), S_FALSE) << "growth says that it left a node out";
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0], model.rootNode);
    EXPECT_EQ(model.rootNode->nextSibling, nullptr);
    // One trunk turn of three draws and the turn rolls of the root and its continuation.
    EXPECT_EQ(model.GetRandom().State(), StateAfter(7, 3 + 2));
}

// Nodes come from blocks of 8, then 16: allocation 0 holds nodes 0..7, allocation 1 the next 16.
// No split rolls (the radius stays below splitMinRadius): every draw is a turn roll.
TEST_F(TreeAllocationTest, MissingContinuationEndsGrowthBelowItsParent)
{
    TreeGrowthParams params = StraightParams(10);
    params.splitMinRadius = 5;
    ASSERT_EQ(GrowFailing(params, 1), S_FALSE);
    ASSERT_EQ(nodes.size(), 8u);
    EXPECT_EQ(nodes[7]->type, Continuation);
    EXPECT_EQ(nodes[7]->firstChild, nullptr);
    // Nodes 0..6 rolled for a turn; node 7 stopped before its roll.
    EXPECT_EQ(model.GetRandom().State(), StateAfter(7, 7));
}

// maxDepth 4 keeps the steps exact: the trunk chain is nodes 0..5, and each of the root's three
// split branches starts with radius 0, so it is a branch start and its tip: nodes 6 and 7, 8 and
// 9, 10 and 11. The second split branch is the first node of the second block.
TEST_F(TreeAllocationTest, MissingSplitChildIsSkipped)
{
    TreeGrowthParams params = RootSplitParams(4);
    params.split4Chance = 100;
    ASSERT_EQ(GrowFailing(params, 1), S_FALSE);
    ASSERT_EQ(nodes.size(), 10u);
    EXPECT_EQ(nodes[5]->type, Tip);
    EXPECT_EQ(nodes[6]->type, BranchStart);
    EXPECT_EQ(nodes[8]->type, BranchStart);
    EXPECT_EQ(nodes[6]->nextSibling, nodes[8]) << "the third split branch is linked in the second's place";
    EXPECT_EQ(nodes[8]->nextSibling, nullptr);

    // The lost branch made no draws, so the one made after it turned as the lost one would have.
    TreeModel whole;
    whole.SetGrowthParams(params);
    ASSERT_EQ(whole.GrowSkeleton(&kBaseSize, &kUp, 7), S_OK);
    const std::vector<SkeletonNode*> wholeNodes = NodesById(whole.rootNode);
    ASSERT_EQ(wholeNodes.size(), 12u);
    EXPECT_EQ(nodes[8]->direction, wholeNodes[8]->direction);
    EXPECT_EQ(nodes[8]->side, wholeNodes[8]->side);
    EXPECT_NE(nodes[8]->direction, wholeNodes[10]->direction);
}

// A block that cannot be made ends growth as a refused node did. Growing again reuses the blocks
// the model has, so a tree that fits them needs no allocation at all.
TEST_F(TreeAllocationTest, GrowsAgainIntoTheBlocksItHas)
{
    // Depths that are powers of two keep the radius steps exact, so no chain ends early.
    ASSERT_EQ(GrowFailing(StraightParams(32), 2), S_FALSE);
    EXPECT_EQ(nodes.size(), 8u + 16u);
    ASSERT_EQ(GrowFailing(StraightParams(16), 0), S_OK) << "nothing was left out";
    EXPECT_EQ(nodes.size(), 18u) << "the root, 16 continuations and the tip, in the two blocks";
    EXPECT_EQ(nodes.back()->type, Tip);
    ASSERT_EQ(GrowFailing(StraightParams(32), -1), S_OK);
    EXPECT_EQ(nodes.size(), 34u);
    EXPECT_EQ(nodes.back()->type, Tip);
}

class StagingAllocationTest : public TreeAllocationTest
{
protected:
    void SetUp() override
    {
        model.SetGrowthParams(StraightParams(4));
        ASSERT_EQ(model.GrowSkeleton(&kBaseSize, &kUp, 7), S_OK);
        nodes = NodesById(model.rootNode);
        builder.SetVertexFormat(kTreeVertexFormat, 2);
    }

    MeshBuilder builder;
};

TEST_F(StagingAllocationTest, RingThatCannotBeStagedWritesNothing)
{
    RefuseNothrowAllocation(0);
    EXPECT_EQ(model.AddBranchGeometry(model.rootNode, &builder), E_OUTOFMEMORY);
    EXPECT_EQ(builder.GetStagedVertexCount(), 0u);
    EXPECT_EQ(builder.GetStagedFaceCount(), 0u);
    EXPECT_EQ(builder.GetVertexArray(), nullptr);
}

TEST_F(StagingAllocationTest, FacesThatCannotBeStagedAreReportedAndNotWritten)
{
    ASSERT_EQ(model.AddSegmentGeometry(nodes[0], &builder), S_OK);
    std::vector<BYTE> ring(builder.GetVertexArray(), builder.GetVertexArray() + 8 * sizeof(TreeVertex));
    nodes[1]->ringStart = 0x1234;

    // The second ring fits the vertex array's first step; the first face array is refused.
    RefuseNothrowAllocation(0);
    EXPECT_EQ(model.AddSegmentGeometry(nodes[1], &builder), E_OUTOFMEMORY);
    EXPECT_EQ(builder.GetStagedFaceCount(), 0u);
    EXPECT_EQ(builder.GetIndexArray(), nullptr);
    EXPECT_EQ(nodes[1]->ringStart, 0x1234) << "a node that was not staged keeps its ring start";
    EXPECT_EQ(std::memcmp(builder.GetVertexArray(), ring.data(), ring.size()), 0);

    // Once memory is back the branch stages whole into a fresh builder.
    MeshBuilder fresh;
    fresh.SetVertexFormat(kTreeVertexFormat, 2);
    EXPECT_EQ(model.AddBranchGeometry(model.rootNode, &fresh), S_OK);
    EXPECT_EQ(fresh.GetStagedFaceCount(), 4 * 14 + 7u);
}

TEST_F(StagingAllocationTest, BranchStopsAtTheFirstFailure)
{
    // Allocation 0 is the vertex array, the next one the face arrays' first step: refusing it
    // fails the first continuation, and nothing after it is staged.
    RefuseNothrowAllocation(1);
    EXPECT_EQ(model.AddBranchGeometry(model.rootNode, &builder), E_OUTOFMEMORY);
    EXPECT_EQ(builder.GetStagedFaceCount(), 0u);
    EXPECT_LE(builder.GetStagedVertexCount(), 16u) << "no ring after the failing one";
}
} // namespace
