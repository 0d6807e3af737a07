// Texture stage 0 and the samplers, read back from textured quads. Expected texels come from the
// sampling rules worked out here: texel centres at (i + 0.5) / size, nearest picks floor(u·size),
// linear weighs the two texels around u·size − 0.5, wrap repeats and clamp holds the edge texel.

#include "RenderFixture.h"

#include <cmath>
#include <cstring>

namespace
{
struct TexVertex
{
    float x, y, z;
    float u, v;
};

struct Color
{
    double r, g, b, a;
};

Color FromArgb(D3DCOLOR c)
{
    return {((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, (c >> 24) / 255.0};
}

Color Mix(Color a, Color b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

int Address(int i, int size, bool wrap)
{
    if (wrap)
        return ((i % size) + size) % size;
    return i < 0 ? 0 : (i >= size ? size - 1 : i);
}

// A texture image of A8R8G8B8 texels, row by row from the top.
struct Image
{
    int width, height;
    std::vector<D3DCOLOR> texels;

    Color At(int x, int y, bool wrap) const
    {
        return FromArgb(texels[std::size_t(Address(y, height, wrap)) * width + Address(x, width, wrap)]);
    }

    Color Sample(double u, double v, bool linear, bool wrap) const
    {
        if (!linear)
            return At(int(std::floor(u * width)), int(std::floor(v * height)), wrap);
        const double s = u * width - 0.5, t = v * height - 0.5;
        const int x0 = int(std::floor(s)), y0 = int(std::floor(t));
        const double fx = s - x0, fy = t - y0;
        const Color top = Mix(At(x0, y0, wrap), At(x0 + 1, y0, wrap), fx);
        const Color bottom = Mix(At(x0, y0 + 1, wrap), At(x0 + 1, y0 + 1, wrap), fx);
        return Mix(top, bottom, fy);
    }
};

class TextureTest : public RenderFixture
{
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        state.fvf = D3DFVF_XYZ | D3DFVF_TEX1;
    }

    // Fills a level of an A8R8G8B8 texture through LockRect.
    static void Fill(IDirect3DTexture9* texture, UINT level, const Image& image)
    {
        D3DLOCKED_RECT locked = {};
        ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), S_OK);
        for (int y = 0; y < image.height; ++y)
            std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch,
                        &image.texels[std::size_t(y) * image.width], std::size_t(image.width) * 4);
        ASSERT_EQ(texture->UnlockRect(level), S_OK);
    }

    // Writes raw level bytes (rows of texels or of 4×4 blocks) through LockRect.
    static void FillBytes(IDirect3DTexture9* texture, UINT level, const void* data, UINT rowBytes, UINT rows)
    {
        D3DLOCKED_RECT locked = {};
        ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), S_OK);
        for (UINT y = 0; y < rows; ++y)
            std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch,
                        static_cast<const BYTE*>(data) + y * rowBytes, rowBytes);
        ASSERT_EQ(texture->UnlockRect(level), S_OK);
    }

    // A quad over the pixels [left, right) × [top, bottom) with texture coordinates running from
    // (u0, v0) at the top left to (u1, v1) at the bottom right, so pixel (x, y) samples at
    // u0 + (x − left + 0.5) / width · (u1 − u0).
    void DrawQuad(int left, int top, int right, int bottom, float u0, float v0, float u1, float v1)
    {
        const float l = ClipX(left - 0.5f), t = ClipY(top - 0.5f), r = ClipX(right - 0.5f),
                    b = ClipY(bottom - 0.5f);
        ASSERT_EQ(
            Draw(D3DPT_TRIANGLESTRIP,
                 std::vector<TexVertex>{
                     {l, t, 0.5f, u0, v0}, {r, t, 0.5f, u1, v0}, {l, b, 0.5f, u0, v1}, {r, b, 0.5f, u1, v1}},
                 2),
            S_OK);
    }

    void SetFilters(DWORD min, DWORD mag, DWORD mip)
    {
        state.samplerStates[0][D3DSAMP_MINFILTER] = min;
        state.samplerStates[0][D3DSAMP_MAGFILTER] = mag;
        state.samplerStates[0][D3DSAMP_MIPFILTER] = mip;
    }

    void SetAddress(DWORD mode)
    {
        state.samplerStates[0][D3DSAMP_ADDRESSU] = mode;
        state.samplerStates[0][D3DSAMP_ADDRESSV] = mode;
    }
};

const char* FilterName(DWORD filter)
{
    switch (filter)
    {
    case D3DTEXF_NONE:
        return "none";
    case D3DTEXF_POINT:
        return "point";
    case D3DTEXF_LINEAR:
        return "linear";
    default:
        return "anisotropic";
    }
}
} // namespace

TEST_F(TextureTest, MagnifiedCheckerFollowsTheFilterAndAddressMode)
{
    // Four texels magnified 16 times, with coordinates from −0.5 to 1.5 so that both sides of the
    // edge show.
    const Image checker = {2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}};
    IDirect3DTexture9* texture = MakeTexture(2, 2, 1, D3DFMT_A8R8G8B8);
    ASSERT_NE(texture, nullptr);
    Fill(texture, 0, checker);
    for (DWORD filter : {D3DTEXF_NONE, D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC})
    {
        for (DWORD address : {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP})
        {
            SCOPED_TRACE(::testing::Message()
                         << FilterName(filter) << (address == D3DTADDRESS_WRAP ? ", wrap" : ", clamp"));
            ClearTarget(0xFF000000);
            // The minification filter is set the other way, to show that it plays no part.
            SetFilters(filter == D3DTEXF_LINEAR ? D3DTEXF_POINT : D3DTEXF_LINEAR, filter, D3DTEXF_NONE);
            state.samplerStates[0][D3DSAMP_MAXANISOTROPY] = 4;
            SetAddress(address);
            DrawQuad(0, 0, kSize, kSize, -0.5f, -0.5f, 1.5f, 1.5f);
            const bool linear = filter == D3DTEXF_LINEAR || filter == D3DTEXF_ANISOTROPIC;
            for (int y = 1; y < kSize; y += 6)
                for (int x = 2; x < kSize; x += 5)
                {
                    const double u = -0.5 + 2.0 * (x + 0.5) / kSize, v = -0.5 + 2.0 * (y + 0.5) / kSize;
                    const Color e = checker.Sample(u, v, linear, address == D3DTADDRESS_WRAP);
                    EXPECT_TRUE(Near(context.Pixel(x, y), e.r, e.g, e.b)) << "pixel " << x << ", " << y;
                }
        }
    }
}

TEST_F(TextureTest, MinifiedStripesFollowTheMinificationFilter)
{
    // Columns alternate black and white; the quad shows two texels per pixel, so point sampling
    // at u·128 = 2x + 1 picks the white column and linear sampling halves the two.
    Image stripes = {128, 128, std::vector<D3DCOLOR>(128 * 128)};
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            stripes.texels[std::size_t(y) * 128 + x] = x % 2 ? 0xFFFFFFFF : 0xFF000000;
    IDirect3DTexture9* texture = MakeTexture(128, 128, 1, D3DFMT_A8R8G8B8);
    ASSERT_NE(texture, nullptr);
    Fill(texture, 0, stripes);
    struct Case
    {
        DWORD min;
        double expected;
    };
    const Case cases[] = {
        {D3DTEXF_NONE, 1.0}, {D3DTEXF_POINT, 1.0}, {D3DTEXF_LINEAR, 0.5}, {D3DTEXF_ANISOTROPIC, 0.5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(FilterName(c.min));
        ClearTarget(0xFF000000);
        SetFilters(c.min, c.min == D3DTEXF_LINEAR ? D3DTEXF_POINT : D3DTEXF_LINEAR, D3DTEXF_NONE);
        state.samplerStates[0][D3DSAMP_MAXANISOTROPY] = 8;
        DrawQuad(0, 0, kSize, kSize, 0, 0, 1, 1);
        for (int x : {0, 17, 40, 63})
            EXPECT_TRUE(Near(context.Pixel(x, 30), c.expected, c.expected, c.expected)) << "pixel " << x;
    }
}

TEST_F(TextureTest, MipFilterPicksOrBlendsTheLevelsOfTheChain)
{
    // A 32 × 32 chain with one flat colour per level, on an 8 × 8 quad: four texels per pixel, so
    // level of detail 2, moved by the bias.
    const D3DCOLOR levels[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    IDirect3DTexture9* texture = MakeTexture(32, 32, 0, D3DFMT_A8R8G8B8);
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->GetLevelCount(), 6u);
    for (UINT level = 0; level < 6; ++level)
    {
        const int size = 32 >> level;
        Fill(texture, level,
             Image{size, size, std::vector<D3DCOLOR>(std::size_t(size) * size, levels[level])});
    }
    struct Case
    {
        const char* name;
        DWORD mip;
        float bias;
        int level;     // the nearer level
        double weight; // of the next level
    };
    const Case cases[] = {
        {"none", D3DTEXF_NONE, 0.0f, 0, 0.0},
        {"point", D3DTEXF_POINT, 0.0f, 2, 0.0},
        {"point, 1.4", D3DTEXF_POINT, -0.6f, 1, 0.0},
        {"point, 2.6", D3DTEXF_POINT, 0.6f, 3, 0.0},
        {"linear", D3DTEXF_LINEAR, 0.0f, 2, 0.0},
        {"linear, 1.5", D3DTEXF_LINEAR, -0.5f, 1, 0.5},
        {"linear, 2.25", D3DTEXF_LINEAR, 0.25f, 2, 0.25},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearTarget(0xFF000000);
        SetFilters(D3DTEXF_LINEAR, D3DTEXF_LINEAR, c.mip);
        DWORD biasBits;
        std::memcpy(&biasBits, &c.bias, sizeof(biasBits));
        state.samplerStates[0][D3DSAMP_MIPMAPLODBIAS] = biasBits;
        DrawQuad(8, 8, 16, 16, 0, 0, 1, 1);
        const Color e = Mix(FromArgb(levels[c.level]), FromArgb(levels[c.level + 1]), c.weight);
        EXPECT_TRUE(Near(context.Pixel(11, 12), e.r, e.g, e.b, 3));
    }
}

TEST_F(TextureTest, StageZeroModulatesAndAddsSpecularAfterwards)
{
    struct Vertex
    {
        float x, y, z;
        D3DCOLOR diffuse, specular;
        float u, v;
    };
    IDirect3DTexture9* texture = MakeTexture(1, 1, 1, D3DFMT_A8R8G8B8);
    ASSERT_NE(texture, nullptr);
    Fill(texture, 0, Image{1, 1, {0xFF80C040}});
    state.fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
    const D3DCOLOR diffuse = 0xFF8040FF, specular = 0x00302010;
    const float l = ClipX(-0.5f), r = ClipX(kSize - 0.5f), t = ClipY(-0.5f), b = ClipY(kSize - 0.5f);
    const std::vector<Vertex> quad = {{l, t, 0.5f, diffuse, specular, 0, 0},
                                      {r, t, 0.5f, diffuse, specular, 1, 0},
                                      {l, b, 0.5f, diffuse, specular, 0, 1},
                                      {r, b, 0.5f, diffuse, specular, 1, 1}};
    const Color texel = FromArgb(0xFF80C040), vertex = FromArgb(diffuse), added = FromArgb(specular);
    struct Case
    {
        const char* name;
        bool textured;
        bool specularEnable;
        Color expected;
    };
    const Case cases[] = {
        {"modulate", true, false, {texel.r * vertex.r, texel.g * vertex.g, texel.b * vertex.b, 1}},
        {"modulate, specular",
         true,
         true,
         {texel.r * vertex.r + added.r, texel.g * vertex.g + added.g, texel.b * vertex.b + added.b, 1}},
        {"no texture", false, false, vertex},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearTarget(0xFF000000);
        state.textures[0] = c.textured ? texture : nullptr;
        state.renderStates[D3DRS_SPECULARENABLE] = c.specularEnable;
        ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, quad, 2), S_OK);
        EXPECT_TRUE(Near(context.Pixel(20, 20), c.expected.r, c.expected.g, c.expected.b));
    }
}

TEST_F(TextureTest, EachUncompressedFormatUploadsItsTexels)
{
    // Two texels per format; channels widen to 8 bits as v · 255 / (2^bits − 1). The X formats read
    // alpha as 1.
    struct Case
    {
        const char* name;
        D3DFORMAT format;
        UINT bytes;
        DWORD texels[2];
        Rgba expected[2];
    };
    auto wide = [](int value, int bits) { return int(std::lround(value * 255.0 / ((1 << bits) - 1))); };
    const Case cases[] = {
        {"A8R8G8B8", D3DFMT_A8R8G8B8, 4, {0x80FF4020, 0x10204080}, {{255, 64, 32, 128}, {32, 64, 128, 16}}},
        {"X8R8G8B8", D3DFMT_X8R8G8B8, 4, {0x00FF4020, 0x12204080}, {{255, 64, 32, 255}, {32, 64, 128, 255}}},
        {"R5G6B5",
         D3DFMT_R5G6B5,
         2,
         {31u << 11 | 32u << 5 | 8u, 4u << 11 | 63u << 5 | 31u},
         {{255, wide(32, 6), wide(8, 5), 255}, {wide(4, 5), 255, 255, 255}}},
        {"X1R5G5B5",
         D3DFMT_X1R5G5B5,
         2,
         {31u << 10 | 16u << 5 | 1u, 1u << 15 | 2u << 10 | 31u},
         {{255, wide(16, 5), wide(1, 5), 255}, {wide(2, 5), 0, 255, 255}}},
        {"A1R5G5B5",
         D3DFMT_A1R5G5B5,
         2,
         {31u << 10 | 16u << 5 | 1u, 1u << 15 | 2u << 10 | 31u},
         {{255, wide(16, 5), wide(1, 5), 0}, {wide(2, 5), 0, 255, 255}}},
        {"A4R4G4B4", D3DFMT_A4R4G4B4, 2, {0x8F42, 0xF0A5}, {{255, 68, 34, 136}, {0, 170, 85, 255}}},
    };
    SetFilters(D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearTarget(0x00000000);
        IDirect3DTexture9* texture = MakeTexture(2, 1, 1, c.format);
        ASSERT_NE(texture, nullptr);
        BYTE row[8] = {};
        for (int i = 0; i < 2; ++i)
            std::memcpy(row + i * c.bytes, &c.texels[i], c.bytes);
        FillBytes(texture, 0, row, 2 * c.bytes, 1);
        DrawQuad(0, 0, kSize, kSize, 0, 0, 1, 1);
        EXPECT_TRUE(NearBytes(context.Pixel(10, 10), c.expected[0], 1));
        EXPECT_TRUE(NearBytes(context.Pixel(50, 10), c.expected[1], 1));
    }
}

TEST_F(TextureTest, CompressedBlocksDecodeAsEncodedByHand)
{
    // One 4 × 4 block per format, magnified 16 times with point sampling; texel (x, y) is read at
    // the middle of its 16-pixel cell.
    //
    // Colours: c0 = 0xF800 (red 255, 0, 0) and c1 = 0x001F (blue); in four-colour mode
    // c2 = (2·c0 + c1) / 3 = (170, 0, 85) and c3 = (c0 + 2·c1) / 3 = (85, 0, 170). Texel (x, y) uses
    // index (x + y) mod 4: row y's byte holds x in bits 2x, 2x+1.
    const Rgba four[4] = {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}};
    BYTE colorBlock[8] = {0x00, 0xF8, 0x1F, 0x00};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            colorBlock[4 + y] |= BYTE(((x + y) % 4) << (2 * x));

    // DXT1 with c0 ≤ c1 (swapped): c2 = (c0 + c1) / 2 = (128, 0, 128), index 3 transparent black.
    BYTE threeColorBlock[8] = {0x1F, 0x00, 0x00, 0xF8};
    std::memcpy(threeColorBlock + 4, colorBlock + 4, 4);
    const Rgba three[4] = {{0, 0, 255, 255}, {255, 0, 0, 255}, {128, 0, 128, 255}, {0, 0, 0, 0}};

    struct Case
    {
        const char* name;
        D3DFORMAT format;
        std::vector<BYTE> block;
        Rgba expected[16];
    };
    std::vector<Case> cases;

    Case dxt1 = {"DXT1", D3DFMT_DXT1, std::vector<BYTE>(colorBlock, colorBlock + 8), {}};
    Case dxt1Three = {
        "DXT1 three colours", D3DFMT_DXT1, std::vector<BYTE>(threeColorBlock, threeColorBlock + 8), {}};
    // DXT3: explicit 4-bit alpha, texel i (row-major) in nibble i from the low end; alpha i · 17.
    Case dxt3 = {"DXT3", D3DFMT_DXT3, {}, {}};
    for (int i = 0; i < 8; ++i)
        dxt3.block.push_back(BYTE((2 * i) | (2 * i + 1) << 4));
    dxt3.block.insert(dxt3.block.end(), colorBlock, colorBlock + 8);
    // DXT5: a0 = 255 > a1 = 0, so the eight alphas are 255, 0 and (7 − k)·255/7 … for k = 1 … 6
    // between them: index j gives a0 for 0, a1 for 1, ((8 − j)·a0 + (j − 1)·a1) / 7 for 2 … 7.
    // Texel i takes alpha index i mod 8, packed 3 bits each from the low end of the 48 bits.
    Case dxt5 = {"DXT5", D3DFMT_DXT5, {255, 0}, {}};
    unsigned long long alphaBits = 0;
    for (int i = 0; i < 16; ++i)
        alphaBits |= (unsigned long long)(i % 8) << (3 * i);
    for (int i = 0; i < 6; ++i)
        dxt5.block.push_back(BYTE(alphaBits >> (8 * i)));
    dxt5.block.insert(dxt5.block.end(), colorBlock, colorBlock + 8);

    for (int i = 0; i < 16; ++i)
    {
        const int index = (i % 4 + i / 4) % 4;
        dxt1.expected[i] = four[index];
        dxt1Three.expected[i] = three[index];
        dxt3.expected[i] = four[index];
        dxt3.expected[i].a = i * 17;
        dxt5.expected[i] = four[index];
        const int j = i % 8;
        dxt5.expected[i].a = j == 0 ? 255 : (j == 1 ? 0 : int(std::lround((8 - j) * 255.0 / 7.0)));
    }
    cases = {dxt1, dxt1Three, dxt3, dxt5};

    SetFilters(D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearTarget(0x00000000);
        IDirect3DTexture9* texture = MakeTexture(4, 4, 1, c.format);
        ASSERT_NE(texture, nullptr);
        FillBytes(texture, 0, c.block.data(), UINT(c.block.size()), 1);
        DrawQuad(0, 0, kSize, kSize, 0, 0, 1, 1);
        for (int i = 0; i < 16; ++i)
            EXPECT_TRUE(NearBytes(context.Pixel((i % 4) * 16 + 8, (i / 4) * 16 + 8), c.expected[i]))
                << "texel " << i % 4 << ", " << i / 4;
    }
}

TEST_F(TextureTest, LockedRectangleWritesOnlyItsTexels)
{
    IDirect3DTexture9* texture = MakeTexture(4, 4, 1, D3DFMT_A8R8G8B8);
    ASSERT_NE(texture, nullptr);
    Fill(texture, 0, Image{4, 4, std::vector<D3DCOLOR>(16, 0xFF000080)});
    const RECT rect = {1, 2, 3, 3};
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(texture->LockRect(0, &locked, &rect, 0), S_OK);
    const D3DCOLOR yellow[2] = {0xFFFFFF00, 0xFFFFFF00};
    std::memcpy(locked.pBits, yellow, sizeof(yellow));
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL); // still locked
    ASSERT_EQ(texture->UnlockRect(0), S_OK);
    SetFilters(D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE);
    DrawQuad(0, 0, kSize, kSize, 0, 0, 1, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const bool inside = x >= 1 && x < 3 && y == 2;
            EXPECT_TRUE(Near(context.Pixel(x * 16 + 8, y * 16 + 8), inside ? 1 : 0, inside ? 1 : 0,
                             inside ? 0 : 128 / 255.0, 0))
                << "texel " << x << ", " << y;
        }
}

TEST_F(TextureTest, MaximumAnisotropyReachesTheSamplerWhenMinifyingAnisotropically)
{
    IDirect3DTexture9* texture = MakeTexture(4, 4, 0, D3DFMT_A8R8G8B8);
    ASSERT_NE(texture, nullptr);
    struct Case
    {
        DWORD min, mag;
        DWORD maxAnisotropy;
        float expected;
    };
    // Clamped to the 16 the device reports; magnification alone never filters anisotropically.
    const Case cases[] = {
        {D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, 8, 8.0f},
        {D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, 64, float(FixedFunctionRenderer::kMaxAnisotropy)},
        {D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, 0, 1.0f},
        {D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC, 8, 1.0f},
        {D3DTEXF_LINEAR, D3DTEXF_LINEAR, 8, 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << FilterName(c.min) << "/" << FilterName(c.mag) << " " << c.maxAnisotropy);
        SetFilters(c.min, c.mag, D3DTEXF_LINEAR);
        state.samplerStates[0][D3DSAMP_MAXANISOTROPY] = c.maxAnisotropy;
        DrawQuad(0, 0, 8, 8, 0, 0, 1, 1);
        GLint sampler = 0;
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        ASSERT_NE(sampler, 0);
        GLfloat anisotropy = 0;
        glGetSamplerParameterfv(GLuint(sampler), GL_TEXTURE_MAX_ANISOTROPY, &anisotropy);
        EXPECT_EQ(anisotropy, c.expected);
    }
}

TEST_F(TextureTest, ATextureMadeAfterAnotherIsReleasedIsBoundAfresh)
{
    // GL hands the name of a deleted texture to the next one made; the second texture must still
    // be bound for its draw.
    SetFilters(D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE);
    for (D3DCOLOR color : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu})
    {
        SCOPED_TRACE(color);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(CreateGLTexture(nullptr, 1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), S_OK);
        Fill(texture, 0, Image{1, 1, {color}});
        state.textures[0] = texture;
        DrawQuad(0, 0, kSize, kSize, 0, 0, 1, 1);
        const Color e = FromArgb(color);
        EXPECT_TRUE(Near(context.Pixel(5, 5), e.r, e.g, e.b, 0));
        state.textures[0] = nullptr;
        texture->Release();
    }
}
