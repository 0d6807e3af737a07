#include "platform/core/FilePath.h"
#include "worldfile/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
TEST(FilePath, ResolvesWindowsNamesAgainstTheFilesOnDisk)
{
    TempFolder folder;
    folder.Write("Data/Trees.ksc", {1});
    folder.Write("Data/Textures/bark.png", {2});
    folder.Write("Same/a.txt", {3});
    folder.Write("Same/A.txt", {4});
    const std::string root = folder.Path().string();
    const struct
    {
        std::string asked;
        std::string expected;
    } rows[] = {
        {root + "\\Data\\Trees.ksc", root + "/Data/Trees.ksc"},
        {root + "/data/TREES.KSC", root + "/Data/Trees.ksc"},
        {root + "\\DATA\\textures\\Bark.PNG", root + "/Data/Textures/bark.png"},
        {root + "/Same/A.txt", root + "/Same/A.txt"},
        {root + "/Same/a.txt", root + "/Same/a.txt"},
        {root + "\\data\\.\\Missing.ksc", root + "/Data/./Missing.ksc"},
        {root + "/DATA/textures/../Trees.KSC", root + "/Data/Textures/../Trees.ksc"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ResolvePath(row.asked.c_str()), row.expected) << row.asked;
    EXPECT_EQ(ResolvePath(""), "");
    EXPECT_EQ(ResolvePath(nullptr), "");
}

TEST(FilePath, OpensAndCreatesFilesUnderCaseMismatchedFolders)
{
    TempFolder folder;
    folder.Write("Data/Trees.ksc", {42});
    const std::string root = folder.Path().string();

    FILE* file = OpenFile((root + "\\data\\trees.KSC").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fgetc(file), 42);
    std::fclose(file);

    FILE* created = OpenFile((root + "\\DATA\\New.ksc").c_str(), "wb");
    ASSERT_NE(created, nullptr);
    std::fclose(created);
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "Data" / "New.ksc"));

    EXPECT_EQ(OpenFile((root + "/Nowhere/x.ksc").c_str(), "rb"), nullptr);
    EXPECT_EQ(OpenFile(nullptr, "rb"), nullptr);
}
} // namespace
