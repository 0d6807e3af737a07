// The forests worldgen writes: the same options give the same bytes, the trees stand apart on the
// meadow in front of the first view, of every kind and mostly swaying, and the tool writes what
// the generator makes.

#include "defaultworld/ForestWorld.h"
#include "StartView.h"

#include "support/TempFolder.h"
#include "support/ToolRun.h"
#include "worldfile/KscEntityRecords.h"
#include "worldfile/KscSceneReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>

namespace
{
struct ForestCase
{
    int count;
    uint32_t seed;
    float area; // 0: the default for the count
};

// The size of a case decides which checks it gets: pair distances are measured up to 1000 trees,
// kinds and sway shares from 200 up, near and far trunks from 12 up. Changing a count here can
// quietly drop a case out of one of them.
const ForestCase kForests[] = {
    {1, 1, 0.0f},    {12, 1, 0.0f},   {200, 5, 0.0f},
    {1000, 1, 0.0f}, {500, 9, 50.0f}, {kMostForestTrees, 2, 0.0f},
};

float Side(const ForestCase& forest)
{
    return forest.area > 0.0f ? forest.area : DefaultForestArea(forest.count);
}

TEST(ForestWorld, TheSameOptionsGiveTheSameBytesAndAnotherSeedOthers)
{
    for (const ForestCase& forest : kForests)
    {
        SCOPED_TRACE(forest.count);
        const ForestOptions options{forest.count, forest.seed, forest.area};
        const std::vector<uint8_t> bytes = BuildForestWorld(options);
        // Building twice in one process also catches state carried over from the first build. The
        // == inside EXPECT_TRUE keeps the bytes out of a failure message.
        EXPECT_TRUE(bytes == BuildForestWorld(options));
        EXPECT_FALSE(bytes == BuildForestWorld({forest.count, forest.seed + 1, forest.area}));
    }
}

TEST(ForestWorld, TreesStandApartOnTheMeadowOutsideTheClearing)
{
    for (const ForestCase& forest : kForests)
    {
        SCOPED_TRACE(forest.count);
        const std::vector<DefaultWorldTree> trees = ForestTrees({forest.count, forest.seed, forest.area});
        ASSERT_EQ(int(trees.size()), forest.count);
        float left = 1e9f, right = -1e9f, front = 1e9f, back = -1e9f;
        float lastDistance = 0.0f;
        for (const DefaultWorldTree& tree : trees)
        {
            const float x = tree.position[0], z = tree.position[2];
            left = std::min(left, x);
            right = std::max(right, x);
            front = std::min(front, z);
            back = std::max(back, z);
            // Exact float equality: the trunk base sits 0.3 below the ground height at its own x
            // and z, so the generator has to reach the same float as this expression.
            EXPECT_EQ(tree.position[1], DefaultGroundHeight(x, z) - 0.3f);
            const float distance = std::hypot(x - kStartEye[0], z - kStartEye[2]);
            EXPECT_GE(distance, kForestClearing);
            // Equal distances pass. The order is the one ForestTrees returns, measured flat from
            // the start eye with the height left out.
            EXPECT_GE(distance, lastDistance) << "nearest first";
            lastDistance = distance;
        }
        // On the 300-unit ground, inside a square of the forest's side.
        EXPECT_GE(left, -145.0f);
        EXPECT_LE(right, 145.0f);
        EXPECT_GE(front, -145.0f);
        EXPECT_LE(back, 145.0f);
        EXPECT_LE(right - left, Side(forest));
        EXPECT_LE(back - front, Side(forest));

        // Neighbours keep 30 % of a grid cell between them (the grid has one more cell a side than
        // the count needs at most, where the clearing takes spots).
        if (forest.count > 1000)
            continue;
        // For 500 trees on a side of 50: the root is 22.4, rounded up to 23, plus 1 is 24 cells a
        // side, so a cell is 2.08 wide and neighbours must stay at least 0.625 apart.
        const float cell = Side(forest) / (std::ceil(std::sqrt(float(forest.count))) + 1.0f);
        float nearest = 1e9f;
        for (size_t i = 0; i < trees.size(); ++i)
        {
            for (size_t j = i + 1; j < trees.size(); ++j)
                nearest = std::min(nearest, std::hypot(trees[i].position[0] - trees[j].position[0],
                                                       trees[i].position[2] - trees[j].position[2]));
        }
        // A single tree has no neighbour, and nearest would still hold its start value.
        if (trees.size() > 1)
        {
            EXPECT_GE(nearest, 0.3f * cell);
        }
    }
}

TEST(ForestWorld, PlantsEveryKindMostlySwayingWithSeedsOfTheirOwn)
{
    // Small forests may plant just some of these nine; from 200 trees up the planted set must
    // equal it.
    const std::set<std::string> kinds = {"grove",  "oak",   "poplar",  "clump", "sapling",
                                         "spruce", "shrub", "gnarled", "willow"};
    for (const ForestCase& forest : kForests)
    {
        SCOPED_TRACE(forest.count);
        const std::vector<DefaultWorldTree> trees = ForestTrees({forest.count, forest.seed, forest.area});
        std::set<std::string> planted;
        std::set<int32_t> seeds;
        int swaying = 0;
        for (const DefaultWorldTree& tree : trees)
        {
            planted.insert(tree.preset);
            const TreePreset* preset = FindTreePreset(tree.preset);
            ASSERT_NE(preset, nullptr);
            EXPECT_EQ(tree.params.maxDepth, preset->params.maxDepth);
            EXPECT_GT(tree.seed, 0) << "a seed of 0 would take the clock";
            seeds.insert(tree.seed);
            const bool sways = (tree.flags & KscTreeSways) != 0;
            // The flag and the angle have to agree both ways: a swaying tree has an angle above 0,
            // a still one has not.
            EXPECT_EQ(sways, tree.swayAngle > 0.0f);
            EXPECT_LE(tree.swayAngle, 5.0f);
            swaying += sways;
        }
        for (const std::string& kind : planted)
            EXPECT_EQ(kinds.count(kind), 1u) << kind;
        if (forest.count < 200)
            continue;
        EXPECT_EQ(planted, kinds);
        // Integer bounds: 200 trees need 150 to 190 swaying, 500 need 375 to 475. The upper bound
        // makes sure that some trees stand still.
        EXPECT_GE(swaying, forest.count * 3 / 4);
        EXPECT_LE(swaying, forest.count * 19 / 20);
        // Leaves room for a few chance repeats: 200 trees need 198 different seeds.
        EXPECT_GE(seeds.size(), trees.size() * 99 / 100);
    }
}

// From the start pose the eye looks into the forest: many trunks are in the frame, near ones and
// far ones, whatever the forest's size.
TEST(ForestWorld, TheFirstViewLooksIntoTheForest)
{
    const StartView view;
    for (const ForestCase& forest : kForests)
    {
        SCOPED_TRACE(forest.count);
        const std::vector<DefaultWorldTree> trees = ForestTrees({forest.count, forest.seed, forest.area});
        int inView = 0;
        float nearest = 1e9f, farthest = 0.0f;
        for (const DefaultWorldTree& tree : trees)
        {
            // A point of the trunk two units up.
            const D3DXVECTOR3 trunk(tree.position[0], tree.position[1] + 2.0f, tree.position[2]);
            float x = 0.0f, y = 0.0f;
            // Project fills x and y even for a point behind the eye, where the division by a
            // negative w mirrors it and can land it in the frame, so its result is tested before
            // the pixel ranges.
            if (!view.Project(trunk, x, y) || x < 0.0f || x > StartView::kWidth || y < 0.0f ||
                y > StartView::kHeight)
                continue;
            ++inView;
            const float distance = std::hypot(trunk.x - kStartEye[0], trunk.z - kStartEye[2]);
            nearest = std::min(nearest, distance);
            farthest = std::max(farthest, distance);
        }
        // Integer division: 12 trees need 1 in view, 200 need 20, 500 need 50. The max keeps the
        // bound at 1 for the single tree, where the division gives 0.
        EXPECT_GE(inView, std::max(1, forest.count / 10)) << "of " << forest.count;
        if (forest.count >= 12)
        {
            EXPECT_LT(nearest, 15.0f);
            EXPECT_GT(farthest, 0.5f * Side(forest));
        }
    }
}

TEST(ForestWorld, WorldgenWritesTheForestAndItsTexturesOnly)
{
    const TempFolder folder;
    // The 2>&1 folds error text into the output, so a failed run explains itself in the message
    // below.
    const ToolRun run = RunTool(std::string("'") + WORLDGEN_PATH + "' --forest 40 --seed 7 --area 60 '" +
                                folder.Path().string() + "' 2>&1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<uint8_t> world = BuildForestWorld({40, 7, 60.0f});
    EXPECT_TRUE(FileContents(folder.Path() / kForestWorldFileName) ==
                std::string(world.begin(), world.end()));
    const std::set<std::string> written = FolderEntries(folder.Path());
    std::set<std::string> expected;
    for (const WorldOutputFile& file : ForestWorldFiles({40, 7, 60.0f}))
        expected.insert(file.fileName);
    EXPECT_EQ(written, expected);
    // Not covered by the comparison above, which would pass if the list and the tool both had this
    // texture.
    EXPECT_EQ(written.count(kWindmillTextureName), 0u);
    EXPECT_EQ(run.lines.size(), expected.size()) << "one line per file written";

    // What the scene reads: the sun, the sky and the forty trees, every one a tree record.
    KscSceneReader reader;
    reader.Load((folder.Path() / kForestWorldFileName).c_str(), 0);
    int trees = 0;
    for (const auto& entity : reader.entities)
        if (entity->classId == KscTreeClass)
        {
            ++trees;
            EXPECT_TRUE(KscTreeRecord::Decode(entity->data).has_value());
        }
    EXPECT_EQ(trees, 40);
    // Forty trees plus the sun and the sky.
    EXPECT_EQ(reader.entities.size(), 42u);
    EXPECT_EQ(reader.meshes.size(), 1u);
}
} // namespace
