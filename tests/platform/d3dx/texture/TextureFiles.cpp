#include "TextureFiles.h"

#include "platform/d3d9/MemoryTexture.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

TextureFiles::TextureFiles()
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    folder = (std::filesystem::temp_directory_path() /
              ("verdaloom-texture-" + name + "-" + std::to_string(getpid())))
                 .string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
}

TextureFiles::~TextureFiles()
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::string TextureFiles::WritePicture(const std::string& name, PictureKind kind, UINT width, UINT height,
                                       const Texels& texels, int channels)
{
    if (kind == PictureKind::Jpeg)
        channels = 3;
    std::vector<unsigned char> bytes;
    for (DWORD texel : texels)
    {
        bytes.push_back((texel >> 16) & 0xFF);
        bytes.push_back((texel >> 8) & 0xFF);
        bytes.push_back(texel & 0xFF);
        if (channels == 4)
            bytes.push_back(texel >> 24);
    }
    const std::string path = PathOf(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const int w = int(width), h = int(height);
    int written = 0;
    switch (kind)
    {
    case PictureKind::Png:
        written = stbi_write_png(path.c_str(), w, h, channels, bytes.data(), w * channels);
        break;
    case PictureKind::Bmp:
        written = stbi_write_bmp(path.c_str(), w, h, channels, bytes.data());
        break;
    case PictureKind::Tga:
        written = stbi_write_tga(path.c_str(), w, h, channels, bytes.data());
        break;
    case PictureKind::Jpeg:
        written = stbi_write_jpg(path.c_str(), w, h, channels, bytes.data(), 100);
        break;
    }
    EXPECT_NE(written, 0) << path;
    return path;
}

std::string TextureFiles::WriteBytes(const std::string& name, const std::vector<BYTE>& bytes)
{
    const std::string path = PathOf(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_TRUE(out.good()) << path;
    return path;
}

DdsHeader DdsHeader::For(D3DFORMAT format, UINT width, UINT height, UINT levels)
{
    DdsHeader header;
    header.width = width;
    header.height = height;
    if (levels > 1)
    {
        header.flags |= 0x20000;
        header.caps |= 0x400008;
    }
    header.mipMapCount = levels;
    struct Masks
    {
        D3DFORMAT format;
        DWORD bits, r, g, b, a;
    };
    const Masks masks[] = {
        {D3DFMT_A8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
        {D3DFMT_X8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0},
        {D3DFMT_R5G6B5, 16, 0xF800, 0x07E0, 0x1F, 0},
        {D3DFMT_X1R5G5B5, 16, 0x7C00, 0x03E0, 0x1F, 0},
        {D3DFMT_A1R5G5B5, 16, 0x7C00, 0x03E0, 0x1F, 0x8000},
        {D3DFMT_A4R4G4B4, 16, 0xF00, 0xF0, 0xF, 0xF000},
    };
    header.pixelFormatFlags = 0x4;
    header.fourCC = format;
    for (const Masks& m : masks)
        if (m.format == format)
        {
            header.pixelFormatFlags = 0x40 | (m.a ? 0x1 : 0);
            header.fourCC = 0;
            header.bitCount = m.bits;
            header.redMask = m.r;
            header.greenMask = m.g;
            header.blueMask = m.b;
            header.alphaMask = m.a;
        }
    return header;
}

std::vector<BYTE> DdsHeader::Bytes() const
{
    static_assert(sizeof(DdsHeader) == 128);
    std::vector<BYTE> bytes(sizeof(DdsHeader));
    std::memcpy(bytes.data(), this, sizeof(DdsHeader));
    return bytes;
}

std::vector<BYTE> DdsFile(const DdsHeader& header, const std::vector<BYTE>& payload)
{
    std::vector<BYTE> file(sizeof(DdsHeader) + payload.size());
    std::memcpy(file.data(), &header, sizeof(DdsHeader));
    std::copy(payload.begin(), payload.end(), file.begin() + sizeof(DdsHeader));
    return file;
}

size_t LevelSize(D3DFORMAT format, UINT width, UINT height)
{
    return size_t(TextureRowPitch(format, width)) * TextureRowCount(format, height);
}

std::vector<BYTE> ScrambledBytes(size_t count, unsigned seed)
{
    std::vector<BYTE> bytes(count);
    unsigned state = seed * 2654435761u + 1;
    for (BYTE& b : bytes)
    {
        state = state * 1664525u + 1013904223u;
        b = BYTE(state >> 24);
    }
    return bytes;
}

std::pair<UINT, UINT> LevelSizeOf(IDirect3DTexture9* texture, UINT level)
{
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(texture->GetLevelDesc(level, &desc), S_OK);
    return {desc.Width, desc.Height};
}

std::vector<BYTE> LevelBytes(IDirect3DTexture9* texture, UINT level)
{
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(texture->GetLevelDesc(level, &desc), S_OK);
    const UINT pitch = TextureRowPitch(desc.Format, desc.Width),
               rows = TextureRowCount(desc.Format, desc.Height);
    std::vector<BYTE> bytes(size_t(pitch) * rows);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(level, &locked, nullptr, 0), S_OK);
    for (UINT row = 0; row < rows && locked.pBits; ++row)
        std::memcpy(bytes.data() + size_t(row) * pitch,
                    static_cast<BYTE*>(locked.pBits) + size_t(row) * locked.Pitch, pitch);
    texture->UnlockRect(level);
    return bytes;
}

Texels LevelTexels(IDirect3DTexture9* texture, UINT level)
{
    const std::vector<BYTE> bytes = LevelBytes(texture, level);
    Texels texels(bytes.size() / 4);
    std::memcpy(texels.data(), bytes.data(), texels.size() * 4);
    return texels;
}
