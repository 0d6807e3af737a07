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
    ASSERT_EQ(GrowFailing(params, 0), S_OK);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0], model.rootNode);
    EXPECT_EQ(model.rootNode->nextSibling, nullptr);
    // One trunk turn of three draws and the turn rolls of the root and its continuation.
    EXPECT_EQ(model.GetRandom().State(), StateAfter(7, 3 + 2));
}

// maxDepth 4: allocations 0..5 make the root, three continuations, a fourth one and the tip.
TEST_F(TreeAllocationTest, MissingContinuationEndsGrowthBelowItsParent)
{
    ASSERT_EQ(GrowFailing(StraightParams(4), 3), S_OK);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[2]->type, Continuation);
    EXPECT_EQ(nodes[2]->firstChild, nullptr);
    // The root and node 1 rolled for a turn; node 2 stopped before its roll.
    EXPECT_EQ(model.GetRandom().State(), StateAfter(7, 2));
}

TEST_F(TreeAllocationTest, MissingSplitChildIsSkipped)
{
    TreeGrowthParams params = RootSplitParams(8);
    params.split2Chance = params.split3Chance = 100;
    // Allocations 0..9 are the trunk chain, 10 the first split branch, which is refused.
    ASSERT_EQ(GrowFailing(params, 10), S_OK);
    ASSERT_EQ(nodes.size(), 16u);
    EXPECT_EQ(nodes[10]->type, BranchStart);
    EXPECT_EQ(nodes[1]->nextSibling, nodes[10]) << "the second split branch is linked in its place";
    EXPECT_EQ(nodes[10]->nextSibling, nullptr);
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
