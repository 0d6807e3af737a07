#pragma once
// Image files written for one test into a folder of its own, and the texels of loaded textures
// read back through LockRect.

#include "DdsFiles.h"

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

// The level's bytes, rows packed tight, read through LockRect.
std::vector<BYTE> LevelBytes(IDirect3DTexture9* texture, UINT level);
// The level of an A8R8G8B8 or X8R8G8B8 texture as 0xAARRGGBB texels.
Texels LevelTexels(IDirect3DTexture9* texture, UINT level);
// The level's width and height.
std::pair<UINT, UINT> LevelSizeOf(IDirect3DTexture9* texture, UINT level);
