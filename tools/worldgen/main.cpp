// worldgen: writes the default world and its textures.
//
//   worldgen [FOLDER]
//
// FOLDER defaults to Data. Writes Trees.ksc and the PNG textures it names.

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "DefaultWorld.h"
#include "worldfile/KscWriter.h"

#include <stb/stb_image_write.h>

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc > 2)
    {
        std::fprintf(stderr, "usage: worldgen [FOLDER]\n");
        return 2;
    }
    const std::filesystem::path folder = argc == 2 ? argv[1] : "Data";
    std::error_code error;
    std::filesystem::create_directories(folder, error);

    const std::filesystem::path world = folder / kDefaultWorldFileName;
    if (!KscWriter::SaveBytes(world.c_str(), BuildDefaultWorld()))
    {
        std::fprintf(stderr, "worldgen: cannot write %s\n", world.c_str());
        return 1;
    }
    std::printf("%s\n", world.c_str());
    for (const DefaultWorldImage& image : BuildDefaultWorldImages())
    {
        const std::filesystem::path path = folder / image.fileName;
        if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4))
        {
            std::fprintf(stderr, "worldgen: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
