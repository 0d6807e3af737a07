/*
 * Converts images between 0xAARRGGBB texels and the byte layouts textures are stored in.
 * ReadTexels and WriteTexels split on block compression: compressed formats go through the 4×4
 * block codec, the others texel by texel through UnpackTexel and PackTexel. Those two share one
 * layout table, so a 16-bit format's bit positions are stated once for both directions. An unknown
 * plain format yields zeros, not an error, so IsConvertibleFormat is the test to make beforehand.
 */
#include "platform/d3dx/texture/TexelFormat.h"

#include "platform/d3d9/MemoryTexture.h"
#include "platform/d3dx/texture/DxtBlock.h"

#include <algorithm>

namespace
{
// Where each channel of a plain 16-bit format sits: shift and bit count of a, r, g, b.
struct PlainLayout
{
    int shift[4];
    // A count of 0 means the format lacks the channel; its shift is then ignored.
    int bits[4];
    DWORD fixedBits; // bits set regardless of the texel (the X bits)
};

// Also serves as the membership test for the 16-bit formats; on false the layout is left unset and
// must not be read.
bool FindPlainLayout(D3DFORMAT format, PlainLayout& layout)
{
    switch (format)
    {
    case D3DFMT_R5G6B5:
        layout = {{0, 11, 5, 0}, {0, 5, 6, 5}, 0};
        return true;
    case D3DFMT_X1R5G5B5:
        layout = {{0, 10, 5, 0}, {0, 5, 5, 5}, 0x8000};
        return true;
    case D3DFMT_A1R5G5B5:
        layout = {{15, 10, 5, 0}, {1, 5, 5, 5}, 0};
        return true;
    case D3DFMT_A4R4G4B4:
        layout = {{12, 8, 4, 0}, {4, 4, 4, 4}, 0};
        return true;
    default:
        return false;
    }
}

// Index 0 is alpha, then red, green and blue, matching the order in PlainLayout.
DWORD Channel(DWORD argb, int index)
{
    return (argb >> (24 - 8 * index)) & 0xFF;
}

// Scales 0..255 to the nearest step the bit count allows: 200 in 5 bits is (200 * 31 + 127) / 255
// = 24.
DWORD Narrow(DWORD value, int bits)
{
    if (bits == 1)
        return value >= 128 ? 1 : 0;
    const DWORD top = (1u << bits) - 1;
    return (value * top + 127) / 255;
}

// Repeats the top bits below the value; the formats here have 4 to 6 bits per colour channel.
DWORD Widen(DWORD value, int bits)
{
    // One bit needs its own case, as the second shift below would be negative for fewer than 4
    // bits.
    if (bits == 1)
        return value ? 255 : 0;
    // For 5 bits, 24 becomes 192 | 6 = 198; full scale 31 becomes exactly 255, which a plain shift
    // would miss.
    return (value << (8 - bits) | value >> (2 * bits - 8)) & 0xFF;
}

// Taken from the locked-level layout itself, so the two can never disagree on a texel's size.
UINT BytesPerTexel(D3DFORMAT format)
{
    return TextureRowPitch(format, 1);
}

// The lowest byte comes first whatever the host's byte order; size may be at most 4.
DWORD ReadPacked(const BYTE* bytes, UINT size)
{
    DWORD value = 0;
    for (UINT i = 0; i < size; ++i)
        value |= DWORD(bytes[i]) << (8 * i);
    return value;
}

void WritePacked(BYTE* bytes, UINT size, DWORD value)
{
    for (UINT i = 0; i < size; ++i)
        bytes[i] = BYTE(value >> (8 * i));
}

// Blocks are stored row by row, with partial ones at the right and bottom edges counted whole: a
// 5×5 image takes 2×2 blocks.
ArgbImage ReadBlocks(D3DFORMAT format, const BYTE* bytes, UINT width, UINT height)
{
    ArgbImage image(width, height);
    const UINT blockBytes = DxtBlockBytes(format);
    const UINT blocksAcross = (width + 3) / 4;
    for (UINT by = 0; by < (height + 3) / 4; ++by)
        for (UINT bx = 0; bx < blocksAcross; ++bx)
        {
            DWORD texels[16];
            DecodeDxtBlock(format, bytes + (size_t(by) * blocksAcross + bx) * blockBytes, texels);
            for (UINT i = 0; i < 16; ++i)
            {
                const UINT x = bx * 4 + i % 4, y = by * 4 + i / 4;
                // An edge block still decodes to 16 texels; those outside the image are dropped.
                if (x < width && y < height)
                    image.At(x, y) = texels[i];
            }
        }
    return image;
}

std::vector<BYTE> WriteBlocks(const ArgbImage& image, D3DFORMAT format)
{
    const UINT blockBytes = DxtBlockBytes(format);
    const UINT blocksAcross = (image.width + 3) / 4, blocksDown = (image.height + 3) / 4;
    std::vector<BYTE> bytes(size_t(blocksAcross) * blocksDown * blockBytes);
    for (UINT by = 0; by < blocksDown; ++by)
        for (UINT bx = 0; bx < blocksAcross; ++bx)
        {
            DWORD texels[16];
            // Positions past the edge repeat the last column or row, so padding adds no new colour
            // to the block. At width 5 the second block reads column 4 four times, and a 1×1 level
            // fills its block with its one texel.
            for (UINT i = 0; i < 16; ++i)
                texels[i] = image.At(std::min(bx * 4 + i % 4, image.width - 1),
                                     std::min(by * 4 + i / 4, image.height - 1));
            EncodeDxtBlock(format, texels, bytes.data() + (size_t(by) * blocksAcross + bx) * blockBytes);
        }
    return bytes;
}
} // namespace

bool IsConvertibleFormat(D3DFORMAT format)
{
    // Only whether a layout is found matters here; its contents are discarded.
    PlainLayout layout;
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || FindPlainLayout(format, layout) ||
           format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5;
}

// DXT1 counts as having alpha because its blocks can hold transparent black.
bool FormatHasAlpha(D3DFORMAT format)
{
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_A1R5G5B5 || format == D3DFMT_A4R4G4B4 ||
           format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5;
}

// Takes 0xAARRGGBB and returns the texel in the low bits. For A1R5G5B5, 0x80FF0000 gives alpha 1
// and red 31, so 0x8000 | 0x7C00 = 0xFC00.
DWORD PackTexel(D3DFORMAT format, DWORD argb)
{
    if (format == D3DFMT_A8R8G8B8)
        return argb;
    if (format == D3DFMT_X8R8G8B8)
        return argb | 0xFF000000u;
    PlainLayout layout;
    if (!FindPlainLayout(format, layout))
        return 0;
    // X1R5G5B5 starts with its unused top bit set, just as X8R8G8B8 gets a full top byte above.
    DWORD packed = layout.fixedBits;
    for (int c = 0; c < 4; ++c)
        if (layout.bits[c])
            packed |= Narrow(Channel(argb, c), layout.bits[c]) << layout.shift[c];
    return packed;
}

// The reverse of PackTexel, apart from the precision lost in narrowing: 0xFC00 in A1R5G5B5 comes
// back as 0xFFFF0000, though alpha was 0x80 before packing.
DWORD UnpackTexel(D3DFORMAT format, DWORD packed)
{
    if (format == D3DFMT_A8R8G8B8)
        return packed;
    if (format == D3DFMT_X8R8G8B8)
        return packed | 0xFF000000u;
    PlainLayout layout;
    if (!FindPlainLayout(format, layout))
        return 0;
    // A format without alpha bits reads as opaque; otherwise alpha starts at 0 for the loop to
    // fill.
    DWORD argb = layout.bits[0] ? 0 : 0xFF000000u;
    for (int c = 0; c < 4; ++c)
        if (layout.bits[c])
        {
            const DWORD value = (packed >> layout.shift[c]) & ((1u << layout.bits[c]) - 1);
            argb |= Widen(value, layout.bits[c]) << (24 - 8 * c);
        }
    return argb;
}

// The input must be tightly packed, with no gap between rows, since texels are addressed by one
// running index.
ArgbImage ReadTexels(D3DFORMAT format, const BYTE* bytes, UINT width, UINT height)
{
    if (IsBlockCompressed(format))
        return ReadBlocks(format, bytes, width, height);
    ArgbImage image(width, height);
    const UINT size = BytesPerTexel(format);
    for (size_t i = 0; i < image.texels.size(); ++i)
        image.texels[i] = UnpackTexel(format, ReadPacked(bytes + i * size, size));
    return image;
}

// Produces the same tight layout ReadTexels expects, and the returned vector owns the bytes. Alpha
// is lost in formats that do not store it.
std::vector<BYTE> WriteTexels(const ArgbImage& image, D3DFORMAT format)
{
    if (IsBlockCompressed(format))
        return WriteBlocks(image, format);
    const UINT size = BytesPerTexel(format);
    std::vector<BYTE> bytes(image.texels.size() * size);
    for (size_t i = 0; i < image.texels.size(); ++i)
        WritePacked(bytes.data() + i * size, size, PackTexel(format, image.texels[i]));
    return bytes;
}
