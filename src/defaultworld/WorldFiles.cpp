/*
 * Gathers the files of the default world and of the forest world in memory, each as a name with
 * its bytes. Both lists begin with the world file and end with the pictures, which EncodePng turns
 * into PNG bytes that stb's writer hands back through AppendBytes. The writer is compiled in here
 * with static linkage, so its functions stay private to this source.
 */
#include "defaultworld/DefaultWorld.h"
#include "defaultworld/ForestWorld.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cstring>

namespace
{
void AppendBytes(void* context, void* data, int size)
{
    auto* bytes = static_cast<std::vector<uint8_t>*>(context);
    const auto* first = static_cast<const uint8_t*>(data);
    bytes->insert(bytes->end(), first, first + size);
}

// Every picture of the default world but those `skip` names, as PNG files.
void AppendImages(std::vector<WorldOutputFile>& files, const char* skip)
{
    for (const DefaultWorldImage& image : BuildDefaultWorldImages())
        if (!skip || image.fileName != skip)
            files.push_back({image.fileName, EncodePng(image)});
}
} // namespace

// Rows are tightly packed at four bytes a pixel. A failed encoding gives an empty vector, so bytes
// appended before the failure never pass for a picture.
std::vector<uint8_t> EncodePng(const DefaultWorldImage& image)
{
    std::vector<uint8_t> bytes;
    if (!stbi_write_png_to_func(AppendBytes, &bytes, image.width, image.height, 4, image.rgba.data(),
                                image.width * 4))
        bytes.clear();
    return bytes;
}

std::vector<WorldOutputFile> DefaultWorldFiles()
{
    std::vector<WorldOutputFile> files;
    files.push_back({kDefaultWorldFileName, BuildDefaultWorld()});
    // Held in a variable because both iterators below must come from the same string.
    const std::string modelText = BuildWindmillModel();
    files.push_back({kWindmillFileName, std::vector<uint8_t>(modelText.begin(), modelText.end())});
    AppendImages(files, nullptr);
    return files;
}

std::vector<WorldOutputFile> ForestWorldFiles(const ForestOptions& options)
{
    std::vector<WorldOutputFile> files;
    files.push_back({kForestWorldFileName, BuildForestWorld(options)});
    // The forest places no windmill.
    AppendImages(files, kWindmillTextureName);
    return files;
}
