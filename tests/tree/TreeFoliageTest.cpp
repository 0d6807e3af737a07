// Leaves on the recording device: how many grow where on skeletons worked out by hand, where each
// one sits and which frame it follows, that the bark is the same with or without them, that the
// skinned leaves follow their frames when a branch bends, and the foliage the build refuses.

#include "TreeTestSupport.h"

#include "model/ModelFrame.h"
#include "support/CallResolver.h"
#include "support/RecordingFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// Grows small trees through the fixture's Build and holds their leaves against expectations
// derived independently from the skeleton. Growth and foliage settings go in before the build;
// afterwards a test either lists the leaves with Place and compares them with the nodes they name,
// or reads vertex data straight from the mesh containers under the root frame. The tree and its
// node index are shared by the fixture and renewed by every Build, so anything kept across two
// builds is a copy. The small matrix and vector helpers return by value so that products can be
// nested in one expression.
const D3DXVECTOR3 kSize(1, 1, 3);
const D3DXVECTOR3 kUp(0, 1, 0);

D3DXMATRIX Basis(const SkeletonNode* node)
{
    D3DXMATRIX basis;
    GetNodeBasis(&basis, node);
    return basis;
}

// With D3DX's row vectors the left factor acts first: Product(a, b) applies a, then b. Swapping
// the arguments changes the result.
D3DXMATRIX Product(const D3DXMATRIX& a, const D3DXMATRIX& b)
{
    D3DXMATRIX out;
    return *D3DXMatrixMultiply(&out, &a, &b);
}

D3DXMATRIX Inverse(const D3DXMATRIX& m)
{
    D3DXMATRIX out;
    // D3DXMatrixInverse returns null for a matrix without an inverse, so a degenerate basis is
    // reported here and not only as a puzzling position later.
    EXPECT_NE(D3DXMatrixInverse(&out, nullptr, &m), nullptr);
    return out;
}

float Length(const D3DXVECTOR3& v)
{
    return D3DXVec3Length(&v);
}

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return D3DXVec3Dot(&a, &b);
}

// The vertex bytes of every container whose name starts with `prefix`, by container name.
std::vector<std::pair<std::string, std::vector<BYTE>>> MeshBytes(D3DXFRAME* root, const std::string& prefix)
{
    // A list and not a map, so the order of the walk and repeated names count when two results are
    // compared with ==.
    std::vector<std::pair<std::string, std::vector<BYTE>>> meshes;
    std::vector<D3DXFRAME*> stack{root};
    while (!stack.empty())
    {
        D3DXFRAME* frame = stack.back();
        stack.pop_back();
        if (!frame)
            continue;
        // The sibling is pushed first, so the child is popped first and the walk goes down before
        // it goes across. Null links are pushed too and dropped by the check above.
        stack.push_back(frame->pFrameSibling);
        stack.push_back(frame->pFrameFirstChild);
        for (D3DXMESHCONTAINER* c = frame->pMeshContainer; c; c = c->pNextMeshContainer)
        {
            // rfind with position 0 can match only at the very start, which makes it a prefix
            // test: "Mesh_" picks the bark and "Leaves_" the leaves.
            if (std::string(c->Name).rfind(prefix, 0) != 0)
                continue;
            ID3DXMesh* mesh = c->MeshData.pMesh;
            void* data = nullptr;
            EXPECT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data), S_OK);
            const auto* bytes = static_cast<const BYTE*>(data);
            // The bytes are copied while the buffer is locked, because the pointer is good only
            // until the unlock. Whole vertices are taken, so a change in any component shows up,
            // not only one in position.
            meshes.emplace_back(c->Name, std::vector<BYTE>(bytes, bytes + mesh->GetNumVertices() *
                                                                              mesh->GetNumBytesPerVertex()));
            mesh->UnlockVertexBuffer();
        }
    }
    return meshes;
}

class TreeFoliageTest : public RecordingFixture
{
protected:
    void TearDown() override
    {
        // The tree goes first because its meshes were created on the device the base fixture
        // supplies.
        tree.Release();
        RecordingFixture::TearDown();
    }

    // A null foliage builds the bare tree. The result is returned and not asserted, so that tests
    // of refused builds can use the same path.
    HRESULT Build(const TreeGrowthParams& params, const TreeFoliageParams* foliage, DWORD seed = 7)
    {
        tree.SetGrowthParams(params);
        tree.SetFoliage(foliage, "Leaves.png");
        const HRESULT result = tree.Build(D3DXMESH_MANAGED, device, &kSize, &kUp, seed);
        // The index holds pointers into the skeleton just built, so it has to be refilled after
        // each build. A refused build comes through here as well, with a null root.
        nodes = NodesById(tree.rootNode);
        return result;
    }

    // Lists the leaves of the tree as it stands, so it needs a successful Build first. The bending
    // test also relies on this list having the order of the cards in the leaf mesh.
    std::vector<PlacedLeaf> Place()
    {
        std::vector<PlacedLeaf> leaves;
        EXPECT_EQ(tree.PlaceFoliage(leaves), S_OK);
        return leaves;
    }

    TreeModel tree;
    std::vector<SkeletonNode*> nodes;
};

// Counts and places by the rules: every end gets its leaves, every segment from the start depth
// out its own, none on a branch start; segment leaves lie on their segment at the bark, end leaves
// at the end; each follows the frame of its segment's start, and size, angle and colour stay inside
// their variances.
TEST_F(TreeFoliageTest, LeavesGrowWhereTheRulesSay)
{
    struct Row
    {
        const char* what;
        TreeGrowthParams params;
        WORD perEnd, perSegment;
        // A fraction of the growth's maxDepth, not a depth in segments.
        float startDepth;
        BYTE shape;
    };
    TreeGrowthParams splitting; // the growth defaults split often enough for several branches
    splitting.split2Chance = 60;
    splitting.maxDepth = 9;
    const Row rows[] = {
        {"straight trunk, whole depth", StraightParams(8), 5, 2, 0.0f, LeafCard},
        {"straight trunk, outer half", StraightParams(10), 3, 4, 0.5f, LeafCrossedCards},
        {"straight trunk, ends only", StraightParams(6), 7, 3, 1.0f, LeafCard},
        {"straight trunk, segments only", StraightParams(6), 0, 1, 0.2f, LeafCard},
        {"split at the root", RootSplitParams(6), 4, 2, 0.3f, LeafCard},
        {"splitting tree", splitting, 6, 3, 0.4f, LeafCrossedCards},
        {"no leaves at all", StraightParams(5), 0, 0, 0.0f, LeafCard},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        TreeFoliageParams foliage;
        foliage.leavesPerEnd = row.perEnd;
        foliage.leavesPerSegment = row.perSegment;
        foliage.startDepth = row.startDepth;
        foliage.shape = row.shape;
        ASSERT_EQ(Build(row.params, &foliage, 11), S_OK);
        const std::vector<PlacedLeaf> leaves = Place();

        std::map<const SkeletonNode*, std::pair<int, int>> expected; // segment, end leaves per node
        for (SkeletonNode* node : nodes)
        {
            if (!node || node->type == BranchStart)
                continue;
            // A node stands for the segment that ends at it. In the splitting tree the bar is 0.4
            // × 9 = 3.6, so the first whole depth with segment leaves is 4. End leaves ignore the
            // start depth: a tip gets them in any case.
            const bool outer = node->parentDepth >= row.startDepth * row.params.maxDepth;
            expected[node] = {outer ? row.perSegment : 0, node->type == Tip ? row.perEnd : 0};
        }
        std::map<const SkeletonNode*, std::pair<int, int>> seen;
        std::size_t total = 0;
        for (const auto& [node, counts] : expected)
            total += counts.first + counts.second;
        // Stops the row on a wrong total, since the checks per leaf would say little then. The
        // line after it holds the count kept by the build against the same number.
        ASSERT_EQ(leaves.size(), total);
        EXPECT_EQ(tree.GetLeafCount(), total);

        const float angle = foliage.leafAngle * kDegreesToRadians;
        for (const PlacedLeaf& leaf : leaves)
        {
            // A branch start ends no segment, so the parent read below would not be the start of
            // one.
            ASSERT_NE(leaf.node->type, BranchStart);
            (leaf.atEnd ? seen[leaf.node].second : seen[leaf.node].first)++;
            const SkeletonNode* parent = leaf.node->parent;
            EXPECT_EQ(leaf.frame, parent->frame);
            // The branch of a leaf is the nearest branch start above its node, found by climbing
            // the parents.
            const SkeletonNode* start = leaf.node;
            while (start->type != BranchStart)
                start = start->parent;
            EXPECT_EQ(leaf.branch, start);

            D3DXVECTOR3 direction;
            D3DXVec3Normalize(&direction, &parent->direction);
            const D3DXVECTOR3 offset = leaf.base - parent->position;
            // Splits the offset from the segment's start into a distance along the branch and, in
            // fromAxis, a distance away from it. The direction must have unit length for the dot
            // product to be a distance, hence the normalising above.
            const float along = Dot(offset, direction);
            const float segment = Length(leaf.node->position - parent->position);
            const float fromAxis = Length(offset - direction * along);
            if (leaf.atEnd)
            {
                EXPECT_LE(along, segment + 1e-3f);
                // End leaves may sit back from the tip by up to 15% of their own size: a leaf of
                // size 1 on a segment of length 2 lies between 1.85 and 2 along it.
                EXPECT_GE(along, segment - leaf.size * 0.15f - 1e-3f);
                EXPECT_NEAR(fromAxis, leaf.node->radiusX * 0.9f, 1e-3f);
            }
            else
            {
                EXPECT_GE(along, -1e-3f);
                EXPECT_LE(along, segment + 1e-3f);
                // A segment of no length counts as its own start, which avoids a division by zero.
                // Otherwise the radius runs evenly between the two nodes and the leaf sits at nine
                // tenths of it: with radii 1.0 and 0.5, a leaf halfway lies 0.75 × 0.9 = 0.675
                // from the axis.
                const float t = segment > 0 ? along / segment : 0;
                EXPECT_NEAR(fromAxis, (parent->radiusX + (leaf.node->radiusX - parent->radiusX) * t) * 0.9f,
                            1e-3f);
            }
            // Rounding can push the dot product of two unit vectors just over 1, where acos gives
            // no number, so it is capped.
            const float off = std::acos(std::fmin(1.0f, Dot(leaf.axis, direction)));
            // End leaves lean closer to the branch direction than segment leaves. For a leaf angle
            // of 60 degrees the ranges are 18 to 54 degrees at an end and 42 to 78 along a
            // segment.
            const float low = leaf.atEnd ? 0.3f : 0.7f, high = leaf.atEnd ? 0.9f : 1.3f;
            EXPECT_GE(off, angle * low - 1e-3f);
            EXPECT_LE(off, angle * high + 1e-3f);
            EXPECT_NEAR(Length(leaf.axis), 1.0f, 1e-4f);
            EXPECT_NEAR(Dot(leaf.axis, leaf.width), 0.0f, 1e-4f);
            EXPECT_GE(leaf.size, foliage.leafSize * (1 - foliage.sizeVariance) - 1e-4f);
            EXPECT_LE(leaf.size, foliage.leafSize * (1 + foliage.sizeVariance) + 1e-4f);
            // Green is the second lowest byte of the ARGB colour and is held against the tint's y.
            // The slack of 0.01 leaves room for rounding to steps of 1/255, about 0.004.
            const float green = float((leaf.color >> 8) & 0xFF) / 255.0f;
            EXPECT_GE(green, foliage.tint.y * (1 - foliage.tintVariance) - 0.01f);
            EXPECT_LE(green, foliage.tint.y * (1 + foliage.tintVariance) + 0.01f);
            EXPECT_EQ(leaf.color >> 24, 0xFFu);
            EXPECT_LT(leaf.cell, kLeafAtlasColumns * kLeafAtlasRows);
        }
        for (const auto& [node, counts] : expected)
        {
            // A node without leaves never enters the seen map, so a missing entry counts as zero
            // of both kinds. As the totals already agree, matching every expected node also rules
            // out leaves on any other node.
            const auto found = seen.find(node);
            const std::pair<int, int> got = found == seen.end() ? std::pair<int, int>{0, 0} : found->second;
            EXPECT_EQ(got, counts) << "node " << node->id;
        }
        if (total == 0)
        {
            EXPECT_EQ(tree.GetFoliageAttribute(), TreeModel::kNoFoliageAttribute);
        }
    }
}

// The leaves draw from a stream of their own: the bark's meshes and the generator's state are the
// same with leaves or without, the same seed gives the same leaves, another offset other leaves.
TEST_F(TreeFoliageTest, LeavesLeaveTheBarkAsItWas)
{
    TreeGrowthParams params;
    params.split2Chance = 50;
    params.maxDepth = 10;
    ASSERT_EQ(Build(params, nullptr, 5), S_OK);
    // Taken after the bare build as the reference: one extra draw from this generator by the
    // leaves would leave it in another state, even if the bark happened to look the same.
    const DWORD bareState = tree.GetRandom().State();
    const auto bare = MeshBytes(tree.GetRootFrame(), "Mesh_");
    EXPECT_TRUE(MeshBytes(tree.GetRootFrame(), "Leaves_").empty());
    EXPECT_EQ(tree.GetLeafCount(), 0u);

    TreeFoliageParams foliage;
    ASSERT_EQ(Build(params, &foliage, 5), S_OK);
    EXPECT_EQ(tree.GetRandom().State(), bareState);
    EXPECT_EQ(MeshBytes(tree.GetRootFrame(), "Mesh_"), bare);
    const auto leafy = MeshBytes(tree.GetRootFrame(), "Leaves_");
    EXPECT_FALSE(leafy.empty());
    EXPECT_GT(tree.GetLeafCount(), 0u);

    ASSERT_EQ(Build(params, &foliage, 5), S_OK);
    EXPECT_EQ(MeshBytes(tree.GetRootFrame(), "Leaves_"), leafy);

    // Only the offset changes while the build seed stays 5, so the bark must match byte for byte
    // and the leaves must not.
    foliage.seedOffset = 2;
    ASSERT_EQ(Build(params, &foliage, 5), S_OK);
    EXPECT_EQ(MeshBytes(tree.GetRootFrame(), "Mesh_"), bare);
    EXPECT_NE(MeshBytes(tree.GetRootFrame(), "Leaves_"), leafy);
}

// A bent frame carries the leaves of the segments that start at or above it and leaves those below
// where they were: each skinned vertex lands where its leaf's frame takes it.
TEST_F(TreeFoliageTest, LeavesFollowTheFrameOfTheirSegment)
{
    TreeGrowthParams params = StraightParams(6);
    // Every segment start gets a frame of its own, so the bend at node 3 divides the leaves
    // exactly by the id of their segment's start.
    params.segmentsPerFrame = 1;
    TreeFoliageParams foliage;
    foliage.leavesPerSegment = 2;
    foliage.leavesPerEnd = 3;
    foliage.startDepth = 0;
    ASSERT_EQ(Build(params, &foliage), S_OK);
    const std::vector<PlacedLeaf> leaves = Place();

    D3DXMESHCONTAINER* container = tree.GetRootFrame()->pMeshContainer;
    // Bark and leaves hang in one list on the root frame, so the leaf container is looked for by
    // name. The search ends on null if there is none.
    while (container && std::string(container->Name) != "Leaves_0")
        container = container->pNextMeshContainer;
    ASSERT_NE(container, nullptr);
    ID3DXSkinInfo* skin = container->pSkinInfo;
    ASSERT_NE(skin, nullptr);
    ID3DXMesh* mesh = container->MeshData.pMesh;
    // This fixes the layout used below: vertices 4n to 4n + 3 belong to leaf n, which is why v / 4
    // finds the leaf.
    ASSERT_EQ(mesh->GetNumVertices(), leaves.size() * 4);

    D3DXMATRIX bend;
    D3DXMatrixRotationX(&bend, 0.5f);
    D3DXFRAME* bent = nodes[3]->frame;
    // The bend stands on the left, so it acts in the frame's own space before the frame is placed,
    // and the frame turns about its own origin.
    bent->TransformationMatrix = Product(bend, bent->TransformationMatrix);
    // The combined matrices are read below, so they have to be worked out again after a frame's
    // transformation has changed.
    tree.SetWorldMatrix(nullptr, true);

    const DWORD boneCount = skin->GetNumBones();
    std::vector<D3DXMATRIX> boneMatrices(boneCount);
    for (DWORD bone = 0; bone < boneCount; ++bone)
    {
        const auto* frame =
            static_cast<ModelFrame*>(D3DXFrameFind(tree.GetRootFrame(), skin->GetBoneName(bone)));
        ASSERT_NE(frame, nullptr);
        // The offset takes a rest vertex into the bone's space and the combined matrix takes it on
        // to the posed tree. The array must keep the skin's bone order, because UpdateSkinnedMesh
        // looks matrices up by index.
        boneMatrices[bone] = Product(*skin->GetBoneOffsetMatrix(bone), frame->combinedMatrix);
    }
    void* data = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data), S_OK);
    const auto* rest = static_cast<const LeafVertex*>(data);
    // Skinning writes to a separate array, since the locked buffer is read-only and its rest
    // positions are needed again for the expected places.
    std::vector<LeafVertex> moved(mesh->GetNumVertices());
    ASSERT_EQ(skin->UpdateSkinnedMesh(boneMatrices.data(), nullptr, rest, moved.data()), S_OK);

    const D3DXMATRIX trunk = Basis(tree.rootNode);
    int carried = 0;
    for (std::size_t v = 0; v < moved.size(); ++v)
    {
        const PlacedLeaf& leaf = leaves[v / 4];
        const SkeletonNode* owner = leaf.node->parent;
        // The expected path avoids the skin's own offsets: out of the branch's space by the trunk
        // basis, into the space of the segment's start node, then out through that node's frame.
        // If the frame has not moved, the last two steps cancel and the trunk basis remains, which
        // is what unbent uses.
        const D3DXMATRIX follow = Product(Product(trunk, Inverse(Basis(owner))),
                                          static_cast<ModelFrame*>(owner->frame)->combinedMatrix);
        D3DXVECTOR3 expected, unbent;
        D3DXVec3TransformCoord(&expected, &rest[v].position, &follow);
        D3DXVec3TransformCoord(&unbent, &rest[v].position, &trunk);
        EXPECT_LT(Length(moved[v].position - expected), 1e-4f) << "vertex " << v;
        const float shift = Length(moved[v].position - unbent);
        // Ids rise along this unbranched trunk. A leaf on the segment from node 2 to node 3 is
        // owned by node 2 and stays put, while one on the segment from 3 to 4 is carried.
        if (owner->id < 3)
            EXPECT_LT(shift, 1e-4f) << "a leaf below the bent frame, vertex " << v;
        else
        {
            EXPECT_GT(shift, 0.05f) << "a leaf at or above the bent frame, vertex " << v;
            ++carried;
        }
    }
    mesh->UnlockVertexBuffer();
    // Without this the test could pass with no leaf at or above the bend.
    EXPECT_GT(carried, 0);
}

// The leaves resolve their own material and texture, apart from the bark's, and the tree tells
// the attribute they draw with.
TEST_F(TreeFoliageTest, LeavesResolveAMaterialOfTheirOwn)
{
    std::vector<std::string> names;
    CallResolver resolver(
        [&names](const char* texture, const D3DMATERIAL9*, const D3DXEFFECTINSTANCE*) -> DWORD
        {
            names.push_back(texture ? texture : "(none)");
            // The two answers differ so that the 9 expected at the end can have come only from the
            // lookup of the leaf texture.
            return std::string(texture ? texture : "") == "Leaves.png" ? 9 : 4;
        });
    tree.SetMaterialResolver(&resolver);
    tree.SetBarkMaterial("Bark.png", nullptr);
    TreeFoliageParams foliage;
    ASSERT_EQ(Build(StraightParams(6), &foliage), S_OK);
    // Also pins the order and the number of lookups: the bark first, then the leaves, once each.
    EXPECT_EQ(names, (std::vector<std::string>{"Bark.png", "Leaves.png"}));
    EXPECT_EQ(tree.GetFoliageAttribute(), 9u);
}

// Foliage the build cannot use is refused before anything is built; a tree whose leaves pass the
// budget is refused as a tree past the growth budget is.
TEST_F(TreeFoliageTest, UnusableFoliageIsRefused)
{
    struct Row
    {
        const char* what;
        // A plain function pointer is enough, as the lambdas capture nothing. Each one spoils a
        // single field of the default foliage, so a refusal can be put down to that field.
        void (*spoil)(TreeFoliageParams&);
    };
    const Row rows[] = {
        {"too many per end", [](TreeFoliageParams& f) { f.leavesPerEnd = kMaxLeavesPerNode + 1; }},
        {"too many per segment", [](TreeFoliageParams& f) { f.leavesPerSegment = 0xFFFF; }},
        {"unknown shape", [](TreeFoliageParams& f) { f.shape = 2; }},
        {"start depth past the tips", [](TreeFoliageParams& f) { f.startDepth = 1.5f; }},
        {"no size", [](TreeFoliageParams& f) { f.leafSize = 0; }},
        {"size not a number", [](TreeFoliageParams& f) { f.leafSize = std::nanf(""); }},
        {"infinite size", [](TreeFoliageParams& f) { f.leafSize = INFINITY; }},
        {"variance past the size", [](TreeFoliageParams& f) { f.sizeVariance = 2; }},
        {"angle not a number", [](TreeFoliageParams& f) { f.leafAngle = std::nanf(""); }},
        {"negative tint", [](TreeFoliageParams& f) { f.tint.y = -1; }},
        {"tint variance", [](TreeFoliageParams& f) { f.tintVariance = INFINITY; }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        TreeFoliageParams foliage;
        row.spoil(foliage);
        EXPECT_FALSE(foliage.IsUsable());
        EXPECT_FALSE(foliage.Problem().empty());
        EXPECT_EQ(Build(StraightParams(4), &foliage), D3DERR_INVALIDCALL);
        // No row builds a tree, so the root must still be null after each refusal.
        EXPECT_EQ(tree.rootNode, nullptr);
    }
    // The untouched defaults have to pass, or the refusals above would prove nothing about the
    // spoiled fields.
    EXPECT_TRUE(TreeFoliageParams{}.IsUsable());

    // A trunk of more than 64 segments with 256 leaves each holds more than 16 384 cards of four
    // vertices: more than one branch's 16-bit indices reach.
    TreeFoliageParams crowded;
    // Exactly the limit, which is still a usable setting; only one more is refused above. The
    // build therefore has to fail on the total.
    crowded.leavesPerSegment = kMaxLeavesPerNode;
    crowded.leavesPerEnd = kMaxLeavesPerNode;
    crowded.startDepth = 0;
    // If all 80 segments grow they carry 80 × 256 = 20 480 cards, or 81 920 vertices, against the
    // 65 536 that 16-bit indices can address. Even 65 segments would be too many, with 66 560.
    TreeGrowthParams deep = StraightParams(80);
    deep.lengthFalloff = 0;
    deep.splitEndChance = 0;
    // The code differs from the D3DERR_INVALIDCALL of the rows above, so a caller can tell
    // unusable settings from usable ones that add up to too much.
    EXPECT_EQ(Build(deep, &crowded), TREE_E_OVERBUDGET);
}
} // namespace
