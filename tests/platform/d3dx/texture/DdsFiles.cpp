/*
 * Builds DDS files in memory for tests: a header filled in from a format and size, its raw bytes,
 * header and payload joined, the byte size of one level, and repeatable filler data.
 */
#include "DdsFiles.h"

#include "platform/d3d9/MemoryTexture.h"

#include <algorithm>
#include <cstring>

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
    // Stored even for a single level, although the flag and caps bits above are added only for
    // more than one.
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
    // Default for formats missing from the table: the D3DFORMAT value itself goes out as the
    // fourCC, with bit count and masks left as constructed.
    header.pixelFormatFlags = 0x4;
    header.fourCC = format;
    for (const Masks& m : masks)
        if (m.format == format)
        {
            // A nonzero alpha mask adds the low bit: A8R8G8B8 gives 0x41, X8R8G8B8 gives 0x40.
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

// The payload is appended unchecked, so a test can pair a header with data of any length.
std::vector<BYTE> DdsFile(const DdsHeader& header, const std::vector<BYTE>& payload)
{
    std::vector<BYTE> file(sizeof(DdsHeader) + payload.size());
    std::memcpy(file.data(), &header, sizeof(DdsHeader));
    std::copy(payload.begin(), payload.end(), file.begin() + sizeof(DdsHeader));
    return file;
}

size_t LevelSize(D3DFORMAT format, UINT width, UINT height)
{
    // Widened before multiplying, so the product is formed in size_t.
    return size_t(TextureRowPitch(format, width)) * TextureRowCount(format, height);
}

std::vector<BYTE> ScrambledBytes(size_t count, unsigned seed)
{
    std::vector<BYTE> bytes(count);
    unsigned state = seed * 2654435761u + 1;
    for (BYTE& b : bytes)
    {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat quickly; the
        // lowest merely alternates. Seed 0 starts at state 1 and yields 60 first.
        b = BYTE(state >> 24);
    }
    return bytes;
}
