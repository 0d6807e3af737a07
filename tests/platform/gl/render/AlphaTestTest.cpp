// The alpha test, read back from a textured quad whose four columns carry alphas around the
// reference: each function and reference lets through exactly the columns the comparison of the
// 8-bit alpha with the reference passes, and a fragment it refuses leaves the target untouched.

#include "RenderFixture.h"

#include <cstring>

namespace
{
struct TexVertex
{
    float x, y, z;
    float u, v;
};

// The alphas of the texture's four columns, white in colour.
constexpr BYTE kColumnAlphas[4] = {0x00, 0x7F, 0x80, 0xFF};

bool Compare(DWORD function, int alpha, int reference)
{
    switch (function)
    {
    case D3DCMP_NEVER:
        return false;
    case D3DCMP_LESS:
        return alpha < reference;
    case D3DCMP_EQUAL:
        return alpha == reference;
    case D3DCMP_LESSEQUAL:
        return alpha <= reference;
    case D3DCMP_GREATER:
        return alpha > reference;
    case D3DCMP_NOTEQUAL:
        return alpha != reference;
    case D3DCMP_GREATEREQUAL:
        return alpha >= reference;
    default:
        return true;
    }
}

class AlphaTestTest : public RenderFixture
{
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        state.fvf = D3DFVF_XYZ | D3DFVF_TEX1;
        IDirect3DTexture9* texture = MakeTexture(4, 1, 1, D3DFMT_A8R8G8B8);
        ASSERT_NE(texture, nullptr);
        D3DLOCKED_RECT locked = {};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), S_OK);
        for (int x = 0; x < 4; ++x)
        {
            const D3DCOLOR texel = D3DCOLOR(kColumnAlphas[x]) << 24 | 0x00FFFFFF;
            std::memcpy(static_cast<BYTE*>(locked.pBits) + 4 * x, &texel, 4);
        }
        ASSERT_EQ(texture->UnlockRect(0), S_OK);
        state.samplerStates[0][D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        state.samplerStates[0][D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
    }

    void DrawQuad()
    {
        const float l = ClipX(-0.5f), t = ClipY(-0.5f), r = ClipX(kSize - 0.5f), b = ClipY(kSize - 0.5f);
        ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP,
                       std::vector<TexVertex>{
                           {l, t, 0.5f, 0, 0}, {r, t, 0.5f, 1, 0}, {l, b, 0.5f, 0, 1}, {r, b, 0.5f, 1, 1}},
                       2),
                  S_OK);
    }
};
} // namespace

TEST_F(AlphaTestTest, OnlyFragmentsWhoseAlphaPassesTheComparisonAreDrawn)
{
    struct Case
    {
        BOOL enabled;
        DWORD function;
        DWORD reference;
    };
    const Case cases[] = {
        {FALSE, D3DCMP_GREATEREQUAL, 0x80}, // off: every column, whatever the function says
        {TRUE, D3DCMP_NEVER, 0x80},         {TRUE, D3DCMP_LESS, 0x80},      {TRUE, D3DCMP_EQUAL, 0x80},
        {TRUE, D3DCMP_LESSEQUAL, 0x7F},     {TRUE, D3DCMP_GREATER, 0x7F},   {TRUE, D3DCMP_NOTEQUAL, 0xFF},
        {TRUE, D3DCMP_GREATEREQUAL, 0x80},  {TRUE, D3DCMP_GREATEREQUAL, 0}, {TRUE, D3DCMP_ALWAYS, 0xFF},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "enabled " << c.enabled << " function " << c.function
                                          << " reference " << c.reference);
        ClearTarget(0xFF000000);
        state.renderStates[D3DRS_ALPHATESTENABLE] = c.enabled;
        state.renderStates[D3DRS_ALPHAFUNC] = c.function;
        state.renderStates[D3DRS_ALPHAREF] = c.reference;
        DrawQuad();
        for (int column = 0; column < 4; ++column)
        {
            const bool drawn = !c.enabled || Compare(c.function, kColumnAlphas[column], int(c.reference));
            // The middle of the column; blending is off, so a drawn texel is white whatever its alpha.
            const Rgba pixel = context.Pixel(column * 16 + 8, 32);
            EXPECT_TRUE(drawn ? Near(pixel, 1, 1, 1) : Near(pixel, 0, 0, 0)) << "column " << column;
        }
    }
}

// A refused fragment writes no depth either: a quad drawn behind the holes of a nearer one shows
// through them.
TEST_F(AlphaTestTest, RefusedFragmentsLeaveTheDepthBufferAlone)
{
    state.renderStates[D3DRS_ZENABLE] = D3DZB_TRUE;
    state.renderStates[D3DRS_ZWRITEENABLE] = TRUE;
    state.renderStates[D3DRS_ALPHATESTENABLE] = TRUE;
    state.renderStates[D3DRS_ALPHAFUNC] = D3DCMP_GREATEREQUAL;
    state.renderStates[D3DRS_ALPHAREF] = 0x80;
    ClearTarget(0xFF000000, 1.0f);
    DrawQuad();
    // A plain red quad further away, without the test or the texture.
    state.renderStates[D3DRS_ALPHATESTENABLE] = FALSE;
    state.textures[0] = nullptr;
    state.fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    struct ColorVertex
    {
        float x, y, z;
        D3DCOLOR color;
    };
    const float l = ClipX(-0.5f), t = ClipY(-0.5f), r = ClipX(kSize - 0.5f), b = ClipY(kSize - 0.5f);
    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP,
                   std::vector<ColorVertex>{{l, t, 0.75f, 0xFFFF0000},
                                            {r, t, 0.75f, 0xFFFF0000},
                                            {l, b, 0.75f, 0xFFFF0000},
                                            {r, b, 0.75f, 0xFFFF0000}},
                   2),
              S_OK);
    for (int column = 0; column < 4; ++column)
    {
        const Rgba pixel = context.Pixel(column * 16 + 8, 32);
        EXPECT_TRUE(kColumnAlphas[column] >= 0x80 ? Near(pixel, 1, 1, 1) : Near(pixel, 1, 0, 0))
            << "column " << column;
    }
}
