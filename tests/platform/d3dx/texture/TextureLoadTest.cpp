// Loading pictures (PNG, BMP, TGA, JPEG): sizes, formats, the device call, scaling, mip chains,
// colour keys and every way a file can fail to load.

#include "TextureLoadFixture.h"
#include "support/Fifo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace
{
// An opaque texel with only red set, so that expected values can be worked out for a single
// channel. The argument must stay below 256.
DWORD Red(DWORD r)
{
    return 0xFF000000u | r << 16;
}

// Distinct texels with every channel in use, alpha included.
Texels Pattern(UINT width, UINT height)
{
    // The channels stay within their bytes up to 15 texels across and 6 down; beyond that a
    // product spills into its neighbour or blue goes below zero. The texel at x = 1, y = 2 is
    // 0x801060DF: alpha 0x40 + 0x40, red 0x10, green 0x60, blue 0xF0 - 0x11.
    Texels texels;
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x)
            texels.push_back(DWORD(0x40 + 0x20 * y) << 24 | DWORD(0x10 * x) << 16 | DWORD(0x30 * y) << 8 |
                             DWORD(0xF0 - 0x11 * x));
    return texels;
}

// Gives the texels expected back from a three-channel file, which stores no alpha and reads back
// with 0xFF there.
Texels Opaque(Texels texels)
{
    for (DWORD& t : texels)
        t |= 0xFF000000u;
    return texels;
}

// The largest difference in any one channel, alpha included: 0xFF3080C0 against 0xFF3284BF differs
// by 0, 2, 4 and 1, so the result is 4.
int ChannelDistance(DWORD a, DWORD b)
{
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return worst;
}
} // namespace

// ---- Picture kinds ----

struct PictureCase
{
    // Becomes the end of the test's name, so it must be unique in the suite and made of letters
    // and digits.
    const char* name;
    PictureKind kind;
    int channels;
    // Expected of both the texture and the reported information, as the load asks for the file's
    // own format.
    D3DFORMAT format;
    D3DXIMAGE_FILEFORMAT fileFormat;
};

class PictureKindTest : public TextureLoadFixture, public testing::WithParamInterface<PictureCase>
{
};

// Checks a load with default arguments twice over: once through the texture itself and once
// through the information filled in beside it.
TEST_P(PictureKindTest, LoadsAtTheFilesSizeInTheFilesFormatWithItsTexels)
{
    const PictureCase& c = GetParam();
    // The 5 × 3 size has odd sides that are not powers of two, so a swapped side or a rounded-up
    // size shows.
    const Texels source = c.channels == 4 ? Pattern(5, 3) : Opaque(Pattern(5, 3));
    // The file name has no extension, so the kind has to be recognised from the contents.
    ASSERT_EQ(Load(files.WritePicture("picture", c.kind, 5, 3, source, c.channels)), S_OK);

    EXPECT_EQ(LevelSizeOf(texture, 0), std::make_pair(5u, 3u));
    EXPECT_EQ(texture->GetLevelCount(), 1u);
    EXPECT_EQ(TextureFormat(), c.format);
    EXPECT_EQ(LevelTexels(texture, 0), source);
    EXPECT_EQ(info.Width, 5u);
    EXPECT_EQ(info.Height, 3u);
    EXPECT_EQ(info.Depth, 1u);
    EXPECT_EQ(info.MipLevels, 1u);
    EXPECT_EQ(info.Format, c.format);
    EXPECT_EQ(info.ResourceType, D3DRTYPE_TEXTURE);
    EXPECT_EQ(info.ImageFileFormat, c.fileFormat);
}

// JPEG has a test of its own, because its lossy coding cannot pass the exact texel comparison made
// here.
INSTANTIATE_TEST_SUITE_P(
    Files, PictureKindTest,
    testing::Values(PictureCase{"PngRgba", PictureKind::Png, 4, D3DFMT_A8R8G8B8, D3DXIFF_PNG},
                    PictureCase{"PngRgb", PictureKind::Png, 3, D3DFMT_X8R8G8B8, D3DXIFF_PNG},
                    PictureCase{"BmpRgb", PictureKind::Bmp, 3, D3DFMT_X8R8G8B8, D3DXIFF_BMP},
                    PictureCase{"TgaRgba", PictureKind::Tga, 4, D3DFMT_A8R8G8B8, D3DXIFF_TGA},
                    PictureCase{"TgaRgb", PictureKind::Tga, 3, D3DFMT_X8R8G8B8, D3DXIFF_TGA}),
    [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

TEST_F(TextureLoadFixture, JpegLoadsCloseToItsColours)
{
    // Two flat halves, so the lossy coding leaves each far from the edge nearly exact.
    Texels source(16 * 8);
    // The remainder by 16 is the column: columns 0 to 7 take the first colour and 8 to 15 the
    // second.
    for (UINT i = 0; i < source.size(); ++i)
        source[i] = i % 16 < 8 ? 0xFF3080C0u : 0xFFE0A020u;
    ASSERT_EQ(Load(files.WritePicture("photo.jpg", PictureKind::Jpeg, 16, 8, source)), S_OK);
    EXPECT_EQ(TextureFormat(), D3DFMT_X8R8G8B8);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_JPG);
    const Texels loaded = LevelTexels(texture, 0);
    ASSERT_EQ(loaded.size(), source.size());
    // Row 4, column 2 lies well inside the left half, and column 13 below well inside the right
    // one. Up to 4 steps per channel are allowed for the coding's rounding.
    EXPECT_LE(ChannelDistance(loaded[4 * 16 + 2], 0xFF3080C0u), 4);
    EXPECT_LE(ChannelDistance(loaded[4 * 16 + 13], 0xFFE0A020u), 4);
    EXPECT_EQ(loaded[0] >> 24, 0xFFu);
}

TEST_F(TextureLoadFixture, EverySizeThatMeansFromTheFileTakesTheFilesSize)
{
    const std::string path = files.WritePicture("s.png", PictureKind::Png, 5, 3, Pattern(5, 3));
    // Each pass loads into the same slot, as Load releases the texture of the pass before.
    for (UINT size : {0u, D3DX_DEFAULT, D3DX_DEFAULT_NONPOW2, D3DX_FROM_FILE})
    {
        LoadArgs args;
        args.width = size;
        args.height = size;
        ASSERT_EQ(Load(path, args), S_OK) << std::hex << size;
        EXPECT_EQ(LevelSizeOf(texture, 0), std::make_pair(5u, 3u)) << std::hex << size;
    }
    // Only the width is given here; the height keeps its default and so still comes from the file.
    LoadArgs args;
    args.width = 2;
    ASSERT_EQ(Load(path, args), S_OK);
    EXPECT_EQ(LevelSizeOf(texture, 0), std::make_pair(2u, 3u)) << "each side on its own";
}

TEST_F(TextureLoadFixture, CreatesTheTextureThroughTheDeviceWithTheCallersUsageAndPool)
{
    // Neither value is the default in LoadArgs, so a loader that ignored the arguments would be
    // noticed.
    LoadArgs args;
    args.usage = D3DUSAGE_DYNAMIC;
    args.pool = D3DPOOL_SYSTEMMEM;
    ASSERT_EQ(Load(files.WritePicture("a.png", PictureKind::Png, 6, 2, Pattern(6, 2)), args), S_OK);
    ASSERT_EQ(device->CountCalls("CreateTexture"), 1u);
    // The count checked just above guarantees a match, so the iterator can be dereferenced. The
    // recorded arguments follow the order of CreateTexture: width, height, levels, usage, format,
    // pool.
    const RecordedCall& call =
        *std::find_if(device->Calls().begin(), device->Calls().end(),
                      [](const RecordedCall& c) { return std::string(c.name) == "CreateTexture"; });
    EXPECT_EQ(call.args[0], 6u);
    EXPECT_EQ(call.args[1], 2u);
    EXPECT_EQ(call.args[2], 1u);
    EXPECT_EQ(call.args[3], D3DUSAGE_DYNAMIC);
    EXPECT_EQ(call.args[4], DWORD(D3DFMT_A8R8G8B8));
    EXPECT_EQ(call.args[5], DWORD(D3DPOOL_SYSTEMMEM));
}

TEST_F(TextureLoadFixture, TheScenesCallMakesThreeDxt3LevelsOfAFlatPicture)
{
    // 0x336699 at 5:6:5 bits: R 51·31/255 = 6.2 → 6, G 102·63/255 = 25.2 → 25, B 153·31/255 = 18.6 → 19,
    // so the endpoint is 6 << 11 | 25 << 5 | 19 = 0x3333; alpha 255 is nibble 15 everywhere.
    const std::string path =
        files.WritePicture("flat.png", PictureKind::Png, 8, 8, Texels(64, 0xFF336699u), 3);
    // Called directly and not through Load, so that the null information pointer is covered too;
    // Load passes the fixture's own.
    const HRESULT result = D3DXCreateTextureFromFileExA(device, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 3,
                                                        0, D3DFMT_DXT3, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                        D3DX_DEFAULT, 0, nullptr, nullptr, &texture);
    ASSERT_EQ(result, S_OK);
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    // A DXT3 block is 8 bytes of alpha nibbles, then two little-endian 5:6:5 endpoints, then 4
    // bytes of two-bit indices. A flat colour gives equal endpoints, and index 0 for each texel
    // picks the first.
    const std::vector<BYTE> block = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0x33, 0x33, 0x33, 0x33, 0x00, 0x00, 0x00, 0x00};
    // Blocks cover 4 × 4 texels: the 8 × 8 level takes four and the 4 × 4 level one, while the 2 ×
    // 2 level still takes up a whole block.
    const UINT blocks[3] = {4, 1, 1};
    for (UINT level = 0; level < 3; ++level)
    {
        EXPECT_EQ(LevelSizeOf(texture, level), std::make_pair(8u >> level, 8u >> level));
        const std::vector<BYTE> bytes = LevelBytes(texture, level);
        ASSERT_EQ(bytes.size(), blocks[level] * 16u);
        for (UINT b = 0; b < blocks[level]; ++b)
            EXPECT_EQ(std::vector<BYTE>(bytes.begin() + b * 16, bytes.begin() + b * 16 + 16), block)
                << "level " << level << " block " << b;
    }
}

// ---- Scaling the top level ----

struct ResampleCase
{
    const char* name;
    UINT width, height;
    // The red values of the source row by row, width × height of them; the test makes opaque
    // texels from them.
    std::vector<DWORD> reds;
    UINT targetWidth, targetHeight;
    DWORD filter;
    // The whole target level row by row, targetWidth × targetHeight texels, compared exactly.
    Texels expected;
};

class ResampleTest : public TextureLoadFixture, public testing::WithParamInterface<ResampleCase>
{
};

// Runs one source through one filter and compares the whole result, so both the choice of source
// texels and the rounding count.
TEST_P(ResampleTest, ScalesTheTopLevelToTheRequestedSize)
{
    const ResampleCase& c = GetParam();
    Texels source;
    for (DWORD r : c.reds)
        source.push_back(Red(r));
    LoadArgs args;
    args.width = c.targetWidth;
    args.height = c.targetHeight;
    args.filter = c.filter;
    // A format with alpha is asked for so that transparent padding reads back as 0 and can be told
    // from opaque black.
    args.format = D3DFMT_A8R8G8B8;
    ASSERT_EQ(Load(files.WritePicture("in.png", PictureKind::Png, c.width, c.height, source), args), S_OK);
    EXPECT_EQ(LevelSizeOf(texture, 0), std::make_pair(c.targetWidth, c.targetHeight));
    EXPECT_EQ(LevelTexels(texture, 0), c.expected);
    EXPECT_EQ(info.Width, c.width) << "the information describes the file";
}

// The default and linear filters are held to area-weighted means here, just like box. The 3 × 1
// target over a 2 × 2 source tests both halves of the unfiltered case: the second row is cut off
// and the third column is padded.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ResampleTest,
    testing::Values(
        // Each target texel the mean of the 2×2 it covers: (0+20+80+100)/4 = 50, (40+60+120+140)/4 = 90,
        // (160+180+240+250)/4 = 207.5 → 208, (200+220+250+255)/4 = 231.25 → 231.
        ResampleCase{"BoxHalves",
                     4,
                     4,
                     {0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 240, 250, 250, 255},
                     2,
                     2,
                     D3DX_DEFAULT,
                     {Red(50), Red(90), Red(208), Red(231)}},
        // Doubling covers half a source texel each: plain repetition.
        ResampleCase{
            "BoxDoubles", 2, 1, {10, 200}, 4, 1, D3DX_FILTER_BOX, {Red(10), Red(10), Red(200), Red(200)}},
        // 3 → 2: target 0 covers source [0, 1.5): (2·0 + 30)/3 = 10; target 1: (30 + 2·90)/3 = 70.
        ResampleCase{"BoxThirds", 3, 1, {0, 30, 90}, 2, 1, D3DX_FILTER_LINEAR, {Red(10), Red(70)}},
        // Point takes the texel under each target texel's top-left corner: sources 0 and 2.
        ResampleCase{"Point", 4, 1, {5, 6, 7, 8}, 2, 1, D3DX_FILTER_POINT, {Red(5), Red(7)}},
        // No filter: the top-left corner kept, the rest transparent black.
        ResampleCase{"NoneCropsAndPads", 2, 2, {1, 2, 3, 4}, 3, 1, D3DX_FILTER_NONE, {Red(1), Red(2), 0}}),
    [](const testing::TestParamInfo<ResampleCase>& info) { return std::string(info.param.name); });

// ---- Mip chains ----

class MipChainTest : public TextureLoadFixture
{
protected:
    // Red 0..150 across and down, green its mirror, blue flat, alpha in two halves.
    static Texels Source()
    {
        // The last value breaks the even step of ten: with 152 the bottom right square has a mean
        // of 125.5, which shows how halves are rounded, where 150 would give exactly 125.
        const DWORD reds[16] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 152};
        Texels texels;
        // The first eight texels are the two top rows, so the two alphas do not mix in level 1 and
        // meet first in level 2.
        for (int i = 0; i < 16; ++i)
            texels.push_back(DWORD(i < 8 ? 0xFF : 0x81) << 24 | reds[i] << 16 | (255 - reds[i]) << 8 | 0x40);
        return texels;
    }
};

TEST_F(MipChainTest, EachLevelIsTheBoxMeanOfTheLevelAbove)
{
    LoadArgs args;
    // Asks for the full chain, which for 4 × 4 is 4, 2 and 1 texels a side.
    args.mipLevels = D3DX_DEFAULT;
    args.format = D3DFMT_A8R8G8B8;
    ASSERT_EQ(Load(files.WritePicture("chain.png", PictureKind::Png, 4, 4, Source()), args), S_OK);
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    EXPECT_EQ(LevelTexels(texture, 0), Source());
    // Red: (0+10+40+50)/4 = 25, (20+30+60+70)/4 = 45, (80+90+120+130)/4 = 105, (100+110+140+152)/4 = 125.5
    // → 126; green is 255 minus each sum's mean: 230, 210, 150, 129.5 → 130 (rounded up as well).
    // Alpha: top row of blocks 0xFF, bottom 0x81; blue stays.
    EXPECT_EQ(LevelTexels(texture, 1), (Texels{0xFF19E640u, 0xFF2DD240u, 0x81699640u, 0x817E8240u}));
    // From level 1: red (25+45+105+126)/4 = 75.25 → 75; green (230+210+150+130)/4 = 180;
    // alpha (255+255+129+129)/4 = 192.
    EXPECT_EQ(LevelTexels(texture, 2), (Texels{0xC04BB440u}));
}

// With point filtering nothing is averaged, so the texels of every level must be found unchanged
// in the source.
TEST_F(MipChainTest, PointMipFilterTakesTheTopLeftTexelOfEachSquare)
{
    LoadArgs args;
    args.mipLevels = 3;
    args.format = D3DFMT_A8R8G8B8;
    args.mipFilter = D3DX_FILTER_POINT;
    ASSERT_EQ(Load(files.WritePicture("chain.png", PictureKind::Png, 4, 4, Source()), args), S_OK);
    const Texels s = Source();
    // In rows of four, indices 0, 2, 8 and 10 are the corners (0, 0), (2, 0), (0, 2) and (2, 2) of
    // the four squares.
    EXPECT_EQ(LevelTexels(texture, 1), (Texels{s[0], s[2], s[8], s[10]}));
    EXPECT_EQ(LevelTexels(texture, 2), (Texels{s[0]}));
}

// Each side halves on its own, rounds down and stops at 1: 5 × 2 becomes 2 × 1 and then 1 × 1.
// Five columns do not split evenly over two, so the flat colour also shows that the weights of
// each target texel add up to one.
TEST_F(MipChainTest, OddSizesHalveDownToOneByOne)
{
    LoadArgs args;
    args.mipLevels = D3DX_DEFAULT;
    args.format = D3DFMT_A8R8G8B8;
    ASSERT_EQ(Load(files.WritePicture("odd.png", PictureKind::Png, 5, 2, Texels(10, 0x80402010u)), args),
              S_OK);
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    EXPECT_EQ(LevelSizeOf(texture, 1), std::make_pair(2u, 1u));
    EXPECT_EQ(LevelSizeOf(texture, 2), std::make_pair(1u, 1u));
    EXPECT_EQ(LevelTexels(texture, 1), (Texels{0x80402010u, 0x80402010u})) << "a flat picture stays flat";
    EXPECT_EQ(LevelTexels(texture, 2), (Texels{0x80402010u}));
}

// One picture size with the number of levels asked for and the number the texture must have. There
// is no name field, so gtest numbers these cases.
struct LevelCountCase
{
    UINT width, height, requested, expected;
};

class LevelCountTest : public TextureLoadFixture, public testing::WithParamInterface<LevelCountCase>
{
};

// The request is an upper bound, not a promise: the count ends where the chain reaches 1 × 1.
TEST_P(LevelCountTest, MakesTheRequestedLevelsUpToTheFullChain)
{
    const LevelCountCase& c = GetParam();
    LoadArgs args;
    args.mipLevels = c.requested;
    const std::string path =
        files.WritePicture("p.png", PictureKind::Png, c.width, c.height, Pattern(c.width, c.height));
    ASSERT_EQ(Load(path, args), S_OK);
    EXPECT_EQ(texture->GetLevelCount(), c.expected);
    EXPECT_EQ(info.MipLevels, 1u) << "a picture holds one level";
}

// The full chain follows the longer side, so 8 × 2 has 4 levels: 8, 4, 2 and 1 across. For 4 × 4
// both 0 and the default mean all 3 levels and a request for 9 is cut to 3, while D3DX_FROM_FILE
// takes the single level the picture has.
INSTANTIATE_TEST_SUITE_P(Counts, LevelCountTest,
                         testing::Values(LevelCountCase{4, 4, D3DX_DEFAULT, 3}, LevelCountCase{4, 4, 0, 3},
                                         LevelCountCase{4, 4, 2, 2}, LevelCountCase{4, 4, 9, 3},
                                         LevelCountCase{4, 4, D3DX_FROM_FILE, 1},
                                         LevelCountCase{8, 2, D3DX_DEFAULT, 4}, LevelCountCase{1, 1, 3, 1}));

// ---- Colour key ----

TEST_F(TextureLoadFixture, ColorKeyMakesMatchingTexelsTransparentBlackInAFormatWithAlpha)
{
    // The third texel misses the key by one step of blue and must survive, so the match is exact.
    // The file stores no alpha, and its texels still match a key whose alpha is 0xFF.
    const Texels source = {0xFFFF00FFu, 0xFF123456u, 0xFFFF00FEu, 0xFFFF00FFu};
    LoadArgs args;
    args.colorKey = 0xFFFF00FFu;
    ASSERT_EQ(Load(files.WritePicture("keyed.bmp", PictureKind::Bmp, 2, 2, source, 3), args), S_OK);
    EXPECT_EQ(TextureFormat(), D3DFMT_A8R8G8B8) << "the file has no alpha; the key needs some";
    EXPECT_EQ(LevelTexels(texture, 0), (Texels{0, 0xFF123456u, 0xFFFF00FEu, 0}));
    // The information keeps the file's own format even though the texture was given another.
    EXPECT_EQ(info.Format, D3DFMT_X8R8G8B8);
}

// The order shows in the result: filtering first would mix the key colour into level 1, with green
// (3·64 + 255)/4 = 111.75 where 48 is expected.
TEST_F(TextureLoadFixture, ColorKeyIsAppliedBeforeTheMipLevelsAreFiltered)
{
    const Texels source = {0xFF404040u, 0xFF00FF00u, 0xFF404040u, 0xFF404040u};
    LoadArgs args;
    args.colorKey = 0xFF00FF00u;
    args.mipLevels = 2;
    ASSERT_EQ(Load(files.WritePicture("keyed.png", PictureKind::Png, 2, 2, source, 3), args), S_OK);
    // (3·0x40 + 0)/4 = 48 = 0x30 in each colour, (3·255 + 0)/4 = 191.25 → 0xBF alpha.
    EXPECT_EQ(LevelTexels(texture, 1), (Texels{0xBF303030u}));
}

// A keyed texel becomes 0 in all channels, but X8R8G8B8 has no alpha to keep, so it reads back as
// opaque black. The neighbour one step of blue away stays as it was.
TEST_F(TextureLoadFixture, ColorKeyInAFormatWithoutAlphaLeavesBlack)
{
    LoadArgs args;
    args.colorKey = 0xFF0000FFu;
    args.format = D3DFMT_X8R8G8B8;
    ASSERT_EQ(Load(files.WritePicture("k.png", PictureKind::Png, 2, 1, {0xFF0000FFu, 0xFF0000FEu}), args),
              S_OK);
    EXPECT_EQ(LevelTexels(texture, 0), (Texels{0xFF000000u, 0xFF0000FEu}));
}

// ---- Paths and failures ----

TEST_F(TextureLoadFixture, OpensAWindowsPathWithBackslashesAndAnotherLetterCase)
{
    // The file is written with forward slashes and mixed case, then asked for with neither, so on
    // a file system that minds case the loader has to find the real name itself.
    files.WritePicture("Data/Textures/Bark.png", PictureKind::Png, 2, 2, Pattern(2, 2));
    ASSERT_EQ(Load(files.Folder() + "\\DATA\\textures\\bark.PNG"), S_OK);
    EXPECT_EQ(LevelTexels(texture, 0), Pattern(2, 2));
}

TEST_F(TextureLoadFixture, AMissingFileFailsWithNotFoundAndCreatesNothing)
{
    // A marker value that the failed load must leave alone.
    info.Width = 1234;
    EXPECT_EQ(Load(files.PathOf("absent.png")), D3DERR_NOTFOUND);
    EXPECT_TRUE(NothingCreated());
    EXPECT_EQ(info.Width, 1234u) << "the information is written only for a texture made";
}

TEST_F(TextureLoadFixture, AFolderIsNotAFileThatReads)
{
    // The folder has a picture's name, so only an attempt to read it can tell it from a file.
    std::filesystem::create_directories(files.PathOf("folder.png"));
    EXPECT_EQ(Load(files.PathOf("folder.png")), D3DERR_NOTFOUND);
    EXPECT_TRUE(NothingCreated());
}

// Opening a FIFO for reading normally waits until some process opens it for writing, so a plain
// open would hang the load.
TEST_F(TextureLoadFixture, AFifoIsRefusedAsNotFoundWithoutWaitingForAWriter)
{
    const Fifo fifo(files.PathOf("pipe.png"));
    ASSERT_TRUE(fifo.Made());
    // Starts as success, so the check below fails if the load never gets to store its result.
    HRESULT result = S_OK;
    EXPECT_TRUE(fifo.ReturnsWithoutBlocking([&] { result = Load(fifo.Path()); }));
    EXPECT_EQ(result, D3DERR_NOTFOUND);
    EXPECT_TRUE(NothingCreated());
}

// A file's contents that must be refused, under the name the case carries in the test output.
struct GarbageCase
{
    const char* name;
    std::vector<BYTE> bytes;
};

class GarbageFileTest : public TextureLoadFixture, public testing::WithParamInterface<GarbageCase>
{
};

// The file name gives no hint of a kind, so the refusal has to come from the bytes. These files do
// exist and can be read, hence invalid data and not the error for a missing file.
TEST_P(GarbageFileTest, FailsWithInvalidDataAndCreatesNothing)
{
    EXPECT_EQ(Load(files.WriteBytes("file", GetParam().bytes)), D3DXERR_INVALIDDATA);
    EXPECT_TRUE(NothingCreated());
}

// The bytes up to the first zero; the terminator is left out.
std::vector<BYTE> Text(const char* text)
{
    return std::vector<BYTE>(text, text + std::strlen(text));
}

// Fills up with 0x40 to the given size, which must not be below the present one, or the end would
// be cut off. The 6 bytes of GIF89a padded to 40 are followed by 34 filler bytes.
std::vector<BYTE> Padded(std::vector<BYTE> bytes, size_t size)
{
    bytes.resize(size, 0x40);
    return bytes;
}

// The Pnm case is a complete picture, 11 bytes of header and 4 · 4 · 3 = 48 of texels, so it is
// its format that gets it refused and not its length.
INSTANTIATE_TEST_SUITE_P(
    Files, GarbageFileTest,
    testing::Values(GarbageCase{"Empty", {}}, GarbageCase{"Text", Text("just some words, not a picture\n")},
                    GarbageCase{"Scrambled", ScrambledBytes(300, 7)},
                    GarbageCase{"PngSignatureOnly", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}},
                    GarbageCase{"BmpMagicThenJunk",
                                []
                                {
                                    // The two magic bytes are right and the 60 after them are not,
                                    // so recognising the signature is not enough to accept the
                                    // file.
                                    std::vector<BYTE> b = Text("BM");
                                    const std::vector<BYTE> junk = ScrambledBytes(60, 3);
                                    b.insert(b.end(), junk.begin(), junk.end());
                                    return b;
                                }()},
                    // A plausible TGA header for 64 × 64 at 32 bits, and nothing after it.
                    GarbageCase{"TgaHeaderOnly", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 64, 0, 32, 8}},
                    // Formats stb_image knows that this loader does not take.
                    GarbageCase{"Gif", Padded(Text("GIF89a"), 40)},
                    GarbageCase{"Pnm", Padded(Text("P6\n4 4\n255\n"), 59)}),
    [](const testing::TestParamInfo<GarbageCase>& info) { return std::string(info.param.name); });

// A picture kind to be cut short at every length, except within a tail that decoding does not
// depend on.
struct CutCase
{
    const char* name;
    PictureKind kind;
    int channels;
    size_t unneededTail; // bytes at the end a decoder may do without
};

class PictureCutTest : public TextureLoadFixture, public testing::WithParamInterface<CutCase>
{
};

// Writes one whole picture, reads it back and then loads ever longer beginnings of it. Each must
// fail with the same error, hand out no texture and never reach the device.
TEST_P(PictureCutTest, EveryCutOfAPictureFailsCleanly)
{
    const CutCase& c = GetParam();
    // stb_image_write run-length encodes TGA files unless told otherwise, which is why that case
    // is named TgaRle.
    const std::string whole = files.WritePicture("whole", c.kind, 7, 5, Pattern(7, 5), c.channels);
    std::vector<BYTE> bytes(std::filesystem::file_size(whole));
    std::FILE* file = std::fopen(whole.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    // The tail is added on the left because subtracting it from an unsigned size could wrap round.
    // With a tail of 0 the longest cut lacks one byte; with the PNG's 12 it lacks 13.
    for (size_t length = 0; length + c.unneededTail < bytes.size(); ++length)
    {
        const std::vector<BYTE> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(length));
        // The same file is written over each time; opening it for output empties it, so it holds
        // exactly the bytes of this cut.
        EXPECT_EQ(Load(files.WriteBytes("cut", cut)), D3DXERR_INVALIDDATA) << "length " << length;
        EXPECT_EQ(texture, nullptr);
    }
    // The recorded calls add up over the whole loop, so a single check covers every length.
    EXPECT_EQ(device->CountCalls("CreateTexture"), 0u);
}

// The last 12 bytes of a PNG, its end chunk, are left out of the cuts; every cut of a JPEG fails,
// one that loses only its end marker included.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PictureCutTest,
    testing::Values(CutCase{"Png", PictureKind::Png, 4, 12}, CutCase{"Bmp", PictureKind::Bmp, 3, 0},
                    CutCase{"TgaRle", PictureKind::Tga, 4, 0}, CutCase{"Jpeg", PictureKind::Jpeg, 3, 0}),
    [](const testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

TEST_F(TextureLoadFixture, BadArgumentsFailWithInvalidCallAndCreateNothing)
{
    const std::string path = files.WritePicture("ok.png", PictureKind::Png, 4, 4, Pattern(4, 4));
    // An address that must never be followed. It only shows whether the call overwrites the slot,
    // and Load cannot be used here because it would first release what the slot holds.
    auto* const stale = reinterpret_cast<IDirect3DTexture9*>(0x1);
    texture = stale;
    EXPECT_EQ(D3DXCreateTextureFromFileExA(nullptr, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                           D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                           nullptr, nullptr, &texture),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr) << "the result is cleared even when the call fails";
    // The remaining pointers are tested one by one: here the path is null, and in the next call
    // the place for the result.
    EXPECT_EQ(D3DXCreateTextureFromFileExA(device, nullptr, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                           D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                           &texture),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateTextureFromFileExA(device, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                           D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                           nullptr, nullptr, nullptr),
              D3DERR_INVALIDCALL);

    struct Case
    {
        const char* what;
        LoadArgs args;
    };
    // Each case starts from the default arguments, which load this file without trouble, and
    // spoils a single one, so the refusal can only come from that.
    std::vector<Case> cases(5);
    cases[0] = {"a format with no converter", {}};
    cases[0].args.format = D3DFMT_R8G8B8;
    cases[1] = {"a filter kind beyond box", {}};
    // The kinds end with D3DX_FILTER_BOX, which is 5, so 6 is the first value past them.
    cases[1].args.filter = 6;
    cases[2] = {"a mip filter of kind 0", {}};
    // Only one level is asked for, so the mip filter is checked even when no mip level would be
    // made.
    cases[2].args.mipFilter = 0;
    cases[3] = {"a width beyond any texture", {}};
    cases[3].args.width = 20000;
    cases[4] = {"a height beyond any texture", {}};
    // With the file's width of 4 and 4 bytes a texel this height needs far more than 32 bits can
    // count, so it has to be refused before a size is computed from it.
    cases[4].args.height = 0x7FFFFFFF;
    for (const Case& c : cases)
    {
        EXPECT_EQ(Load(path, c.args), D3DERR_INVALIDCALL) << c.what;
        EXPECT_TRUE(NothingCreated()) << c.what;
    }
}

// The low bits of a filter name its kind and the higher ones are options, so the check for a valid
// kind must mask them off first.
TEST_F(TextureLoadFixture, FilterFlagsAboveTheKindAreAccepted)
{
    LoadArgs args;
    args.filter = D3DX_FILTER_POINT | 0x00080000;  // dithered
    args.mipFilter = D3DX_FILTER_BOX | 0x00030000; // mirrored in u and v
    // A second level is needed for the mip filter to have any work.
    args.mipLevels = 2;
    EXPECT_EQ(Load(files.WritePicture("f.png", PictureKind::Png, 4, 4, Pattern(4, 4)), args), S_OK);
}

// Follows the references over a texture's life: the load leaves one on the texture, and the
// texture keeps one on the device until it goes.
TEST_F(TextureLoadFixture, TheTextureHoldsTheOnlyReferenceAndReleasesTheDevice)
{
    ASSERT_EQ(Load(files.WritePicture("r.png", PictureKind::Png, 4, 4, Pattern(4, 4))), S_OK);
    EXPECT_EQ(RefCount(device), deviceReferences + 1);
    // A count of 0 shows that the loader kept no reference of its own.
    EXPECT_EQ(texture->Release(), 0u);
    // Cleared by hand, because TearDown would otherwise release the destroyed texture again.
    texture = nullptr;
    EXPECT_EQ(RefCount(device), deviceReferences);
}
