// Runs the treegen tool and checks what it prints and writes.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
struct ToolRun
{
    int exitCode = -1;
    std::vector<std::string> lines;
};

ToolRun RunTreegen(const std::string& arguments)
{
    ToolRun run;
    FILE* pipe = popen((std::string(TREEGEN_PATH) + " " + arguments + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
    {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        run.lines.push_back(line);
    }
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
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
    ASSERT_EQ(run.lines.size(), std::size(kSummaryKeys) + nodes);
    EXPECT_GT(std::stoi(summary["branches"]), 1);
    EXPECT_EQ(summary["branches"], summary["tips"]);

    int tips = 0;
    for (std::size_t id = 0; id < nodes; ++id)
    {
        const std::vector<std::string> fields = Split(run.lines[std::size(kSummaryKeys) + id]);
        ASSERT_EQ(fields.size(), 17u) << id;
        EXPECT_EQ(fields[0], std::to_string(id));
        tips += fields[1] == "3";
        if (id == 0)
            EXPECT_EQ(fields[2], "-1") << "the trunk root has no parent";
        else
            EXPECT_LT(std::stoi(fields[2]), static_cast<int>(id)) << "parents are made before their children";
    }
    EXPECT_EQ(std::to_string(tips), summary["tips"]);
    EXPECT_EQ(run.lines[std::size(kSummaryKeys)], "0 1 -1 0 0 0 0 0 0 1 0 0 0 -1 3 3 3");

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
}
} // namespace
