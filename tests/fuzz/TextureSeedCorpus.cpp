// Writes the texture fuzz target's seed corpus: tiny PNG, BMP, TGA, JPEG and DDS files, each behind
// option bytes (TextureFuzzInput.h) that send it through a different conversion, scaling or mip path.
// Usage: texture_seed_corpus <folder>  (the committed corpus is tests/fuzz/corpus/fuzz_texture_file;
// it also keeps the inputs fuzzing found faults with, which this tool does not write:
// jpeg_huffman_table_over_256_codes, jpeg_scan_with_undefined_huffman_table,
// png_data_chunk_claiming_gigabytes and png_empty_data_chunk).

#include "TextureFuzzInput.h"

#include "../platform/d3dx/texture/DdsFiles.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Option bytes: format, mip levels, width, height, filters, colour key.
struct Options
{
    // The order is that of the option bytes, and the seeds in main are initialised by position, so
    // reordering these fields would silently change what each seed asks for.
    uint8_t format, mipLevels, width, height, filters, colorKey;
};
// 0xF0 is 240, and 240 % 4 is 0, the first choice for a side at or above kTakeFromFile.
constexpr uint8_t kFile = kTakeFromFile; // D3DX_DEFAULT
constexpr uint8_t kFileLevels = 1;       // D3DX_FROM_FILE
constexpr uint8_t kFullChain = 0;        // D3DX_DEFAULT
// 8 would be DXT3, which no seed asks for.
constexpr uint8_t kA8R8G8B8 = 1, kR5G6B5 = 3, kX1R5G5B5 = 4, kA1R5G5B5 = 5, kA4R4G4B4 = 6, kDxt1 = 7,
                  kDxt5 = 9, kFromFile = 0;
// These are positions in the filter list of TextureFuzzInput.h, where 0 is the default.
constexpr uint8_t kBox = 5, kPoint = 2, kNone = 1;

// Packs both choices into one byte, the mip filter in the high four bits: Filters(kBox, kPoint) is
// 5 | 2 << 4, or 0x25. Each value must stay below 16 to keep out of the other's bits.
uint8_t Filters(uint8_t filter, uint8_t mipFilter)
{
    return uint8_t(filter | mipFilter << 4);
}

// Colours that vary across the image, with alpha from transparent to opaque.
Bytes Gradient(int width, int height, int channels)
{
    Bytes texels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // In an image 8 wide, red runs from 0 to 7 * 255 / 8 = 223. Blue wraps at 256: x + y =
            // 7 gives 259, stored as 3.
            const uint8_t rgba[4] = {uint8_t(x * 255 / width), uint8_t(y * 255 / height),
                                     uint8_t((x + y) * 37), uint8_t((x * 255) / width)};
            // Copies the first `channels` values, so 3 leaves out alpha. The array holds four,
            // which is the upper limit.
            texels.insert(texels.end(), rgba, rgba + channels);
        }
    return texels;
}

// The output callback for stb_image_write, which may hand over one image in several pieces; each
// is added to the end of the Bytes that Encode passes as context.
void Append(void* context, void* data, int size)
{
    auto* out = static_cast<Bytes*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// Tga and TgaRaw go through the same writer and differ only in run-length compression.
enum class Picture
{
    Png,
    Bmp,
    Tga,
    TgaRaw,
    Jpeg
};

Bytes Encode(Picture kind, int width, int height, int channels)
{
    const Bytes texels = Gradient(width, height, channels);
    Bytes out;
    // This is a global of stb_image_write, so it is set on every call; otherwise a TgaRaw image
    // would leave compression off for later Tga ones.
    stbi_write_tga_with_rle = kind == Picture::TgaRaw ? 0 : 1;
    switch (kind)
    {
    case Picture::Png:
        // The last argument is the row stride in bytes. Gradient packs rows without padding, so a
        // 5-wide RGB image has a stride of 15.
        stbi_write_png_to_func(Append, &out, width, height, channels, texels.data(), width * channels);
        break;
    case Picture::Bmp:
        stbi_write_bmp_to_func(Append, &out, width, height, channels, texels.data());
        break;
    case Picture::Tga:
    case Picture::TgaRaw:
        stbi_write_tga_to_func(Append, &out, width, height, channels, texels.data());
        break;
    case Picture::Jpeg:
        stbi_write_jpg_to_func(Append, &out, width, height, channels, texels.data(), 90);
        break;
    }
    return out;
}

// A DDS file of `levels` levels whose texels follow no pattern.
Bytes Dds(D3DFORMAT format, UINT width, UINT height, UINT levels)
{
    Bytes out = DdsHeader::For(format, width, height, levels).Bytes();
    // The start value depends only on the size, so every run writes the same bytes.
    uint32_t state = width * 7919u + height;
    for (UINT level = 0; level < levels; ++level)
    {
        // Each level halves both sides but never goes below 1: 16 x 8 with five levels gives 16 x
        // 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1.
        const size_t size = LevelSize(format, std::max(1u, width >> level), std::max(1u, height >> level));
        for (size_t i = 0; i < size; ++i)
        {
            state = state * 1103515245u + 12345u;
            // Takes bits 16 to 23, because the low bits of a generator that wraps at a power of
            // two repeat after short cycles.
            out.push_back(uint8_t(state >> 16));
        }
    }
    return out;
}

bool Save(const std::string& folder, const char* name, const Options& options, const Bytes& file)
{
    // Six bytes, matching kOptionBytes; the fuzz target treats everything after them as the image
    // file.
    Bytes input = {options.format, options.mipLevels, options.width,
                   options.height, options.filters,   options.colorKey};
    input.insert(input.end(), file.begin(), file.end());
    const std::string path = folder + "/" + name;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(input.data(), 1, input.size(), out) == input.size();
    // fclose comes first so that the file is closed even after a short write, and its result
    // catches data that failed to flush. An empty image also counts as failure, which is how an
    // encoder that produced nothing is noticed, since Encode ignores the writers' results.
    return std::fclose(out) == 0 && written && !file.empty();
}

struct Seed
{
    const char* name;
    Options options;
    Bytes file;
};
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: texture_seed_corpus <folder>\n");
        return 2;
    }
    // Numeric sides are stored less one: 12 and 6 ask for 13 x 7, and 19 for 20. Mip bytes are
    // list positions, so 3 asks for one level and 4 for two. A last value of 1 keys on opaque
    // black, 2 on opaque white. All images are built here, before the first file is written.
    const Seed seeds[] = {
        {"png_rgba_as_file.bin",
         {kFromFile, kFullChain, kFile, kFile, Filters(kBox, kBox), 0},
         Encode(Picture::Png, 8, 8, 4)},
        {"png_rgb_to_dxt5_scaled.bin",
         {kDxt5, kFullChain, 12, 6, Filters(kBox, kPoint), 0},
         Encode(Picture::Png, 5, 7, 3)},
        {"bmp_to_r5g6b5_point.bin",
         {kR5G6B5, 3, 2, 9, Filters(kPoint, kBox), 0},
         Encode(Picture::Bmp, 5, 3, 3)},
        {"bmp_rgba_keyed.bin",
         {kFromFile, kFullChain, kFile, kFile, Filters(kBox, kBox), 1},
         Encode(Picture::Bmp, 4, 4, 4)},
        {"tga_rle_keyed_to_dxt1.bin",
         {kDxt1, kFullChain, kFile, kFile, Filters(kBox, kBox), 2},
         Encode(Picture::Tga, 6, 5, 4)},
        {"tga_raw_to_a4r4g4b4_cropped.bin",
         {kA4R4G4B4, 4, 19, 19, Filters(kNone, kNone), 0},
         Encode(Picture::TgaRaw, 7, 3, 3)},
        {"jpeg_to_x1r5g5b5.bin",
         {kX1R5G5B5, kFullChain, kFile, kFile, Filters(kBox, kBox), 0},
         Encode(Picture::Jpeg, 9, 9, 3)},
        {"dds_dxt1_mips_kept.bin",
         {kFromFile, kFileLevels, kFile, kFile, Filters(kBox, kBox), 0},
         Dds(D3DFMT_DXT1, 16, 8, 5)},
        {"dds_dxt3_mips_to_a8r8g8b8.bin",
         {kA8R8G8B8, kFileLevels, kFile, kFile, Filters(kBox, kBox), 0},
         Dds(D3DFMT_DXT3, 8, 8, 4)},
        {"dds_dxt5_to_dxt1_scaled.bin",
         {kDxt1, kFullChain, 5, 3, Filters(kBox, kBox), 0},
         Dds(D3DFMT_DXT5, 8, 4, 1)},
        {"dds_argb_mips_keyed.bin",
         {kFromFile, kFullChain, kFile, kFile, Filters(kBox, kBox), 1},
         Dds(D3DFMT_A8R8G8B8, 4, 8, 2)},
        {"dds_r5g6b5_to_a1r5g5b5.bin",
         {kA1R5G5B5, kFullChain, kFile, kFile, Filters(kBox, kBox), 0},
         Dds(D3DFMT_R5G6B5, 6, 6, 1)},
    };
    // Stops at the first seed that fails and names it; seeds already written remain in the folder.
    for (const Seed& seed : seeds)
        if (!Save(argv[1], seed.name, seed.options, seed.file))
        {
            std::fprintf(stderr, "texture_seed_corpus: cannot write %s to %s\n", seed.name, argv[1]);
            return 1;
        }
    return 0;
}
