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
#include "worldfile/KscWriter.h"

#include <stb/stb_image_write.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv)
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

    const std::filesystem::path world = folder / kDefaultWorldFileName;
    if (!KscWriter::SaveBytes(world.c_str(), BuildDefaultWorld()))
    {
        commandLine.Error(world.string() + ": cannot be written");
        return 1;
    }
    std::printf("%s\n", world.c_str());
    const std::filesystem::path model = folder / kWindmillFileName;
    const std::string modelText = BuildWindmillModel();
    if (!KscWriter::SaveBytes(model.c_str(), std::vector<uint8_t>(modelText.begin(), modelText.end())))
    {
        commandLine.Error(model.string() + ": cannot be written");
        return 1;
    }
    std::printf("%s\n", model.c_str());
    for (const DefaultWorldImage& image : BuildDefaultWorldImages())
    {
        const std::filesystem::path path = folder / image.fileName;
        if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4))
        {
            commandLine.Error(path.string() + ": cannot be written");
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
