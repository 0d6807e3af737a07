// Runs the xdump inspector on the sample files and checks what it prints and how it exits.

#include "XFileSamples.h"
#include "support/TemporaryFile.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace
{
// XDUMP_PATH is a string macro supplied from outside this code. The 2>&1 folds the error stream
// into the output, so the refusal cases can find xdump's messages in run.output. The arguments are
// pasted in unquoted, which lets one string carry several of them.
ToolRun RunXdump(const std::string& arguments)
{
    return RunTool(std::string(XDUMP_PATH) + " " + arguments + " 2>&1");
}

TEST(XDump, PrintsEveryItemOfTheSampleOneALine)
{
    // The vectors are compared whole, so order and line count matter too. In Body's line, 6
    // positions become 9 vertices once corners with other normals are split, and polygons of 5, 3
    // and 4 corners give 3 + 1 + 2 = 6 triangles. The fvf 0x112 is position 0x002, normal 0x010
    // and one texture coordinate set 0x100. Walk's last key at tick 100 makes its period 100 /
    // 4800 = 0.0208333 seconds.
    const std::vector<std::string> expected = {
        "file form compressed-binary floats 32",
        "frame 0 \"Root\" parent \"\" matrix 1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1",
        "frame 1 \"Arm\" parent \"Root\" matrix 1 0 0 0 0 1 0 0 0 0 1 0 0 5 0 1",
        "mesh frame \"Arm\" name \"Body\" vertices 6 9 faces 3 6 materials 2 fvf 0x112 bones 2",
        "material mesh \"Body\" index 0 diffuse 1 0 0 1 power 10 specular 0.5 0.5 0.5 emissive 0 0 0 texture "
        "\"bark.png\"",
        "material mesh \"Body\" index 1 diffuse 0 1 0 1 power 5 specular 0 0 0 emissive 0 0 0 texture \"\"",
        "bone mesh \"Body\" name \"Root\" influences 3 offset 1 0 0 0 0 1 0 0 0 0 1 0 -1 -2 -3 1",
        "bone mesh \"Body\" name \"Arm\" influences 2 offset 1 0 0 0 0 1 0 0 0 0 1 0 -1 -7 -3 1",
        "frame 0 \"\" parent \"\" matrix 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1",
        "mesh frame \"\" name \"Loose\" vertices 3 3 faces 1 1 materials 0 fvf 0x2 bones 0",
        "set \"Walk\" ticks 4800 period 0.0208333 animations 2",
        "animation set \"Walk\" frame \"Arm\" rotation 2 scale 0 position 2 matrix 0 first 0 last 100",
        "animation set \"Walk\" frame \"Root\" rotation 0 scale 0 position 0 matrix 2 first 0 last 50",
    };
    const ToolRun run = RunXdump(WriteTemporary("dump.x", SampleXFile(XWriteForm::CompressedBinary)));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.lines, expected);
}

TEST(XDump, PoseGivesTheCombinedMatricesAtThatTime)
{
    // 50 ticks of 4800 a second: the root at its second matrix key (scale 2, translation
    // (1, 2, 4)), the arm half way through its quarter turn about y and at height 5.5, which the
    // root's scale doubles.
    const ToolRun run =
        RunXdump("--pose 0.010416667 " + WriteTemporary("pose.x", SampleXFile(XWriteForm::Text)));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> poses;
    // rfind with position 0 can match at the start of the line and nowhere else, so this keeps the
    // lines that begin with "pose ".
    for (const std::string& line : run.lines)
        if (line.rfind("pose ", 0) == 0)
            poses.push_back(line);
    // A fatal check, because poses[0] and poses[2] are indexed below.
    ASSERT_EQ(poses.size(), 4u) << run.output;
    EXPECT_EQ(poses[0], "pose \"\" matrix 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1");
    std::istringstream arm(poses[2]);
    std::string kind, name, word;
    // Steps over "pose", the quoted name and "matrix" to reach the sixteen numbers. The name comes
    // out as one word because it holds no space.
    arm >> kind >> name >> word;
    EXPECT_EQ(name, "\"Arm\"");
    float m[16];
    for (float& v : m)
        arm >> v;
    // Half of a quarter turn is 45 degrees, whose sine and cosine are both sqrt(0.5); the root's
    // scale doubles them to about 1.41421. The last row is the arm's (0, 5.5, 0) doubled plus the
    // root's (1, 2, 4), so (1, 13, 4). The signs fix the direction of the turn:
    // D3DXMatrixRotationY of +45 degrees would have -s in the first row.
    const float s = 2.0f * std::sqrt(0.5f);
    const float expected[16] = {s, 0, s, 0, 0, 2, 0, 0, -s, 0, s, 0, 1, 13, 4, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m[i], expected[i], 1e-4f) << i;
}

TEST(XDump, RefusesBadFilesAndOptions)
{
    struct Case
    {
        const char* name;
        std::string arguments;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {"help", "--help", 0, "usage: xdump"},
        {"unknown option", "--frames " + WriteTemporary("a.x", SmallXFile(XWriteForm::Text)), 2,
         "xdump: unknown option --frames\nTry 'xdump --help'"},
        {"no file", "", 2, "xdump: missing FILE\nTry 'xdump --help'"},
        {"bad pose time", "--pose soon x.x", 2, "xdump: --pose: soon is not a time in seconds"},
        {"missing file", testing::TempDir() + "there-is-no-such.x", 1, "No such file"},
        {"cut file", WriteTemporary("cut.x", SmallXFile(XWriteForm::Binary).substr(0, 40)), 1,
         "cut.x: a token that cannot be read or runs past the end at byte 39"},
        {"junk on the header's line", WriteTemporary("junk.x", "xof 0303txt 0032 nothing but junk here"), 1,
         "junk.x: \"junk\" out of place at line 1"},
        {"too short for a header", WriteTemporary("short.x", "hello"), 1,
         "short.x: too short for the 16-byte header"},
        {"no header", WriteTemporary("words.x", "these are words, not a model"), 1,
         "words.x: does not start with \"xof \""},
        {"an unknown form", WriteTemporary("form.x", "xof 0303asc 0032\nFrame f { }"), 1,
         "form.x: the header's form \"asc \" is none of"},
        {"a stray brace", WriteTemporary("brace.x", "xof 0303txt 0032\nFrame f {\n}\n}\n"), 1,
         "brace.x: a token out of place at line 4"},
        {"an object left open", WriteTemporary("open.x", "xof 0303txt 0032\nFrame f {\n  Frame g {\n"), 1,
         "open.x: the file ends inside an object"},
        {"a string left open", WriteTemporary("string.x", "xof 0303txt 0032\n\nFrame f { \"name }\n"), 1,
         "string.x: a string that is never closed at line 3"},
        {"a face naming a missing vertex",
         WriteTemporary("face.x",
                        "xof 0303txt 0032\nFrame f { Mesh m { 3; 0;0;0; 1;0;0; 0;1;0;; 1; 3;0,1,3;; } }"),
         1, "face.x: Mesh \"m\" holds what its template does not allow"},
        {"normals naming a missing normal",
         WriteTemporary("normals.x", "xof 0303txt 0032\nMesh m { 3; 0;0;0; 1;0;0; 0;1;0;; 1; 3;0,1,2;;\n"
                                     "  MeshNormals { 1; 0;0;1;; 1; 3;0,0,5;; } }"),
         1, "normals.x: MeshNormals holds what its template does not allow"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ToolRun run = RunXdump(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        // A file error must be a single line, while the command line errors above carry a second
        // one pointing to --help.
        if (c.exitCode == 1)
        {
            EXPECT_EQ(run.lines.size(), 1u) << "one line naming the file and the reason";
        }
    }
}
} // namespace
