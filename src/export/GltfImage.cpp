/*
 * Turns an image file, or raw RGBA texels, into the name, MIME type and bytes that a glTF file
 * carries. ReadGltfImage decodes the file first; a PNG or JPEG then has its own bytes read from
 * disk, while other formats have their texels reordered and handed to EncodeGltfImage. That
 * function gathers the encoder's output in the image's byte vector through a callback.
 */
#include "GltfImage.h"

#include "platform/core/FilePath.h"
#include "platform/d3dx/texture/SourceImage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace
{
std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The encoder's output callback: `context` is the vector to grow. It only appends, so whoever
// starts an encoding must empty the vector first.
void AppendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
}

// Appends to `bytes` without clearing it. On a read error the vector keeps what had arrived, so
// its contents count only when this returns true.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string* reason)
{
    FILE* file = OpenFile(path.c_str(), "rb");
    if (!file)
    {
        *reason = std::strerror(errno);
        return false;
    }
    std::uint8_t buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    // fread returns 0 both at the end of the file and on an error; ferror tells them apart and has
    // to be asked before the stream is closed.
    const bool failed = std::ferror(file);
    std::fclose(file);
    if (failed)
        *reason = "cannot be read";
    return !failed;
}
} // namespace

bool EncodeGltfImage(const std::string& name, int width, int height, const std::uint8_t* rgba,
                     GltfImage* image)
{
    image->name = name;
    image->mimeType = "image/png";
    image->bytes.clear();
    // The last argument is the row stride in bytes, so rows must follow each other without
    // padding.
    return stbi_write_png_to_func(AppendBytes, &image->bytes, width, height, 4, rgba, width * 4) != 0;
}

bool ReadGltfImage(const std::string& path, GltfImage* image, std::string* error)
{
    // Decoded first, so that a file of the right signature but broken inside is refused too.
    SourceImage source;
    const HRESULT result = ReadImageFile(path.c_str(), source);
    if (FAILED(result))
    {
        *error =
            path + ": " +
            (result == D3DERR_NOTFOUND ? std::string("missing or unreadable")
             : result == E_OUTOFMEMORY ? std::string("not enough memory to read it")
                                       : std::string("not an image file of a kind textures are read from"));
        return false;
    }
    const std::string name = BaseName(path);
    // The format comes from the decoded contents, not the extension: PNG data in a file called
    // "Bark.tga" is carried as image/png under that same name.
    if (source.fileFormat == D3DXIFF_PNG || source.fileFormat == D3DXIFF_JPG)
    {
        image->name = name;
        image->mimeType = source.fileFormat == D3DXIFF_PNG ? "image/png" : "image/jpeg";
        image->bytes.clear();
        std::string reason;
        if (!ReadWholeFile(path, image->bytes, &reason))
        {
            *error = path + ": " + reason;
            return false;
        }
        return true;
    }
    // The loop below reads four bytes per texel in these two layouts only.
    if (source.format != D3DFMT_A8R8G8B8 && source.format != D3DFMT_X8R8G8B8)
    {
        *error = path + ": its texel format cannot be carried in a glTF file";
        return false;
    }
    const SourceLevel& level = source.levels.front();
    // Widened before multiplying, so the product is not cut to 32 bits.
    std::vector<std::uint8_t> rgba(std::size_t{level.width} * level.height * 4);
    for (std::size_t i = 0; i < std::size_t{level.width} * level.height; ++i)
    {
        DWORD texel;
        // The texel is one little-endian ARGB word: 0x80FF4020 becomes red FF, green 40, blue 20,
        // alpha 80.
        std::memcpy(&texel, level.bytes + 4 * i, 4);
        rgba[4 * i] = static_cast<std::uint8_t>(texel >> 16);
        rgba[4 * i + 1] = static_cast<std::uint8_t>(texel >> 8);
        rgba[4 * i + 2] = static_cast<std::uint8_t>(texel);
        // X8R8G8B8 leaves its top byte undefined, so such texels are made opaque.
        rgba[4 * i + 3] = source.format == D3DFMT_A8R8G8B8 ? static_cast<std::uint8_t>(texel >> 24) : 0xFF;
    }
    const std::size_t dot = name.find_last_of('.');
    // Only the last extension goes: "oak.bark.tga" becomes "oak.bark.png", and a name without a
    // dot just gains ".png".
    const std::string pngName = (dot == std::string::npos ? name : name.substr(0, dot)) + ".png";
    if (!EncodeGltfImage(pngName, static_cast<int>(level.width), static_cast<int>(level.height), rgba.data(),
                         image))
    {
        *error = path + ": cannot be encoded as PNG";
        return false;
    }
    return true;
}
