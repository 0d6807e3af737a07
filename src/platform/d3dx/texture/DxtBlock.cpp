/*
 * Converts 4×4 blocks of ARGB texels to and from DXT1, DXT3 and DXT5. EncodeDxtBlock and
 * DecodeDxtBlock choose the parts for a format: a DXT1 block is one 8-byte colour block, while the
 * other two put 8 bytes of alpha before it. Both directions build their colours and interpolated
 * alphas with the same palette functions, so the encoder chooses indices against exactly the
 * values the decoder will produce. The order of a block's two endpoints selects its palette form,
 * so encoders must write them in the right order. No state is kept between calls.
 */
#include "platform/d3dx/texture/DxtBlock.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace
{
// Channels are ints so that differences may go negative and weighted sums have room.
struct Rgb
{
    int r, g, b;
};

int ChannelOf(DWORD argb, int shift)
{
    return int((argb >> shift) & 0xFF);
}

Rgb RgbOf(DWORD argb)
{
    return {ChannelOf(argb, 16), ChannelOf(argb, 8), ChannelOf(argb, 0)};
}

// Each channel must already lie in 0 to 255, as a larger one would spill into its neighbour.
DWORD Argb(int a, const Rgb& c)
{
    return DWORD(a) << 24 | DWORD(c.r) << 16 | DWORD(c.g) << 8 | DWORD(c.b);
}

WORD ReadWord(const BYTE* bytes)
{
    return WORD(bytes[0] | bytes[1] << 8);
}

void WriteWord(BYTE* bytes, WORD value)
{
    bytes[0] = BYTE(value);
    bytes[1] = BYTE(value >> 8);
}

Rgb Expand565(WORD c)
{
    const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    // The top bits are repeated in the low ones so that the full range is reached: 31 becomes 248
    // | 7 = 255, and 16 becomes 128 | 4 = 132.
    return {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2};
}

WORD Pack565(const Rgb& c)
{
    // Adding 127 rounds to nearest: 128 gives (3968 + 127) / 255 = 16, where plain division would
    // give 15.
    const int r = (c.r * 31 + 127) / 255, g = (c.g * 63 + 127) / 255, b = (c.b * 31 + 127) / 255;
    return WORD(r << 11 | g << 5 | b);
}

Rgb Mix(const Rgb& a, const Rgb& b, int weightA, int weightB)
{
    const int total = weightA + weightB;
    // Half the total is added to round to nearest. Between 255 and 0, weights 2 and 1 give 511 / 3
    // = 170, and weights 1 and 1 give 128.
    auto mix = [&](int x, int y) { return (x * weightA + y * weightB + total / 2) / total; };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

// The four colours of a colour block; `threeColour` gives the DXT1 form with index 3 transparent.
void ColourPalette(WORD c0, WORD c1, bool threeColour, Rgb palette[4])
{
    palette[0] = Expand565(c0);
    palette[1] = Expand565(c1);
    if (threeColour)
    {
        palette[2] = Mix(palette[0], palette[1], 1, 1);
        palette[3] = {0, 0, 0};
        return;
    }
    palette[2] = Mix(palette[0], palette[1], 2, 1);
    palette[3] = Mix(palette[0], palette[1], 1, 2);
}

void DecodeColourBlock(const BYTE* block, bool allowThreeColour, DWORD texels[16])
{
    const WORD c0 = ReadWord(block), c1 = ReadWord(block + 2);
    // The order of the endpoints is the only mark of the three-colour form. DXT3 and DXT5 pass
    // false, so their colour blocks use four colours whatever the order.
    const bool threeColour = allowThreeColour && c0 <= c1;
    Rgb palette[4];
    ColourPalette(c0, c1, threeColour, palette);
    for (int i = 0; i < 16; ++i)
    {
        // One byte for each row, leftmost texel in the lowest two bits: texel 6 is in byte 5,
        // shifted down by 4.
        const int index = (block[4 + i / 4] >> (2 * (i % 4))) & 3;
        const int alpha = threeColour && index == 3 ? 0 : 255;
        texels[i] = Argb(alpha, palette[index]);
    }
}

void DecodeExplicitAlpha(const BYTE* block, DWORD texels[16])
{
    for (int i = 0; i < 16; ++i)
    {
        // Two texels to a byte, the first in the low half. Multiplying by 17 spreads 0 to 15 over
        // 0 to 255 exactly, so 8 becomes 136.
        const int alpha = ((block[i / 2] >> (4 * (i % 2))) & 15) * 17;
        texels[i] = (texels[i] & 0x00FFFFFFu) | DWORD(alpha) << 24;
    }
}

// With a0 above a1 there are six steps between them; otherwise there are four, plus fixed 0 and
// 255. For 255 and 0 the first step is (6 × 255 + 3) / 7 = 219. Equal values take the second form.
void AlphaPalette(int a0, int a1, int palette[8])
{
    palette[0] = a0;
    palette[1] = a1;
    if (a0 > a1)
    {
        for (int i = 1; i <= 6; ++i)
            palette[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
        return;
    }
    for (int i = 1; i <= 4; ++i)
        palette[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
    palette[6] = 0;
    palette[7] = 255;
}

// Gathers the 48 index bits, 3 for each texel, into one number, because some indices cross a byte
// boundary: texel 2 uses bits 6 to 8.
std::uint64_t ReadAlphaIndices(const BYTE* block)
{
    std::uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= std::uint64_t(block[2 + i]) << (8 * i);
    return bits;
}

void DecodeInterpolatedAlpha(const BYTE* block, DWORD texels[16])
{
    int palette[8];
    AlphaPalette(block[0], block[1], palette);
    const std::uint64_t bits = ReadAlphaIndices(block);
    for (int i = 0; i < 16; ++i)
    {
        const int alpha = palette[(bits >> (3 * i)) & 7];
        texels[i] = (texels[i] & 0x00FFFFFFu) | DWORD(alpha) << 24;
    }
}

int DistanceSquared(const Rgb& a, const Rgb& b)
{
    const int r = a.r - b.r, g = a.g - b.g, bl = a.b - b.b;
    return r * r + g * g + bl * bl;
}

// Looks at the first `choices` entries alone, so a caller can keep the transparent entry out. On a
// tie the lowest index wins.
int NearestColour(const Rgb& colour, const Rgb palette[4], int choices)
{
    int best = 0, bestDistance = DistanceSquared(colour, palette[0]);
    for (int k = 1; k < choices; ++k)
    {
        const int distance = DistanceSquared(colour, palette[k]);
        if (distance < bestDistance)
        {
            best = k;
            bestDistance = distance;
        }
    }
    return best;
}

// The two corners of the bounding box of the `count` colours whose diagonal follows the covariance
// of the channels with the channel of widest range, so opposed gradients get the right diagonal.
void PickEndpoints(const int (*colours)[3], int count, Rgb& high, Rgb& low)
{
    // These starting values are replaced by the first colour, so `count` must be at least 1;
    // EncodeColourBlock skips the call for a block with no used texels.
    int minimum[3] = {255, 255, 255}, maximum[3] = {0, 0, 0}, sum[3] = {0, 0, 0};
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
        {
            minimum[c] = std::min(minimum[c], colours[i][c]);
            maximum[c] = std::max(maximum[c], colours[i][c]);
            sum[c] += colours[i][c];
        }
    int axis = 0;
    for (int c = 1; c < 3; ++c)
        if (maximum[c] - minimum[c] > maximum[axis] - minimum[axis])
            axis = c;
    int hi[3], lo[3];
    // If red rises from 0 to 255 while blue falls from 255 to 0, blue's covariance with red is
    // negative and its ends are swapped: the endpoints have red 255 with blue 0, and red 0 with
    // blue 255. Unswapped corners would match neither end.
    for (int c = 0; c < 3; ++c)
    {
        // Scaled by count² so it stays in integers.
        long covariance = 0;
        // Each factor stays within 255 × 16 = 4080, so sixteen products come to under 267 million
        // and fit a 32-bit long.
        for (int i = 0; i < count; ++i)
            covariance += long(colours[i][axis] * count - sum[axis]) * (colours[i][c] * count - sum[c]);
        const bool opposed = covariance < 0;
        hi[c] = opposed ? minimum[c] : maximum[c];
        lo[c] = opposed ? maximum[c] : minimum[c];
    }
    high = {hi[0], hi[1], hi[2]};
    low = {lo[0], lo[1], lo[2]};
}

void EncodeColourBlock(const DWORD texels[16], bool punchThrough, BYTE* block)
{
    // With punch-through alpha, texels below half alpha become index 3 and take no part in the colours.
    bool used[16];
    int colours[16][3], count = 0;
    for (int i = 0; i < 16; ++i)
    {
        used[i] = !punchThrough || ChannelOf(texels[i], 24) >= 128;
        if (used[i])
        {
            const Rgb c = RgbOf(texels[i]);
            colours[count][0] = c.r;
            colours[count][1] = c.g;
            colours[count][2] = c.b;
            ++count;
        }
    }
    // Black endpoints remain when every texel is transparent; both pack to 0, and all sixteen
    // indices become 3.
    Rgb high{0, 0, 0}, low{0, 0, 0};
    if (count > 0)
        PickEndpoints(colours, count, high, low);
    WORD c0 = Pack565(high), c1 = Pack565(low);
    // Can be true only with punch-through, since otherwise every texel is counted.
    const bool transparent = count < 16;
    // Four colours need c0 > c1; three colours with transparency need c0 <= c1.
    if (transparent ? c0 > c1 : c0 < c1)
        std::swap(c0, c1);
    // Built from the packed endpoints after any swap, so that rounding to 5 and 6 bits and the
    // final order are allowed for when indices are chosen.
    Rgb palette[4];
    ColourPalette(c0, c1, transparent, palette);
    // Equal endpoints in an opaque block read back as the three-colour form in DXT1, where index 3
    // is transparent, so index 0 alone is used. With transparency, entry 3 is kept for the unused
    // texels.
    const int choices = transparent ? 3 : (c0 == c1 ? 1 : 4);
    DWORD indices = 0;
    for (int i = 0; i < 16; ++i)
    {
        const int index = used[i] ? NearestColour(RgbOf(texels[i]), palette, choices) : 3;
        indices |= DWORD(index) << (2 * i);
    }
    WriteWord(block, c0);
    WriteWord(block + 2, c1);
    for (int i = 0; i < 4; ++i)
        block[4 + i] = BYTE(indices >> (8 * i));
}

void EncodeExplicitAlpha(const DWORD texels[16], BYTE* block)
{
    for (int i = 0; i < 8; ++i)
    {
        // Rounds to the nearest of 16 steps: 128 becomes 2047 / 255 = 8, which decodes to 136.
        const int first = (ChannelOf(texels[2 * i], 24) * 15 + 127) / 255;
        const int second = (ChannelOf(texels[2 * i + 1], 24) * 15 + 127) / 255;
        block[i] = BYTE(first | second << 4);
    }
}

void EncodeInterpolatedAlpha(const DWORD texels[16], BYTE* block)
{
    int low = 255, high = 0;
    for (int i = 0; i < 16; ++i)
    {
        low = std::min(low, ChannelOf(texels[i], 24));
        high = std::max(high, ChannelOf(texels[i], 24));
    }
    int palette[8];
    // The higher alpha goes first to get the eight-value form. For 255 and 0, an alpha of 128
    // picks entry 4, which is 146, as entry 5 is 109 and one further away.
    AlphaPalette(high, low, palette);
    // When all alphas are equal, entry 0 is already exact.
    const int choices = high > low ? 8 : 1;
    std::uint64_t bits = 0;
    for (int i = 0; i < 16; ++i)
    {
        const int alpha = ChannelOf(texels[i], 24);
        int best = 0;
        for (int k = 1; k < choices; ++k)
            if (std::abs(alpha - palette[k]) < std::abs(alpha - palette[best]))
                best = k;
        bits |= std::uint64_t(best) << (3 * i);
    }
    block[0] = BYTE(high);
    block[1] = BYTE(low);
    for (int i = 0; i < 6; ++i)
        block[2 + i] = BYTE(bits >> (8 * i));
}
} // namespace

// Any format other than DXT1 counts as 16 bytes, so callers must pass one of the DXT formats.
UINT DxtBlockBytes(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 ? 8 : 16;
}

void DecodeDxtBlock(D3DFORMAT format, const BYTE* block, DWORD texels[16])
{
    if (format == D3DFMT_DXT1)
    {
        DecodeColourBlock(block, true, texels);
        return;
    }
    // Colour goes first because it writes whole texels with alpha 255; the alpha step then
    // replaces just the top byte.
    DecodeColourBlock(block + 8, false, texels);
    if (format == D3DFMT_DXT3)
        DecodeExplicitAlpha(block, texels);
    else
        DecodeInterpolatedAlpha(block, texels);
}

void EncodeDxtBlock(D3DFORMAT format, const DWORD texels[16], BYTE* block)
{
    if (format == D3DFMT_DXT1)
    {
        EncodeColourBlock(texels, true, block);
        return;
    }
    // Punch-through is off, so colours under low alpha still count towards the endpoints; the
    // alpha half carries the transparency.
    EncodeColourBlock(texels, false, block + 8);
    if (format == D3DFMT_DXT3)
        EncodeExplicitAlpha(texels, block);
    else
        EncodeInterpolatedAlpha(texels, block);
}
