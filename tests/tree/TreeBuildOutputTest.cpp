// What a tree's build hands the renderer, pinned by checksum: for every branch mesh, the drawn
// (blended) mesh's vertices, indices, attribute ids and attribute table, its adjacency, the bone
// combinations and palette, the unblended mesh and the skin's bones, offsets and influences, with
// the frames' names and matrices. The default world's twelve trees cover all nine kinds; the large
// trees have thousands of branches and branches of thousands of vertices. Making the build faster
// must leave every one of these bytes as it is. When a change of the output is intended, copy the
// printed checksums into the table and say in the commit why the meshes changed.

#include "defaultworld/DefaultWorld.h"

#include "support/CallResolver.h"
#include "support/ModelChecksum.h"
#include "support/RecordingFixture.h"
#include "tree/TreeModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct BuiltTree
{
    const char* name;
    TreeGrowthParams params;
    D3DXVECTOR3 baseSize, growDirection;
    DWORD seed;
};

// maxDepth 32 with high split chances: thousands of short branches.
TreeGrowthParams Branchy()
{
    TreeGrowthParams params;
    params.maxDepth = 32;
    params.maxSplitDepth = 30;
    params.splitMinRadius = 0;
    params.split2Chance = 50;
    params.split3Chance = 18;
    params.split4Chance = 8;
    params.splitEndChance = 1;
    return params;
}

// One trunk of `length` segments with a frame at every one: a branch of thousands of vertices.
TreeGrowthParams LongTrunk(WORD length)
{
    TreeGrowthParams params;
    params.maxDepth = length;
    params.split2Chance = params.split3Chance = params.split4Chance = 0;
    params.segmentsPerFrame = 1;
    params.lengthFalloff = 0;
    return params;
}

TreeGrowthParams Trunks(WORD count)
{
    TreeGrowthParams params;
    params.trunkCount = count;
    return params;
}

class TreeBuildOutputTest : public RecordingFixture
{
protected:
    // The checksum of the tree's build, with its number of branch meshes.
    std::string BuildAndSum(const BuiltTree& built, std::size_t& meshes, const TreeCancel* cancel = nullptr)
    {
        TreeModel tree;
        tree.SetCancel(cancel);
        CallResolver resolver([](const char*, const D3DMATERIAL9*, const D3DXEFFECTINSTANCE*) { return 3u; });
        tree.SetMaterialResolver(&resolver);
        tree.SetBarkMaterial("bark.png", nullptr);
        tree.SetGrowthParams(built.params);
        EXPECT_EQ(tree.Build(D3DXMESH_MANAGED, device, &built.baseSize, &built.growDirection, built.seed),
                  S_OK);
        ModelChecksum sum;
        meshes = 0;
        MixFrames(sum, tree.GetRootFrame(), meshes);
        tree.Release();
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
        return sum.Hex();
    }

    // The checksum of the tree's prepared leaf meshes alone (leaves of `foliage`), without their
    // builders' adjacency, which nothing drawn reads. Every leaf's corners must come out as
    // vertices of their own: no two leaves share a vertex, so none may be welded away.
    std::string BuildLeavesAndSum(const DefaultWorldTree& kind, const TreeFoliageParams& foliage)
    {
        TreeModel tree;
        CallResolver resolver([](const char* texture, const D3DMATERIAL9*, const D3DXEFFECTINSTANCE*)
                              { return texture && std::string(texture) == "Leaves.png" ? 5u : 3u; });
        tree.SetMaterialResolver(&resolver);
        tree.SetBarkMaterial("bark.png", nullptr);
        tree.SetGrowthParams(kind.params);
        tree.SetFoliage(&foliage, "Leaves.png");
        EXPECT_EQ(tree.Build(D3DXMESH_MANAGED, device, &kind.baseSize, &kind.growDirection,
                             static_cast<DWORD>(kind.seed)),
                  S_OK);
        EXPECT_EQ(tree.GetFoliageAttribute(), 5u);
        ModelChecksum sum;
        std::size_t vertices = 0, containers = 0;
        std::vector<D3DXFRAME*> frames{tree.GetRootFrame()};
        while (!frames.empty())
        {
            D3DXFRAME* frame = frames.back();
            frames.pop_back();
            if (!frame)
                continue;
            frames.push_back(frame->pFrameSibling);
            frames.push_back(frame->pFrameFirstChild);
            for (D3DXMESHCONTAINER* c = frame->pMeshContainer; c; c = c->pNextMeshContainer)
                if (std::string(c->Name).rfind("Leaves_", 0) == 0)
                {
                    auto* container = static_cast<ModelMeshContainer*>(c);
                    MixContainer(sum, container, false);
                    const RefPtr<ID3DXMesh> drawn = RefPtr<ID3DXMesh>::Adopt(container->builder->GetMesh());
                    vertices += drawn->GetNumVertices();
                    EXPECT_EQ(drawn->GetNumVertices(), container->MeshData.pMesh->GetNumVertices());
                    ++containers;
                }
        }
        const std::size_t cards = foliage.shape == LeafCrossedCards ? 2 : 1;
        EXPECT_EQ(vertices, tree.GetLeafCount() * cards * 4);
        EXPECT_GT(containers, 0u);
        tree.Release();
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
        return sum.Hex();
    }
};

TEST_F(TreeBuildOutputTest, DefaultWorldTreesKeepTheirMeshes)
{
    const char* const pinned[] = {
        "2d6001894fec2c3d", "1dc196818bee6cff", "b27a5a02ef89dcc1", "c7b7312b114fdf54",
        "6a2e29b4bff0312f", "24685311c7cc108b", "81acbc6f6395a90e", "ee8add388b2b05d7",
        "612f97a4b981ae30", "891c58e11ddda489", "e221ca76603ba0a3", "4f887dc3aa2542a6",
    };
    const std::vector<DefaultWorldTree> trees = DefaultWorldTrees();
    ASSERT_EQ(trees.size(), std::size(pinned));
    for (std::size_t i = 0; i < trees.size(); ++i)
    {
        const DefaultWorldTree& tree = trees[i];
        SCOPED_TRACE(std::string(tree.preset) + " seed " + std::to_string(tree.seed));
        std::size_t meshes = 0;
        const BuiltTree built{tree.preset, tree.params, tree.baseSize, tree.growDirection,
                              static_cast<DWORD>(tree.seed)};
        EXPECT_EQ(BuildAndSum(built, meshes), pinned[i]);
        EXPECT_GT(meshes, 0u);
    }
}

TEST_F(TreeBuildOutputTest, LargeTreesKeepTheirMeshes)
{
    const D3DXVECTOR3 size(1, 1, 3), up(0, 1, 0), leaning(0.3f, 1, -0.2f);
    const struct
    {
        BuiltTree tree;
        const char* checksum;
    } cases[] = {
        {{"branchy", Branchy(), size, up, 3}, "db54b1021b3646a3"},
        {{"many trunks", Trunks(120), size, leaning, 3}, "510759b0c0cb24b7"},
        {{"long trunk", LongTrunk(600), size, up, 5}, "f630cecb965c192a"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tree.name);
        std::size_t meshes = 0;
        EXPECT_EQ(BuildAndSum(c.tree, meshes), c.checksum);
        EXPECT_GT(meshes, 0u);
    }
}
// A build polls its cancel token as it grows, stages and prepares each branch's mesh, and sways:
// one never set changes no byte, and one set stops the build at the next step.
TEST_F(TreeBuildOutputTest, CancelledBuildStopsAtTheNextStep)
{
    const DefaultWorldTree first = DefaultWorldTrees()[0];
    const BuiltTree built{first.preset, first.params, first.baseSize, first.growDirection,
                          static_cast<DWORD>(first.seed)};
    {
        const TreeCancel never;
        std::size_t meshes = 0;
        EXPECT_EQ(BuildAndSum(built, meshes, &never), "2d6001894fec2c3d");
        ASSERT_GT(meshes, 1u);
    }
    enum When
    {
        BeforeGrowth,
        AtFirstMesh,
        BeforeSway
    };
    const struct
    {
        const char* name;
        When when;
    } cases[] = {{"before growth", BeforeGrowth},
                 {"at the first branch's mesh", AtFirstMesh},
                 {"before the sway", BeforeSway}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TreeCancel cancel;
        int resolved = 0;
        CallResolver resolver(
            [&](const char*, const D3DMATERIAL9*, const D3DXEFFECTINSTANCE*)
            {
                if (++resolved == 1 && c.when == AtFirstMesh)
                    cancel.Cancel();
                return 3u;
            });
        TreeModel tree;
        tree.SetMaterialResolver(&resolver);
        tree.SetBarkMaterial("bark.png", nullptr);
        tree.SetGrowthParams(built.params);
        tree.SetCancel(&cancel);
        if (c.when == BeforeGrowth)
            cancel.Cancel();
        const HRESULT result =
            tree.Build(D3DXMESH_MANAGED, device, &built.baseSize, &built.growDirection, built.seed);
        switch (c.when)
        {
        case BeforeGrowth:
            EXPECT_EQ(result, TREE_E_CANCELLED);
            EXPECT_EQ(tree.rootNode, nullptr) << "no skeleton is kept";
            EXPECT_EQ(tree.GetRootFrame(), nullptr);
            EXPECT_EQ(resolved, 0);
            break;
        case AtFirstMesh:
            EXPECT_EQ(result, TREE_E_CANCELLED);
            EXPECT_EQ(resolved, 1) << "no branch after the first is prepared";
            break;
        case BeforeSway:
            ASSERT_EQ(result, S_OK);
            cancel.Cancel();
            EXPECT_EQ(tree.CreateSwayAnimation(D3DXVECTOR3(1, 0, 0), 3.0f, true), TREE_E_CANCELLED);
            break;
        }
        tree.Release();
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
    }
}

// The leaves of all nine kinds: the default world's leafy trees with their own leaves, the bare
// ones with the broadleaf defaults (one card on the spruce, crossed cards on the gnarled tree), on
// the full palette and on devices without indexed blending or with a palette of four.
TEST_F(TreeBuildOutputTest, DefaultWorldLeavesKeepTheirMeshes)
{
    const struct
    {
        DWORD maxIndex;
        const char* checksum;
    } cases[] = {{255, "bea8d5a46d4b57bd"}, {0, "2b00ed1a8f7f5c8e"}, {3, "c2b6c8f3ae224d64"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("MaxVertexBlendMatrixIndex " + std::to_string(c.maxIndex));
        device->Caps().MaxVertexBlendMatrixIndex = c.maxIndex;
        std::string sums;
        for (const DefaultWorldTree& tree : DefaultWorldTrees())
        {
            SCOPED_TRACE(std::string(tree.preset) + " seed " + std::to_string(tree.seed));
            TreeFoliageParams foliage = tree.foliage;
            if (!tree.leafy && std::string(tree.preset) == "gnarled")
                foliage.shape = LeafCrossedCards;
            sums += BuildLeavesAndSum(tree, foliage) + " ";
        }
        ModelChecksum sum;
        sum.MixText(sums.c_str());
        EXPECT_EQ(sum.Hex(), c.checksum);
    }
}

// Devices that blend fewer matrices: without indexed blending every branch is split into
// combinations of at most four bones, and with a palette of four the branches that need more go
// to software vertex processing with a palette of all their bones.
TEST_F(TreeBuildOutputTest, DefaultWorldTreesKeepTheirMeshesOnSmallerPalettes)
{
    const struct
    {
        DWORD maxIndex;
        const char* checksum;
    } cases[] = {{0, "d9902562be1417fa"}, {3, "0c0bfa35b4e2e30d"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("MaxVertexBlendMatrixIndex " + std::to_string(c.maxIndex));
        device->Caps().MaxVertexBlendMatrixIndex = c.maxIndex;
        std::string sums;
        for (const DefaultWorldTree& tree : DefaultWorldTrees())
        {
            std::size_t meshes = 0;
            sums += BuildAndSum(
                {tree.preset, tree.params, tree.baseSize, tree.growDirection, static_cast<DWORD>(tree.seed)},
                meshes);
        }
        ModelChecksum sum;
        sum.MixText(sums.c_str());
        EXPECT_EQ(sum.Hex(), c.checksum);
    }
}
} // namespace
