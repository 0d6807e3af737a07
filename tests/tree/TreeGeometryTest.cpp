#include "TreeTestSupport.h"

#include "mesh/MeshBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <tuple>

namespace
{
const D3DXVECTOR3 kUp(0, 1, 0);

// One staged branch, read back through the builder's arrays.
struct StagedBranch
{
    MeshBuilder builder;
    // Starts as a failure so that a branch that was never staged cannot pass for a successful one.
    HRESULT result = E_FAIL;

    UINT VertexCount() { return builder.GetVertexCount(); }
    UINT FaceCount() { return builder.GetFaceCount(); }
    // The cast holds only for a builder set to kTreeVertexFormat, as Stage does.
    const TreeVertex& Vertex(UINT i)
    {
        return reinterpret_cast<const TreeVertex*>(builder.GetVertexArray())[i];
    }
    std::tuple<int, int, int> Face(UINT f)
    {
        // Three 16-bit indices make a face, so face f starts at index 3 · f; face 2 reads indices
        // 6, 7 and 8.
        const auto* indices = reinterpret_cast<const std::uint16_t*>(builder.GetIndexArray()) + 3 * f;
        return {indices[0], indices[1], indices[2]};
    }
};

// Owns the model and the node list that the tests index by id. On a straight trunk the ids run
// from the root, 0, up to the tip.
class TreeGeometryTest : public ::testing::Test
{
protected:
    // ASSERT_EQ can only be used in a function returning void, so this helper has to stay void.
    // The node list is rebuilt each time because a new growth replaces the old skeleton and its
    // nodes.
    void Grow(const TreeGrowthParams& params, D3DXVECTOR3 baseSize = D3DXVECTOR3(1, 1, 3),
              D3DXVECTOR3 direction = kUp, DWORD seed = 7)
    {
        model.SetGrowthParams(params);
        ASSERT_EQ(model.GrowSkeleton(&baseSize, &direction, seed), S_OK);
        nodes = NodesById(model.rootNode);
    }

    // Stores the result instead of asserting it, so that the tests of refused input can use the
    // same helper. The 2 is the index size in bytes.
    void Stage(SkeletonNode* branchStart, StagedBranch& branch)
    {
        branch.builder.SetVertexFormat(kTreeVertexFormat, 2);
        branch.result = model.AddBranchGeometry(branchStart, &branch.builder);
    }

    TreeModel model;
    std::vector<SkeletonNode*> nodes;
};

// A trunk that ends at once: one ring of 8 around the origin and a tip, closed by a cone.
TEST_F(TreeGeometryTest, SingleSegmentBranchIsOneCone)
{
    TreeGrowthParams params = StraightParams(4);
    // The length step becomes 3 · 5 / 4 = 3.75, more than the whole length 3, so the root's only
    // child is a tip.
    params.lengthFalloff = 5;
    params.uScale = 2;
    Grow(params, D3DXVECTOR3(1, 0.5f, 3));
    StagedBranch branch;
    Stage(model.rootNode, branch);
    ASSERT_EQ(branch.result, S_OK);
    // Eight ring vertices and one tip vertex; the ring's eight vertices bound seven sides, hence
    // seven cone faces.
    ASSERT_EQ(branch.VertexCount(), 9u);
    ASSERT_EQ(branch.FaceCount(), 7u);

    for (UINT i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        const TreeVertex& vertex = branch.Vertex(i);
        // The step is 360 / 7 degrees rather than 360 / 8 because the eighth vertex closes the
        // ring on the first. The minus sign fixes the direction in which the ring is wound.
        const float angle = -(360.0f / 7) * i * kDegreesToRadians;
        EXPECT_NEAR(vertex.position.x, std::cos(angle), 1e-5f) << "the ring's X axis is the side";
        EXPECT_NEAR(vertex.position.y, 0.5f * std::sin(angle), 1e-5f);
        EXPECT_EQ(vertex.position.z, 0.0f) << "the branch start's ring lies in the XY plane";
        EXPECT_NEAR(D3DXVec3Length(&vertex.normal), 1.0f, 1e-6f);
        EXPECT_EQ(vertex.normal.z, 0.0f);
        EXPECT_FLOAT_EQ(vertex.u, i / 7.0f * 2);
        EXPECT_EQ(vertex.v, 0.0f) << "a trunk root's ring has V 0";
    }
    // Seven distinct points: only the closing vertex meets another, the first.
    for (UINT i = 0; i < 8; ++i)
        for (UINT j = i + 1; j < 8; ++j)
        {
            const D3DXVECTOR3 gap = branch.Vertex(j).position - branch.Vertex(i).position;
            EXPECT_EQ(D3DXVec3Length(&gap) < 1e-6f, i == 0 && j == 7) << i << " " << j;
        }
    // The closing vertex shares its position with vertex 0 but carries the full U of uScale, so
    // the texture can wrap without running backwards over the last side.
    EXPECT_EQ(branch.Vertex(7).u, 2.0f);

    const TreeVertex& tip = branch.Vertex(8);
    EXPECT_NEAR(tip.position.x, 0.0f, 1e-6f);
    EXPECT_NEAR(tip.position.y, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(tip.position.z, 3.0f) << "the branch runs along +Z";
    EXPECT_NEAR(tip.normal.z, 1.0f, 1e-6f);
    // The tip's U stays at 0.5 even though uScale is 2 here.
    EXPECT_EQ(tip.u, 0.5f);
    // The tip sits one level above the root, so with maxDepth 4 its V is 1 / 4.
    EXPECT_EQ(tip.v, 0.25f);
    for (UINT k = 0; k < 7; ++k)
        EXPECT_EQ(branch.Face(k), std::make_tuple(int(k), 8, int(k + 1))) << k;
    // A tip has a single vertex, yet its ringStart is recorded like a ring's: the index just after
    // the root ring's 0 to 7.
    EXPECT_EQ(nodes[1]->ringStart, 8);
}

// maxDepth 4: the root ring, four continuation rings and a tip.
TEST_F(TreeGeometryTest, ChainStitchesEachRingToItsParentsRing)
{
    TreeGrowthParams params = StraightParams(4);
    params.vScale = 2;
    Grow(params);
    StagedBranch branch;
    Stage(model.rootNode, branch);
    ASSERT_EQ(branch.result, S_OK);
    ASSERT_EQ(branch.VertexCount(), 5 * 8 + 1u);
    // Each of the four ring-to-ring segments has seven sides of two triangles, 14 faces; the
    // closing cone adds seven, 63 in all.
    ASSERT_EQ(branch.FaceCount(), 4 * 14 + 7u);

    // Running height of the current ring: the sum of the lengths of the nodes below it. The grow
    // direction has unit length, so branch space does not rescale it.
    float z = 0;
    for (int id = 0; id < 5; ++id)
    {
        SCOPED_TRACE(id);
        EXPECT_EQ(nodes[id]->ringStart, 8 * id);
        for (UINT i = 0; i < 8; ++i)
        {
            const TreeVertex& vertex = branch.Vertex(8 * id + i);
            EXPECT_FLOAT_EQ(vertex.v, id * 0.25f * 2) << "V follows depth";
            EXPECT_NEAR(vertex.position.z, z, 1e-5f);
        }
        z += nodes[id]->length;
    }
    // Segment k joins ring r = 8(k − 1) to ring s = 8k.
    for (UINT segment = 1; segment <= 4; ++segment)
    {
        const int r = 8 * (segment - 1), s = 8 * segment;
        for (int k = 0; k < 7; ++k)
        {
            // Faces follow segment order, two per side. For segment 2 and k = 0, r is 8 and s is
            // 16, so face 14 is (8, 16, 9) and face 15 is (16, 17, 9).
            const UINT face = 14 * (segment - 1) + 2 * k;
            EXPECT_EQ(branch.Face(face), std::make_tuple(r + k, s + k, r + k + 1)) << segment << " " << k;
            EXPECT_EQ(branch.Face(face + 1), std::make_tuple(s + k, s + k + 1, r + k + 1))
                << segment << " " << k;
        }
    }
    // The first cone face, after 4 · 14 = 56 stitched ones: it joins the last ring, starting at
    // 32, to the tip at vertex 40.
    EXPECT_EQ(branch.Face(56), std::make_tuple(32, 40, 33));
}

// Whatever way a branch points in the tree, in its own space it starts around the origin in the
// XY plane and runs along +Z; the basis is not normalised, so branch space measures lengths in
// units of the direction and radii in units of the side.
TEST_F(TreeGeometryTest, BranchSpaceStartsAtTheOriginAndRunsAlongZ)
{
    // The last direction has length 2, which would show up in the heights below if the basis were
    // normalised.
    const D3DXVECTOR3 directions[] = {{0, 1, 0}, {1, 0, 0}, {0.3f, 0.8f, -0.5f}, {0, 0, -2}};
    for (const D3DXVECTOR3& direction : directions)
    {
        SCOPED_TRACE(direction.x + 10 * direction.y + 100 * direction.z);
        TreeGrowthParams params = StraightParams(3);
        // Without falloff every segment keeps length 2, so ring heights are plain multiples of 2.
        params.lengthFalloff = 0;
        Grow(params, D3DXVECTOR3(1, 1, 2), direction);
        StagedBranch branch;
        Stage(model.rootNode, branch);
        ASSERT_EQ(branch.result, S_OK);
        for (UINT i = 0; i < branch.VertexCount(); ++i)
        {
            const TreeVertex& vertex = branch.Vertex(i);
            // Integer division also suits the tip: four rings fill vertices 0 to 31, so vertex 32
            // counts as ring 4 and is expected at height 8.
            const int ring = i / 8;
            const float radius = std::hypot(vertex.position.x, vertex.position.y);
            EXPECT_NEAR(vertex.position.z, 2.0f * ring, 1e-5f) << i;
            // Only the first ring still has the base radius 1; the trunk thins at each later
            // level.
            if (i < 8)
            {
                EXPECT_NEAR(radius, 1.0f, 1e-5f) << i;
            }
        }
    }
}

TEST_F(TreeGeometryTest, SplitBranchIsStagedInItsOwnSpace)
{
    TreeGrowthParams params;
    params.split2Chance = 60;
    Grow(params, D3DXVECTOR3(1, 1, 3), kUp, 3);
    int splitBranches = 0;
    for (SkeletonNode* node : nodes)
    {
        // A branch start without a parent is a trunk root, which the other tests cover; only
        // branches split off a parent are wanted here.
        if (node->type != BranchStart || !node->parent)
            continue;
        ++splitBranches;
        StagedBranch branch;
        Stage(node, branch);
        ASSERT_EQ(branch.result, S_OK);
        for (UINT i = 0; i < 8; ++i)
        {
            EXPECT_NEAR(branch.Vertex(i).position.z, 0.0f, 1e-5f) << node->id;
            EXPECT_NEAR(std::hypot(branch.Vertex(i).position.x, branch.Vertex(i).position.y), node->radiusX,
                        1e-5f);
        }
        EXPECT_GT(branch.Vertex(branch.VertexCount() - 1).position.z, 0.0f) << "the tip lies ahead along +Z";
        // Unlike a trunk root, whose V is 0, a split branch starts one level above its parent's
        // depth. With the default maxDepth of 21, a parentDepth of 0 gives V = 1 / 21.
        EXPECT_FLOAT_EQ(branch.Vertex(0).v, (node->parentDepth + 1.0f) / params.maxDepth);
    }
    // Guards against a seed that grows no split branch, with which the loop would check nothing.
    EXPECT_GT(splitBranches, 0);
}

TEST_F(TreeGeometryTest, UnusableParametersOrBasisStageNothing)
{
    // The skeleton is grown with usable parameters first, because growth itself refuses a ring of
    // one vertex and would leave no root to stage.
    Grow(StraightParams(4));
    TreeGrowthParams params = StraightParams(4);
    params.ringVertices = 1;
    model.SetGrowthParams(params);
    StagedBranch branch;
    Stage(model.rootNode, branch);
    EXPECT_EQ(branch.result, D3DERR_INVALIDCALL);
    EXPECT_EQ(branch.VertexCount(), 0u);

    // A zero grow direction leaves the trunk without a basis to express its rings in.
    model.SetGrowthParams(StraightParams(4));
    // Growth accepts a zero direction, so the refusal checked below comes from staging alone.
    Grow(StraightParams(4), D3DXVECTOR3(1, 1, 3), D3DXVECTOR3(0, 0, 0));
    StagedBranch flat;
    Stage(model.rootNode, flat);
    EXPECT_EQ(flat.result, D3DERR_INVALIDCALL);
    EXPECT_EQ(flat.VertexCount(), 0u);
}

// A trunk of radius 0 ends in a tip at maxDepth, whose V is (maxDepth + 1) / maxDepth of vScale:
// past the largest float for a vScale that is finite itself, which staging refuses rather than
// hand on.
TEST_F(TreeGeometryTest, VertexThatIsNotFiniteIsRefused)
{
    TreeGrowthParams params = StraightParams(4);
    params.vScale = 3.4e38f;
    Grow(params, D3DXVECTOR3(0, 0, 3));
    ASSERT_EQ(nodes.back()->parentDepth, 4);
    StagedBranch branch;
    Stage(model.rootNode, branch);
    EXPECT_EQ(branch.result, TREE_E_NOTFINITE);
    params.vScale = 2.7e38f;
    Grow(params, D3DXVECTOR3(0, 0, 3));
    StagedBranch finite;
    Stage(model.rootNode, finite);
    EXPECT_EQ(finite.result, S_OK);
}

// Staging writes tree vertices and 16-bit indices, so it refuses a builder of any other layout
// rather than overrun its arrays.
TEST_F(TreeGeometryTest, BuilderOfAnotherLayoutIsRefused)
{
    Grow(StraightParams(4));
    // The first row's format is not passed on, since setFormat is false; the last row differs from
    // the accepted layout only in its index size.
    const struct
    {
        DWORD fvf, indexSize;
        bool setFormat;
    } cases[] = {
        {0, 2, false},                                       // never given a format
        {D3DFVF_XYZ, 2, true},                               // 12-byte vertices
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2, 2, true}, // 40-byte vertices
        {kTreeVertexFormat, 4, true},                        // 32-bit indices
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.fvf);
        MeshBuilder builder;
        if (test.setFormat)
            builder.SetVertexFormat(test.fvf, test.indexSize);
        EXPECT_EQ(model.AddBranchGeometry(model.rootNode, &builder), D3DERR_INVALIDCALL);
        // The single-segment entry point is checked as well, since it can be called without going
        // through AddBranchGeometry.
        EXPECT_EQ(model.AddSegmentGeometry(nodes[1], &builder), D3DERR_INVALIDCALL);
        EXPECT_EQ(builder.GetStagedVertexCount(), 0u);
        EXPECT_EQ(builder.GetStagedFaceCount(), 0u);
    }
}

// The limit is the builder's, not the branch's: a ring that would push the vertices the builder
// already holds past what 16-bit indices reach is refused, a ring that just fits is staged.
TEST_F(TreeGeometryTest, RingBeyondSixteenBitIndicesIsRefused)
{
    Grow(StraightParams(4));
    MeshBuilder builder;
    builder.SetVertexFormat(kTreeVertexFormat, 2);
    // Fills indices 0 to 65527, leaving room for exactly one ring of eight, 65528 to 65535.
    ASSERT_EQ(builder.AddVertices(0x10000 - 8, nullptr), 0);
    ASSERT_EQ(model.AddSegmentGeometry(nodes[0], &builder), S_OK) << "the last 8 addressable vertices";
    EXPECT_EQ(nodes[0]->ringStart, 0x10000 - 8);
    // A known value, so that a start overwritten by the refused call below would be noticed.
    nodes[1]->ringStart = 0;
    EXPECT_EQ(model.AddSegmentGeometry(nodes[1], &builder), D3DERR_INVALIDCALL);
    EXPECT_EQ(nodes[1]->ringStart, 0) << "a refused ring keeps its start";
    // Node 5 is the tip of this six-node trunk; its one vertex would need index 65536, one past
    // the 16-bit range.
    EXPECT_EQ(model.AddSegmentGeometry(nodes[5], &builder), D3DERR_INVALIDCALL)
        << "even the single tip vertex";
    EXPECT_EQ(builder.GetStagedVertexCount(), 0x10000u);
    // The one accepted ring belongs to a branch start, which has no ring below it to join, so no
    // face was added.
    EXPECT_EQ(builder.GetStagedFaceCount(), 0u);
}

TEST(TreeGeometryDeterminism, SameSeedStagesTheSameVerticesBitForBit)
{
    TreeGrowthParams params;
    const D3DXVECTOR3 size(6, 5, 3), up(0, 1, 0);
    TreeModel first, second;
    for (TreeModel* model : {&first, &second})
    {
        model->SetGrowthParams(params);
        ASSERT_EQ(model->GrowSkeleton(&size, &up, 4321), S_OK);
    }
    // Both lists are in id order, so equal positions in them stand for the same step of growth.
    const std::vector<SkeletonNode*> a = NodesById(first.rootNode), b = NodesById(second.rootNode);
    ASSERT_EQ(a.size(), b.size());
    int branches = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (a[i]->type != BranchStart)
            continue;
        ++branches;
        // Fresh builders for each branch keep the indices starting from 0 and the comparison
        // limited to that branch.
        MeshBuilder x, y;
        x.SetVertexFormat(kTreeVertexFormat, 2);
        y.SetVertexFormat(kTreeVertexFormat, 2);
        ASSERT_EQ(first.AddBranchGeometry(a[i], &x), S_OK);
        ASSERT_EQ(second.AddBranchGeometry(b[i], &y), S_OK);
        ASSERT_EQ(x.GetVertexCount(), y.GetVertexCount());
        ASSERT_EQ(x.GetFaceCount(), y.GetFaceCount());
        EXPECT_EQ(
            std::memcmp(x.GetVertexArray(), y.GetVertexArray(), x.GetVertexCount() * sizeof(TreeVertex)), 0);
        // Six bytes per face: three 16-bit indices.
        EXPECT_EQ(std::memcmp(x.GetIndexArray(), y.GetIndexArray(), x.GetFaceCount() * 6), 0);
    }
    // Ensures that the comparison covered split branches and not just the trunk.
    EXPECT_GT(branches, 3);
}
} // namespace
