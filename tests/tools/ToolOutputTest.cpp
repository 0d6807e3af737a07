// What the tools write never destroys and never lies: a target that is not a regular file (a
// device behind a symbolic link, a FIFO, a folder) is refused before anything is written and is
// still there afterwards; a write that fails part way leaves the old file as it was and no new
// file beside it; standard output that cannot be written makes the exit status 1. Each run has a
// time limit, so a tool that blocks on a FIFO fails its case instead of hanging the test.

#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Far longer than a sanitised snapshot needs to start on a loaded machine; a tool blocked on a
// FIFO is stopped at it.
constexpr const char* kTimeLimit = "timeout 300 ";

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the tool starts. Binary mode keeps it byte for byte, which the later comparison with the same
// string relies on.
void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The folder a case's tool runs in, made ready by the case and looked at afterwards.
struct Work
{
    fs::path folder;
    fs::path Path(const char* name) const { return folder / name; }
};

// One row of a table for RunCases. `prepare` and `check` may be null, for a case that starts in an
// empty folder or has nothing more to verify.
struct OutputCase
{
    const char* name;
    std::function<void(const Work&)> prepare;
    std::string command; // run in the work folder; the tool's path is quoted where it stands
    int exitCode;
    std::string errors;                     // standard error, exactly
    // This is the whole content of the folder, so files made by `prepare` must be listed too, as
    // `world.ksc` is beside `out.ksc`. Being a set, it does not depend on the order in which the
    // names are written.
    std::set<std::string> entries;          // the work folder's names afterwards
    std::function<void(const Work&)> check; // what else must hold afterwards
};

void LinkTo(const Work& work, const char* name, const char* target)
{
    // create_symlink takes the target first and the new link second, the reverse of this helper's
    // parameters. The target is stored as given, so it should be an absolute path, as /dev/null
    // is.
    fs::create_symlink(target, work.Path(name));
}

// Looks at the link and at its target separately: renaming a finished file over the name would
// replace the link, while following the link and replacing what it names would destroy the device.
void ExpectLinkTo(const Work& work, const char* name, const char* target)
{
    // read_symlink does not follow the link, and throws if the name is no longer a link, which
    // fails the test as well.
    EXPECT_EQ(fs::read_symlink(work.Path(name)), target) << name << " is still the same link";
    // `stat` is both a function and a type, so the `struct` keyword is needed to name the type.
    struct stat info
    {
    };
    // ASSERT leaves only this helper, which keeps the mode check below from reading a struct that
    // stat did not fill.
    ASSERT_EQ(stat(target, &info), 0) << target << " is still there";
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << target << " is still a device";
}

void MakeFifo(const Work& work, const char* name)
{
    // The owner may read and write the FIFO, so permissions do not turn the tool away. With nobody
    // at the other end, a plain open would block until the time limit.
    ASSERT_EQ(mkfifo(work.Path(name).c_str(), 0600), 0);
}

void ExpectFifo(const Work& work, const char* name)
{
    // symlink_status neither follows a link nor opens the FIFO, so a link put in its place does
    // not pass and the check itself cannot block.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(work.Path(name)))) << name << " is still a FIFO";
}

// Takes each case through the same steps: a new folder, `prepare`, the command, then exit code,
// standard error, folder listing and `check`. The comparisons are EXPECTs, so one failing case
// does not keep the following ones from running.
void RunCases(const std::vector<OutputCase>& cases)
{
    for (const OutputCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFolder base;
        // The tool gets a subfolder so that stderr.txt can lie next to it without showing up among
        // the entries.
        const Work work{base.Path() / "work"};
        fs::create_directory(work.folder);
        if (c.prepare)
            c.prepare(work);
        // A redirection at the end of the case's command, such as `>/dev/full`, applies to the
        // tool alone and not to the cd.
        const std::string command = "cd '" + work.folder.string() + "' && " + c.command;
        const ToolRun run = RunToolKeepingErrors(command, (base.Path() / "stderr.txt").string());
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(FolderEntries(work.folder), c.entries)
            << "nothing left beside the targets, nothing removed";
        if (c.check)
            c.check(work);
    }
}

// Gives the front part of a command and ends in a space, so a case appends its arguments directly.
// The variable has to stand before `timeout`, which hands its environment on to the tool.
// `timeout` passes on the tool's own exit status, or returns 124 when time runs out, which no case
// expects.
std::string Tool(const char* path)
{
    return std::string("SDL_VIDEODRIVER=offscreen ") + kTimeLimit + "'" + path + "' ";
}

TEST(ToolOutput, TargetsThatAreNotRegularFilesAreRefusedBeforeWriting)
{
    // Returns a `prepare` step for the given name. The inner lambda copies only the pointer, which
    // is enough because the names are string literals and outlive the case.
    const auto deviceLink = [](const char* name)
    { return [name](const Work& w) { LinkTo(w, name, "/dev/null"); }; };
    const auto keepsDeviceLink = [](const char* name)
    { return [name](const Work& w) { ExpectLinkTo(w, name, "/dev/null"); }; };
    // The entries also show what must not have been started. With a FIFO as tree.mtl no tree.obj
    // may appear, although only the second of the two targets is bad; with a FIFO as Windmill.png
    // worldgen may leave none of its other files. The xdump case is the one where the FIFO is an
    // input.
    RunCases({
        {"treegen --gltf to a link to a device",
         deviceLink("tree.glb"),
         Tool(TREEGEN_PATH) + "--gltf tree.glb",
         1,
         "treegen: tree.glb: is not a regular file\n",
         {"tree.glb"},
         keepsDeviceLink("tree.glb")},
        {"kscedit --out to a link to a device",
         [&](const Work& w)
         {
             // A real world to read leaves the output link as the only reason for kscedit to
             // refuse.
             fs::copy_file(std::string(VERDALOOM_DATA_DIR) + "/Trees.ksc", w.Path("world.ksc"));
             LinkTo(w, "out.ksc", "/dev/null");
         },
         Tool(KSCEDIT_PATH) + "world.ksc --out out.ksc",
         1,
         "kscedit: out.ksc: is not a regular file\n",
         {"world.ksc", "out.ksc"},
         keepsDeviceLink("out.ksc")},
        {"treegen --obj to a link to a device",
         deviceLink("tree.obj"),
         Tool(TREEGEN_PATH) + "--obj tree.obj",
         1,
         "treegen: tree.obj: is not a regular file\n",
         {"tree.obj"},
         keepsDeviceLink("tree.obj")},
        {"treegen --obj whose material file is a FIFO",
         [](const Work& w) { MakeFifo(w, "tree.mtl"); },
         Tool(TREEGEN_PATH) + "--obj tree.obj",
         1,
         "treegen: tree.mtl: is not a regular file\n",
         {"tree.mtl"},
         [](const Work& w) { ExpectFifo(w, "tree.mtl"); }},
        {"treegen --gltf to a folder",
         [](const Work& w) { fs::create_directory(w.Path("out")); },
         Tool(TREEGEN_PATH) + "--gltf out",
         1,
         "treegen: out: is a folder\n",
         {"out"},
         [](const Work& w) { EXPECT_TRUE(fs::is_empty(w.Path("out"))); }},
        {"snapshot --out to a FIFO",
         [](const Work& w) { MakeFifo(w, "shot.png"); },
         Tool(SNAPSHOT_PATH) + "--out shot.png",
         1,
         "snapshot: shot.png: is not a regular file\n",
         {"shot.png"},
         [](const Work& w) { ExpectFifo(w, "shot.png"); }},
        {"snapshot --out to a link to /dev/full",
         [](const Work& w) { LinkTo(w, "shot.png", "/dev/full"); },
         Tool(SNAPSHOT_PATH) + "--out shot.png",
         1,
         "snapshot: shot.png: is not a regular file\n",
         {"shot.png"},
         [](const Work& w) { ExpectLinkTo(w, "shot.png", "/dev/full"); }},
        {"icongen to a link to a device",
         deviceLink("icon.rgba"),
         Tool(ICONGEN_PATH) + "icon.rgba",
         1,
         "icongen: icon.rgba: is not a regular file\n",
         {"icon.rgba"},
         keepsDeviceLink("icon.rgba")},
        {"worldgen into a folder whose windmill texture is a FIFO",
         [](const Work& w) { MakeFifo(w, "Windmill.png"); },
         Tool(WORLDGEN_PATH) + ".",
         1,
         "worldgen: ./Windmill.png: is not a regular file\n",
         {"Windmill.png"},
         [](const Work& w) { ExpectFifo(w, "Windmill.png"); }},
        {"xdump reading a FIFO",
         [](const Work& w) { MakeFifo(w, "model.x"); },
         Tool(XDUMP_PATH) + "model.x",
         1,
         "xdump: model.x: is not a regular file\n",
         {"model.x"},
         [](const Work& w) { ExpectFifo(w, "model.x"); }},
    });
}

TEST(ToolOutput, AFailedWriteLeavesTheOldFileAndNothingBesideIt)
{
    const std::string old = "the file as it was before the run";
    // The returned lambda runs later, inside RunCases, when the parameter `names` is gone, so it
    // captures by value: it carries its own copies of the list and of the old text.
    const auto existing = [&](std::vector<const char*> names)
    {
        return [=](const Work& w)
        {
            for (const char* name : names)
                WriteText(w.Path(name), old);
        };
    };
    // The counterpart of `existing`, to be given the same names: it compares whole contents, so a
    // file cut short or partly overwritten fails as surely as a replaced one.
    const auto unchanged = [&](std::vector<const char*> names)
    {
        return [=](const Work& w)
        {
            for (const char* name : names)
                EXPECT_EQ(FileContents(w.Path(name)), old) << name;
        };
    };
    // Goes in front of Tool(...) in each case that has to fail. "File too large" in the expected
    // errors is the system's text for EFBIG, the error of a write past the file size limit. The
    // last case runs the first one's command without this prefix and must succeed, which ties that
    // failure to the limit.
    const std::string limited = kFileSizeLimitCommand;
    RunCases({
        {"treegen --gltf",
         existing({"tree.glb"}),
         limited + Tool(TREEGEN_PATH) + "--gltf tree.glb >/dev/null",
         1,
         "treegen: tree.glb: File too large\n",
         {"tree.glb"},
         unchanged({"tree.glb"})},
        {"treegen --obj",
         existing({"tree.obj", "tree.mtl"}),
         limited + Tool(TREEGEN_PATH) + "--obj tree.obj",
         1,
         "treegen: tree.obj: cannot be written: File too large\n",
         {"tree.obj", "tree.mtl"},
         unchanged({"tree.obj", "tree.mtl"})},
        {"snapshot --out",
         existing({"shot.png"}),
         limited + Tool(SNAPSHOT_PATH) + "--seconds 0.2 --world '" + VERDALOOM_DATA_DIR +
             "/Windmill.x' --out shot.png",
         1,
         "snapshot: shot.png: cannot be written: File too large\n",
         {"shot.png"},
         unchanged({"shot.png"})},
        {"icongen",
         existing({"icon.rgba"}),
         limited + Tool(ICONGEN_PATH) + "icon.rgba",
         1,
         "icongen: icon.rgba: cannot be written: File too large\n",
         {"icon.rgba"},
         unchanged({"icon.rgba"})},
        {"kscedit, in place",
         [](const Work& w)
         { fs::copy_file(std::string(VERDALOOM_DATA_DIR) + "/Trees.ksc", w.Path("world.ksc")); },
         limited + Tool(KSCEDIT_PATH) + "world.ksc --tree 0 --set seed=5",
         1,
         "kscedit: world.ksc: File too large\n",
         {"world.ksc"},
         [](const Work& w)
         {
             // kscedit edits this file in place and has to read it first, so the old file is a
             // real world instead of the placeholder text, and is compared with the one it was
             // copied from.
             EXPECT_EQ(FileContents(w.Path("world.ksc")),
                       FileContents(std::string(VERDALOOM_DATA_DIR) + "/Trees.ksc"));
         }},
        {"worldgen",
         existing({"Trees.ksc"}),
         limited + Tool(WORLDGEN_PATH) + ".",
         1,
         "worldgen: ./Trees.ksc: cannot be written: File too large\n",
         {"Trees.ksc"},
         unchanged({"Trees.ksc"})},
        // The same run without the limit replaces the file, and leaves nothing else either.
        {"treegen --gltf without the limit",
         existing({"tree.glb"}),
         Tool(TREEGEN_PATH) + "--gltf tree.glb >/dev/null",
         0,
         "",
         {"tree.glb"},
         [](const Work& w) { EXPECT_EQ(FileContents(w.Path("tree.glb")).substr(0, 4), "glTF"); }},
    });
}

// Every write to /dev/full fails with ENOSPC, whose text is "No space left on device". A short
// output such as the help may sit in the stream's buffer until it is flushed, so a tool passes
// only if it still notices a failure at that point and lets it decide the exit status.
TEST(ToolOutput, StandardOutputThatCannotBeWrittenFailsTheRun)
{
    // The inputs are read where they are, not copied into the work folder, so the expected entries
    // of the reading cases stay empty.
    const std::string world = std::string(VERDALOOM_DATA_DIR) + "/Trees.ksc";
    const std::string model = std::string(VERDALOOM_DATA_DIR) + "/Windmill.x";
    // worldgen is the exception among the entries: its files are complete before the output fails,
    // and they stay although the exit status is 1.
    RunCases({
        {"treegen --nodes",
         nullptr,
         Tool(TREEGEN_PATH) + "--nodes >/dev/full",
         1,
         "treegen: standard output: No space left on device\n",
         {},
         nullptr},
        {"treegen --help",
         nullptr,
         Tool(TREEGEN_PATH) + "--help >/dev/full",
         1,
         "treegen: standard output: No space left on device\n",
         {},
         nullptr},
        {"xdump",
         nullptr,
         Tool(XDUMP_PATH) + "'" + model + "' >/dev/full",
         1,
         "xdump: standard output: No space left on device\n",
         {},
         nullptr},
        {"kscdump",
         nullptr,
         Tool(KSCDUMP_PATH) + "'" + world + "' >/dev/full",
         1,
         "kscdump: standard output: No space left on device\n",
         {},
         nullptr},
        {"kscedit --list",
         nullptr,
         Tool(KSCEDIT_PATH) + "'" + world + "' --list >/dev/full",
         1,
         "kscedit: standard output: No space left on device\n",
         {},
         nullptr},
        {"worldgen, its files written",
         nullptr,
         Tool(WORLDGEN_PATH) + ". >/dev/full",
         1,
         "worldgen: standard output: No space left on device\n",
         {"Trees.ksc", "Windmill.x", "Grass.png", "Bark.png", "SkyNorth.png", "SkySouth.png", "SkyWest.png",
          "SkyEast.png", "SkyTop.png", "SkyBottom.png", "Windmill.png", "Leaves.png"},
         nullptr},
    });
}
} // namespace
