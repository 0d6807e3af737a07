/*
 * Checks how Windows-style paths, with backslashes and letters in the wrong case, are matched to
 * files on a case-sensitive disk, and how files are then opened through them. Each test builds its
 * own temporary folder, so the expected names are exact. The last test covers what may be opened
 * at all, and that a refusal comes back without waiting.
 */
#include "platform/core/FilePath.h"
#include "support/Fifo.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace
{
TEST(FilePath, ResolvesWindowsNamesAgainstTheFilesOnDisk)
{
    TempFolder folder;
    folder.Write("Data/Trees.ksc", {1});
    folder.Write("Data/Textures/bark.png", {2});
    // Two names that differ only in case: an exact match must win over a case-insensitive one,
    // whichever the folder lists first.
    folder.Write("Same/a.txt", {3});
    folder.Write("Same/A.txt", {4});
    const std::string root = folder.Path().string();
    // Parts found on disk take the disk's spelling. A part with no match, such as Missing.ksc,
    // keeps the spelling asked for, and "." and ".." stay in the result.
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

    // The file does not exist yet, so just its folder can be matched: DATA must become the
    // existing Data, not a second folder beside it.
    FILE* created = OpenFile((root + "\\DATA\\New.ksc").c_str(), "wb");
    ASSERT_NE(created, nullptr);
    std::fclose(created);
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "Data" / "New.ksc"));

    EXPECT_EQ(OpenFile((root + "/Nowhere/x.ksc").c_str(), "rb"), nullptr);
    EXPECT_EQ(OpenFile(nullptr, "rb"), nullptr);
}
// Only regular files open: a FIFO without a writer, a device and a folder are refused at once in
// every mode, and a regular file still reads and writes.
TEST(FilePath, OpensOnlyRegularFilesAndNeverBlocks)
{
    TempFolder folder;
    const std::string file = folder.Write("plain.bin", {7, 8});
    // Nobody holds the other end of the pipe, so an ordinary blocking open for reading would wait
    // forever.
    const Fifo fifo((folder.Path() / "pipe").string());
    ASSERT_TRUE(fifo.Made());
    const struct
    {
        std::string path;
        int error;
    } refused[] = {{fifo.Path(), ENOENT}, {"/dev/null", ENOENT}, {folder.Path().string(), EISDIR}};
    for (const auto& row : refused)
        for (const char* mode : {"rb", "r", "wb", "ab", "r+b"})
        {
            SCOPED_TRACE(row.path + " " + mode);
            FILE* opened = nullptr;
            int error = 0;
            EXPECT_TRUE(fifo.ReturnsWithoutBlocking(
                [&]
                {
                    opened = OpenFile(row.path.c_str(), mode);
                    // errno is saved inside the callback, straight after the open, before later
                    // calls can overwrite it.
                    error = errno;
                }));
            EXPECT_EQ(opened, nullptr);
            // A FIFO without a reader already fails the write open itself (ENXIO).
            if (mode[0] == 'r')
            {
                EXPECT_EQ(error, row.error);
            }
            else
            {
                EXPECT_NE(error, 0);
            }
            // Reached with a file only when the expectation above failed; closing it keeps the
            // remaining rows unaffected.
            if (opened)
                std::fclose(opened);
        }

    FILE* appended = OpenFile(file.c_str(), "ab");
    ASSERT_NE(appended, nullptr);
    EXPECT_EQ(std::fputc(9, appended), 9);
    std::fclose(appended);
    FILE* read = OpenFile(file.c_str(), "rb");
    ASSERT_NE(read, nullptr);
    // One byte larger than the expected content, so a count of 3 proves that the append added
    // exactly one byte after 7 and 8.
    unsigned char bytes[4] = {};
    EXPECT_EQ(std::fread(bytes, 1, 4, read), 3u);
    EXPECT_EQ(bytes[2], 9);
    std::fclose(read);
}
} // namespace
