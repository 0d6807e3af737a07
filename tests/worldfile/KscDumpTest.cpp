// Runs the kscdump inspector on files made by the writer and checks what it prints and how it
// exits.

#include "support/TempFolder.h"
#include "support/ToolRun.h"
#include "worldfile/KscEntityRecords.h"
#include "worldfile/KscWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <sys/wait.h>

namespace
{
// Each test builds a file in memory with KscWriter, stores it in a TempFolder, runs the kscdump
// program on it as a separate process and compares the printed words and the exit code. RunKscdump
// turns a run into a DumpRun, which keeps the output both as whole text and as lines of words.
// HasLine searches the words where column spacing does not matter, while the tests of escaping and
// of errors look at the text itself. SmallWorld is the file shared by the test of a good dump and,
// cut at several lengths, by the test of bad files.
struct DumpRun
{
    // Stays outside the codes 0, 1 and 2 that the tests expect until a run fills it in.
    int exitCode = -1;
    std::vector<std::vector<std::string>> lines; // each line split into words
    std::string text;
};

// The arguments go into the command line unquoted, so a space separates two arguments and an empty
// string names no file. Standard error is merged into the output, which lets the tests find error
// messages in the same text.
DumpRun RunKscdump(const std::string& arguments)
{
    const ToolRun tool = RunTool(std::string(KSCDUMP_PATH) + " " + arguments + " 2>&1");
    DumpRun run;
    run.exitCode = tool.exitCode;
    run.text = tool.output;
    for (const std::string& text : tool.lines)
    {
        std::istringstream line(text);
        std::vector<std::string> words;
        // Extraction skips any run of blanks, so indentation and column padding vanish and a blank
        // line becomes an empty list. A quoted name with a space in it would come out as two
        // words.
        for (std::string word; line >> word;)
            words.push_back(word);
        run.lines.push_back(words);
    }
    return run;
}

// A line matches only as a whole: a missing or an extra word fails. The order of lines and
// repeated lines go unnoticed.
bool HasLine(const DumpRun& run, const std::vector<std::string>& words)
{
    for (const auto& line : run.lines)
    {
        if (line == words)
            return true;
    }
    return false;
}

// Offsets worked out by hand: a chunk header is 15 bytes plus its author id, a trailer 6.
//   @24  Materials: count 4 + name 1+1 + four colours 64 + power 4 = 74 bytes of data.
//   @119 (24 + 15 + 74 + 6) Group "g": name 2 bytes, then one child:
//   @136 (119 + 15 + 2) Entity by "TAVIK": class 2 + name 2 + 4 + matrix 64 + size 4 + data 4
//        = 80, so it spans 20 + 80 + 6 = 106 bytes and the group's total is 2 + 106 = 108.
//   @248 (119 + 15 + 108 + 6) an unknown type without data.
std::vector<uint8_t> SmallWorld()
{
    KscWriter writer;
    KscMaterial material;
    material.name = "M";
    material.power = 8;
    writer.WriteMaterials(std::vector<KscMaterial>{material});
    writer.BeginGroup("g");
    float matrix[16] = {};
    // Elements 12 to 14 hold the position, which the dump shows as "at (5 0 0)".
    matrix[12] = 5;
    const uint8_t data[4] = {1, 2, 3, 4};
    writer.WriteEntity(517, "e", matrix, data, "TAVIK");
    writer.EndGroup();
    // Begun after EndGroup, so this chunk is a sibling of the group and not its child.
    writer.BeginChunk(0x7777);
    writer.EndChunk();
    return writer.Finish();
}

TEST(Kscdump, PrintsTheChunkTreeAndTheRecords)
{
    TempFolder folder;
    const std::string path = folder.Write("small.ksc", SmallWorld());
    const DumpRun run = RunKscdump(path);
    ASSERT_EQ(run.exitCode, 0) << run.text;
    EXPECT_TRUE(HasLine(run, {"@24", "Materials", "type", "0x0090", "total", "74", "data", "74"}))
        << run.text;
    // Data counts the group's own 2 name bytes, while total adds the 106 bytes of the whole child;
    // neither includes the group's own header and trailer.
    EXPECT_TRUE(HasLine(run, {"@119", "Group", "type", "0x0010", "total", "108", "data", "2"})) << run.text;
    EXPECT_TRUE(HasLine(
        run, {"@136", "Entity", "type", "0x0080", "total", "80", "data", "80", "author", "\"TAVIK\""}))
        << run.text;
    EXPECT_TRUE(HasLine(run, {"@248", "?", "type", "0x7777", "total", "0", "data", "0"})) << run.text;
    EXPECT_TRUE(HasLine(run, {"materials", "1"})) << run.text;
    EXPECT_TRUE(HasLine(run, {"0", "\"M\"", "diffuse", "(0", "0", "0", "0)", "power", "8"})) << run.text;
    EXPECT_TRUE(HasLine(run, {"entities", "1"})) << run.text;
    EXPECT_TRUE(HasLine(run, {"entity", "class", "517", "author", "\"TAVIK\"", "name", "\"e\"", "at", "(5",
                              "0", "0)", "data", "4", "bytes"}))
        << run.text;
    // By default the group is dissolved and its child is listed as an entity. With --keep-groups
    // the same file gives no loose entities and one group with one child.
    EXPECT_TRUE(HasLine(run, {"groups", "0"})) << run.text;

    const DumpRun kept = RunKscdump("--keep-groups " + path);
    ASSERT_EQ(kept.exitCode, 0) << kept.text;
    EXPECT_TRUE(HasLine(kept, {"entities", "0"})) << kept.text;
    EXPECT_TRUE(HasLine(kept, {"group", "\"g\"", "children", "1"})) << kept.text;
}

// A foliage entity shows its fields under the entity line; one too short for its layout says so
// instead of showing numbers it does not hold.
TEST(Kscdump, ShowsTheFieldsOfAFoliageEntity)
{
    KscWriter writer;
    KscFoliageRecord foliage;
    foliage.leavesPerEnd = 6;
    foliage.leavesPerSegment = 2;
    // The fractions here are sums of powers of two, so a float holds them exactly and they print
    // as the short decimals expected below.
    foliage.startDepth = 0.5f;
    foliage.leafSize = 1.5f;
    foliage.sizeVariance = 0.25f;
    foliage.leafAngle = 40;
    foliage.shape = KscLeafCrossedCards;
    foliage.tint[0] = 0.5f, foliage.tint[1] = 0.75f, foliage.tint[2] = 0.25f;
    foliage.tintVariance = 0.125f;
    foliage.texture = "Leaves.png";
    foliage.seedOffset = -7;
    ASSERT_TRUE(writer.WriteFoliage(foliage, "leaves"));
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const uint8_t shortData[3] = {1, 2, 3};
    // Class and author both mark this as foliage, so the dump tries the foliage layout on it; 3
    // bytes do not even hold the two leading 16-bit counts. The run must still exit with 0.
    writer.WriteEntity(KscFoliageClass, "cut", identity, shortData, KscFoliageAuthor);
    TempFolder folder;
    const DumpRun run = RunKscdump(folder.Write("foliage.ksc", writer.Finish()));
    ASSERT_EQ(run.exitCode, 0) << run.text;
    EXPECT_TRUE(
        HasLine(run, {"foliage", "leaves", "per",   "end",       "6",       "per",     "segment",
                      "2",       "from",   "depth", "0.5",       "size",    "1.5",     "(variance",
                      "0.25)",   "angle",  "40",    "shape",     "crossed", "cards",   "tint",
                      "(0.5",    "0.75",   "0.25)", "(variance", "0.125)",  "texture", "\"Leaves.png\"",
                      "seed",    "offset", "-7"}))
        << run.text;
    EXPECT_TRUE(HasLine(run, {"foliage:", "data", "too", "short", "for", "its", "layout"})) << run.text;
}

TEST(Kscdump, ShowsControlBytesOfNamesEscaped)
{
    KscWriter writer;
    KscMaterial material;
    material.name = "a\x1b[2Jb";
    writer.WriteMaterials(std::vector<KscMaterial>{material});
    TempFolder folder;
    const DumpRun run = RunKscdump(folder.Write("escape.ksc", writer.Finish()));
    ASSERT_EQ(run.exitCode, 0) << run.text;
    EXPECT_NE(run.text.find("\"a\\x1B[2Jb\""), std::string::npos) << run.text;
    // The raw escape byte may appear nowhere in the output, since a terminal would act on it: ESC
    // [2J clears the screen.
    EXPECT_EQ(run.text.find('\x1b'), std::string::npos);
}

// A bad file ends the dump with exit code 1 and one line naming the file, the reason and, where
// the chunk walk broke off, the offset of the chunk.
TEST(Kscdump, NamesTheFileTheReasonAndTheOffsetOfABadFile)
{
    KscWriter unterminated;
    unterminated.BeginChunk(KscChunkType::Materials);
    unterminated.U32(0);
    // The marker promises a sibling that never comes. The chunk ends at 24 + 15 + 4 + 6 = 49,
    // where the next header is expected.
    unterminated.EndChunk(KscWriter::kNextSibling);
    KscWriter misplaced;
    misplaced.BeginChunk(KscChunkType::Surfaces);
    misplaced.U32(0);
    KscWriter truncated;
    truncated.BeginChunk(KscChunkType::Materials);
    // The count claims two materials, yet only 20 bytes follow; even one with an empty name takes
    // 1 + 64 + 4 = 69.
    truncated.U32(2);
    truncated.Zeros(20);
    // Kept in one variable because both iterators of a shortened copy must come from the same
    // vector.
    const std::vector<uint8_t> small = SmallWorld();
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        // In the cuts of SmallWorld, 26 bytes leave 2 of the first chunk's 15 header bytes, and 40
        // leave its header whole but not its data. At 200 the group at 119 is reported, not the
        // entity inside it, because the outer chunk's end at 248 is already past the file.
        const char* message; // after "kscdump: <path>: "
    } rows[] = {
        {"unterminated.ksc", unterminated.Finish(),
         "truncated chunk at offset 49 (a chunk header was expected) (KscErrorBadMarker)"},
        {"misplaced.ksc", misplaced.Finish(), "a chunk lies where its kind may not (KscErrorBadContext)"},
        {"truncated.ksc", truncated.Finish(), "a record does not fit its chunk (KscErrorInvalidFile)"},
        {"short.ksc",
         {'I', 'K', 'S', 'C'},
         "not a world file (no IKSC header of a known version) (KscErrorInvalidFile)"},
        {"header.ksc",
         {small.begin(), small.begin() + 20},
         "truncated file header (it needs 24 bytes, the file has 20) (KscErrorInvalidFile)"},
        {"marker.ksc",
         {small.begin(), small.begin() + 26},
         "truncated chunk header at offset 24 (KscErrorBadMarker)"},
        {"cut.ksc",
         {small.begin(), small.begin() + 40},
         "truncated chunk at offset 24 (it needs 119 bytes, the file has 40) (KscErrorBadMarker)"},
        {"entity.ksc",
         {small.begin(), small.begin() + 200},
         "truncated chunk at offset 119 (it needs 248 bytes, the file has 200) (KscErrorBadMarker)"},
    };
    TempFolder folder;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string path = folder.Write(row.name, row.bytes);
        const DumpRun run = RunKscdump(path);
        EXPECT_EQ(run.exitCode, 1);
        // The closing newline in the search makes the message end its line, so extra words after
        // it would fail.
        EXPECT_NE(run.text.find("kscdump: " + path + ": " + row.message + "\n"), std::string::npos)
            << run.text;
    }
    const std::string missing = (folder.Path() / "missing.ksc").string();
    const DumpRun absent = RunKscdump(missing);
    EXPECT_EQ(absent.exitCode, 1);
    // Compared for equality, so nothing else may be printed when the file cannot be opened.
    EXPECT_EQ(absent.text, "kscdump: " + missing + ": No such file or directory\n");
    const DumpRun directory = RunKscdump(folder.Path().string());
    EXPECT_EQ(directory.exitCode, 1);
    EXPECT_EQ(directory.text, "kscdump: " + folder.Path().string() + ": is a folder\n");
    EXPECT_EQ(RunKscdump("").exitCode, 2) << "no file named";
    // Neither file exists, yet the code is 2 and not 1: the number of files is judged before a
    // missing one is reported.
    EXPECT_EQ(RunKscdump(missing + " " + missing).exitCode, 2) << "two files named";
}
} // namespace
