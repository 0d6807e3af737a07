#pragma once
// Images carried inside a glTF file, so that it needs nothing beside it.

#include <cstdint>
#include <string>
#include <vector>

// An image as a file carries it: PNG or JPEG bytes and their MIME type, under a file name.
struct GltfImage
{
    std::string name;     // the file name it goes by ("Bark.png"), without a folder
    std::string mimeType; // "image/png" or "image/jpeg"
    std::vector<std::uint8_t> bytes;
};

// Reads the image file at `path` for a file to carry: PNG and JPEG as they are, the other formats
// the texture loader reads (BMP, TGA, uncompressed DDS) re-encoded as PNG under the name with
// ".png" put in place of their extension. False with `error` naming the file and the reason when
// it is missing, unreadable or not an image of these kinds.
bool ReadGltfImage(const std::string& path, GltfImage* image, std::string* error);

// `width` × `height` texels of 8-bit RGBA, row by row, as a PNG image named `name`; false when it
// cannot be encoded.
bool EncodeGltfImage(const std::string& name, int width, int height, const std::uint8_t* rgba,
                     GltfImage* image);
