#include "TreeTestSupport.h"

#include "platform/core/Clock.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <numbers>

namespace
{
const D3DXVECTOR3 kUp(0, 1, 0);

class TreeGrowthTest : public ::testing::Test
{
protected:
    HRESULT Grow(const TreeGrowthParams& params, D3DXVECTOR3 baseSize = D3DXVECTOR3(1, 1, 3),
                 D3DXVECTOR3 direction = kUp, DWORD seed = 7)
    {
        model.SetGrowthParams(params);
        const HRESULT result = model.GrowSkeleton(&baseSize, &direction, seed);
        nodes = NodesById(model.rootNode);
        return result;
    }

    TreeModel model;
    std::vector<SkeletonNode*> nodes;
};

TEST(TreeRandom, FollowsTheLinearCongruentialSequence)
{
    TreeRandom random;
    random.Seed(1);
    EXPECT_EQ(random.Draw(), 41);
    EXPECT_EQ(random.Draw(), 18467);
    EXPECT_EQ(random.Draw(), 6334);
    EXPECT_EQ(std::bit_cast<DWORD>(kDrawToFraction), 0x38000100u);
    random.Seed(0x7FFF0000u);
    EXPECT_LT(random.DrawFraction() * 100.0, 100.0) << "the largest draw must stay below 100%";
}

TEST(TreeModel, StartsWithDefaultsAndKeepsBarkMaterialWhenNoneIsGiven)
{
    TreeModel model;
    EXPECT_EQ(model.params.maxDepth, 21);
    EXPECT_EQ(model.params.ringVertices, 8);
    EXPECT_EQ(model.params.tropismDirection, D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(model.barkMaterial.Diffuse.r, 0.8f);
    EXPECT_EQ(model.barkMaterial.Ambient.a, 1.0f);
    EXPECT_EQ(model.barkTextureName, "");

    model.SetBarkMaterial("bark.dds", nullptr);
    EXPECT_EQ(model.barkTextureName, "bark.dds");
    EXPECT_EQ(model.barkMaterial.Diffuse.g, 0.8f);
    // Handing the model its own name keeps it.
    model.SetBarkMaterial(model.barkTextureName.c_str(), nullptr);
    EXPECT_EQ(model.barkTextureName, "bark.dds");

    D3DMATERIAL9 material{};
    material.Power = 5;
    model.SetBarkMaterial(nullptr, &material);
    EXPECT_EQ(model.barkTextureName, "");
    EXPECT_EQ(model.barkMaterial.Power, 5.0f);
    EXPECT_EQ(model.barkMaterial.Diffuse.r, 0.0f);
}

// maxDepth 4, base (1, 1, 3): steps 0.25 in radius and 0.075 in length per level.
TEST_F(TreeGrowthTest, StraightTrunkThinsByOneStepPerLevelAndEndsInATip)
{
    ASSERT_EQ(Grow(StraightParams(4)), S_OK);
    EXPECT_EQ(model.seed, 7u);
    ASSERT_EQ(nodes.size(), 6u);
    const float radii[] = {1, 0.75f, 0.5f, 0.25f, 0, 0};
    float y = 0, length = 3;
    for (int id = 0; id < 6; ++id)
    {
        SCOPED_TRACE(id);
        const SkeletonNode& node = *nodes[id];
        EXPECT_EQ(node.type, id == 0 ? BranchStart : id == 5 ? Tip : Continuation);
        EXPECT_EQ(node.parent, id == 0 ? nullptr : nodes[id - 1]);
        EXPECT_EQ(node.parentDepth, id == 0 ? 0 : id - 1);
        EXPECT_EQ(node.segmentIndex, id);
        EXPECT_EQ(node.radiusX, radii[id]);
        EXPECT_EQ(node.radiusY, radii[id]);
        EXPECT_FLOAT_EQ(node.length, length);
        EXPECT_FLOAT_EQ(node.position.y, y);
        EXPECT_EQ(node.direction, kUp) << "a single trunk keeps the grow direction exactly";
        EXPECT_EQ(node.side, D3DXVECTOR3(0, 0, -1));
        EXPECT_EQ(node.nextSibling, nullptr);
        y += node.length;
        length -= 0.075f;
    }
    // Each of the five non-tip nodes makes its turn roll; none is in the split window.
    EXPECT_EQ(model.GetRandom().State(), StateAfter(7, 5));
}

TEST_F(TreeGrowthTest, SideIsTakenFromTheDirectionsSmallestComponent)
{
    struct Case
    {
        D3DXVECTOR3 direction, side;
    } cases[] = {
        {{0, 1, 0}, {0, 0, -1}},  // tie of x and z keeps x
        {{2, 1, 3}, {-3, 0, 2}},  // y is smallest
        {{1, 2, 0}, {2, -1, 0}},  // z is smallest
        {{0, 0, 0}, {0, 0, 0}},   // no direction, no side
        {{-1, 2, 3}, {0, 3, -2}}, // |x| is smallest although x is negative
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(Grow(StraightParams(2), D3DXVECTOR3(1, 1, 1), c.direction), S_OK);
        EXPECT_EQ(model.rootNode->side, c.side)
            << c.direction.x << " " << c.direction.y << " " << c.direction.z;
    }
}

// maxDepth 1 with the root alone in the split window: the window costs three draws, four when a
// split roll succeeds and the end roll follows it.
TEST_F(TreeGrowthTest, SplitWindowDrawsThreeOrFourTimes)
{
    struct Case
    {
        const char* name;
        float split2, split4, end;
        WORD minSplitDepth, maxSplitDepth;
        float splitMinRadius;
        int draws;
        int childType;
    } cases[] = {
        {"no split, no end roll", 0, 0, 100, 0, 0, 0.8f, 3 + 1 + 1, Continuation},
        {"split then failed end roll", 100, 0, 0, 0, 0, 0.8f, 4 + 1 + 1, Continuation},
        {"late split then end", 0, 100, 100, 0, 0, 0.8f, 4 + 1, Tip},
        {"depth outside the window", 100, 100, 100, 1, 0, 0.8f, 1 + 1, Continuation},
        {"radius outside the window", 100, 100, 100, 0, 0, 1.5f, 1 + 1, Continuation},
        // Depth 1 and the radius 0 of node 1 lie inside the window's ranges, but depth 1 equals maxDepth,
        // so only the root rolls for splits.
        {"maxDepth closes the window", 0, 0, 100, 0, 5, 0, 3 + 1 + 1, Continuation},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TreeGrowthParams params = StraightParams(1);
        params.minSplitDepth = c.minSplitDepth;
        params.maxSplitDepth = c.maxSplitDepth;
        params.splitMinRadius = c.splitMinRadius;
        params.split2Chance = c.split2;
        params.split4Chance = c.split4;
        params.splitEndChance = c.end;
        ASSERT_EQ(Grow(params), S_OK);
        EXPECT_EQ(model.GetRandom().State(), StateAfter(7, c.draws));
        ASSERT_GE(nodes.size(), 2u);
        EXPECT_EQ(nodes[1]->type, c.childType);
        // Split branches start four steps thinner: a root of radius 1 and step 1 has none.
        EXPECT_EQ(nodes[1]->nextSibling, nullptr);
        EXPECT_EQ(nodes.size(), c.childType == Tip ? 2u : 3u);
    }
}

// maxDepth 8, base (1, 1, 1), no length falloff, a two-way split at the root only.
TEST_F(TreeGrowthTest, SplitChildrenFollowTheWholeContinuationSubtree)
{
    TreeGrowthParams params = RootSplitParams(8);
    params.split2Chance = 100;
    params.splitMinAngle = params.splitMaxAngle = 90;
    params.splitRollRange = 0;
    ASSERT_EQ(Grow(params, D3DXVECTOR3(1, 1, 1)), S_OK);
    ASSERT_EQ(nodes.size(), 16u);

    // Continuation chain 1..9 straight up, one unit apart, ending in a tip at depth 9.
    for (int id = 1; id <= 9; ++id)
    {
        EXPECT_EQ(nodes[id]->position, D3DXVECTOR3(0, static_cast<float>(id), 0)) << id;
        EXPECT_EQ(nodes[id]->type, id == 9 ? Tip : Continuation) << id;
    }
    EXPECT_EQ(nodes[8]->radiusX, 0.0f);

    const SkeletonNode& split = *nodes[10];
    EXPECT_EQ(nodes[0]->firstChild, nodes[1]);
    EXPECT_EQ(nodes[1]->nextSibling, &split);
    EXPECT_EQ(split.nextSibling, nullptr);
    EXPECT_EQ(split.type, BranchStart);
    EXPECT_EQ(split.parent, nodes[0]);
    EXPECT_EQ(split.parentDepth, 0);
    EXPECT_EQ(split.segmentIndex, 0);
    EXPECT_EQ(split.radiusX, 0.5f);
    EXPECT_EQ(split.length, 1.0f);
    EXPECT_EQ(split.position, nodes[1]->position);
    EXPECT_NEAR(std::fabs(split.direction.x), 1.0f, 1e-6f)
        << "turned a quarter turn about the side (0, 0, -1)";
    EXPECT_NEAR(split.direction.y, 0.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(D3DXVec3Dot(&split.direction, &split.side)), 0.0f, 1e-6f);

    // The split branch thins by the trunk root's step, 0.125, not by a step of its own.
    const float radii[] = {0.5f, 0.375f, 0.25f, 0.125f, 0, 0};
    for (int id = 10; id <= 15; ++id)
    {
        EXPECT_EQ(nodes[id]->radiusX, radii[id - 10]) << id;
        EXPECT_EQ(nodes[id]->type, id == 10 ? BranchStart : id == 15 ? Tip : Continuation) << id;
        EXPECT_EQ(nodes[id]->segmentIndex, id - 10) << id;
        EXPECT_EQ(nodes[id]->parentDepth, id - 10) << id;
    }
}

// As above, but every split roll succeeds: the last one wins and the root splits four ways.
TEST_F(TreeGrowthTest, FourWaySplitLinksItsBranchesInCreationOrder)
{
    TreeGrowthParams params = RootSplitParams(8);
    params.split2Chance = params.split3Chance = params.split4Chance = 100;
    params.splitMinAngle = params.splitMaxAngle = 90;
    params.splitRollRange = 0;
    ASSERT_EQ(Grow(params, D3DXVECTOR3(1, 1, 1)), S_OK);
    // The trunk chain 0..9, then three split branches of six nodes each (radius 0.5 down to 0, tip).
    ASSERT_EQ(nodes.size(), 10u + 3 * 6);
    const SkeletonNode* expectedSibling[] = {nodes[10], nodes[16], nodes[22], nullptr};
    const SkeletonNode* child = nodes[0]->firstChild;
    EXPECT_EQ(child, nodes[1]) << "the continuation comes first";
    for (const SkeletonNode* sibling : expectedSibling)
    {
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->nextSibling, sibling);
        EXPECT_EQ(child->parent, nodes[0]);
        EXPECT_EQ(child->position, D3DXVECTOR3(0, 1, 0));
        child = child->nextSibling;
    }
    for (int id : {10, 16, 22})
    {
        SCOPED_TRACE(id);
        EXPECT_EQ(nodes[id]->type, BranchStart);
        EXPECT_EQ(nodes[id]->radiusX, 0.5f);
        EXPECT_NEAR(std::fabs(nodes[id]->direction.x), 1.0f, 1e-6f);
        EXPECT_EQ(nodes[id + 5]->type, Tip);
        EXPECT_EQ(nodes[id + 5]->parent, nodes[id + 4]);
    }
    // Root: three split rolls, the end roll and its turn roll; trunk nodes 1..8 one turn roll each;
    // every split branch its turn of three draws and the turn rolls of its five non-tip nodes.
    EXPECT_EQ(model.GetRandom().State(), StateAfter(7, 5 + 8 + 3 * (3 + 5)));
}

// Two trunks: the first is turned right after seeding, by the first three draws. Worked out
// from the generator's definition: pitch p = u1 · 180 (negated when u3 < 0.5) about the side
// (0, 0, −1) takes up (0, 1, 0) to (sin p, cos p, 0); the roll φ = u2 · 360 − 180 then turns
// it and the side about the original up axis.
TEST_F(TreeGrowthTest, TrunkTurnRollsAboutTheDirectionBeforeThePitch)
{
    const DWORD seed = 123456789;
    DWORD state = seed;
    auto fraction = [&state]
    {
        state = state * 214013u + 2531011u;
        return ((state >> 16) & 0x7FFF) * static_cast<double>(std::bit_cast<float>(0x38000100u));
    };
    const double u1 = fraction(), u2 = fraction(), u3 = fraction();
    const double pitch = (u3 * 100 < 50 ? -1 : 1) * u1 * 180 * std::numbers::pi / 180;
    const double roll = (u2 * 360 - 180) * std::numbers::pi / 180;
    ASSERT_GT(std::fabs(std::sin(pitch) * std::sin(roll)), 0.5) << "the seed must make the roll visible";

    TreeGrowthParams params = StraightParams(1);
    params.trunkCount = 2;
    ASSERT_EQ(Grow(params, D3DXVECTOR3(1, 1, 3), kUp, seed), S_OK);
    const SkeletonNode& trunk = *model.rootNode;
    EXPECT_NEAR(trunk.direction.x, std::sin(pitch) * std::cos(roll), 1e-5);
    EXPECT_NEAR(trunk.direction.y, std::cos(pitch), 1e-5);
    EXPECT_NEAR(trunk.direction.z, -std::sin(pitch) * std::sin(roll), 1e-5);
    EXPECT_NEAR(trunk.side.x, -std::sin(roll), 1e-5);
    EXPECT_NEAR(trunk.side.y, 0.0, 1e-5);
    EXPECT_NEAR(trunk.side.z, -std::cos(roll), 1e-5);
    EXPECT_EQ(trunk.firstChild->direction, trunk.direction) << "no turn chance: the chain keeps it";
}

TEST_F(TreeGrowthTest, LaterTrunkTakesItsStepsFromTheFirstTrunksRoot)
{
    model.SetGrowthParams(StraightParams(4));
    // Made by hand, so held here; the model owns only the nodes it grows.
    SkeletonNode first{}, secondTrunk{};
    SkeletonNode* second = &secondTrunk;
    model.rootNode = &first;
    model.rootNode->type = BranchStart;
    model.rootNode->radiusX = model.rootNode->radiusY = 2;
    model.rootNode->length = 10;
    model.rootNode->nextSibling = second;
    second->type = BranchStart;
    second->radiusX = second->radiusY = 1;
    second->length = 20;
    second->direction = kUp;
    int nextId = 1;
    model.GrowNode(second, &nextId, 0);
    // Steps of 0.5 in radius and 0.25 in length from the first root: 1 → 0.5 → 0, then a tip.
    nodes = NodesById(second);
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[1]->radiusX, 0.5f);
    EXPECT_EQ(nodes[2]->radiusX, 0.0f);
    EXPECT_EQ(nodes[3]->type, Tip);
    EXPECT_EQ(nodes[2]->length, 19.5f);
}

TEST_F(TreeGrowthTest, SingleSegmentTreeWhenTheLengthIsBelowOneStep)
{
    TreeGrowthParams params = StraightParams(4);
    params.lengthFalloff = 5; // length step 3 · 5 / 4 exceeds the length 3
    ASSERT_EQ(Grow(params), S_OK);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[1]->type, Tip);
    EXPECT_EQ(nodes[1]->position, D3DXVECTOR3(0, 3, 0));
    EXPECT_EQ(nodes[1]->firstChild, nullptr);
}

TEST_F(TreeGrowthTest, TurnedSegmentsArePulledTowardTheTropismDirection)
{
    TreeGrowthParams params = StraightParams(2);
    params.turnChance = 100;
    params.turnMinAngle = params.turnMaxAngle = 90;
    params.turnRollRange = 0;
    params.tropismWeight = 0;
    ASSERT_EQ(Grow(params), S_OK);
    const SkeletonNode& turned = *nodes[1];
    EXPECT_NEAR(D3DXVec3Dot(&turned.direction, &kUp), 0.0f, 1e-6f) << "a quarter turn away from up";
    EXPECT_NEAR(D3DXVec3Length(&turned.direction), 1.0f, 1e-6f);
    EXPECT_NEAR(D3DXVec3Dot(&turned.direction, &turned.side), 0.0f, 1e-6f);

    params.tropismWeight = 1;
    params.tropismDirection = D3DXVECTOR3(0, -1, 0);
    ASSERT_EQ(Grow(params), S_OK);
    // A horizontal unit vector plus straight down, normalised: half way toward the tropism direction.
    EXPECT_NEAR(nodes[1]->direction.y, -std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(D3DXVec3Length(&nodes[1]->direction), 1.0f, 1e-6f);
}

TEST_F(TreeGrowthTest, SeveralTrunksAreTurnedAndLinkedAsSiblings)
{
    TreeGrowthParams params = StraightParams(2);
    params.trunkCount = 3;
    ASSERT_EQ(Grow(params), S_OK);
    int trunks = 0;
    for (SkeletonNode* trunk = model.rootNode; trunk; trunk = trunk->nextSibling, ++trunks)
    {
        EXPECT_EQ(trunk->type, BranchStart);
        EXPECT_EQ(trunk->parent, nullptr);
        EXPECT_EQ(trunk->position, D3DXVECTOR3(0, 0, 0));
        EXPECT_NEAR(D3DXVec3Length(&trunk->direction), 1.0f, 1e-6f);
        EXPECT_NE(trunk->direction, kUp);
    }
    EXPECT_EQ(trunks, 3);
    EXPECT_EQ(model.rootNode->nextSibling->id, 4) << "each trunk grows whole before the next is made";
    // Three turns of three draws and the turn rolls of three chains of three non-tip nodes.
    EXPECT_EQ(model.GetRandom().State(), StateAfter(7, 3 * 3 + 3 * 3));
}

TEST_F(TreeGrowthTest, RefusesParametersThatWouldDivideByZeroOrOverflow)
{
    struct Case
    {
        const char* name;
        WORD maxDepth, ringVertices, segmentsPerFrame;
        const char* problem;
    } cases[] = {
        {"no growth levels", 0, 8, 3, "maxDepth is 0"},
        {"ring of one vertex", 21, 1, 3, "ringVertices is below 2"},
        {"ring of no vertex", 21, 0, 3, "ringVertices is below 2"},
        {"no segments per frame", 21, 8, 0, "segmentsPerFrame is 0"},
        {"trunk outgrows 16-bit indices", 4096, 16, 3, "outgrow the 65536 vertices of 16-bit indices"},
        {"wide rings outgrow 16-bit indices", 1, 32768, 3, "outgrow the 65536 vertices of 16-bit indices"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TreeGrowthParams params;
        params.maxDepth = c.maxDepth;
        params.ringVertices = c.ringVertices;
        params.segmentsPerFrame = c.segmentsPerFrame;
        EXPECT_FALSE(params.IsUsable());
        EXPECT_NE(params.Problem().find(c.problem), std::string::npos) << params.Problem();
        EXPECT_EQ(Grow(params), D3DERR_INVALIDCALL);
        EXPECT_EQ(model.rootNode, nullptr);
    }
    // No depth is refused for itself: the deepest trunk whose branch 16-bit indices reach, 32 767
    // rings of 2 and a tip, grows and is walked without exhausting the call stack.
    TreeGrowthParams params = StraightParams(32766);
    params.ringVertices = 2;
    EXPECT_TRUE(params.IsUsable());
    EXPECT_EQ(params.Problem(), "");
    ASSERT_EQ(Grow(params, D3DXVECTOR3(0, 0, 3)), S_OK);
    EXPECT_EQ(nodes.size(), 32768u);
    EXPECT_EQ(nodes.back()->type, Tip);
    EXPECT_EQ(nodes.back()->parentDepth, 32766);
    TreeGrowthParams deeper = params;
    deeper.maxDepth = 32767;
    EXPECT_FALSE(deeper.IsUsable()) << "one level more outgrows 16-bit indices";
    params.trunkCount = 0;
    EXPECT_EQ(Grow(params), E_OUTOFMEMORY);
}

// Every float of the record, at its offset: not finite, it makes the parameters unusable by name,
// and growth refuses them. Finite numbers whose tree overflows are refused as growth meets them.
TEST_F(TreeGrowthTest, RefusesNonFiniteParametersByNameAndTreesThatOverflow)
{
    std::vector<std::size_t> offsets;
    for (std::size_t offset = offsetof(TreeGrowthParams, splitMinRadius); offset < sizeof(TreeGrowthParams);
         offset += sizeof(float))
        if (offset != offsetof(TreeGrowthParams, ringVertices))
            offsets.push_back(offset);
    ASSERT_EQ(offsets.size(), 21u);
    const float kNaN = std::numeric_limits<float>::quiet_NaN(),
                kInfinity = std::numeric_limits<float>::infinity();
    for (const std::size_t offset : offsets)
        for (const float bad : {kNaN, kInfinity, -kInfinity})
        {
            SCOPED_TRACE(offset);
            TreeGrowthParams params;
            std::memcpy(reinterpret_cast<unsigned char*>(&params) + offset, &bad, sizeof bad);
            EXPECT_FALSE(params.IsUsable());
            ASSERT_NE(params.NonFiniteField(), nullptr);
            EXPECT_EQ(params.Problem(), std::string(params.NonFiniteField()) + " is not finite");
            EXPECT_EQ(Grow(params), D3DERR_INVALIDCALL);
            EXPECT_EQ(model.rootNode, nullptr);
        }
    TreeGrowthParams params;
    EXPECT_EQ(params.NonFiniteField(), nullptr);
    params.uScale = kNaN;
    EXPECT_STREQ(params.NonFiniteField(), "uScale");
    params = TreeGrowthParams();
    params.tropismDirection.y = kInfinity;
    EXPECT_STREQ(params.NonFiniteField(), "tropismDirection");
    params = TreeGrowthParams();
    params.splitMinRadius = -kInfinity;
    EXPECT_STREQ(params.NonFiniteField(), "splitMinRadius");

    EXPECT_EQ(Grow(StraightParams(6), D3DXVECTOR3(1, 1, kInfinity)), D3DERR_INVALIDCALL);
    EXPECT_EQ(Grow(StraightParams(6), D3DXVECTOR3(1, 1, 3), D3DXVECTOR3(0, kNaN, 0)), D3DERR_INVALIDCALL);
    // A first segment of 3e38 is finite; the second one ends past the largest float.
    EXPECT_EQ(Grow(StraightParams(6), D3DXVECTOR3(1, 1, 3e38f)), TREE_E_NOTFINITE);
    EXPECT_EQ(model.rootNode, nullptr) << "nothing of a refused tree is kept";
    EXPECT_EQ(DescribeTreeRefusal(TREE_E_NOTFINITE), "the parameters make geometry that is not finite");
}

TEST_F(TreeGrowthTest, SeedZeroTakesTheClock)
{
    const DWORD before = timeGetTime();
    ASSERT_EQ(Grow(TreeGrowthParams(), D3DXVECTOR3(1, 1, 3), kUp, 0), S_OK);
    EXPECT_GE(model.seed, before);
    EXPECT_LE(model.seed, timeGetTime());
}

void ExpectSameSkeleton(SkeletonNode* a, SkeletonNode* b)
{
    const std::vector<SkeletonNode*> first = NodesById(a), second = NodesById(b);
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i)
    {
        SCOPED_TRACE(i);
        const SkeletonNode &x = *first[i], &y = *second[i];
        EXPECT_EQ(x.type, y.type);
        EXPECT_EQ(x.parent ? x.parent->id : -1, y.parent ? y.parent->id : -1);
        EXPECT_EQ(x.firstChild ? x.firstChild->id : -1, y.firstChild ? y.firstChild->id : -1);
        EXPECT_EQ(x.nextSibling ? x.nextSibling->id : -1, y.nextSibling ? y.nextSibling->id : -1);
        EXPECT_EQ(x.position, y.position);
        EXPECT_EQ(x.direction, y.direction);
        EXPECT_EQ(x.side, y.side);
        EXPECT_EQ(x.radiusX, y.radiusX);
        EXPECT_EQ(x.radiusY, y.radiusY);
        EXPECT_EQ(x.length, y.length);
        EXPECT_EQ(x.parentDepth, y.parentDepth);
        EXPECT_EQ(x.segmentIndex, y.segmentIndex);
    }
}

TEST(TreeDeterminism, SameSeedGivesTheSameSkeletonNodeForNode)
{
    TreeGrowthParams params;
    params.trunkCount = 2;
    params.split2Chance = 40;
    const D3DXVECTOR3 size(1, 1, 3), up(0, 1, 0);
    TreeModel first, second;
    first.SetGrowthParams(params);
    second.SetGrowthParams(params);
    ASSERT_EQ(first.GrowSkeleton(&size, &up, 1234), S_OK);
    ASSERT_EQ(second.GrowSkeleton(&size, &up, 99), S_OK);
    ASSERT_EQ(second.GrowSkeleton(&size, &up, 1234), S_OK) << "a second growth replaces the first";
    EXPECT_GT(NodesById(first.rootNode).size(), 50u);
    ExpectSameSkeleton(first.rootNode, second.rootNode);
}

// Trunks of radius 0 never end early: each is maxDepth + 2 nodes (the root, a continuation per
// level and the tip), of ringVertices vertices each but the tip's one. A tree that reaches the
// budget exactly grows; one node more refuses the whole tree.
TEST_F(TreeGrowthTest, GrowthBudgetCountsNodesAndVerticesAndRefusesTheWholeTree)
{
    const D3DXVECTOR3 thread(0, 0, 3);
    struct Case
    {
        const char* name;
        std::size_t nodeBudget, vertexBudget;
        WORD maxDepth, ringVertices, trunks;
    } cases[] = {
        // 256 trunks of 15 625 vertices reach the default vertex budget exactly.
        {"the vertex budget", kMaxTreeNodes, kMaxTreeVertices, 1, 7812, 256},
        {"a vertex budget whose last vertex is a tip's", 100, 3 * (3 * 8 + 1), 2, 8, 3},
        {"a node budget", 12, 1000, 2, 8, 3},
    };
    static_assert(kMaxTreeVertices == 256 * (2 * 7812 + 1));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        model.SetGrowthBudget(c.nodeBudget, c.vertexBudget);
        TreeGrowthParams params = StraightParams(c.maxDepth);
        params.ringVertices = c.ringVertices;
        params.trunkCount = c.trunks;
        ASSERT_EQ(Grow(params, thread), S_OK);
        ASSERT_EQ(nodes.size(), c.trunks * (c.maxDepth + 2u));
        std::size_t vertices = 0;
        for (const SkeletonNode* node : nodes)
            vertices += node->type == Tip ? 1 : c.ringVertices;
        EXPECT_EQ(std::min(c.nodeBudget - nodes.size(), c.vertexBudget - vertices), 0u);

        params.trunkCount = c.trunks + 1;
        EXPECT_EQ(Grow(params, thread), TREE_E_OVERBUDGET);
        EXPECT_EQ(model.rootNode, nullptr) << "nothing of a refused tree is kept";
        params.trunkCount = c.trunks;
        EXPECT_EQ(Grow(params, thread), S_OK) << "a refused growth leaves the model fit for the next";
    }
    EXPECT_NE(DescribeTreeRefusal(TREE_E_OVERBUDGET).find("4000000 vertices and 1000000 nodes"),
              std::string::npos);
    EXPECT_EQ(DescribeTreeRefusal(E_OUTOFMEMORY), "");
}
} // namespace
