/*
 * Copies a GL device's pixels into an Image and saves an Image as a PNG. The two read functions
 * accept the plain Direct3D interface, find the GLDevice behind it by a cast, and let that object
 * size and fill the picture. WritePng works on the Image alone, so it needs neither a device nor a
 * current context.
 */
#include "platform/gl/device/BackBufferImage.h"

#include "platform/core/FileReplacement.h"
#include "platform/gl/device/GLDevice.h"

#include <cstdint>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

const BYTE* Image::Pixel(UINT x, UINT y) const
{
    // The size test covers an Image whose width and height were set without filling rgba to match.
    if (x >= width || y >= height || rgba.size() < size_t(width) * height * 4)
        return nullptr;
    // In a picture 4 pixels wide, pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
    return rgba.data() + (size_t(y) * width + x) * 4;
}

D3DCOLOR Image::Color(UINT x, UINT y) const
{
    const BYTE* p = Pixel(x, y);
    // Memory holds R, G, B, A but the macro takes alpha first: bytes 10 20 30 FF (hex) give
    // 0xFF102030.
    return p ? D3DCOLOR_ARGB(p[3], p[0], p[1], p[2]) : 0;
}

HRESULT ReadBackBuffer(IDirect3DDevice9* device, Image* image)
{
    auto* glDevice = dynamic_cast<GLDevice*>(device);
    if (!glDevice || !image)
        return D3DERR_INVALIDCALL;
    return glDevice->ReadBack(image);
}

HRESULT ReadWindowImage(IDirect3DDevice9* device, Image* image)
{
    auto* glDevice = dynamic_cast<GLDevice*>(device);
    if (!glDevice || !image)
        return D3DERR_INVALIDCALL;
    return glDevice->ReadWindow(image);
}

namespace
{
// stb may deliver the file in several pieces, so each is added at the end of the vector passed as
// context.
void AppendBytes(void* context, void* data, int size)
{
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* first = static_cast<const std::uint8_t*>(data);
    bytes->insert(bytes->end(), first, first + size);
}
} // namespace

bool WritePng(const Image& image, const char* path, std::string* error)
{
    const auto refuse = [error](const char* reason)
    {
        if (error)
            *error = reason;
        return false;
    };
    if (!path || image.width == 0 || image.height == 0 ||
        image.rgba.size() < size_t(image.width) * image.height * 4)
        return refuse("no picture to write");
    // Encoded in memory first: stb's own file writing does not check its writes, and the file is
    // replaced only once the whole picture has reached it.
    std::vector<std::uint8_t> png;
    if (!stbi_write_png_to_func(AppendBytes, &png, int(image.width), int(image.height), 4, image.rgba.data(),
                                int(image.width * 4)))
        return refuse("the picture cannot be encoded");
    return ReplaceFileContents(path, png, error);
}
