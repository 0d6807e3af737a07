// DDS files: blocks and plain texels passed through level by level, decoded into other formats,
// levels made beyond the file's own, and forged or cut headers refused without reading past the file.

#include "TextureLoadFixture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
// A file of `levels` levels of `format`, their bytes scrambled (any bytes are valid texels).
std::vector<BYTE> ScrambledDds(D3DFORMAT format, UINT width, UINT height, UINT levels,
                               std::vector<BYTE>* payload)
{
    // Each level halves both sides and stops at 1, so an 8 × 1 file goes 8 × 1, 4 × 1, 2 × 1, 1 ×
    // 1. The sum covers the levels back to back, largest first, which is the order in which the
    // tests later cut `payload` apart.
    size_t size = 0;
    for (UINT level = 0; level < levels; ++level)
        size += LevelSize(format, std::max(1u, width >> level), std::max(1u, height >> level));
    *payload = ScrambledBytes(size, width * 31 + levels);
    return DdsFile(DdsHeader::For(format, width, height, levels), *payload);
}

// The range is not checked: `offset + size` must not pass the end of `bytes`, or the iterators are
// invalid. Callers keep to this by taking offsets from the same level sizes that built the
// payload.
std::vector<BYTE> Slice(const std::vector<BYTE>& bytes, size_t offset, size_t size)
{
    return std::vector<BYTE>(bytes.begin() + std::ptrdiff_t(offset),
                             bytes.begin() + std::ptrdiff_t(offset + size));
}

// The low byte goes first, as DDS stores its 16-bit texels: 0xBA04 becomes the bytes 0x04, 0xBA.
std::vector<BYTE> Words(std::initializer_list<WORD> words)
{
    std::vector<BYTE> bytes;
    for (WORD w : words)
        bytes.insert(bytes.end(), {BYTE(w), BYTE(w >> 8)});
    return bytes;
}
} // namespace

// ---- Passing the file's levels through ----

struct PassCase
{
    const char* name;
    D3DFORMAT format;
    // `levels` is both the count written to the header and the count the texture must end up with,
    // so it may not exceed the chain of `width` × `height`.
    UINT width, height, levels;
};

class DdsPassThroughTest : public TextureLoadFixture, public testing::WithParamInterface<PassCase>
{
};

// Format and level count are left to the file, so nothing should be decoded or filtered; a single
// differing byte means a level took the conversion path or was read from the wrong offset.
TEST_P(DdsPassThroughTest, KeepsEveryLevelOfTheFileByteForByte)
{
    const PassCase& c = GetParam();
    std::vector<BYTE> payload;
    LoadArgs args;
    // Takes the level count from the file; any other count could cut the chain or add filtered
    // levels that have no bytes in the payload.
    args.mipLevels = D3DX_FROM_FILE;
    // ScrambledDds fills `payload` while the arguments are evaluated, so it is ready for the
    // comparisons below. ASSERT stops here on failure, as the later lines use the texture.
    ASSERT_EQ(
        Load(files.WriteBytes("t.dds", ScrambledDds(c.format, c.width, c.height, c.levels, &payload)), args),
        S_OK);
    EXPECT_EQ(TextureFormat(), c.format);
    ASSERT_EQ(texture->GetLevelCount(), c.levels);
    // Position of the current level in the payload. Levels follow each other without padding, so
    // it grows by exactly one level size per turn.
    size_t offset = 0;
    for (UINT level = 0; level < c.levels; ++level)
    {
        // The same halving with a floor of 1 as in ScrambledDds; the two must agree or the offsets
        // drift. For 6 × 6 the levels are 6 × 6, 3 × 3 and 1 × 1.
        const UINT w = std::max(1u, c.width >> level), h = std::max(1u, c.height >> level);
        EXPECT_EQ(LevelSizeOf(texture, level), std::make_pair(w, h));
        // For block formats the size counts whole blocks: a 6 × 6 DXT5 level takes 2 × 2 blocks of
        // 16 bytes, 64 in all, and the 3 × 3 level still takes a full 16.
        const size_t size = LevelSize(c.format, w, h);
        EXPECT_EQ(LevelBytes(texture, level), Slice(payload, offset, size)) << "level " << level;
        offset += size;
    }
    // The image info describes the file; with nothing scaled or converted here it has the same
    // values as the texture.
    EXPECT_EQ(info.Width, c.width);
    EXPECT_EQ(info.Height, c.height);
    EXPECT_EQ(info.MipLevels, c.levels);
    EXPECT_EQ(info.Format, c.format);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
}

// Most cases carry a full chain, such as 16 × 4 with 5 levels or 3 × 5 with 3 (5, 2, 1). X1R5G5B5
// stores only 2 of the 3 levels a 4 × 4 picture can have, which shows that a partial chain is kept
// and not completed. The long and flat sizes reach the floor of 1 on one side before the other.
INSTANTIATE_TEST_SUITE_P(
    Formats, DdsPassThroughTest,
    testing::Values(
        PassCase{"Dxt1", D3DFMT_DXT1, 8, 8, 4}, PassCase{"Dxt3", D3DFMT_DXT3, 8, 8, 4},
        PassCase{"Dxt5", D3DFMT_DXT5, 8, 8, 4}, PassCase{"Dxt5NotOnTheBlockGrid", D3DFMT_DXT5, 6, 6, 3},
        PassCase{"Dxt1Wide", D3DFMT_DXT1, 16, 4, 5}, PassCase{"A8R8G8B8", D3DFMT_A8R8G8B8, 4, 4, 3},
        PassCase{"X8R8G8B8", D3DFMT_X8R8G8B8, 4, 2, 3}, PassCase{"R5G6B5", D3DFMT_R5G6B5, 3, 5, 3},
        PassCase{"X1R5G5B5", D3DFMT_X1R5G5B5, 4, 4, 2}, PassCase{"A1R5G5B5", D3DFMT_A1R5G5B5, 2, 2, 2},
        PassCase{"A4R4G4B4", D3DFMT_A4R4G4B4, 8, 1, 4}),
    [](const testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

// Calls the D3DX entry point itself with literal arguments instead of going through Load, and
// passes null for the image info and the palette, so both must be optional.
TEST_F(TextureLoadFixture, TheScenesCallTakesTheFirstThreeLevelsOfADxt3File)
{
    std::vector<BYTE> payload;
    const std::string path = files.WriteBytes("Bark.dds", ScrambledDds(D3DFMT_DXT3, 16, 16, 5, &payload));
    // Asks for 3 levels of a file that holds 5: the file's first three must be used as they are
    // and the last two ignored.
    ASSERT_EQ(D3DXCreateTextureFromFileExA(device, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 3, 0,
                                           D3DFMT_DXT3, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                           nullptr, nullptr, &texture),
              S_OK);
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    // DXT3 takes 16 bytes per 4 × 4 block: 16 × 16 is 16 blocks or 256 bytes, 8 × 8 is 64, 4 × 4
    // is 16. The third level therefore starts at 256 + 64 = 320.
    EXPECT_EQ(LevelBytes(texture, 0), Slice(payload, 0, 256));
    EXPECT_EQ(LevelBytes(texture, 1), Slice(payload, 256, 64));
    EXPECT_EQ(LevelBytes(texture, 2), Slice(payload, 320, 16));
}

// ---- Reading into another format ----

struct UnpackCase
{
    const char* name;
    D3DFORMAT format;
    // The raw bytes of one texel as the file stores them, low byte first.
    std::vector<BYTE> texel;
    // The texel as 0xAARRGGBB. Formats without alpha must come out opaque, whatever their unused
    // bits hold: the X8R8G8B8 case stores 0x12 there and expects 0xFF.
    DWORD expected;
};

class DdsUnpackTest : public TextureLoadFixture, public testing::WithParamInterface<UnpackCase>
{
};

// One 1 × 1 texel per case keeps scaling and filtering out of the result, so a wrong value points
// to a single channel's unpacking.
TEST_P(DdsUnpackTest, WidensEachChannelByRepeatingItsTopBits)
{
    const UnpackCase& c = GetParam();
    LoadArgs args;
    args.format = D3DFMT_A8R8G8B8;
    ASSERT_EQ(Load(files.WriteBytes("u.dds", DdsFile(DdsHeader::For(c.format, 1, 1, 1), c.texel)), args),
              S_OK);
    EXPECT_EQ(LevelTexels(texture, 0), Texels{c.expected});
    // The info names the format stored in the file, not the A8R8G8B8 that was asked for.
    EXPECT_EQ(info.Format, c.format);
}

// 5 bits v widen to v << 3 | v >> 2 (23 → 189 = 0xBD, 8 → 66 = 0x42, 4 → 33 = 0x21), 6 bits to
// v << 2 | v >> 4 (16 → 65 = 0x41), 4 bits to v · 17.
INSTANTIATE_TEST_SUITE_P(
    Formats, DdsUnpackTest,
    testing::Values(UnpackCase{"R5G6B5", D3DFMT_R5G6B5, Words({0xBA04}), 0xFFBD4121u},
                    UnpackCase{"X1R5G5B5", D3DFMT_X1R5G5B5, Words({0x5D04}), 0xFFBD4221u},
                    UnpackCase{"A1R5G5B5Opaque", D3DFMT_A1R5G5B5, Words({0xDD04}), 0xFFBD4221u},
                    UnpackCase{"A1R5G5B5Clear", D3DFMT_A1R5G5B5, Words({0x5D04}), 0x00BD4221u},
                    UnpackCase{"A4R4G4B4", D3DFMT_A4R4G4B4, Words({0x8B42}), 0x88BB4422u},
                    UnpackCase{"X8R8G8B8", D3DFMT_X8R8G8B8, {0x78, 0x56, 0x34, 0x12}, 0xFF345678u}),
    [](const testing::TestParamInfo<UnpackCase>& info) { return std::string(info.param.name); });

struct DecodeCase
{
    const char* name;
    D3DFORMAT format;
    // Exactly one compressed block: 8 bytes for DXT1, 16 for DXT3 and DXT5, whose first 8 bytes
    // hold the alpha.
    std::vector<BYTE> block;
    Texels firstRow; // the other rows repeat texel 0 of this row
};

class DxtDecodeTest : public TextureLoadFixture, public testing::WithParamInterface<DecodeCase>
{
};

// Decoding to A8R8G8B8 makes the block's interpolated colours visible texel by texel. A 4 × 4
// picture is exactly one block, so no padding takes part.
TEST_P(DxtDecodeTest, DecodesTheBlockAsTheFormatDefinesIt)
{
    const DecodeCase& c = GetParam();
    LoadArgs args;
    args.format = D3DFMT_A8R8G8B8;
    ASSERT_EQ(Load(files.WriteBytes("d.dds", DdsFile(DdsHeader::For(c.format, 4, 4, 1), c.block)), args),
              S_OK);
    // The 16 expected texels are the given row followed by twelve copies of its first texel. That
    // holds only if a case's index bytes for rows 1 to 3 are zero and its alpha there equals that
    // of texel 0.
    Texels expected = c.firstRow;
    for (int i = 4; i < 16; ++i)
        expected.push_back(c.firstRow[0]);
    EXPECT_EQ(LevelTexels(texture, 0), expected);
}

// Row 0 takes indices 0, 1, 2, 3 (0xE4), the other rows index 0.
INSTANTIATE_TEST_SUITE_P(
    Blocks, DxtDecodeTest,
    testing::Values(
        // c0 > c1: c2 = (2·c0 + c1)/3 → red 170, blue 85; c3 the other way round.
        DecodeCase{"Dxt1FourColours",
                   D3DFMT_DXT1,
                   {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x00, 0x00, 0x00},
                   {0xFFFF0000u, 0xFF0000FFu, 0xFFAA0055u, 0xFF5500AAu}},
        // c0 <= c1: c2 the midpoint (255/2 = 127.5 → 128), c3 transparent black.
        DecodeCase{"Dxt1ThreeColoursAndTransparent",
                   D3DFMT_DXT1,
                   {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0x00, 0x00, 0x00},
                   {0xFF0000FFu, 0xFFFF0000u, 0xFF800080u, 0x00000000u}},
        // Nibbles 1, 2, 3, 4 in row 0 (1 elsewhere): alpha 17, 34, 51, 68. The colour block has four
        // colours even though c0 (blue) is below c1 (red): c2 = red 85, blue 170.
        DecodeCase{
            "Dxt3",
            D3DFMT_DXT3,
            {0x21, 0x43, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F, 0x00, 0x00, 0xF8, 0xE4, 0x00, 0x00, 0x00},
            {0x110000FFu, 0x22FF0000u, 0x335500AAu, 0x44AA0055u}},
        // a0 = 200 > a1 = 100: index 2 is (6·200 + 100)/7 = 185.7 → 186, index 7 (200 + 6·100)/7 = 114.3
        // → 114; row 0 takes 0, 1, 2, 7 (bits 0 | 1 << 3 | 2 << 6 | 7 << 9 = 0xE88).
        DecodeCase{
            "Dxt5",
            D3DFMT_DXT5,
            {200, 100, 0x88, 0x0E, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00},
            {0xC8FFFFFFu, 0x64FFFFFFu, 0xBAFFFFFFu, 0x72FFFFFFu}}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// A matched texel turns into transparent black, which R5G6B5 has no bits to store, so the texture
// must take a format with alpha although the file has none.
TEST_F(TextureLoadFixture, AColorKeyOnADdsWithoutAlphaLiftsItToA8R8G8B8)
{
    // 0xBA04 reads as 0xFFBD4121 (see the widening above), which the key matches; 0xBA05 does not.
    LoadArgs args;
    // The key is compared with the widened colour, and its alpha byte takes part: it is 0xFF
    // because texels without alpha read as opaque.
    args.colorKey = 0xFFBD4121u;
    const std::vector<BYTE> file = DdsFile(DdsHeader::For(D3DFMT_R5G6B5, 2, 1, 1), Words({0xBA04, 0xBA05}));
    ASSERT_EQ(Load(files.WriteBytes("k.dds", file), args), S_OK);
    EXPECT_EQ(TextureFormat(), D3DFMT_A8R8G8B8);
    // The second texel differs only in blue: 5 widens to 5 << 3 | 5 >> 2 = 41 = 0x29, so it misses
    // the key by 8 and stays as it is.
    EXPECT_EQ(LevelTexels(texture, 0), (Texels{0x00000000u, 0xFFBD4129u}));
}

// ---- Levels beyond the file's ----

TEST_F(TextureLoadFixture, LevelsTheFileLacksAreFilteredFromItsLast)
{
    // One level of plain texels; level 1 is the 2 × 2 box mean, level 2 the mean of level 1.
    const std::vector<BYTE> texels = {
        0x00, 0x00, 0x10, 0xFF, 0x00, 0x00, 0x30, 0xFF, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x80,
        0x00, 0x00, 0x50, 0xFF, 0x00, 0x00, 0x70, 0xFF, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x81,
        0x08, 0x00, 0x00, 0xFF, 0x08, 0x00, 0x00, 0xFF, 0x00, 0x20, 0x00, 0xFF, 0x00, 0x20, 0x00, 0xFF,
        0x08, 0x00, 0x00, 0xFF, 0x09, 0x00, 0x00, 0xFF, 0x00, 0x20, 0x00, 0xFF, 0x00, 0x20, 0x00, 0xFF,
    };
    LoadArgs args;
    // Asks for the full chain, 4 × 4, 2 × 2 and 1 × 1, of which the file supplies only the first.
    args.mipLevels = D3DX_DEFAULT;
    ASSERT_EQ(
        Load(files.WriteBytes("m.dds", DdsFile(DdsHeader::For(D3DFMT_A8R8G8B8, 4, 4, 1), texels)), args),
        S_OK);
    // Checked with ASSERT because levels 1 and 2 are read next.
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    // Red (0x10+0x30+0x50+0x70)/4 = 0x40; alpha (4·0x80 + 1)/4 = 128.25 → 0x80; blue (3·8 + 9)/4 = 8.25 → 8.
    EXPECT_EQ(LevelTexels(texture, 1), (Texels{0xFF400000u, 0x80000000u, 0xFF000008u, 0xFF002000u}));
    // Red 0x40/4 = 0x10, green 0x20/4 = 8, blue 8/4 = 2, alpha (3·255 + 128)/4 = 223.25 → 0xDF.
    EXPECT_EQ(LevelTexels(texture, 2), (Texels{0xDF100802u}));
}

// Generated DXT1 levels go through decoding, averaging and encoding again, and a flat colour must
// survive that unchanged. In 0x3333 red is 6, which widens to 49 and packs back as 49·31/255 =
// 5.96 → 6; green 25 goes through 101 and blue 19 through 156 in the same way.
TEST_F(TextureLoadFixture, AFlatDxt1BlockStaysExactThroughTheGeneratedLevels)
{
    // Equal endpoints 0x3333, index 0: one flat colour, which widening and rounding bring back to 0x3333.
    const std::vector<BYTE> block = {0x33, 0x33, 0x33, 0x33, 0x00, 0x00, 0x00, 0x00};
    LoadArgs args;
    args.mipLevels = 3;
    ASSERT_EQ(Load(files.WriteBytes("f.dds", DdsFile(DdsHeader::For(D3DFMT_DXT1, 4, 4, 1), block)), args),
              S_OK);
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    // Levels of 4 × 4, 2 × 2 and 1 × 1 each fill one block of 8 bytes, so all three can be
    // compared with the same `block`. The encoder must also choose equal endpoints and index 0
    // again.
    for (UINT level = 0; level < 3; ++level)
        EXPECT_EQ(LevelBytes(texture, level), block) << "level " << level;
}

// Once the size differs, the file's smaller levels no longer fit as they are; level 0 has to come
// from the file's 4 × 4 level even though the file also holds a 2 × 2 one.
TEST_F(TextureLoadFixture, ADdsScaledToAnotherSizeIsFilteredFromItsTopLevel)
{
    std::vector<BYTE> payload;
    LoadArgs args;
    args.width = 2;
    args.height = 2;
    args.mipLevels = D3DX_FROM_FILE;
    // Point filtering copies texels without mixing them, so the expected values can be picked
    // straight from the payload.
    args.filter = D3DX_FILTER_POINT;
    ASSERT_EQ(Load(files.WriteBytes("s.dds", ScrambledDds(D3DFMT_X8R8G8B8, 4, 4, 3, &payload)), args), S_OK);
    // A 2 × 2 texture has room for two levels only, 2 × 2 and 1 × 1.
    EXPECT_EQ(texture->GetLevelCount(), 2u) << "the file's three levels, cut to the chain of 2 × 2";
    const Texels level0 = LevelTexels(texture, 0);
    // Reads a texel of the file's top level, which starts the payload at 4 bytes per texel. The
    // unused byte is scrambled there, so it is replaced by 0xFF, the value X8R8G8B8 texels are
    // expected to have.
    auto texelAt = [&](size_t index)
    {
        DWORD t = 0;
        std::memcpy(&t, payload.data() + index * 4, 4);
        return t | 0xFF000000u;
    };
    // In a source row of 4, halving takes every second texel of every second row: columns 0 and 2
    // of row 0 are indices 0 and 2, those of row 2 are 8 and 10.
    EXPECT_EQ(level0, (Texels{texelAt(0), texelAt(2), texelAt(8), texelAt(10)}));
}

// ---- Refused files ----

struct ForgeCase
{
    const char* name;
    // Edits a valid header and payload in place. It is a plain function pointer, so the lambdas
    // given for it cannot capture anything.
    void (*forge)(DdsHeader&, std::vector<BYTE>& payload);
    size_t cutTo = SIZE_MAX; // the file's length when shorter than what it holds
};

class ForgedDdsTest : public TextureLoadFixture, public testing::WithParamInterface<ForgeCase>
{
};

// Each case starts from a well-formed file and spoils one thing, so the refusal can be traced to
// that change.
TEST_P(ForgedDdsTest, FailsWithInvalidDataAndCreatesNothing)
{
    DdsHeader header = DdsHeader::For(D3DFMT_DXT1, 8, 8, 4);
    // The sizes of the four DXT1 levels: 8 × 8 is four blocks of 8 bytes, and 4 × 4, 2 × 2 and 1 ×
    // 1 take one block each.
    std::vector<BYTE> payload = ScrambledBytes(32 + 8 + 8 + 8, 5);
    GetParam().forge(header, payload);
    std::vector<BYTE> file = DdsFile(header, payload);
    // The cut counts from the start of the file, header included. The minimum matters because
    // resize would otherwise grow the file; with the default of SIZE_MAX the length stays as it
    // is.
    file.resize(std::min(file.size(), GetParam().cutTo));
    EXPECT_EQ(Load(files.WriteBytes("forged.dds", file)), D3DXERR_INVALIDDATA);
    EXPECT_TRUE(NothingCreated());
}

// The sizes and level counts test the arithmetic as well as the limits. All-ones sides overflow
// 32-bit products. 16384 × 16384 in DXT1 would need 4096 · 4096 · 8 bytes, 128 MiB, against a
// payload of 56. An 8 × 8 picture has four levels, so a count of 5 is already one too many. The
// payload cases keep the header intact and leave 55, 32 and 0 bytes.
INSTANTIATE_TEST_SUITE_P(
    Headers, ForgedDdsTest,
    testing::Values(ForgeCase{"ShortHeader", [](DdsHeader&, std::vector<BYTE>&) {}, 100},
                    ForgeCase{"HeaderSize", [](DdsHeader& h, std::vector<BYTE>&) { h.size = 123; }},
                    ForgeCase{"PixelFormatSize", [](DdsHeader& h, std::vector<BYTE>&) { h.pixelFormatSize = 0; }},
                    ForgeCase{"ZeroWidth", [](DdsHeader& h, std::vector<BYTE>&) { h.width = 0; }},
                    ForgeCase{"ZeroHeight", [](DdsHeader& h, std::vector<BYTE>&) { h.height = 0; }},
                    ForgeCase{"HugeWidth", [](DdsHeader& h, std::vector<BYTE>&) { h.width = 1u << 20; }},
                    ForgeCase{"AllOnesSize", [](DdsHeader& h, std::vector<BYTE>&) { h.width = h.height = ~0u; }},
                    ForgeCase{"LargestSizeOnTinyData",
                              [](DdsHeader& h, std::vector<BYTE>&) { h.width = h.height = 16384; }},
                    ForgeCase{"LevelsBeyondTheChain", [](DdsHeader& h, std::vector<BYTE>&) { h.mipMapCount = 5; }},
                    ForgeCase{"AllOnesLevels", [](DdsHeader& h, std::vector<BYTE>&) { h.mipMapCount = ~0u; }},
                    ForgeCase{"LastLevelShortByOne", [](DdsHeader&, std::vector<BYTE>& p) { p.pop_back(); }},
                    ForgeCase{"OnlyTheTopLevel", [](DdsHeader&, std::vector<BYTE>& p) { p.resize(32); }},
                    ForgeCase{"NoTexels", [](DdsHeader&, std::vector<BYTE>& p) { p.clear(); }},
                    ForgeCase{"PremultipliedDxt2",
                              [](DdsHeader& h, std::vector<BYTE>&) { h.fourCC = MAKEFOURCC('D', 'X', 'T', '2'); }},
                    ForgeCase{"Dx10Header",
                              [](DdsHeader& h, std::vector<BYTE>&) { h.fourCC = MAKEFOURCC('D', 'X', '1', '0'); }},
                    ForgeCase{"NoPixelFormatFlags", [](DdsHeader& h, std::vector<BYTE>&) { h.pixelFormatFlags = 0; }},
                    ForgeCase{"TwentyFourBitRgb",
                              [](DdsHeader& h, std::vector<BYTE>& p) {
                                  // The whole header is replaced, so masks and flags are those of
                                  // a plain format and the bit count is the only thing wrong.
                                  h = DdsHeader::For(D3DFMT_X8R8G8B8, 8, 8, 4);
                                  h.bitCount = 24;
                                  // Four levels of 8 × 8 at 4 bytes per texel need 256 + 64 + 16 +
                                  // 4 = 340 bytes, so 1024 rules out missing data as the cause of
                                  // the refusal.
                                  p.resize(1024);
                              }},
                    ForgeCase{"AlphaMaskWithoutItsFlag",
                              [](DdsHeader& h, std::vector<BYTE>& p) {
                                  h = DdsHeader::For(D3DFMT_A4R4G4B4, 8, 8, 4);
                                  // Overwrites the flags while `alphaMask` stays as For() left it,
                                  // so the two contradict each other.
                                  h.pixelFormatFlags = 0x40;
                                  // More than the 128 + 32 + 8 + 2 = 170 bytes the four levels
                                  // need, so again the header alone must cause the refusal.
                                  p.resize(1024);
                              }},
                    ForgeCase{"CubeMap", [](DdsHeader& h, std::vector<BYTE>&) { h.caps2 = 0x200 | 0xFC00; }},
                    ForgeCase{"Volume", [](DdsHeader& h, std::vector<BYTE>&) { h.caps2 = 0x200000; }}),
    [](const testing::TestParamInfo<ForgeCase>& info) { return std::string(info.param.name); });

// The file is 128 + 56 = 184 bytes long, and every length from 0 to 183 is tried: cuts inside the
// magic, the header and each of the levels.
TEST_F(TextureLoadFixture, EveryCutOfADdsFileFailsAndTheWholeFileLoads)
{
    std::vector<BYTE> payload;
    const std::vector<BYTE> file = ScrambledDds(D3DFMT_DXT1, 8, 8, 4, &payload);
    LoadArgs args;
    args.mipLevels = D3DX_FROM_FILE;
    for (size_t length = 0; length < file.size(); ++length)
    {
        const std::vector<BYTE> cut(file.begin(), file.begin() + std::ptrdiff_t(length));
        EXPECT_EQ(Load(files.WriteBytes("cut.dds", cut), args), D3DXERR_INVALIDDATA) << "length " << length;
        EXPECT_EQ(texture, nullptr);
    }
    // Counted after the whole loop, so not one of the cut files got as far as creating a texture,
    // not even one released again.
    EXPECT_EQ(device->CountCalls("CreateTexture"), 0u);
    // The control: the uncut file loads with the same arguments, so the failures above come from
    // the missing bytes.
    EXPECT_EQ(Load(files.WriteBytes("whole.dds", file), args), S_OK);
}

TEST_F(TextureLoadFixture, AnyByteOfTheHeaderChangedLoadsOrFailsCleanly)
{
    // Each header byte in turn set to a few telling values: the load either succeeds with a texture or
    // fails with none; the sanitizers see any read outside the file.
    std::vector<BYTE> payload;
    const std::vector<BYTE> file = ScrambledDds(D3DFMT_A4R4G4B4, 8, 8, 4, &payload);
    LoadArgs args;
    args.mipLevels = D3DX_FROM_FILE;
    // Covers the 128 header bytes with four values each, 512 loads in all; the payload is left
    // alone. Where a byte already has the value, the file is unchanged and simply loads.
    for (size_t offset = 0; offset < 128; ++offset)
        for (BYTE value : {BYTE(0x00), BYTE(0x01), BYTE(0x7F), BYTE(0xFF)})
        {
            // Starts from the intact file each time, so changes do not pile up.
            std::vector<BYTE> changed = file;
            changed[offset] = value;
            const HRESULT result = Load(files.WriteBytes("changed.dds", changed), args);
            EXPECT_EQ(SUCCEEDED(result), texture != nullptr)
                << "offset " << offset << " value " << int(value);
            // Besides success only this one error code is accepted; a failed allocation or an
            // invalid call reported for a damaged file would fail the test.
            EXPECT_TRUE(SUCCEEDED(result) || result == D3DXERR_INVALIDDATA) << "offset " << offset;
        }
}
