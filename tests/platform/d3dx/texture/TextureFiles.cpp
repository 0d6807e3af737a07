/*
 * Writes pictures and raw bytes into a temporary folder for one test, and copies levels of loaded
 * textures back out for comparison. The constructor makes the folder, both writers put files under
 * it and return the full path, and the destructor deletes it all. The read-back functions lock a
 * level and drop its row padding, and the texel form is built on the byte form. Problems in
 * writing or reading are reported as non-fatal gtest expectations, so the caller still gets a path
 * or a buffer.
 */
#include "TextureFiles.h"

#include "platform/d3d9/MemoryTexture.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

// Must run while a test is running, as a fixture member does, because gtest has no current test
// info at other times.
TextureFiles::TextureFiles()
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // Names of parameterised tests contain slashes, which would otherwise turn into nested
    // folders.
    for (char& c : name)
        if (c == '/')
            c = '_';
    folder = (std::filesystem::temp_directory_path() /
              ("verdaloom-texture-" + name + "-" + std::to_string(getpid())))
                 .string();
    // Process ids come round again, so a folder left by an earlier run is emptied first.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
}

TextureFiles::~TextureFiles()
{
    // With an error code remove_all reports failure there; a throw from a destructor would end the
    // program.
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
        // stb_image_write takes bytes in R, G, B, A order, so 0xFF3080C0 becomes 30 80 C0 and,
        // with four channels, FF.
        bytes.push_back((texel >> 16) & 0xFF);
        bytes.push_back((texel >> 8) & 0xFF);
        bytes.push_back(texel & 0xFF);
        if (channels == 4)
            bytes.push_back(texel >> 24);
    }
    const std::string path = PathOf(name);
    // The name may hold folders of its own, as in Data/Textures/Bark.png.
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
    // For block formats a row is a row of blocks: an 8 × 8 DXT3 level has 2 rows of 32 bytes.
    const UINT pitch = TextureRowPitch(desc.Format, desc.Width),
               rows = TextureRowCount(desc.Format, desc.Height);
    std::vector<BYTE> bytes(size_t(pitch) * rows);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(level, &locked, nullptr, 0), S_OK);
    // The locked pitch may be wider than the packed row, so rows are copied one at a time; after a
    // failed lock the bytes stay zero.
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
