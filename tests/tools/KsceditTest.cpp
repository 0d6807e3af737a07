// kscedit edits a world's trees through the tree lab's document: what it writes is what the
// document writes for the same edits, without an edit --out is a copy of the input, and a refused
// edit writes nothing and says which tree, which edit and why.

#include "support/CraftedWorld.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"
#include "treelab/TreeWorldDocument.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const std::string kDataDir = VERDALOOM_DATA_DIR;

std::vector<uint8_t> FileBytes(const fs::path& path)
{
    const std::string text = FileContents(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

struct KsceditRun
{
    int exitCode;
    std::string out, err;
};

// Runs the tool from inside the folder, so the relative names in the arguments come back unchanged
// in its messages. The arguments reach the shell as they are: a value with spaces needs quotes of
// its own, like the bark name below. The error text is caught in stderr.txt in the same folder,
// which is why that name turns up in the folder listings.
KsceditRun Kscedit(const TempFolder& folder, const std::string& arguments)
{
    const std::string command = "cd '" + folder.Path().string() + "' && '" KSCEDIT_PATH "' " + arguments;
    const ToolRun run = RunToolKeepingErrors(command, (folder.Path() / "stderr.txt").string());
    return {run.exitCode, run.output, run.errors};
}

// The world after the document took the same edits, as kscedit's edits would be made in the panel.
std::vector<uint8_t> Edited(const std::vector<uint8_t>& world,
                            const std::function<void(TreeWorldDocument&)>& edit)
{
    TreeWorldDocument document;
    EXPECT_TRUE(document.LoadBytes(world, ""));
    edit(document);
    return document.EditedBytes().value();
}

// The expected bytes come from the same document class, so this tests how the tool reads its
// arguments and handles its files, and not the edits themselves: a mistake inside
// TreeWorldDocument would show on both sides.
TEST(Kscedit, WritesWhatTheDocumentWritesForTheSameEdits)
{
    const std::vector<uint8_t> defaultWorld = FileBytes(kDataDir + "/Trees.ksc");
    const std::vector<uint8_t> crafted = CraftedWorld();
    const struct
    {
        const char* name;
        const std::vector<uint8_t>& world;
        std::string arguments;
        // Makes the same edits as the arguments, in the same order; a case changed in one place
        // has to be changed in the other.
        std::function<void(TreeWorldDocument&)> edit;
    } cases[] = {
        {"no edit, default world", defaultWorld, "--out copy.ksc", [](TreeWorldDocument&) {}},
        {"no edit, crafted world", crafted, "--out copy.ksc", [](TreeWorldDocument&) {}},
        {"fields of two trees", crafted,
         "--tree 1 --set maxDepth=9 --set windDirection=0,0,1 --tree 0 --set sway=off --out copy.ksc",
         [](TreeWorldDocument& d)
         {
             // --tree picks the tree for the --set options after it, until the next --tree, so
             // trees need not come in order. SetFieldText returns the reason for a refusal, and an
             // empty string when the edit is taken.
             EXPECT_EQ(d.SetFieldText(1, "maxDepth", "9"), "");
             EXPECT_EQ(d.SetFieldText(1, "windDirection", "0,0,1"), "");
             EXPECT_EQ(d.SetFieldText(0, "sway", "off"), "");
         }},
        {"a preset, then a field over it", defaultWorld,
         "--tree 4 --preset willow --set seed=77 --out copy.ksc",
         [](TreeWorldDocument& d)
         {
             EXPECT_EQ(d.ApplyPreset(4, "willow"), "");
             EXPECT_EQ(d.SetFieldText(4, "seed", "77"), "");
         }},
        {"a longer bark name", crafted, "--tree 0 --set 'barkTexture=Old Oak Bark.png' --out copy.ksc",
         [](TreeWorldDocument& d) { EXPECT_EQ(d.SetFieldText(0, "barkTexture", "Old Oak Bark.png"), ""); }},
        {"leaves on for bare trees, one edited", crafted,
         "--tree 0 --set leaves=on --tree 1 --set leaves=on --set leaves.size=2 --set leaves.shape=1 --out "
         "copy.ksc",
         [](TreeWorldDocument& d)
         {
             // Tree 0 gets the switch alone and keeps the values leaves start with. For tree 1 the
             // switch comes first, because the leaf fields of a bare tree are refused.
             EXPECT_EQ(d.SetFieldText(0, "leaves", "on"), "");
             EXPECT_EQ(d.SetFieldText(1, "leaves", "on"), "");
             EXPECT_EQ(d.SetFieldText(1, "leaves.size", "2"), "");
             EXPECT_EQ(d.SetFieldText(1, "leaves.shape", "1"), "");
         }},
        {"leaves edited and taken off in the default world", defaultWorld,
         "--tree 0 --set leaves.tint=0.5,0.6,0.1 --set leaves.texture=Needles.png --tree 2 --set leaves=off "
         "--out copy.ksc",
         [](TreeWorldDocument& d)
         {
             // No switch comes first: this tree already has leaves, or the edit would be refused.
             EXPECT_EQ(d.SetFieldText(0, "leaves.tint", "0.5,0.6,0.1"), "");
             EXPECT_EQ(d.SetFieldText(0, "leaves.texture", "Needles.png"), "");
             EXPECT_EQ(d.SetFieldText(2, "leaves", "off"), "");
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.Write("world.ksc", c.world);
        const KsceditRun run = Kscedit(folder, "world.ksc " + c.arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // On success the output is the name of the written file, as it was given, and nothing
        // else.
        EXPECT_EQ(run.out, "copy.ksc\n");
        EXPECT_EQ(FileBytes(folder.Path() / "copy.ksc"), Edited(c.world, c.edit));
        EXPECT_EQ(FileBytes(folder.Path() / "world.ksc"), c.world) << "the input stays";
    }
}

TEST(Kscedit, WithoutOutTheEditedWorldReplacesItsFile)
{
    TempFolder folder;
    folder.Write("world.ksc", CraftedWorld());
    const KsceditRun run = Kscedit(folder, "world.ksc --tree 1 --set seed=5");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "world.ksc\n");
    EXPECT_EQ(
        FileBytes(folder.Path() / "world.ksc"),
        Edited(CraftedWorld(), [](TreeWorldDocument& d) { EXPECT_EQ(d.SetFieldText(1, "seed", "5"), ""); }));
    // stderr.txt comes from the helper and not from kscedit itself, so any other file the tool
    // left beside the world would fail this.
    EXPECT_EQ(FolderEntries(folder.Path()), (std::set<std::string>{"world.ksc", "stderr.txt"}));

    // Without an edit or --out, it only lists: nothing is written.
    const fs::file_time_type written = fs::last_write_time(folder.Path() / "world.ksc");
    const KsceditRun list = Kscedit(folder, "world.ksc");
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_NE(list.out.find("tree 1: Alone\n  vertices "), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\n  seed 5\n"), std::string::npos) << list.out;
    // The match runs on into the next line that starts with tree, so leaves off must be the last
    // line of its tree, with no leaf fields behind it.
    EXPECT_NE(list.out.find("\n  barkTexture Bark.png\n  leaves off\ntree"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("leaves.size"), std::string::npos) << "a bare tree lists no leaf fields";
    // A rewrite with the same bytes would pass a comparison of contents; the time can show it.
    EXPECT_EQ(fs::last_write_time(folder.Path() / "world.ksc"), written);

    // Leaves turned on, the list shows their fields after the switch.
    const KsceditRun leafy =
        Kscedit(folder, "world.ksc --tree 1 --set leaves=on --set leaves.size=2.5 --list");
    EXPECT_EQ(leafy.exitCode, 0) << leafy.err;
    const std::size_t alone = leafy.out.find("tree 1: Alone\n");
    ASSERT_NE(alone, std::string::npos) << leafy.out;
    // The search starts at tree 1, so lines of tree 0 cannot satisfy it. The edits set the size
    // alone, so 10 per end and Leaves.png are the values that leaves start with when turned on.
    EXPECT_NE(leafy.out.find("\n  leaves on\n  leaves.perEnd 10\n", alone), std::string::npos) << leafy.out;
    EXPECT_NE(leafy.out.find("\n  leaves.size 2.5\n", alone), std::string::npos) << leafy.out;
    EXPECT_NE(leafy.out.find("\n  leaves.texture Leaves.png\n", alone), std::string::npos) << leafy.out;
}

// A refused edit names the file, the tree, the edit and the reason, and nothing is written, also
// when edits before it were taken.
TEST(Kscedit, ARefusedEditWritesNothing)
{
    const struct
    {
        std::string arguments;
        // 1 when the edit, the input or the output path is refused, 2 when an argument itself is
        // malformed, which also adds the hint to --help.
        int exitCode;
        std::string err;
    } cases[] = {
        {"world.ksc --tree 0 --set maxDepth=0", 1,
         "kscedit: world.ksc: tree 0: --set maxDepth=0: maxDepth is 0: there are no growth levels\n"},
        {"world.ksc --tree 1 --set seed=3 --set ringVertices=1 --out copy.ksc", 1,
         "kscedit: world.ksc: tree 1: --set ringVertices=1: ringVertices is below 2\n"},
        {"world.ksc --tree 0 --set sway=on --set swayAngle=inf", 1,
         "kscedit: world.ksc: tree 0: --set swayAngle=inf: swayAngle is not finite\n"},
        {"world.ksc --tree 0 --set leaves=3", 1,
         "kscedit: world.ksc: tree 0: --set leaves=3: leaves takes on or off\n"},
        {"world.ksc --tree 0 --set leafCount=3", 1,
         "kscedit: world.ksc: tree 0: --set leafCount=3: no field named leafCount\n"},
        {"world.ksc --tree 1 --set leaves.angle=30", 1,
         "kscedit: world.ksc: tree 1: --set leaves.angle=30: leaves.angle is a field of the leaves, and the "
         "tree "
         "has none: turn leaves on first\n"},
        {"world.ksc --tree 1 --set leaves=on --set leaves.size=0 --out copy.ksc", 1,
         "kscedit: world.ksc: tree 1: --set leaves.size=0: leafSize is not above 0\n"},
        {"world.ksc --tree 0 --set leaves=on --set leaves.perEnd=300", 1,
         "kscedit: world.ksc: tree 0: --set leaves.perEnd=300: more than 256 leaves per end or segment\n"},
        {"world.ksc --tree 0 --preset baobab", 1,
         "kscedit: world.ksc: tree 0: --preset baobab: no preset named baobab\n"},
        {"world.ksc --tree 2 --set seed=1", 1, "kscedit: world.ksc: tree 2: --set seed=1: no tree 2\n"},
        {"world.ksc --tree 0 --set seed", 2,
         "kscedit: --set: seed is not FIELD=VALUE\nTry 'kscedit --help' for more information.\n"},
        {"model.x --list", 1, "kscedit: model.x: not a world file\n"},
        {"world.ksc --out absent/copy.ksc", 1, "kscedit: absent/copy.ksc: no folder absent\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments);
        TempFolder folder;
        folder.Write("world.ksc", CraftedWorld());
        // Copied for every case though a single one names it, so the listing below expects it each
        // time.
        fs::copy_file(kDataDir + "/Windmill.x", folder.Path() / "model.x");
        const KsceditRun run = Kscedit(folder, c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        // The whole error text is compared, line end included, so rewording a message, even a
        // reason that comes from the document, means changing the table.
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        // In the second case seed=3 is taken before ringVertices=1 is refused, and that seed must
        // not reach the file.
        EXPECT_EQ(FileBytes(folder.Path() / "world.ksc"), CraftedWorld());
        // Neither copy.ksc, nor a leftover partial file, nor the folder absent may appear.
        EXPECT_EQ(FolderEntries(folder.Path()),
                  (std::set<std::string>{"world.ksc", "model.x", "stderr.txt"}));
    }
}
} // namespace
