// Picking trees with a ray: the nearest tree the ray meets wins, a ray through two trees takes the
// nearer, and one through none finds nothing; trees are met where they are drawn, posed by their
// placement.

#include "SceneFixture.h"

#include "scene/TreePick.h"
#include "scene/TreeRecord.h"

#include <gmock/gmock.h>

#include <optional>

namespace
{
using namespace scene_worlds;

// A trunk of a few segments, 0.5 in radius, growing straight up from the placement.
std::vector<uint8_t> Trunk()
{
    TreeGrowthParams params;
    params.maxDepth = 4;
    params.splitMinRadius = 0.05f;
    params.lengthFalloff = 0.0f;
    params.uScale = 1.0f;
    params.vScale = 0.25f;
    KscTreeRecord record;
    record.barkTexture = "Bark.bmp";
    record.seed = 3;
    SetGrowthParams(record, params);
    SetVector(record.baseSize, D3DXVECTOR3(0.5f, 0.5f, 2.0f));
    SetVector(record.growDirection, D3DXVECTOR3(0, 1, 0));
    return record.Encode().value();
}

class TreePickTest : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        folder.Write("Bark.bmp", SolidBmp(0x806040));
        KscWriter writer;
        // Tree 0 at z = 10, tree 1 behind it at z = 20, tree 2 off to the side at x = 10.
        const float places[3][3] = {{0, 0, 10}, {0, 0, 20}, {10, 0, 10}};
        for (const auto& place : places)
        {
            float matrix[16];
            KscSetIdentity(matrix);
            matrix[12] = place[0], matrix[13] = place[1], matrix[14] = place[2];
            WriteEntity(writer, KscTreeClass, Trunk(), KscEditorAuthor, matrix);
        }
        ASSERT_TRUE(Load(writer));
        ASSERT_EQ(scene->GetTrees().size(), 3u);
    }
};

TEST_F(TreePickTest, NearestTreeTheRayMeetsWinsAndEmptySkyFindsNone)
{
    struct Case
    {
        const char* what;
        D3DXVECTOR3 origin, direction;
        std::optional<std::size_t> tree;
        float distance; // where the near side of the trunk's circle lies
    } cases[] = {
        {"towards +z meets the first of two trees in line", {0, 1, 0}, {0, 0, 1}, 0u, 9.5f},
        {"from beyond, towards -z, meets the second", {0, 1, 30}, {0, 0, -1}, 1u, 9.5f},
        {"across at x meets the tree to the side", {20, 1, 10}, {-1, 0, 0}, 2u, 9.5f},
        {"above every tree meets none", {0, 50, 0}, {0, 0, 1}, std::nullopt, 0},
        {"between the trees meets none", {5, 1, 0}, {0, 0, 1}, std::nullopt, 0},
        {"away from every tree meets none", {0, 1, 0}, {0, 0, -1}, std::nullopt, 0},
    };
    for (const Case& c : cases)
    {
        const std::optional<TreeHit> hit = PickTree(*scene, c.origin, c.direction);
        ASSERT_EQ(hit.has_value(), c.tree.has_value()) << c.what;
        if (!hit)
            continue;
        EXPECT_EQ(hit->tree, *c.tree) << c.what;
        // The ring is a polygon inside the trunk's circle and may narrow upwards: the hit lies
        // between the circle's near side and the trunk's axis.
        EXPECT_GE(hit->distance, c.distance - 0.001f) << c.what;
        EXPECT_LT(hit->distance, c.distance + 0.5f) << c.what;
    }
}

TEST_F(TreePickTest, TreeIsMetWhereItsPlacementPutsIt)
{
    // Moving tree 0 aside opens the line to tree 1.
    SceneObject* first = scene->GetTrees()[0].object;
    first->world.m[3][0] = -10.0f;
    const std::optional<TreeHit> hit = PickTree(*scene, {0, 1, 0}, {0, 0, 1});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->tree, 1u);
}
} // namespace
