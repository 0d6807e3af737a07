// Every tool's command line behaves as people expect of one: -h and --help print a usage text
// listing every option to standard output and exit 0, an unknown option or a bad operand count is
// refused on standard error with exit code 2, and no option is ever taken for a file or folder name.
// Each run starts in an empty folder, which must still be empty afterwards.

#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// Starts each command-line tool through the shell and compares its exit code and both output
// streams with exact expectations. The fixture gives every test a fresh folder with an empty work/
// inside, and Run starts the tool there. Two tests walk the kTools table and build the expected
// text from a tool's name; the third brings its own table, with the error text written out in
// full. The runs of one test share one work folder, so a file left by an early run also fails the
// later emptiness checks.
struct StreamsRun
{
    // -1 is no exit status a process can return (those are 0 to 255), so a result never filled in
    // cannot pass for success.
    int exitCode = -1;
    std::string out;
    std::string err;
};

class ToolCommandLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time out of each other's folders.
        folder = std::filesystem::temp_directory_path() / ("tool_command_line_" + std::to_string(getpid()));
        // An earlier process with the same id may have ended before TearDown; a folder that does
        // not exist is no error here.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "work");
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Runs `tool` with `arguments` in the empty folder work/, its output streams kept apart.
    StreamsRun Run(const std::string& tool, const std::string& arguments)
    {
        // Relative operands such as `.` or `absent.txt` resolve inside work/ because of the cd,
        // and && keeps the tool from running anywhere else if that fails. The arguments stay
        // unquoted so that the shell splits them: `--seed abc` reaches the tool as two words.
        const std::string command = "cd '" + (folder / "work").string() + "' && SDL_VIDEODRIVER=offscreen '" +
                                    tool + "' " + arguments;
        // The error file lies beside work/, not in it, or it would itself break WorkFolderIsEmpty.
        const ToolRun shell = RunToolKeepingErrors(command, (folder / "stderr.txt").string());
        return StreamsRun{shell.exitCode, shell.output, shell.errors};
    }

    // is_empty throws when the folder is gone, so a tool that removed its working folder fails the
    // test too.
    bool WorkFolderIsEmpty() const { return std::filesystem::is_empty(folder / "work"); }

    std::filesystem::path folder;
};

struct ToolCase
{
    // Must be the name the tool prints for itself: the expected usage line and error messages are
    // built from it.
    const char* name;
    const char* path;
    std::vector<const char*> options; // every option the help text must list
};

// Options are spelled as the help text shows them, value placeholder included. `--help` stands
// without its short form, which the help test adds.
const ToolCase kTools[] = {
    {"kscdump", KSCDUMP_PATH, {"--help", "--keep-groups"}},
    {"treegen",
     TREEGEN_PATH,
     {"--help", "--seed N", "--preset NAME", "--params FILE", "--print-params", "--nodes", "--obj FILE",
      "--frames", "--sway X Y Z ANGLE", "--pose T"}},
    {"worldgen", WORLDGEN_PATH, {"--help", "--forest N", "--seed S", "--area SIZE"}},
    {"snapshot", SNAPSHOT_PATH, {"--help"}},
    {"icongen", ICONGEN_PATH, {"--help"}},
    {"xdump", XDUMP_PATH, {"--help", "--pose SECONDS"}},
    {"kscedit",
     KSCEDIT_PATH,
     {"--help", "--list", "--tree N", "--set FIELD=VALUE", "--preset NAME", "--out FILE"}},
};

TEST_F(ToolCommandLineTest, HelpListsEveryOptionOnStandardOutputAndExitsZero)
{
    for (const ToolCase& tool : kTools)
    {
        SCOPED_TRACE(tool.name);
        const StreamsRun help = Run(tool.path, "--help");
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.err, "");
        // rfind with position 0 can match only at the very start, so this asks whether the output
        // begins with, say, "usage: treegen ".
        EXPECT_EQ(help.out.rfind(std::string("usage: ") + tool.name + " ", 0), 0u) << help.out;
        // Each option must open an indented line of its own: `--seed N` is searched as a newline,
        // two spaces, then "--seed N ". The newline keeps a mention in running text from counting,
        // and the final space keeps `--pose T` from matching a longer placeholder.
        for (const char* option : tool.options)
            EXPECT_NE(help.out.find("\n  " + std::string(option == std::string("--help") ? "-h, " : "") +
                                    option + " "),
                      std::string::npos)
                << option << " in\n"
                << help.out;
        const StreamsRun shortHelp = Run(tool.path, "-h");
        EXPECT_EQ(shortHelp.exitCode, 0);
        EXPECT_EQ(shortHelp.out, help.out);
        EXPECT_EQ(Run(tool.path, "--help extra operands").out, help.out) << "help wins over the rest";
        EXPECT_TRUE(WorkFolderIsEmpty()) << "nothing written";
    }
}

TEST_F(ToolCommandLineTest, UnknownOptionsAreRefusedAndNeverTakenForNames)
{
    for (const ToolCase& tool : kTools)
    {
        SCOPED_TRACE(tool.name);
        // An unknown long option, an unknown short one, and a known one with a value attached,
        // which must not be taken for a request for help. The operand `out` after it gives a tool
        // that skipped the bad option something to create.
        for (const char* bad : {"--bogus", "-x", "--help=now"})
        {
            const StreamsRun run = Run(tool.path, std::string(bad) + " out");
            EXPECT_EQ(run.exitCode, 2) << bad;
            EXPECT_EQ(run.out, "") << bad;
            // Without a '=' find returns npos and substr keeps the whole text, so `--bogus` stays
            // as it is while `--help=now` is reported as `--help`.
            const std::string name = std::string(bad).substr(0, std::string(bad).find('='));
            EXPECT_EQ(run.err, std::string(tool.name) + ": unknown option " + name + "\nTry '" + tool.name +
                                   " --help' for more information.\n");
        }
        EXPECT_TRUE(WorkFolderIsEmpty()) << "no file or folder named after an option";
    }
}

TEST_F(ToolCommandLineTest, OperandsAndValuesAreCheckedWithAReason)
{
    // Exit code 2 goes with a command line that is wrong in itself and ends with the "Try" hint;
    // exit code 1 goes with a well-formed one whose file or folder cannot be used, and has no
    // hint. Number ranges are tried just outside their ends: 0 and 10001 for 1 to 10000. `--set
    // seed=1 absent.ksc` gives 2, not 1, so the option order is judged before the missing file is
    // reported.
    const struct
    {
        const char* path;
        std::string arguments;
        int exitCode;
        std::string err;
    } rows[] = {
        {TREEGEN_PATH, "--seed abc", 2,
         "treegen: --seed: abc is not a number from 0 to 4294967295\nTry 'treegen --help' for more "
         "information.\n"},
        {TREEGEN_PATH, "--seed", 2,
         "treegen: --seed needs a value N\nTry 'treegen --help' for more information.\n"},
        {TREEGEN_PATH, "--nodes=yes", 2,
         "treegen: --nodes takes no value\nTry 'treegen --help' for more information.\n"},
        {TREEGEN_PATH, "stray", 2,
         "treegen: unexpected operand stray\nTry 'treegen --help' for more information.\n"},
        {TREEGEN_PATH, "--params absent.txt", 1, "treegen: absent.txt: No such file or directory\n"},
        {WORLDGEN_PATH, "", 2, "worldgen: missing FOLDER\nTry 'worldgen --help' for more information.\n"},
        {WORLDGEN_PATH, "absent", 1, "worldgen: absent: no such folder\n"},
        {WORLDGEN_PATH, "--forest 0 .", 2,
         "worldgen: --forest: 0 is not a number from 1 to 10000\nTry 'worldgen --help' for more "
         "information.\n"},
        {WORLDGEN_PATH, "--forest 10001 .", 2,
         "worldgen: --forest: 10001 is not a number from 1 to 10000\nTry 'worldgen --help' for more "
         "information.\n"},
        {WORLDGEN_PATH, "--forest 5 --area 19.5 .", 2,
         "worldgen: --area: 19.5 is not a number from 20 to 280\nTry 'worldgen --help' for more "
         "information.\n"},
        {WORLDGEN_PATH, "--forest 5 --seed -1 .", 2,
         "worldgen: --seed: -1 is not a number from 0 to 4294967295\nTry 'worldgen --help' for more "
         "information.\n"},
        {WORLDGEN_PATH, "--seed 3 .", 2,
         "worldgen: --seed and --area need --forest N\nTry 'worldgen --help' for more information.\n"},
        {KSCDUMP_PATH, "a.ksc b.ksc", 2,
         "kscdump: unexpected operand b.ksc\nTry 'kscdump --help' for more information.\n"},
        {KSCDUMP_PATH, "-- --keep-groups", 1, "kscdump: --keep-groups: No such file or directory\n"},
        {SNAPSHOT_PATH, "absent/frame.png", 1, "snapshot: absent/frame.png: no folder absent\n"},
        {KSCEDIT_PATH, "", 2, "kscedit: missing WORLD\nTry 'kscedit --help' for more information.\n"},
        {KSCEDIT_PATH, "absent.ksc", 1, "kscedit: absent.ksc: No such file or directory\n"},
        {KSCEDIT_PATH, "--set seed=1 absent.ksc", 2,
         "kscedit: --set: seed=1 needs --tree N before it\nTry 'kscedit --help' for more information.\n"},
        {KSCEDIT_PATH, "--tree -1 absent.ksc", 2,
         "kscedit: --tree: -1 is not a tree number\nTry 'kscedit --help' for more information.\n"},
    };
    for (const auto& row : rows)
    {
        // Rows have no name, so the path and arguments tell which one failed.
        SCOPED_TRACE(std::string(row.path) + " " + row.arguments);
        const StreamsRun run = Run(row.path, row.arguments);
        EXPECT_EQ(run.exitCode, row.exitCode);
        EXPECT_EQ(run.err, row.err);
        EXPECT_TRUE(WorkFolderIsEmpty());
    }
}
} // namespace
