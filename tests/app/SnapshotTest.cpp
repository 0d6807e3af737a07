// Runs the snapshot tool offscreen and checks the picture it writes and what it prints.

#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
struct ToolRun
{
    int exitCode = -1;
    std::string output;
};

ToolRun RunSnapshot(const std::string& arguments)
{
    ToolRun run;
    FILE* pipe = popen((std::string(SNAPSHOT_PATH) + " " + arguments + " 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        run.output += buffer;
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(SnapshotTest, WritesTheWindowWithTheMenuBarAboveTheDefaultWorld)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("snapshot_test_" + std::to_string(getpid()));
    const std::filesystem::path picture = folder / "frame.png";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);

    const ToolRun run = RunSnapshot(picture.string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(picture.string() + "\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" FPS"), std::string::npos) << run.output;

    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load(picture.c_str(), &width, &height, &channels, 4);
    ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 620);
    // Below the 20-row menu bar the blue sky box along the first row, the green meadow along the
    // last one; the bar's right end, past its items, is the bar's own grey.
    constexpr int kBarRows = 20;
    int bluish = 0, greenish = 0;
    for (int x = 0; x < width; ++x)
    {
        const stbi_uc* top = pixels + 4 * (long(kBarRows) * width + x);
        const stbi_uc* bottom = pixels + 4 * (long(height - 1) * width + x);
        bluish += top[2] > top[0] && top[2] > top[1];
        greenish += bottom[1] > bottom[0] && bottom[1] > bottom[2];
    }
    EXPECT_EQ(bluish, width);
    EXPECT_EQ(greenish, width);
    const stbi_uc* bar = pixels + 4 * (long(width) * (kBarRows / 2) + width - 1);
    EXPECT_EQ(bar[0], 0xF0);
    EXPECT_EQ(bar[1], 0xF0);
    EXPECT_EQ(bar[2], 0xF0);
    stbi_image_free(pixels);
    std::filesystem::remove_all(folder);
}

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
} // namespace
