// The vertex formats the program draws, each laid out here by hand in FVF order (position, float
// betas, the index beta, normal, diffuse, specular, texture coordinates) and drawn as one point:
// every element must be read from its own place for the colour to come out right.

#include "RenderFixture.h"

#include "platform/gl/render/VertexLayout.h"

#include <cstring>

namespace
{
struct FormatCase
{
    const char* name;
    DWORD fvf;
    UINT size; // bytes per vertex, counted by hand
};

const FormatCase kFormats[] = {
    {"position, normal, texture (meshes, sky box, branches)", D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 32},
    {"position, diffuse (skeleton lines)", D3DFVF_XYZ | D3DFVF_DIFFUSE, 16},
    {"position, normal", D3DFVF_XYZ | D3DFVF_NORMAL, 24},
    {"position, texture", D3DFVF_XYZ | D3DFVF_TEX1, 20},
    {"position, normal, diffuse, texture", D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, 36},
    {"position, diffuse, specular, texture", D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1, 28},
    {"1 weight, normal, texture", D3DFVF_XYZB1 | D3DFVF_NORMAL | D3DFVF_TEX1, 36},
    {"2 weights, normal, texture", D3DFVF_XYZB2 | D3DFVF_NORMAL | D3DFVF_TEX1, 40},
    {"3 weights, normal, texture", D3DFVF_XYZB3 | D3DFVF_NORMAL | D3DFVF_TEX1, 44},
    {"indices, normal, texture", D3DFVF_XYZB1 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1, 36},
    {"1 weight, indices, normal, texture",
     D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1, 40},
    {"3 weights, indices, normal, texture",
     D3DFVF_XYZB4 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1, 48},
    {"two texture sets", D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2, 40},
};

template <class T> void Put(std::vector<BYTE>& bytes, const T& value)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
}

constexpr D3DCOLOR kDiffuse = 0xFF40A0FF;
constexpr D3DCOLOR kSpecular = 0x00201008;
constexpr D3DCOLOR kTexel = 0xFF808080;

// One vertex at screen (sx, sy), lit from straight ahead, sampling the texel at (0.5, 0.5).
std::vector<BYTE> Vertex(DWORD fvf, float sx, float sy)
{
    std::vector<BYTE> bytes;
    Put(bytes, RenderFixture::ClipX(sx));
    Put(bytes, RenderFixture::ClipY(sy));
    Put(bytes, 0.5f);
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    const int betas = position == D3DFVF_XYZ ? 0 : int((position - D3DFVF_XYZB1) / 2 + 1);
    const bool indexBeta = (fvf & D3DFVF_LASTBETA_UBYTE4) != 0;
    for (int i = 0; i < betas - (indexBeta ? 1 : 0); ++i)
        Put(bytes, 0.125f); // with blending off, weights do nothing
    if (indexBeta)
        Put(bytes, DWORD(0x03020100));
    if (fvf & D3DFVF_NORMAL)
        Put(bytes, D3DVECTOR{0, 0, -1});
    if (fvf & D3DFVF_DIFFUSE)
        Put(bytes, kDiffuse);
    if (fvf & D3DFVF_SPECULAR)
        Put(bytes, kSpecular);
    const UINT sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (UINT set = 0; set < sets; ++set)
    {
        // Only set 0 lands on the texture; a later set read in its place would sample off it.
        Put(bytes, set == 0 ? 0.5f : 0.1f);
        Put(bytes, set == 0 ? 0.5f : 0.1f);
    }
    return bytes;
}

class VertexFormatTest : public RenderFixture
{
};
} // namespace

TEST_F(VertexFormatTest, EveryFormatTheProgramDrawsReadsEachElementFromItsPlace)
{
    // A 2 × 2 texture, clamped: the centre texel (0.5, 0.5) point-samples texel (1, 1), grey; the
    // others are black, so a misplaced coordinate shows.
    IDirect3DTexture9* texture = MakeTexture(2, 2, 1, D3DFMT_A8R8G8B8);
    ASSERT_NE(texture, nullptr);
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), S_OK);
    const D3DCOLOR texels[4] = {0xFF000000, 0xFF000000, 0xFF000000, kTexel};
    std::memcpy(locked.pBits, texels, 8);
    std::memcpy(static_cast<BYTE*>(locked.pBits) + locked.Pitch, texels + 2, 8);
    ASSERT_EQ(texture->UnlockRect(0), S_OK);
    state.samplerStates[0][D3DSAMP_ADDRESSU] = D3DTADDRESS_CLAMP;
    state.samplerStates[0][D3DSAMP_ADDRESSV] = D3DTADDRESS_CLAMP;
    state.samplerStates[0][D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    state.samplerStates[0][D3DSAMP_MAGFILTER] = D3DTEXF_POINT;

    // Lit white with full diffuse from a light straight ahead when there is a normal; otherwise
    // unlit, taking the vertex colour or white.
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0, 1};
    state.lights[0] = light;
    state.lightEnabled[0] = true;
    state.material = {};
    state.material.Diffuse = {0.25f, 0.5f, 1.0f, 1.0f};
    state.renderStates[D3DRS_AMBIENT] = 0;
    state.renderStates[D3DRS_SPECULARENABLE] = TRUE;

    for (const FormatCase& c : kFormats)
    {
        SCOPED_TRACE(c.name);
        ClearTarget(0xFF000000);
        EXPECT_EQ(VertexLayout::FromFVF(c.fvf).size, c.size);
        const std::vector<BYTE> vertex = Vertex(c.fvf, 20, 30);
        ASSERT_EQ(vertex.size(), c.size);
        state.fvf = c.fvf;
        state.textures[0] = (c.fvf & D3DFVF_TEXCOUNT_MASK) ? texture : nullptr;
        const bool lit = (c.fvf & D3DFVF_NORMAL) != 0;
        state.renderStates[D3DRS_LIGHTING] = lit;
        Changed();
        ASSERT_EQ(DrawBytes(D3DPT_POINTLIST, vertex, c.size, 1), S_OK);

        // Lit: the vertex colour stands in for the material diffuse (the default colour source);
        // unlit: the vertex colour or white. Then the texel, then the vertex specular.
        const double r = (c.fvf & D3DFVF_DIFFUSE) ? 0x40 / 255.0 : (lit ? 0.25 : 1.0);
        const double g = (c.fvf & D3DFVF_DIFFUSE) ? 0xA0 / 255.0 : (lit ? 0.5 : 1.0);
        const double b = 1.0;
        const double t = (c.fvf & D3DFVF_TEXCOUNT_MASK) ? 0x80 / 255.0 : 1.0;
        const bool specular = !lit && (c.fvf & D3DFVF_SPECULAR);
        EXPECT_TRUE(Near(context.Pixel(20, 30), r * t + (specular ? 0x20 / 255.0 : 0),
                         g * t + (specular ? 0x10 / 255.0 : 0), b * t + (specular ? 0x08 / 255.0 : 0)));
        EXPECT_EQ(LitPixels().size(), 1u);
    }
}
