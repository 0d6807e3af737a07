// Runs the snapshot tool offscreen and checks the picture it writes and what it prints.

#include "defaultworld/DefaultWorld.h"
#include "support/ToolRun.h"
#include "worldfile/KscWriter.h"

#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Standard error is joined to standard output, so the tests find error messages and normal output
// in one string. The arguments are pasted in unquoted: one string can carry several options, but
// no single argument may contain a space.
ToolRun RunSnapshot(const std::string& arguments)
{
    return RunTool(std::string(SNAPSHOT_PATH) + " " + arguments + " 2>&1");
}

TEST(SnapshotTest, WritesTheWindowWithTheMenuBarAboveTheDefaultWorld)
{
    // The process id keeps test processes running at the same time out of each other's folders.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("snapshot_test_" + std::to_string(getpid()));
    const std::filesystem::path picture = folder / "frame.png";
    // A picture left by an earlier process with the same id could pass for this run's. The folder
    // is then made here because the tool refuses a missing one.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);

    const ToolRun run = RunSnapshot(picture.string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(picture.string() + "\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" FPS"), std::string::npos) << run.output;

    int width = 0, height = 0, channels = 0;
    // The final 4 asks for four bytes a pixel whatever the file holds, and the offsets below rely
    // on that; `channels` receives the file's own count.
    stbi_uc* pixels = stbi_load(picture.c_str(), &width, &height, &channels, 4);
    ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 620);
    // Below the 20-row menu bar the blue sky box along the first row, the green meadow along the
    // last one; the bar's right end, past its items, is the bar's own grey.
    constexpr int kBarRows = 20;
    // Both count columns, so comparing them with the width demands that every pixel of the row
    // passes.
    int bluish = 0, greenish = 0;
    for (int x = 0; x < width; ++x)
    {
        // Rows lie one after another from the top: at x = 0 this is byte 4 * (20 * 800) = 64000,
        // the first pixel under the bar.
        const stbi_uc* top = pixels + 4 * (long(kBarRows) * width + x);
        const stbi_uc* bottom = pixels + 4 * (long(height - 1) * width + x);
        // Blue must be strictly the largest channel, so grey and white pixels do not count.
        bluish += top[2] > top[0] && top[2] > top[1];
        greenish += bottom[1] > bottom[0] && bottom[1] > bottom[2];
    }
    EXPECT_EQ(bluish, width);
    EXPECT_EQ(greenish, width);
    // Row 10, column 799: halfway down the bar and at its last pixel.
    const stbi_uc* bar = pixels + 4 * (long(width) * (kBarRows / 2) + width - 1);
    EXPECT_EQ(bar[0], 0xF0);
    EXPECT_EQ(bar[1], 0xF0);
    EXPECT_EQ(bar[2], 0xF0);
    stbi_image_free(pixels);
    std::filesystem::remove_all(folder);
}

// The picture a run with `arguments` writes; empty with a failure when it does not.
std::vector<stbi_uc> Picture(const std::string& arguments, int* width, int* height)
{
    const std::filesystem::path picture =
        std::filesystem::temp_directory_path() / ("snapshot_options_" + std::to_string(getpid()) + ".png");
    const ToolRun run = RunSnapshot(arguments + " --out " + picture.string());
    // A fatal assertion needs a void function, so a failed run is only noted here and the caller
    // stops on the empty vector.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    int channels = 0;
    stbi_uc* pixels = stbi_load(picture.c_str(), width, height, &channels, 4);
    // Removed before the pointer is checked, so an undecodable picture is not left behind either.
    std::filesystem::remove(picture);
    if (!pixels)
        return {};
    // Copied so that the decoder's buffer can be freed here; 320x240 gives 4 * 320 * 240 = 307200
    // bytes.
    std::vector<stbi_uc> copy(pixels, pixels + 4 * long(*width) * *height);
    stbi_image_free(pixels);
    return copy;
}

TEST(SnapshotTest, OptionsChooseTheWorldTheSizeTheTimeAndTheCameraPose)
{
    constexpr int kBarRows = 20;
    int width = 0, height = 0;
    // The windmill file on its own, straight ahead: no sky box, so the clear colour round it.
    std::vector<stbi_uc> mill =
        Picture("--world Data/Windmill.x --size 320x240 --seconds 0.5 --eye 0 4 -25 --yaw 0 --pitch 0",
                &width, &height);
    ASSERT_FALSE(mill.empty());
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    auto isClear = [&](int x, int y)
    {
        const stbi_uc* p = &mill[4 * (long(y) * width + x)];
        return p[0] == 0x79 && p[1] == 0xD3 && p[2] == 0xFF;
    };
    EXPECT_TRUE(isClear(5, kBarRows + 5));
    EXPECT_TRUE(isClear(width - 5, height - 5));
    EXPECT_FALSE(isClear(width / 2, height / 2)) << "the windmill's tower";

    // The default world looked at straight up from the meadow: sky box texels all over, where the
    // start pose would show the meadow in the lower half.
    std::vector<stbi_uc> up =
        Picture("--size 200x150 --seconds 0.5 --eye 100 3 100 --yaw 30 --pitch -85", &width, &height);
    ASSERT_FALSE(up.empty());
    EXPECT_EQ(width, 200);
    long bluish = 0;
    for (long i = long(width) * kBarRows; i < long(width) * height; ++i)
    {
        const stbi_uc* pixel = &up[4 * i];
        bluish += pixel[2] > pixel[0] && pixel[2] > pixel[1] &&
                  !(pixel[0] == 0x79 && pixel[1] == 0xD3 && pixel[2] == 0xFF);
    }
    EXPECT_EQ(bluish, long(width) * (height - kBarRows));
    EXPECT_NE(RunSnapshot("--help").output.find("negative looks up"), std::string::npos)
        << "the help gives the sign this picture shows";
}

// The lowest row of the picture that is not clear colour, and the first and last column of it
// that are not; the windmill's tower stands on that row.
struct Footing
{
    int row = -1, left = 0, right = 0;
};

Footing TowerFooting(const std::vector<stbi_uc>& pixels, int width, int height)
{
    auto isClear = [&](int x, int y)
    {
        const stbi_uc* p = &pixels[4 * (long(y) * width + x)];
        return p[0] == 0x79 && p[1] == 0xD3 && p[2] == 0xFF;
    };
    for (int y = height - 1; y >= 0; --y)
    {
        Footing footing{y, width, -1};
        for (int x = 0; x < width; ++x)
        {
            if (!isClear(x, y))
            {
                footing.left = std::min(footing.left, x);
                footing.right = std::max(footing.right, x);
            }
        }
        if (footing.right >= 0)
            return footing;
    }
    return {};
}

// A size wider than the viewer's own is the whole picture: the menu bar across the top, the scene
// below it to every edge, drawn with the aspect of the window it fills, as after a resize.
TEST(SnapshotTest, ASizeMakesTheWholePictureTheWindowAtThatSize)
{
    constexpr int kBarRows = 20;
    const char* mill = "--world Data/Windmill.x --seconds 0.5 --eye 0 4 -25 --yaw 0 --pitch 0";
    int width = 0, height = 0;
    const std::vector<stbi_uc> wide = Picture(std::string(mill) + " --size 960x360", &width, &height);
    ASSERT_FALSE(wide.empty());
    ASSERT_EQ(width, 960);
    ASSERT_EQ(height, 360);
    auto isClear = [&](int x, int y)
    {
        const stbi_uc* p = &wide[4 * (long(y) * width + x)];
        return p[0] == 0x79 && p[1] == 0xD3 && p[2] == 0xFF;
    };
    const stbi_uc* barEnd = &wide[4 * (long(width) * (kBarRows / 2) + width - 1)];
    EXPECT_EQ(barEnd[0], 0xF0) << "the bar's grey past its items, at the right edge";
    int clearTop = 0, clearBottom = 0;
    for (int x = 0; x < width; ++x)
    {
        clearTop += isClear(x, kBarRows);
        clearBottom += isClear(x, height - 1);
    }
    EXPECT_EQ(clearTop, width) << "the scene from the first row below the bar";
    EXPECT_EQ(clearBottom, width) << "to the last row";

    // The vertical field of view is the camera's: a window half as wide shows the windmill's tower
    // at the same height and width, in the middle of the narrower picture.
    const Footing wideTower = TowerFooting(wide, width, height);
    const std::vector<stbi_uc> narrow = Picture(std::string(mill) + " --size 480x360", &width, &height);
    ASSERT_FALSE(narrow.empty());
    ASSERT_EQ(width, 480);
    const Footing narrowTower = TowerFooting(narrow, width, height);
    ASSERT_GT(narrowTower.row, kBarRows);
    EXPECT_NEAR(wideTower.row, narrowTower.row, 1);
    EXPECT_NEAR(wideTower.right - wideTower.left, narrowTower.right - narrowTower.left, 2);
    EXPECT_NEAR(wideTower.left + wideTower.right, 960, 4);
    EXPECT_NEAR(narrowTower.left + narrowTower.right, 480, 4);
}

// Exit code 2 stands for a refused command line, 1 for a well-formed one whose world cannot be
// opened.
TEST(SnapshotTest, RefusesBadOptionValuesAndNamesAWorldThatDoesNotOpen)
{
    struct Case
    {
        const char* arguments;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"--size 10x10", 2, "--size: 10x10"},
        {"--size 640", 2, "--size: 640"},
        {"--seconds 0", 2, "--seconds: 0"},
        {"--pitch 95", 2, "--pitch: 95"},
        {"--eye 1 2", 2, "--eye"},
        {"--out a.png b.png", 2, "once"},
        {"--world /nonexistent/world.ksc", 1, "/nonexistent/world.ksc"},
    };
    for (const Case& c : cases)
    {
        const ToolRun run = RunSnapshot(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
    }
}

// Started in a folder without Data, snapshot says what the viewer says: the path it tried, the
// folder it was taken from and why, and no picture.
TEST(SnapshotTest, StartedWithoutDataItNamesThePathItTriedInsteadOfAFailedStart)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("snapshot_no_data_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string where = std::filesystem::canonical(folder).string();
    const ToolRun run = RunTool("cd '" + where + "' && " SNAPSHOT_PATH " frame.png 2>&1");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "snapshot: cannot load Data\\Trees.ksc relative to the folder " + where +
                              ": No such file or directory\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "frame.png"));
    std::filesystem::remove_all(folder);
}

// Ordinary folders cannot be created under /proc, even by root, so this fails whatever rights the
// test runs with.
TEST(SnapshotTest, UnwritablePathFailsWithAMessage)
{
    const ToolRun run = RunSnapshot("/proc/verdaloom/frame.png");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.output.find("/proc/verdaloom/frame.png"), std::string::npos) << run.output;
}

TEST(SnapshotTest, AFolderThatDoesNotExistIsAnErrorNotMade)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("snapshot_missing_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    const std::string picture = (folder / "frame.png").string();
    const ToolRun run = RunSnapshot(picture);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "snapshot: " + picture + ": no folder " + folder.string() + "\n");
    EXPECT_FALSE(std::filesystem::exists(folder));
}
// A world whose first tree asks for four-way splits wherever a node may split, from radii no split
// window excludes (hundreds of billions of nodes), and whose second tree is one of the default
// world's. The refused tree is skipped, quickly and in little memory, and the other one is drawn.
// The time is the processor time the refusal adds to a run of the same world without it, which a
// loaded machine stretches less than wall-clock time; both bounds hold on a loaded two-core
// machine with the sanitised build.
TEST(SnapshotTest, TreeOverTheGrowthBudgetIsSkippedQuicklyInBoundedMemory)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("snapshot_bomb_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    DefaultWorldTree tree = DefaultWorldTrees().front();
    DefaultWorldTree bomb = tree;
    bomb.params.split4Chance = 100;
    bomb.params.maxDepth = 60;
    bomb.params.splitMinRadius = 0;
    bomb.params.splitMaxRadius = 1000;
    auto run = [&](const char* name, bool withBomb)
    {
        float identity[16];
        KscSetIdentity(identity);
        KscWriter writer;
        if (withBomb)
            writer.WriteEntity(517, "Bomb", identity, EncodeTreeEntityData(bomb, kBarkTextureName), "TAVIK");
        writer.WriteEntity(517, "Tree", identity, EncodeTreeEntityData(tree, kBarkTextureName), "TAVIK");
        const std::vector<uint8_t> bytes = writer.Finish();
        const std::filesystem::path world = folder / (std::string(name) + ".ksc");
        std::ofstream(world, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        const std::filesystem::path picture = folder / (std::string(name) + ".png");
        const MeasuredToolRun measured =
            RunToolMeasured(std::string(SNAPSHOT_PATH) + " --seconds 0.5 --world " + world.string() +
                            " --out " + picture.string() + " 2>&1");
        EXPECT_EQ(measured.exitCode, 0) << measured.output;
        EXPECT_TRUE(std::filesystem::exists(picture)) << name;
        return measured;
    };
    const MeasuredToolRun plain = run("plain", false);
    const MeasuredToolRun refused = run("bomb", true);
    EXPECT_EQ(plain.output.find("warning"), std::string::npos) << plain.output;
    EXPECT_NE(
        refused.output.find("warning: tree \"Bomb\" skipped: the tree would grow past the growth budget "
                            "of 4000000 vertices and 1000000 nodes\n"),
        std::string::npos)
        << refused.output;
    EXPECT_EQ(refused.output.find("\"Tree\""), std::string::npos) << refused.output;
    EXPECT_LT(refused.cpuSeconds, plain.cpuSeconds + 10.0);
    EXPECT_LT(refused.peakKilobytes, 2L * 1024 * 1024);
    std::filesystem::remove_all(folder);
}
} // namespace
