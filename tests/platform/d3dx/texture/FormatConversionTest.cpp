// Conversion into each texture format: a known colour packed to the bits worked out by hand, and
// the block encoders on blocks whose best encoding can be found by hand.

#include "TextureLoadFixture.h"

namespace
{
DWORD ReadLittleEndian(const std::vector<BYTE>& bytes, size_t size)
{
    DWORD value = 0;
    for (size_t i = 0; i < size; ++i)
        value |= DWORD(bytes[i]) << (8 * i);
    return value;
}
} // namespace

struct PackCase
{
    const char* name;
    D3DFORMAT format;
    DWORD colour;
    DWORD expected;
    size_t bytes;
};

class PackTest : public TextureLoadFixture, public testing::WithParamInterface<PackCase>
{
};

TEST_P(PackTest, PacksTheColourToTheFormatsBits)
{
    const PackCase& c = GetParam();
    LoadArgs args;
    args.format = c.format;
    ASSERT_EQ(Load(files.WritePicture("c.png", PictureKind::Png, 2, 1, Texels(2, c.colour)), args), S_OK);
    EXPECT_EQ(TextureFormat(), c.format);
    const std::vector<BYTE> bytes = LevelBytes(texture, 0);
    ASSERT_EQ(bytes.size(), 2 * c.bytes);
    EXPECT_EQ(ReadLittleEndian(bytes, c.bytes), c.expected) << std::hex << ReadLittleEndian(bytes, c.bytes);
}

// 0x80C04020 rounded to nearest: at 5 bits R 192·31/255 = 23.3 → 23, G 64·31/255 = 7.8 → 8,
// B 32·31/255 = 3.9 → 4; G at 6 bits 64·63/255 = 15.8 → 16; at 4 bits A 128·15/255 = 7.5 → 8,
// R 11.3 → 11, G 3.8 → 4, B 1.9 → 2. One alpha bit is set from 128 up; X bits are set.
INSTANTIATE_TEST_SUITE_P(
    Formats, PackTest,
    testing::Values(PackCase{"A8R8G8B8", D3DFMT_A8R8G8B8, 0x80C04020u, 0x80C04020u, 4},
                    PackCase{"X8R8G8B8", D3DFMT_X8R8G8B8, 0x80C04020u, 0xFFC04020u, 4},
                    PackCase{"R5G6B5", D3DFMT_R5G6B5, 0x80C04020u, 23u << 11 | 16u << 5 | 4u, 2},
                    PackCase{"X1R5G5B5", D3DFMT_X1R5G5B5, 0x80C04020u, 0x8000u | 23u << 10 | 8u << 5 | 4u, 2},
                    PackCase{"X1R5G5B5Black", D3DFMT_X1R5G5B5, 0x00000000u, 0x8000u, 2},
                    PackCase{"A1R5G5B5HalfAlpha", D3DFMT_A1R5G5B5, 0x80C04020u,
                             0x8000u | 23u << 10 | 8u << 5 | 4u, 2},
                    PackCase{"A1R5G5B5BelowHalf", D3DFMT_A1R5G5B5, 0x7FC04020u, 23u << 10 | 8u << 5 | 4u, 2},
                    PackCase{"A4R4G4B4", D3DFMT_A4R4G4B4, 0x80C04020u, 8u << 12 | 11u << 8 | 4u << 4 | 2u, 2},
                    PackCase{"R5G6B5White", D3DFMT_R5G6B5, 0xFFFFFFFFu, 0xFFFFu, 2}),
    [](const testing::TestParamInfo<PackCase>& info) { return std::string(info.param.name); });

struct BlockCase
{
    const char* name;
    D3DFORMAT format;
    Texels texels; // 4 × 4
    std::vector<BYTE> expected;
};

class BlockEncodeTest : public TextureLoadFixture, public testing::WithParamInterface<BlockCase>
{
};

TEST_P(BlockEncodeTest, EncodesTheBlockAsWorkedOut)
{
    const BlockCase& c = GetParam();
    LoadArgs args;
    args.format = c.format;
    ASSERT_EQ(Load(files.WritePicture("b.png", PictureKind::Png, 4, 4, c.texels), args), S_OK);
    EXPECT_EQ(TextureFormat(), c.format);
    EXPECT_EQ(LevelBytes(texture, 0), c.expected);
}

Texels Columns(DWORD c0, DWORD c1, DWORD c2, DWORD c3)
{
    const DWORD row[4] = {c0, c1, c2, c3};
    Texels texels(16);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = row[i % 4];
    return texels;
}

// Red on the left half, blue on the right, alpha 17·i at texel i.
Texels RedBlueWithAlphaRamp()
{
    Texels texels = Columns(0xFF0000u, 0xFF0000u, 0x0000FFu, 0x0000FFu);
    for (DWORD i = 0; i < 16; ++i)
        texels[i] |= (17 * i) << 24;
    return texels;
}

Texels WhiteOverTwoAlphas()
{
    Texels texels(16, 0xE0FFFFFFu);
    for (int i = 8; i < 16; ++i)
        texels[i] = 0x20FFFFFFu;
    return texels;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockEncodeTest,
    testing::Values(
        // Alpha 17·i is nibble i. Red falls as blue rises, so the endpoints are the corners (255, 0, 0) →
        // 0xF800 and (0, 0, 255) → 0x001F; red texels take index 0, blue index 1: 0b01010000 per row.
        BlockCase{
            "Dxt3RedBlue",
            D3DFMT_DXT3,
            RedBlueWithAlphaRamp(),
            {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x00, 0xF8, 0x1F, 0x00, 0x50, 0x50, 0x50, 0x50}},
        // Red 255, 170, 85, 0 are the four colours between 0xF800 and 0: c2 = (2·255 + 0)/3 = 170,
        // c3 = 255/3 = 85, so the columns take indices 0, 2, 3, 1: 0 | 2 << 2 | 3 << 4 | 1 << 6 = 0x78.
        BlockCase{
            "Dxt3RedRamp",
            D3DFMT_DXT3,
            Columns(0xFFFF0000u, 0xFFAA0000u, 0xFF550000u, 0xFF000000u),
            {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xF8, 0x00, 0x00, 0x78, 0x78, 0x78, 0x78}},
        // Transparent texels need the three-colour form: equal endpoints (green 0x07E0), index 3 for the
        // two transparent columns, 0 for the green ones: 0b00001111 per row.
        BlockCase{"Dxt1Transparent",
                  D3DFMT_DXT1,
                  Columns(0x00123456u, 0x00FFFFFFu, 0xFF00FF00u, 0xFF00FF00u),
                  {0xE0, 0x07, 0xE0, 0x07, 0x0F, 0x0F, 0x0F, 0x0F}},
        // Alphas 0xE0 (rows 0–1) and 0x20 (rows 2–3) are the endpoints; texels 8..15 take index 1, the 3-bit
        // indices at bits 24, 27, …, 45: bytes 0x49, 0x92, 0x24. White: both endpoints 0xFFFF, index 0.
        BlockCase{"Dxt5TwoAlphas",
                  D3DFMT_DXT5,
                  WhiteOverTwoAlphas(),
                  {0xE0, 0x20, 0x00, 0x00, 0x00, 0x49, 0x92, 0x24, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00,
                   0x00}}),
    [](const testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

TEST_F(TextureLoadFixture, Dxt3OfASmallPictureRepeatsItsEdgeTexels)
{
    // A 2 × 1 picture fills one block; the padding repeats the edge, so no third colour appears.
    LoadArgs args;
    args.format = D3DFMT_DXT3;
    ASSERT_EQ(Load(files.WritePicture("s.png", PictureKind::Png, 2, 1, {0xFFFF0000u, 0x880000FFu}), args),
              S_OK);
    const std::vector<BYTE> bytes = LevelBytes(texture, 0);
    // Alpha nibbles: columns 0, 2, 3 of each row follow their texel: 15, 8, 8, 8 → bytes 0x8F, 0x88.
    EXPECT_EQ(bytes, (std::vector<BYTE>{0x8F, 0x88, 0x8F, 0x88, 0x8F, 0x88, 0x8F, 0x88, 0x00, 0xF8, 0x1F,
                                        0x00, 0x54, 0x54, 0x54, 0x54}));
}
