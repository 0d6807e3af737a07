/*
 * Compares the sizes a picture's header claims with the bytes present, without decoding a pixel.
 * PictureDataFits chooses the check by format: a BMP needs one computed extent, a PNG is followed
 * chunk by chunk, and a TGA is either measured by one product or followed packet by packet. The
 * checks share no state and only read the file. The small integer readers do no bounds test, so
 * each check must prove the length before it reads a field.
 */
#include "platform/d3dx/texture/PictureLength.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
std::uint32_t Read16(const std::vector<BYTE>& file, size_t offset)
{
    return std::uint32_t(file[offset] | file[offset + 1] << 8);
}

std::uint32_t Read32(const std::vector<BYTE>& file, size_t offset)
{
    // Both halves are little-endian, as BMP stores them; PNG lengths need ReadBigEndian32 instead.
    return Read16(file, offset) | Read16(file, offset + 2) << 16;
}

constexpr size_t kBmpFileHeader = 14;
constexpr std::uint32_t kBmpCoreHeader = 12;
constexpr std::uint32_t kBmpRgb = 0, kBmpBitFields = 3, kBmpAlphaBitFields = 6;

// Run-length and embedded JPEG/PNG bitmaps are left to the decoder.
bool BmpDataFits(const std::vector<BYTE>& file)
{
    if (file.size() < kBmpFileHeader + 4)
        return false;
    const std::uint32_t headerSize = Read32(file, kBmpFileHeader);
    const bool core = headerSize == kBmpCoreHeader;
    // The last field read ends at byte 26 for a core header and at byte 34 for the longer ones,
    // hence 12 or 20 bytes past the file header.
    if (file.size() < kBmpFileHeader + (core ? 12 : 20))
        return false;
    std::uint64_t width, height, bitsPerPixel, compression = kBmpRgb;
    if (core)
    {
        width = Read16(file, 18);
        height = Read16(file, 20);
        bitsPerPixel = Read16(file, 24);
    }
    else
    {
        // A negative height marks a bitmap stored top row first. Widening to 64 bits before taking
        // the absolute value keeps the smallest 32-bit number representable.
        width = std::uint64_t(std::abs(std::int64_t(std::int32_t(Read32(file, 18)))));
        height = std::uint64_t(std::abs(std::int64_t(std::int32_t(Read32(file, 22)))));
        bitsPerPixel = Read16(file, 28);
        compression = Read32(file, 30);
    }
    if (compression != kBmpRgb && compression != kBmpBitFields && compression != kBmpAlphaBitFields)
        return true;
    // Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, which round up to 12
    // bytes.
    const std::uint64_t rowBytes = (bitsPerPixel * width + 31) / 32 * 4;
    return std::uint64_t(Read32(file, 10)) + rowBytes * height <= file.size();
}

// stb_image grows its buffer for an IDAT chunk to the length the chunk claims before it reads the
// data, so a few bytes could make it ask for gigabytes; every chunk up to IEND must be whole.
constexpr size_t kPngSignature = 8, kPngChunkFrame = 12;

std::uint32_t ReadBigEndian32(const std::vector<BYTE>& file, size_t offset)
{
    return std::uint32_t(file[offset]) << 24 | std::uint32_t(file[offset + 1]) << 16 |
           std::uint32_t(file[offset + 2]) << 8 | file[offset + 3];
}

bool PngChunksFit(const std::vector<BYTE>& file)
{
    size_t offset = kPngSignature;
    // The caller has already matched the 8-byte signature, and the length test below keeps offset
    // within the file, so this subtraction cannot wrap.
    while (file.size() - offset >= kPngChunkFrame)
    {
        const std::uint64_t length = ReadBigEndian32(file, offset);
        if (length > file.size() - offset - kPngChunkFrame)
            return false;
        if (std::memcmp(file.data() + offset + 4, "IEND", 4) == 0)
            return true;
        offset += kPngChunkFrame + size_t(length);
    }
    return false;
}

constexpr size_t kTgaHeader = 18;

// Steps over the run-length packets without expanding them, until they account for every pixel or
// the file runs out.
bool TgaRunsFit(const std::vector<BYTE>& file, size_t offset, std::uint64_t pixels, std::uint64_t pixelBytes)
{
    while (pixels > 0)
    {
        if (offset >= file.size())
            return false;
        const BYTE packet = file[offset++];
        // The low seven bits hold the count less one. With 3-byte pixels, packet 0x83 repeats one
        // 3-byte pixel 4 times, while 0x03 is followed by 4 pixels in 12 bytes.
        const std::uint64_t count = (packet & 0x7F) + 1u;
        const std::uint64_t bytes = (packet & 0x80) ? pixelBytes : count * pixelBytes;
        if (bytes > file.size() - offset)
            return false;
        offset += size_t(bytes);
        // The last packet may run past the picture; taking the smaller value stops the unsigned
        // count from wrapping and the loop from going on.
        pixels -= std::min(pixels, count);
    }
    return true;
}

bool TgaDataFits(const std::vector<BYTE>& file)
{
    if (file.size() < kTgaHeader)
        return false;
    const BYTE idLength = file[0], colourMapType = file[1], imageType = file[2];
    // Colour map entries take whole bytes, so 256 entries of 15 bits occupy 512 bytes before the
    // pixels.
    const std::uint64_t mapBytes = colourMapType ? Read16(file, 5) * ((file[7] + 7u) / 8) : 0;
    const std::uint64_t pixels = std::uint64_t(Read16(file, 12)) * Read16(file, 14);
    const std::uint64_t pixelBytes = (file[16] + 7u) / 8;
    const std::uint64_t start = kTgaHeader + idLength + mapBytes;
    if (start > file.size())
        return false;
    if (imageType >= 9)
        return TgaRunsFit(file, size_t(start), pixels, pixelBytes);
    return pixels * pixelBytes <= file.size() - start;
}
} // namespace

bool PictureDataFits(D3DXIMAGE_FILEFORMAT format, const std::vector<BYTE>& file)
{
    switch (format)
    {
    case D3DXIFF_BMP:
        return BmpDataFits(file);
    case D3DXIFF_TGA:
        return TgaDataFits(file);
    case D3DXIFF_PNG:
        return PngChunksFit(file);
    default:
        return true;
    }
}
