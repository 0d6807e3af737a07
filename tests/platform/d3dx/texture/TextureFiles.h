#pragma once
// Image files written for one test into a folder of its own, and the texels of loaded textures
// read back through LockRect.

#include "platform/d3d9/D3D9.h"

#include <string>
#include <vector>

// 0xAARRGGBB texels, row by row.
using Texels = std::vector<DWORD>;

enum class PictureKind
{
    Png,
    Bmp,
    Tga,
    Jpeg
};

class TextureFiles
{
public:
    // A fresh folder named after the running test and the process.
    TextureFiles();
    ~TextureFiles();
    TextureFiles(const TextureFiles&) = delete;
    TextureFiles& operator=(const TextureFiles&) = delete;

    const std::string& Folder() const { return folder; }
    std::string PathOf(const std::string& name) const { return folder + "/" + name; }

    // Writes `texels` (`width` × `height`) with stb_image_write keeping `channels` of them
    // (3: RGB, 4: RGBA); JPEG keeps 3. Returns the path.
    std::string WritePicture(const std::string& name, PictureKind kind, UINT width, UINT height,
                             const Texels& texels, int channels = 4);
    std::string WriteBytes(const std::string& name, const std::vector<BYTE>& bytes);

private:
    std::string folder;
};

// The 128 bytes that open a DDS file, field by field; Bytes() lays them out.
struct DdsHeader
{
    DWORD magic = 0x20534444; // "DDS "
    DWORD size = 124;
    DWORD flags = 0x1007; // caps, height, width, pixel format
    DWORD height = 0;
    DWORD width = 0;
    DWORD pitchOrLinearSize = 0;
    DWORD depth = 0;
    DWORD mipMapCount = 0;
    DWORD reserved1[11] = {};
    DWORD pixelFormatSize = 32;
    DWORD pixelFormatFlags = 0;
    DWORD fourCC = 0;
    DWORD bitCount = 0;
    DWORD redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
    DWORD caps = 0x1000;
    DWORD caps2 = 0, caps3 = 0, caps4 = 0, reserved2 = 0;

    // A header for `format` (DXT1/3/5 or one of the six plain formats) with `levels` mip levels.
    static DdsHeader For(D3DFORMAT format, UINT width, UINT height, UINT levels);
    std::vector<BYTE> Bytes() const;
};

// A DDS file: the header, then `payload`.
std::vector<BYTE> DdsFile(const DdsHeader& header, const std::vector<BYTE>& payload);

// Bytes of one level in the layout of a locked level with tight rows.
size_t LevelSize(D3DFORMAT format, UINT width, UINT height);
// `count` bytes that follow no pattern a codec could mistake for structure.
std::vector<BYTE> ScrambledBytes(size_t count, unsigned seed);

// The level's bytes, rows packed tight, read through LockRect.
std::vector<BYTE> LevelBytes(IDirect3DTexture9* texture, UINT level);
// The level of an A8R8G8B8 or X8R8G8B8 texture as 0xAARRGGBB texels.
Texels LevelTexels(IDirect3DTexture9* texture, UINT level);
// The level's width and height.
std::pair<UINT, UINT> LevelSizeOf(IDirect3DTexture9* texture, UINT level);
