// Runs the treegen tool and checks what it prints and writes.

#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
ToolRun RunTreegen(const std::string& arguments)
{
    return RunTool(std::string(TREEGEN_PATH) + " " + arguments + " 2>/dev/null");
}

std::vector<std::string> Split(const std::string& line)
{
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

class TreegenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
                 ("treegen_test_" + std::to_string(getpid()) + "_" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string WriteFile(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = folder / name;
        std::ofstream(path) << text;
        return path.string();
    }

    std::filesystem::path folder;
};

const char* const kSummaryKeys[] = {"seed",     "nodes",     "branches", "tips",
                                    "vertices", "triangles", "checksum", "geometry"};
// --nodes names its columns on the line after the summary; the nodes follow.
const char* const kNodeHeader = "# id type parent parentDepth segmentIndex positionX positionY positionZ "
                                "directionX directionY directionZ sideX sideY sideZ radiusX radiusY length";
constexpr std::size_t kFirstNodeLine = std::size(kSummaryKeys) + 1;

std::map<std::string, std::string> Summary(const ToolRun& run)
{
    std::map<std::string, std::string> values;
    for (std::size_t i = 0; i < std::size(kSummaryKeys) && i < run.lines.size(); ++i)
    {
        const std::vector<std::string> words = Split(run.lines[i]);
        EXPECT_EQ(words.size(), 2u) << run.lines[i];
        EXPECT_EQ(words[0], kSummaryKeys[i]);
        values[words[0]] = words.size() > 1 ? words[1] : "";
    }
    return values;
}

TEST_F(TreegenTest, PrintsSummaryNodesAndObjFromAParameterFile)
{
    const std::string params = WriteFile("tree.txt", "# a bushy tree\n"
                                                     "baseSize = 3 3 3\n"
                                                     "split2Chance = 40\n"
                                                     "growDirection = 0 1 0  \n"
                                                     "\n"
                                                     "ringVertices = 6\n");
    const std::string obj = (folder / "tree.obj").string();
    const ToolRun run = RunTreegen("--seed 11 --params " + params + " --nodes --obj " + obj);
    ASSERT_EQ(run.exitCode, 0);
    std::map<std::string, std::string> summary = Summary(run);
    EXPECT_EQ(summary["seed"], "11");
    EXPECT_EQ(summary["checksum"].size(), 16u);
    const std::size_t nodes = std::stoul(summary["nodes"]);
    ASSERT_EQ(run.lines.size(), kFirstNodeLine + nodes);
    EXPECT_EQ(run.lines[std::size(kSummaryKeys)], kNodeHeader);
    EXPECT_GT(std::stoi(summary["branches"]), 1);
    EXPECT_EQ(summary["branches"], summary["tips"]);

    int tips = 0;
    for (std::size_t id = 0; id < nodes; ++id)
    {
        const std::vector<std::string> fields = Split(run.lines[kFirstNodeLine + id]);
        ASSERT_EQ(fields.size(), 17u) << id;
        EXPECT_EQ(fields[0], std::to_string(id));
        tips += fields[1] == "3";
        if (id == 0)
            EXPECT_EQ(fields[2], "-1") << "the trunk root has no parent";
        else
            EXPECT_LT(std::stoi(fields[2]), static_cast<int>(id)) << "parents are made before their children";
    }
    EXPECT_EQ(std::to_string(tips), summary["tips"]);
    EXPECT_EQ(run.lines[kFirstNodeLine], "0 1 -1 0 0 0 0 0 0 1 0 0 0 -1 3 3 3");

    std::map<std::string, int> objCounts;
    std::ifstream objFile(obj);
    for (std::string line; std::getline(objFile, line);)
        ++objCounts[Split(line).at(0)];
    EXPECT_EQ(std::to_string(objCounts["v"]), summary["vertices"]);
    EXPECT_EQ(objCounts["vn"], objCounts["v"]);
    EXPECT_EQ(objCounts["vt"], objCounts["v"]);
    EXPECT_EQ(std::to_string(objCounts["f"]), summary["triangles"]);
    EXPECT_EQ(summary["branches"], std::to_string(objCounts["g"]));

    const ToolRun again = RunTreegen("--seed 11 --params " + params + " --nodes");
    EXPECT_EQ(again.lines, run.lines) << "the same seed grows the same tree in another process";
}

// The leaves go into the OBJ as a group of their own, one quad per card, drawn with a material of
// their own that names the leaf image written beside it; the bark before them is what it was.
TEST_F(TreegenTest, ObjCarriesTheLeavesWithTheirMaterialAndImage)
{
    const struct
    {
        const char* shape;
        int cardsPerLeaf;
    } cases[] = {{"0", 1}, {"1", 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("shape ") + c.shape);
        const std::string params =
            WriteFile("leafy.txt", std::string("split2Chance = 40\nleaves = 1\nshape = ") + c.shape + "\n");
        const std::string obj = (folder / "leafy.obj").string();
        std::filesystem::remove(folder / "Leaves.png");
        const ToolRun run = RunTreegen("--seed 5 --params " + params + " --obj " + obj);
        ASSERT_EQ(run.exitCode, 0);
        const std::map<std::string, std::string> summary = Summary(run);
        ASSERT_GT(run.lines.size(), std::size(kSummaryKeys));
        const std::vector<std::string> leafLine = Split(run.lines[std::size(kSummaryKeys)]);
        ASSERT_EQ(leafLine.size(), 2u);
        ASSERT_EQ(leafLine[0], "leaves");
        const int leaves = std::stoi(leafLine[1]);
        ASSERT_GT(leaves, 0);

        std::ifstream objFile(obj);
        int barkFaces = 0, leafFaces = 0, leafGroups = 0;
        bool inLeaves = false, leafMaterialUsed = false;
        for (std::string line; std::getline(objFile, line);)
        {
            const std::vector<std::string> words = Split(line);
            if (words.at(0) == "g")
            {
                inLeaves = words.at(1) == "leaves";
                leafGroups += inLeaves;
            }
            leafMaterialUsed |= inLeaves && line == "usemtl leaves";
            if (words[0] == "f")
            {
                (inLeaves ? leafFaces : barkFaces) += 1;
                EXPECT_EQ(words.size(), inLeaves ? 5u : 4u) << line;
            }
        }
        EXPECT_EQ(leafGroups, 1);
        EXPECT_TRUE(leafMaterialUsed);
        EXPECT_EQ(leafFaces, leaves * c.cardsPerLeaf);
        EXPECT_EQ(std::to_string(barkFaces), summary.at("triangles"));

        std::ifstream mtlFile(folder / "leafy.mtl");
        const std::string mtl((std::istreambuf_iterator<char>(mtlFile)), std::istreambuf_iterator<char>());
        EXPECT_NE(mtl.find("newmtl bark\n"), std::string::npos) << mtl;
        EXPECT_NE(mtl.find("newmtl leaves\n"), std::string::npos) << mtl;
        EXPECT_NE(mtl.find("map_Kd Leaves.png\nmap_d Leaves.png\n"), std::string::npos) << mtl;
        std::ifstream image(folder / "Leaves.png", std::ios::binary);
        char signature[8] = {};
        image.read(signature, sizeof signature);
        EXPECT_EQ(std::string(signature, sizeof signature), "\x89PNG\r\n\x1a\n");
    }
}

// maxDepth 2, base (1, 1, 4), length falloff 0.5: steps of 0.5 in radius and 1 in length, no
// splits or turns. The trunk's side is up × X = (0, 0, −1).
TEST_F(TreegenTest, ListsAHandWorkedStraightTreeNodeByNode)
{
    const std::string params = WriteFile("straight.txt", "maxDepth = 2\n"
                                                         "split2Chance = 0\n"
                                                         "split3Chance = 0\n"
                                                         "split4Chance = 0\n"
                                                         "turnChance = 0\n"
                                                         "lengthFalloff = 0.5\n"
                                                         "baseSize = 1 1 4\n");
    const ToolRun run = RunTreegen("--seed 5 --nodes --params " + params);
    ASSERT_EQ(run.exitCode, 0);
    std::map<std::string, std::string> summary = Summary(run);
    EXPECT_EQ(summary["nodes"], "4");
    EXPECT_EQ(summary["branches"], "1");
    EXPECT_EQ(summary["tips"], "1");
    EXPECT_EQ(summary["vertices"], "25") << "three rings of 8 and the tip";
    EXPECT_EQ(summary["triangles"], "35") << "two segments of 14 and the cone of 7";
    const std::vector<std::string> expected = {
        "0 1 -1 0 0 0 0 0 0 1 0 0 0 -1 1 1 4",
        "1 2 0 0 1 0 4 0 0 1 0 0 0 -1 0.5 0.5 3",
        "2 2 1 1 2 0 7 0 0 1 0 0 0 -1 0 0 2",
        "3 3 2 2 3 0 9 0 0 1 0 0 0 -1 0 0 1",
    };
    ASSERT_EQ(run.lines.size(), kFirstNodeLine + expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(run.lines[kFirstNodeLine + i], expected[i]);
}

struct ObjVector
{
    double x, y, z;
};

ObjVector Minus(const ObjVector& a, const ObjVector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

ObjVector Cross(const ObjVector& a, const ObjVector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Dot(const ObjVector& a, const ObjVector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The OBJ holds tree-space points: every tip vertex (the last vertex of its branch group) lies
// where --nodes puts the tip, and the faces turn counter-clockwise about their outward normals.
TEST_F(TreegenTest, ObjIsInTreeSpaceWithOutwardFaces)
{
    const std::string params = WriteFile("tree.txt", "split2Chance = 50\n"
                                                     "trunkCount = 2\n"
                                                     "growDirection = 0.2 1 -0.4\n");
    const std::string obj = (folder / "tree.obj").string();
    const ToolRun run = RunTreegen("--seed 3 --nodes --params " + params + " --obj " + obj);
    ASSERT_EQ(run.exitCode, 0);
    std::vector<ObjVector> tipPositions;
    for (std::size_t i = kFirstNodeLine; i < run.lines.size(); ++i)
    {
        const std::vector<std::string> fields = Split(run.lines[i]);
        ASSERT_EQ(fields.size(), 17u);
        if (fields[1] == "3")
            tipPositions.push_back({std::stod(fields[5]), std::stod(fields[6]), std::stod(fields[7])});
    }
    ASSERT_GT(tipPositions.size(), 2u);

    std::vector<ObjVector> positions, normals, groupTips;
    std::vector<int> faces;
    std::ifstream objFile(obj);
    for (std::string line; std::getline(objFile, line);)
    {
        const std::vector<std::string> words = Split(line);
        if (words.empty())
            continue;
        if (words[0] == "g" && !positions.empty())
            groupTips.push_back(positions.back());
        else if (words[0] == "v" || words[0] == "vn")
            (words[0] == "v" ? positions : normals)
                .push_back({std::stod(words[1]), std::stod(words[2]), std::stod(words[3])});
        else if (words[0] == "f")
            for (int corner = 1; corner <= 3; ++corner)
                faces.push_back(std::stoi(words[corner]) - 1);
    }
    groupTips.push_back(positions.back());

    ASSERT_EQ(groupTips.size(), tipPositions.size());
    for (const ObjVector& tip : groupTips)
    {
        double nearest = 1e30;
        for (const ObjVector& node : tipPositions)
            nearest = std::min(nearest, Dot(Minus(tip, node), Minus(tip, node)));
        EXPECT_LT(nearest, 1e-8) << tip.x << " " << tip.y << " " << tip.z;
    }

    int checked = 0;
    for (std::size_t f = 0; f + 2 < faces.size(); f += 3)
    {
        const ObjVector a = positions.at(faces[f]), b = positions.at(faces[f + 1]),
                        c = positions.at(faces[f + 2]);
        const ObjVector faceNormal = Cross(Minus(b, a), Minus(c, a));
        if (Dot(faceNormal, faceNormal) < 1e-12)
            continue; // a ring of radius 0
        ++checked;
        EXPECT_GT(Dot(faceNormal, normals.at(faces[f])), 0.0) << "face " << f / 3;
    }
    EXPECT_GT(checked, 100);
}

// Growth and staging are pinned bit for bit: any change to the order of the random draws, to how
// the compiler contracts or reorders the float arithmetic, or to the maths library changes these
// checksums. When a change of the trees is intended, run the new treegen with each seed and a file
// of the parameter lines below, copy its `nodes`, `vertices`, `checksum` (skeleton) and `geometry`
// (staged vertex and index bytes) values into the table, and say in the commit why the trees changed.
TEST_F(TreegenTest, PinnedTreesKeepTheirChecksums)
{
    // Default parameters on the default world's trunk size, so that branches split.
    const std::string defaults = WriteFile("defaults.txt", "baseSize = 6 5 3\n");
    // Every kind of parameter away from its default: several trunks, odd ring size, turns always,
    // negative tropism along a slanted axis, a leaning grow direction.
    const std::string odd = WriteFile("odd.txt", "trunkCount = 3\n"
                                                 "maxDepth = 14\n"
                                                 "ringVertices = 5\n"
                                                 "segmentsPerFrame = 2\n"
                                                 "split2Chance = 45\n"
                                                 "split3Chance = 12\n"
                                                 "split4Chance = 4\n"
                                                 "splitEndChance = 0\n"
                                                 "turnChance = 100\n"
                                                 "turnMaxAngle = 55\n"
                                                 "parentDirWeight = 0.5\n"
                                                 "tropismWeight = -0.3\n"
                                                 "tropismDirection = 1 0.25 -0.5\n"
                                                 "lengthFalloff = 0.05\n"
                                                 "uScale = 3\n"
                                                 "vScale = 0.5\n"
                                                 "baseSize = 2 1.5 4\n"
                                                 "growDirection = 0.2 1 0.1\n");
    const struct
    {
        const char* seed;
        const std::string* params;
        const char *nodes, *vertices, *checksum, *geometry;
    } pinned[] = {
        {"1", &defaults, "32", "235", "aeaaac386fd9908b", "a2e47ebdc1ddba94"},
        {"4321", &defaults, "101", "717", "39b84a2549e6ec06", "f93d2fcc7dcb5886"},
        {"0xDEADBEEF", &defaults, "73", "514", "50f42bbfaf6e1dd8", "19270e80bf34d604"},
        {"99", &odd, "130", "586", "091e800b0e46f350", "1280d6b7d1edc374"},
    };
    for (const auto& tree : pinned)
    {
        const std::string arguments = std::string("--seed ") + tree.seed + " --params " + *tree.params;
        SCOPED_TRACE("treegen " + arguments);
        const ToolRun run = RunTreegen(arguments);
        ASSERT_EQ(run.exitCode, 0);
        std::map<std::string, std::string> summary = Summary(run);
        EXPECT_EQ(summary["nodes"], tree.nodes);
        EXPECT_EQ(summary["vertices"], tree.vertices);
        EXPECT_EQ(summary["checksum"], tree.checksum);
        EXPECT_EQ(summary["geometry"], tree.geometry);
    }
}

// The frame hierarchy and a sway pose are pinned too, as printed by the release build: the debug
// build that runs this test must print the very same text, so the two builds agree on every
// local matrix and every interpolated key. Update the value as for the checksums above (the
// release treegen with the arguments below, FNV-1a of its lines joined by newlines).
TEST_F(TreegenTest, PinnedHierarchyAndPoseMatchTheReleaseBuild)
{
    const std::string defaults = WriteFile("defaults.txt", "baseSize = 6 5 3\n");
    const ToolRun run =
        RunTreegen("--seed 4321 --params " + defaults + " --sway 0.8 0 0.6 12 --frames --pose 3.7");
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 76u);
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < run.lines.size(); ++i)
    {
        const std::string text = i == 0 ? run.lines[i] : "\n" + run.lines[i];
        for (const unsigned char byte : text)
            hash = (hash ^ byte) * 0x100000001b3ull;
    }
    EXPECT_EQ(hash, 0xb5073f0b6f4b8cc4ull);
}

// The straight trunk of maxDepth 6 with a frame every third segment: the trunk root's frame with
// its basis (side (0, 0, -1), across (-1, 0, 0), direction up) and two bones, and node 3's frame
// 3 + 2.95 + 2.9 further along branch space's Z.
const char kStraightSix[] =
    "maxDepth = 6\nsplit2Chance = 0\nsplit3Chance = 0\nsplit4Chance = 0\nturnChance = 0\n";
const char kRootFrame[] = "Branch_0 - 0 0 -1 0 -1 0 0 0 0 1 0 0 0 0 0 1 2";

// The lines after the header line `header`.
std::vector<std::string> Section(const ToolRun& run, const std::string& header)
{
    std::vector<std::string> lines;
    bool inside = false;
    for (const std::string& line : run.lines)
    {
        if (inside && (line.rfind("pose ", 0) == 0 || line == "frames"))
            break;
        if (inside)
            lines.push_back(line);
        inside = inside || line == header;
    }
    return lines;
}

TEST_F(TreegenTest, FramesListEachFrameWithItsParentMatrixAndBones)
{
    const std::string params = WriteFile("straight.txt", kStraightSix);
    const ToolRun run = RunTreegen("--params " + params + " --frames --pose 0");
    ASSERT_EQ(run.exitCode, 0);
    const std::vector<std::string> frames = Section(run, "frames");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], kRootFrame);
    EXPECT_EQ(frames[1], "Branch_3 Branch_0 1 0 0 0 0 1 0 0 0 0 1 0 0 0 8.85000038 1 -");
    // At rest with the identity as the world, node 3's frame sits 8.85 up the trunk.
    const std::vector<std::string> pose = Section(run, "pose 0");
    ASSERT_EQ(pose.size(), 2u);
    EXPECT_EQ(pose[0], kRootFrame);
    EXPECT_EQ(pose[1], "Branch_3 Branch_0 0 0 -1 0 -1 0 0 0 0 1 0 0 0 8.85000038 0 1 -");
}

// At key 5 of a sway along +x by 20 degrees, node 3's frame (parentDepth 2 of 6) has turned away
// from the trunk's orientation by its key's angle; the trunk root has not turned at all.
TEST_F(TreegenTest, PoseTurnsFramesByTheirKeysAngle)
{
    const std::string params = WriteFile("straight.txt", kStraightSix);
    const ToolRun run =
        RunTreegen("--params " + params + " --sway 1 0 0 20 --pose " + std::to_string(50.0 / 19.0));
    ASSERT_EQ(run.exitCode, 0);
    const std::vector<std::string> pose =
        Section(run, "pose " + Split(run.lines[std::size(kSummaryKeys)])[1]);
    ASSERT_EQ(pose.size(), 2u);
    EXPECT_EQ(pose[0], kRootFrame);
    const std::vector<std::string> fields = Split(pose[1]);
    ASSERT_EQ(fields.size(), 19u);
    double m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = std::stod(fields[2 + i]);
    // The turn relative to the root's rows R: trace(M · Rᵀ) = 1 + 2 cos(angle).
    const double rest[9] = {0, 0, -1, -1, 0, 0, 0, 1, 0};
    double trace = 0;
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 3; ++k)
            trace += m[4 * row + k] * rest[3 * row + k];
    const double f = 2.0 / 6.0;
    const double share = (std::cos(2 * M_PI * (5 / 19.0 - f)) + 1) / 2 - 0.25;
    EXPECT_NEAR(std::acos((trace - 1) / 2), std::fabs(share * f * 20) * M_PI / 180, 1e-4);
    EXPECT_EQ(fields[18], "-");
}

TEST_F(TreegenTest, HierarchyOptionsRefuseBadValuesAndAVerticalWindStaysAtRest)
{
    for (const char* bad : {"--sway 1 0 0", "--sway 1 0 x 10", "--pose", "--pose soon", "--sway 1 0 0 nan"})
        EXPECT_EQ(RunTreegen(bad).exitCode, 2) << bad;
    const std::string params = WriteFile("straight.txt", kStraightSix);
    const ToolRun still = RunTreegen("--params " + params + " --pose 3");
    const ToolRun vertical = RunTreegen("--params " + params + " --sway 0 1 0 30 --pose 3");
    ASSERT_EQ(vertical.exitCode, 0);
    EXPECT_EQ(vertical.lines, still.lines);
    EXPECT_EQ(RunTreegen("--gltf " + (folder / "missing" / "tree.glb").string()).exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

// Four-way splits wherever a node may split, from radii no split window excludes: a few lines that
// ask for hundreds of billions of nodes.
const char* const kBombParams =
    "split4Chance = 100\nmaxDepth = 60\nsplitMinRadius = 0\nsplitMaxRadius = 1000\n";

// Growth stops at its budget instead of at the end of memory. CPU time is bounded rather than
// wall-clock time, which a loaded machine stretches; both bounds hold on a loaded two-core machine
// with the sanitised build.
TEST_F(TreegenTest, TreeOverTheGrowthBudgetIsRefusedQuicklyInBoundedMemory)
{
    const std::string params = WriteFile("bomb.txt", kBombParams);
    const std::string obj = (folder / "bomb.obj").string();
    const MeasuredToolRun run =
        RunToolMeasured(std::string(TREEGEN_PATH) + " --params " + params + " --obj " + obj + " 2>&1");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "treegen: growth failed (0x80047201): the tree would grow past the growth budget "
                          "of 4000000 vertices and 1000000 nodes\n");
    EXPECT_LT(run.cpuSeconds, 10.0);
    EXPECT_LT(run.peakKilobytes, 2L * 1024 * 1024);
    EXPECT_FALSE(std::filesystem::exists(obj));
}

// Memory that runs out is an error with a message and exit status 1 wherever it happens, never an
// abort: a copy of treegen refuses the allocation an environment variable names. Growth that had
// to leave nodes out says so rather than print a smaller tree as if it were the one asked for.
TEST_F(TreegenTest, OutOfMemoryIsAnErrorWithAMessageNeverAnAbort)
{
    const std::string refusing = TREEGEN_REFUSING_PATH;
    // The first two non-throwing allocations are growth's first two node blocks.
    const ToolRun noTrunk = RunTool("REFUSE_NOTHROW_ALLOCATION=0 " + refusing + " 2>&1");
    EXPECT_EQ(noTrunk.exitCode, 1);
    EXPECT_EQ(noTrunk.output, "treegen: growth failed (0x8007000E)\n");
    const ToolRun cut = RunTool("REFUSE_NOTHROW_ALLOCATION=1 " + refusing + " 2>&1");
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_EQ(cut.output, "treegen: out of memory: growth left out nodes it could not allocate\n");

    // Throwing allocations refused from the start of the program on, further and further in,
    // through growth, staging, the hierarchy, the sway and the glTF file, until the run gets through.
    const std::string arguments = " --sway 1 0 0 10 --frames --gltf " + (folder / "tree.glb").string();
    const ToolRun whole = RunTool(refusing + arguments + " 2>&1");
    ASSERT_EQ(whole.exitCode, 0) << whole.output;
    int refused = 0;
    for (int passing = 0;; passing = passing * 2 + 1)
    {
        SCOPED_TRACE(passing);
        const ToolRun run = RunTool("REFUSE_ALLOCATION=" + std::to_string(passing) + " " + refusing +
                                    arguments + " 2>" + (folder / "errors.txt").string());
        if (run.exitCode == 0)
        {
            EXPECT_EQ(run.lines, whole.lines);
            break;
        }
        ASSERT_EQ(run.exitCode, 1);
        std::ifstream errors(folder / "errors.txt");
        std::string message;
        std::getline(errors, message);
        EXPECT_EQ(message.rfind("treegen: ", 0), 0u) << message;
        ++refused;
    }
    EXPECT_GT(refused, 5);
}

// Numbers that are not finite, or too large for a float, are refused where they are read, with the
// parameter's name; finite ones whose tree is not are refused by growth or by staging, and no
// file is written.
TEST_F(TreegenTest, RefusesParametersThatAreNotFiniteOrMakeATreeThatIsNot)
{
    struct Case
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"uScale = nan\n", ":1: uScale takes one finite number\n"},
        {"# far\nvScale = inf\n", ":2: vScale takes one finite number\n"},
        {"turnChance = -infinity\n", ":1: turnChance takes one finite number\n"},
        {"lengthFalloff = 1e39\n", ":1: lengthFalloff takes one finite number\n"},
        {"tropismDirection = 0 nan 1\n", ":1: tropismDirection takes three finite numbers\n"},
        {"baseSize = 1 1 -inf\n", ":1: baseSize takes three finite numbers\n"},
        {"baseSize = 1 1 3e38\n",
         "growth failed (0x80047202): the parameters make geometry that is not finite\n"},
        {"baseSize = 0 0 3\nmaxDepth = 4\nvScale = 3.4e38\n",
         "geometry of branch 0 failed (0x80047202): the parameters make geometry that is not finite\n"},
    };
    const std::string obj = (folder / "tree.obj").string();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const std::string params = WriteFile("params.txt", c.text);
        const ToolRun run =
            RunTool(std::string(TREEGEN_PATH) + " --params " + params + " --obj " + obj + " 2>&1");
        EXPECT_EQ(run.exitCode, 1);
        ASSERT_GE(run.output.size(), std::strlen(c.message)) << run.output;
        EXPECT_EQ(run.output.substr(run.output.size() - std::strlen(c.message)), c.message) << run.output;
        EXPECT_EQ(run.output.rfind("treegen: ", 0), 0u) << run.output;
        EXPECT_FALSE(std::filesystem::exists(obj));
    }
}

TEST_F(TreegenTest, RejectsBadParameterFilesAndArguments)
{
    const char* const badFiles[] = {
        "noSuchParameter = 3\n", "maxDepth = 70000\n", "maxDepth = -1\n", "baseSize = 1 2\n",
        "split2Chance = many\n", "turnChance 50\n",    "maxDepth = 0\n",  "tropismDirection = 0 1 0 1\n",
    };
    for (const char* text : badFiles)
        EXPECT_EQ(RunTreegen("--params " + WriteFile("bad.txt", text)).exitCode, 1) << text;
    EXPECT_EQ(RunTreegen("--params " + (folder / "missing.txt").string()).exitCode, 1);
    EXPECT_EQ(RunTreegen("--frobnicate").exitCode, 2);
    EXPECT_EQ(RunTreegen("--seed").exitCode, 2);
    EXPECT_EQ(RunTreegen("--seed twelve").exitCode, 2);
    EXPECT_EQ(RunTreegen("--seed -3").exitCode, 2);
    EXPECT_EQ(RunTreegen("--seed 4294967296").exitCode, 2);
}
// --print-params writes what a parameter file holds: read back, it grows the same tree, for the
// defaults and for presets (the first line names the seed the tree is grown with).
TEST_F(TreegenTest, PrintedParametersGrowTheSameTreeWhenReadBack)
{
    for (const std::string preset : {"", "grove", "oak", "--seed 77 --preset grove"})
    {
        SCOPED_TRACE(preset.empty() ? "defaults" : preset);
        const std::string choice = preset.empty() || preset[0] == '-' ? preset : "--preset " + preset;
        const ToolRun printed = RunTreegen(choice + " --print-params");
        ASSERT_EQ(printed.exitCode, 0);
        ASSERT_GT(printed.lines.size(), 27u);
        const std::vector<std::string> first = Split(printed.lines[0]);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first[0], "#");
        std::string text;
        for (const std::string& line : printed.lines)
            text += line + "\n";
        const std::string file = WriteFile("printed.txt", text);
        const ToolRun grown = RunTreegen(choice);
        ASSERT_EQ(grown.exitCode, 0);
        const ToolRun reread = RunTreegen("--seed " + Summary(grown)["seed"] + " --params " + file);
        ASSERT_EQ(reread.exitCode, 0);
        EXPECT_EQ(reread.lines, grown.lines);
        EXPECT_EQ(first.back(), Summary(grown)["seed"]) << "the first line names the seed";
    }
    const ToolRun grove = RunTreegen("--preset grove");
    const ToolRun oak = RunTreegen("--preset oak");
    ASSERT_EQ(grove.exitCode, 0);
    EXPECT_NE(Summary(grove)["checksum"], Summary(oak)["checksum"]) << "presets are different trees";
    EXPECT_EQ(RunTreegen("--preset Oak").exitCode, 2) << "names are matched as they are written";
}

// --leaves grows the broadleaf defaults and says how many; the leaf fields of a parameter file
// change them, --print-params writes them back, and leaves the tool cannot use are refused. The
// bark is the same with leaves or without.
TEST_F(TreegenTest, LeavesComeFromTheFlagOrTheParameterFileAndLeaveTheBarkAlone)
{
    const ToolRun bare = RunTreegen("--preset oak");
    const ToolRun leafy = RunTreegen("--preset oak --leaves");
    ASSERT_EQ(bare.exitCode, 0);
    ASSERT_EQ(leafy.exitCode, 0);
    ASSERT_EQ(leafy.lines.size(), bare.lines.size() + 1);
    EXPECT_TRUE(std::equal(bare.lines.begin(), bare.lines.end(), leafy.lines.begin()));
    const std::vector<std::string> count = Split(leafy.lines.back());
    ASSERT_EQ(count.size(), 2u);
    EXPECT_EQ(count[0], "leaves");
    EXPECT_GT(std::stoi(count[1]), 0);

    // More per end and per segment: more leaves; the printed file grows the same again.
    const std::string more = WriteFile("more.txt", "leaves = 1\nleavesPerEnd = 20\nleavesPerSegment = 6\n");
    const ToolRun denser = RunTreegen("--preset oak --params " + more);
    ASSERT_EQ(denser.exitCode, 0);
    EXPECT_GT(std::stoi(Split(denser.lines.back())[1]), std::stoi(count[1]));
    const ToolRun printed = RunTreegen("--preset oak --params " + more + " --print-params");
    ASSERT_EQ(printed.exitCode, 0);
    std::string text;
    for (const std::string& line : printed.lines)
        text += line + "\n";
    EXPECT_NE(text.find("leavesPerEnd = 20\n"), std::string::npos) << text;
    const ToolRun reread = RunTreegen("--params " + WriteFile("printed-leaves.txt", text));
    EXPECT_EQ(reread.lines, denser.lines);

    for (const char* bad :
         {"leaves = 2\n", "leaves = 1\nleavesPerEnd = 300\n", "leaves = 1\nshape = 7\n",
          "leaves = 1\nleafSize = 0\n", "leaves = 1\nstartDepth = 2\n", "shape = 256\n", "seedOffset = x\n"})
    {
        SCOPED_TRACE(bad);
        EXPECT_EQ(RunTreegen("--params " + WriteFile("bad-leaves.txt", bad)).exitCode, 1);
    }
}

// --help lists every parameter the file may hold with its default, the one --print-params writes.
TEST_F(TreegenTest, HelpDocumentsEveryParameterWithItsDefault)
{
    const ToolRun help = RunTreegen("--help");
    const ToolRun printed = RunTreegen("--print-params");
    ASSERT_EQ(help.exitCode, 0);
    ASSERT_EQ(printed.exitCode, 0);
    std::size_t documented = 0;
    for (std::size_t i = 1; i < printed.lines.size(); ++i)
    {
        const std::size_t equals = printed.lines[i].find(" = ");
        ASSERT_NE(equals, std::string::npos) << printed.lines[i];
        const std::string name = printed.lines[i].substr(0, equals);
        const std::vector<std::string> value = Split(printed.lines[i].substr(equals + 3));
        for (const std::string& line : help.lines)
        {
            const std::vector<std::string> words = Split(line);
            if (words.size() > value.size() + 2 && words[0] == name)
            {
                EXPECT_EQ(std::vector<std::string>(words.begin() + 1, words.begin() + 1 + value.size()),
                          value)
                    << name;
                ++documented;
            }
        }
    }
    EXPECT_EQ(documented, printed.lines.size() - 1);
}

TEST_F(TreegenTest, ObjNamesItsMaterialFileWithTheBark)
{
    const std::string obj = (folder / "tree.obj").string();
    ASSERT_EQ(RunTreegen("--seed 2 --obj " + obj).exitCode, 0);
    std::ifstream objFile(obj);
    std::vector<std::string> objLines;
    for (std::string line; std::getline(objFile, line);)
        objLines.push_back(line);
    ASSERT_GT(objLines.size(), 2u);
    EXPECT_EQ(objLines[0], "mtllib tree.mtl");
    EXPECT_EQ(objLines[1], "usemtl bark");

    std::ifstream mtlFile(folder / "tree.mtl");
    std::map<std::string, std::vector<std::string>> mtl;
    for (std::string line; std::getline(mtlFile, line);)
    {
        const std::vector<std::string> words = Split(line);
        if (!words.empty() && words[0] != "#")
            mtl[words[0]] = std::vector<std::string>(words.begin() + 1, words.end());
    }
    EXPECT_EQ(mtl["newmtl"], std::vector<std::string>{"bark"});
    EXPECT_EQ(mtl["Kd"], (std::vector<std::string>{"0.8", "0.8", "0.8"})) << "the tree's bark material";
    EXPECT_EQ(mtl["map_Kd"], std::vector<std::string>{"Bark.png"}) << "the default world's bark texture";

    EXPECT_EQ(RunTreegen("--obj " + (folder / "no" / "tree.obj").string()).exitCode, 1)
        << "an output folder that does not exist";
    EXPECT_FALSE(std::filesystem::exists(folder / "no"));
}

std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A 2 × 1 BMP of 24-bit texels, bottom row first: red, then green.
std::string TwoTexelBmp()
{
    const unsigned char bytes[] = {'B', 'M', 62, 0, 0, 0, 0,    0,    0,    0, 54,   0,    0,  0, 40, 0,
                                   0,   0,   2,  0, 0, 0, 1,    0,    0,    0, 1,    0,    24, 0, 0,  0,
                                   0,   0,   8,  0, 0, 0, 0x13, 0x0B, 0,    0, 0x13, 0x0B, 0,  0, 0,  0,
                                   0,   0,   0,  0, 0, 0, 0,    0,    0xFF, 0, 0xFF, 0,    0,  0};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Both files carry the bark image they use, never a name of a file that is not there: the glTF
// file in its buffer, the OBJ's material beside it. A texture that cannot be read is an error that
// names it and writes nothing; --no-texture writes a material without one, whose comment names
// the file the tree is drawn with.
TEST_F(TreegenTest, FilesCarryTheBarkImageTheyUse)
{
    const std::string bark = ReadBytes(std::filesystem::path(VERDALOOM_DATA_DIR) / "Bark.png");
    ASSERT_GT(bark.size(), 1000u);
    const std::string bmp = WriteFile("Stripes.bmp", TwoTexelBmp());
    const std::string text = WriteFile("notes.png", "not a picture\n");
    struct Case
    {
        std::string options;
        int exitCode;
        std::string image;   // the image file beside the OBJ, "" for none
        std::string carried; // the bytes the glTF file and that image hold; "" for no image
        std::string message; // the end of what standard error says
        std::vector<std::string> expected = {}; // the files the untextured .mtl names in comments
    } cases[] = {
        {"", 0, "Bark.png", bark, ""},
        {"--texture " + (folder / "in" / "Bark.png").string(), 0, "Bark.png", bark, ""},
        {"--texture " + bmp, 0, "Stripes.png", "\x89PNG", ""},
        {"--no-texture", 0, "", "", "", {"Bark.png"}},
        {"--leaves --no-texture", 0, "", "", "", {"Bark.png", "Leaves.png"}},
        {"--texture " + (folder / "gone.png").string(), 1, "", "", "gone.png: missing or unreadable\n"},
        {"--texture " + text, 1, "", "", "notes.png: not an image file of a kind textures are read from\n"},
    };
    std::filesystem::create_directories(folder / "in");
    std::filesystem::copy_file(std::filesystem::path(VERDALOOM_DATA_DIR) / "Bark.png",
                               folder / "in" / "Bark.png");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.options);
        const std::filesystem::path out = folder / "out";
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        const ToolRun run = RunTool(std::string(TREEGEN_PATH) + " --seed 4 --sway 1 0 0 10 " + c.options +
                                    " --gltf " + (out / "tree.glb").string() + " --obj " +
                                    (out / "tree.obj").string() + " 2>&1 >/dev/null");
        ASSERT_EQ(run.exitCode, c.exitCode) << run.output;
        if (c.exitCode)
        {
            ASSERT_GE(run.output.size(), c.message.size());
            EXPECT_EQ(run.output.substr(run.output.size() - c.message.size()), c.message);
            EXPECT_TRUE(std::filesystem::is_empty(out));
            continue;
        }
        const std::string glb = ReadBytes(out / "tree.glb");
        const std::string mtl = ReadBytes(out / "tree.mtl");
        ASSERT_GT(glb.size(), 20u);
        std::uint32_t jsonLength = 0;
        std::memcpy(&jsonLength, glb.data() + 12, 4);
        const std::string json = glb.substr(20, jsonLength), binary = glb.substr(20 + jsonLength + 8);
        EXPECT_EQ(json.find("\"uri\""), std::string::npos) << "nothing outside the file";
        if (c.carried.empty())
        {
            EXPECT_EQ(json.find("\"images\""), std::string::npos);
            EXPECT_EQ(mtl.find("map_Kd"), std::string::npos);
            for (const std::string& name : c.expected)
                EXPECT_NE(mtl.find("\n# expects the texture " + name + " beside this file"),
                          std::string::npos)
                    << mtl;
            EXPECT_EQ(std::count(mtl.begin(), mtl.end(), '#') - 1, std::ptrdiff_t(c.expected.size())) << mtl;
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 3) << "glb, obj and mtl";
            continue;
        }
        EXPECT_NE(json.find("\"name\":\"" + c.image + "\",\"bufferView\":"), std::string::npos) << json;
        EXPECT_NE(json.find("\"mimeType\":\"image/png\""), std::string::npos);
        EXPECT_NE(std::search(binary.begin(), binary.end(), c.carried.begin(), c.carried.end()),
                  binary.end());
        EXPECT_NE(mtl.find("map_Kd " + c.image + "\n"), std::string::npos) << mtl;
        const std::string beside = ReadBytes(out / c.image);
        EXPECT_EQ(beside.substr(0, c.carried.size()), c.carried);
        EXPECT_NE(std::search(binary.begin(), binary.end(), beside.begin(), beside.end()), binary.end())
            << "the OBJ's image is the glTF file's";
    }
}
} // namespace
