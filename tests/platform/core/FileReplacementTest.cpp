// A file is replaced only once the new one is whole; a failure costs only the new file, and a
// target that is not a regular file is refused before anything is opened or written.

#include "platform/core/FileReplacement.h"
#include "support/Fifo.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <sys/stat.h>

namespace
{
namespace fs = std::filesystem;

// Takes the characters alone, with no terminating zero, so a file written from the result is
// exactly as long as the text.
std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Each row names an entry of the folder and the reason expected for it. The same reason must come
// from the plain query, from the one-call replacement and from the stream, and the folder's
// entries must be the same afterwards.
TEST(FileReplacement, RefusesTargetsThatAreNotRegularFilesBeforeWriting)
{
    TempFolder folder;
    const fs::path root = folder.Path();
    fs::create_directory(root / "folder");
    Fifo fifo((root / "pipe").string());
    ASSERT_TRUE(fifo.Made());
    fs::create_symlink("/dev/null", root / "to-device");
    fs::create_symlink(root / "pipe", root / "to-pipe");
    fs::create_symlink(root / "folder", root / "to-folder");
    // A link can be made without its target; this one has its own reason, unlike a plain name that
    // does not exist yet, which is accepted at the end of the test.
    fs::create_symlink(root / "absent", root / "to-nothing");
    // Taken once all the entries exist, so any name added or removed later shows as a difference.
    const std::set<std::string> before = FolderEntries(root);
    const struct
    {
        const char* name;
        std::string reason;
    } rows[] = {
        {"folder", "is a folder"},
        {"pipe", "is not a regular file"},
        {"to-device", "is not a regular file"},
        {"to-pipe", "is not a regular file"},
        {"to-folder", "is a folder"},
        {"to-nothing", "is a symbolic link to nothing"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string target = (root / row.name).string();
        EXPECT_EQ(ReplacementProblem(target), row.reason);
        std::string error;
        // Opening a pipe for writing normally waits until a reader opens it, so a replacement that
        // opened its target before checking it could hang here instead of failing.
        EXPECT_TRUE(fifo.ReturnsWithoutBlocking(
            [&]
            {
                EXPECT_FALSE(ReplaceFileContents(target, Bytes("new"), &error));
                FileReplacement stream;
                EXPECT_FALSE(stream.Open(target));
                EXPECT_EQ(stream.Error(), row.reason);
                EXPECT_EQ(stream.Stream(), nullptr);
            }));
        EXPECT_EQ(error, row.reason);
        EXPECT_EQ(FolderEntries(root), before) << "nothing made, nothing removed";
    }
    EXPECT_EQ(fs::read_symlink(root / "to-device"), "/dev/null");
    EXPECT_TRUE(fs::is_character_file("/dev/null")) << "the device is still there";
    // symlink_status looks at the entry itself, so a link put in place of the pipe would not pass.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(root / "pipe")));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(root / "folder")));
    EXPECT_EQ(ReplacementProblem(""), "is not a file name");
    EXPECT_EQ(ReplacementProblem((root / "new-file").string()), "");
}

TEST(FileReplacement, ReplacesWholeKeepingPermissionsAndLinks)
{
    TempFolder folder;
    const fs::path root = folder.Path();
    // The old text is longer than "new", so writing over it without cutting the file short would
    // leave a tail that the comparison catches.
    const fs::path kept = folder.Write("kept.bin", Bytes("old bytes, longer than the new ones"));
    // Mode 0640 is neither the 0600 of a typical temporary file nor the 0644 of a typical new one,
    // so the permissions must have been carried over from the old file.
    fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_directory(root / "real");
    const fs::path linked = folder.Write("real/linked.bin", Bytes("old"));
    fs::create_symlink(linked, root / "link.bin");

    std::string error;
    ASSERT_TRUE(ReplaceFileContents(kept.string(), Bytes("new"), &error)) << error;
    EXPECT_EQ(FileContents(kept), "new");
    EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // Through the link: the link stays, its file has the new bytes.
    ASSERT_TRUE(ReplaceFileContents((root / "link.bin").string(), Bytes("through the link"), &error))
        << error;
    EXPECT_TRUE(fs::is_symlink(root / "link.bin"));
    EXPECT_EQ(FileContents(linked), "through the link");

    // Covers two edges at once: the target does not exist yet, and the content is empty, which
    // must still make a file of zero bytes.
    ASSERT_TRUE(ReplaceFileContents((root / "made.bin").string(), {}, &error)) << error;
    EXPECT_EQ(FileContents(root / "made.bin"), "");
    EXPECT_EQ(FolderEntries(root), (std::set<std::string>{"kept.bin", "link.bin", "made.bin", "real"}))
        << "no new file left behind";
    // The linked file lives in another folder than its link, so a leftover could lie in either and
    // both are checked.
    EXPECT_EQ(FolderEntries(root / "real"), (std::set<std::string>{"linked.bin"}));
}

// Each row's function tries to write and returns whether the target was replaced. All must return
// false, and afterwards the target has its old text and is alone in the folder.
TEST(FileReplacement, AFailedOrAbandonedWriteLeavesTheTargetAndRemovesOnlyTheNewFile)
{
    TempFolder folder;
    const fs::path root = folder.Path();
    const std::string old = "the file as it was";
    const fs::path target = folder.Write("target.bin", Bytes(old));
    const std::string big(4096, 'x');
    const struct
    {
        const char* name;
        std::function<bool(std::string*)> write;
        std::string reason; // "" for none
    } rows[] = {
        {"a write past the size limit",
         [&](std::string* error) { return ReplaceFileContents(target.string(), Bytes(big), error); },
         "File too large"},
        {"a streamed write past the size limit",
         [&](std::string* error)
         {
             FileReplacement file;
             if (!file.Open(target.string()))
                 return false;
             // 64 lines of 101 bytes make 6464, well past the limit of 1024. The results of
             // fprintf are ignored, so the failure has to come out through Commit.
             for (int i = 0; i < 64; ++i)
                 std::fprintf(file.Stream(), "%s\n", big.substr(0, 100).c_str());
             const bool committed = file.Commit();
             *error = file.Error();
             return committed;
         },
         "File too large"},
        {"a stream abandoned part way",
         [&](std::string*)
         {
             FileReplacement file;
             if (!file.Open(target.string()))
                 return false;
             // Four bytes are far below the limit, so what ends this write is leaving the function
             // without Commit, which destroys the replacement.
             std::fprintf(file.Stream(), "half");
             std::fflush(file.Stream());
             // The two entries are the target and the unfinished file, which shows there was
             // something to remove when the later check finds only the target.
             EXPECT_EQ(FolderEntries(root).size(), 2u) << "the new file beside the target";
             return false;
         },
         ""},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::string error;
        {
            // The inner block ends the limit's lifetime before the results are checked.
            const FileSizeLimit limit(1024);
            EXPECT_FALSE(row.write(&error));
        }
        EXPECT_EQ(error, row.reason);
        EXPECT_EQ(FileContents(target), old);
        EXPECT_EQ(FolderEntries(root), (std::set<std::string>{"target.bin"}));
    }
}
} // namespace
