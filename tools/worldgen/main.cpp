// worldgen: writes the default world, its windmill model and their textures, or a forest.
//
//   worldgen [--forest N [--seed S] [--area SIZE]] FOLDER
//
// Writes Trees.ksc, the windmill model it places and the PNG textures both name into FOLDER,
// which must exist (the viewer's is Data); with --forest, Forest.ksc and its textures instead. The
// folder is always named, so that nothing rewrites Data/ by accident.

#include "CommandLine.h"
#include "defaultworld/DefaultWorld.h"
#include "defaultworld/ForestWorld.h"
#include "platform/core/FileReplacement.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// The whole of `text` as a number of type T from `low` to `high`.
template <typename T> bool ParseNumber(const std::string& text, T low, T high, T* value)
{
    T parsed{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, parsed);
    if (text.empty() || error != std::errc() || stop != end || !(parsed >= low && parsed <= high))
        return false;
    *value = parsed;
    return true;
}

int Run(int argc, char** argv)
{
    CommandLine commandLine("worldgen", "FOLDER",
                            "Writes the default world, Trees.ksc, the windmill model it places, Windmill.x,\n"
                            "and the PNG textures they name into FOLDER, which must exist; the viewer reads\n"
                            "them from Data. With --forest, writes Forest.ksc and its textures instead.");
    bool forest = false;
    bool forestDetail = false;
    ForestOptions options;
    commandLine.Option("--forest", "N",
                       "write a forest of N trees (1 to 10000) on the default world's meadow",
                       [&](const std::string& value)
                       {
                           if (!ParseNumber(value, 1, kMostForestTrees, &options.treeCount))
                               return std::string("is not a number from 1 to 10000");
                           forest = true;
                           return std::string();
                       });
    commandLine.Option("--seed", "S", "the forest's seed, 0 to 4294967295 (default 1): same seed, same bytes",
                       [&](const std::string& value)
                       {
                           if (!ParseNumber(value, 0u, 0xFFFFFFFFu, &options.seed))
                               return std::string("is not a number from 0 to 4294967295");
                           forestDetail = true;
                           return std::string();
                       });
    commandLine.Option("--area", "SIZE",
                       "the side of the forest's square, 20 to 280 units (default: 6 across per tree)",
                       [&](const std::string& value)
                       {
                           if (!ParseNumber(value, kSmallestForestArea, kLargestForestArea, &options.area))
                               return std::string("is not a number from 20 to 280");
                           forestDetail = true;
                           return std::string();
                       });
    commandLine.Operands(1, 1);
    if (!commandLine.Parse(argc, argv))
        return commandLine.ExitCode();
    if (forestDetail && !forest)
    {
        commandLine.Error("--seed and --area need --forest N\nTry 'worldgen --help' for more information.");
        return 2;
    }
    const std::filesystem::path folder = commandLine.OperandValues()[0];
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
    {
        commandLine.Error(folder.string() + ": " +
                          (std::filesystem::exists(folder, error) ? "is not a folder" : "no such folder"));
        return 1;
    }

    // Every file is made before any is written, and each replaces its target only once whole, so
    // a refused target or a failed write leaves the folder's files whole, old or new.
    const std::vector<WorldOutputFile> files = forest ? ForestWorldFiles(options) : DefaultWorldFiles();
    for (const WorldOutputFile& file : files)
    {
        const std::filesystem::path path = folder / file.fileName;
        if (file.bytes.empty())
        {
            commandLine.Error(path.string() + ": the picture cannot be encoded");
            return 1;
        }
        if (const std::string problem = ReplacementProblem(path.string()); !problem.empty())
        {
            commandLine.Error(path.string() + ": " + problem);
            return 1;
        }
    }
    for (const WorldOutputFile& file : files)
    {
        const std::filesystem::path path = folder / file.fileName;
        std::string reason;
        if (!ReplaceFileContents(path.string(), file.bytes, &reason))
        {
            commandLine.Error(path.string() + ": cannot be written: " + reason);
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    return FinishStandardOutput("worldgen", Run(argc, argv));
}
