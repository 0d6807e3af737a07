// worldgen: writes the default world, its windmill model and their textures.
//
//   worldgen FOLDER
//
// Writes Trees.ksc, the windmill model it places and the PNG textures both name into FOLDER,
// which must exist (the viewer's is Data). The folder is always named, so that nothing rewrites
// Data/ by accident.

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "CommandLine.h"
#include "DefaultWorld.h"
#include "platform/core/FileReplacement.h"

#include <stb/stb_image_write.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
void AppendBytes(void* context, void* data, int size)
{
    auto* bytes = static_cast<std::vector<uint8_t>*>(context);
    const auto* first = static_cast<const uint8_t*>(data);
    bytes->insert(bytes->end(), first, first + size);
}

int Run(int argc, char** argv)
{
    CommandLine commandLine("worldgen", "FOLDER",
                            "Writes the default world, Trees.ksc, the windmill model it places, Windmill.x,\n"
                            "and the PNG textures they name into FOLDER, which must exist; the viewer reads\n"
                            "them from Data.");
    commandLine.Operands(1, 1);
    if (!commandLine.Parse(argc, argv))
        return commandLine.ExitCode();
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
    struct Output
    {
        std::filesystem::path path;
        std::vector<uint8_t> bytes;
    };
    std::vector<Output> outputs;
    outputs.push_back({folder / kDefaultWorldFileName, BuildDefaultWorld()});
    const std::string modelText = BuildWindmillModel();
    outputs.push_back({folder / kWindmillFileName, std::vector<uint8_t>(modelText.begin(), modelText.end())});
    for (const DefaultWorldImage& image : BuildDefaultWorldImages())
    {
        Output& png = outputs.emplace_back();
        png.path = folder / image.fileName;
        if (!stbi_write_png_to_func(AppendBytes, &png.bytes, image.width, image.height, 4, image.rgba.data(),
                                    image.width * 4))
        {
            commandLine.Error(png.path.string() + ": the picture cannot be encoded");
            return 1;
        }
    }
    for (const Output& output : outputs)
        if (const std::string problem = ReplacementProblem(output.path.string()); !problem.empty())
        {
            commandLine.Error(output.path.string() + ": " + problem);
            return 1;
        }
    for (const Output& output : outputs)
    {
        std::string reason;
        if (!ReplaceFileContents(output.path.string(), output.bytes, &reason))
        {
            commandLine.Error(output.path.string() + ": cannot be written: " + reason);
            return 1;
        }
        std::printf("%s\n", output.path.c_str());
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    return FinishStandardOutput("worldgen", Run(argc, argv));
}
