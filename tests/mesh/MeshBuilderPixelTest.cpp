// A real draw on the GL device: a two-subset mesh whose halves of the screen show the material
// and texture that the table, or the caller, set for them. Expected colours follow from the
// lighting definition: with a white directional light straight onto a surface facing it, the lit
// colour is emissive + diffuse (no ambient, no specular), modulated by the texel when textured.

#include "MeshBuilderSupport.h"

#include "support/GLTestDevice.h"

#include <cmath>

namespace
{
constexpr int kSize = 64;

// The 2 × 2 texture, top row first: its texels as colours.
const D3DCOLOR kTexels[4] = {0xFFCC6633, 0xFF3399FF, 0xFFFFFFFF, 0xFF00CC66};

struct Colour
{
    double r, g, b;
};

Colour TexelColour(int texel)
{
    const D3DCOLOR c = kTexels[texel];
    return {((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0};
}

Colour Modulate(Colour a, Colour b)
{
    return {a.r * b.r, a.g * b.g, a.b * b.b};
}

class MeshBuilderPixel : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.Ready()) << "no GL 3.3 core context on this machine";
        ASSERT_EQ(gl.CreateDevice(), S_OK);
        device = gl.Device();
        SetUpLight();
        BuildMesh();
        MakeTexture();
    }

    void TearDown() override
    {
        if (device)
            device->SetTexture(0, nullptr);
        builder.Reset();
        SafeRelease(texture);
    }

    // Light 0 shines along +z, onto the mesh's -z-facing quads; the ambient level stays 0.
    void SetUpLight()
    {
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1, 1, 1, 1};
        light.Direction = {0, 0, 1};
        ASSERT_EQ(device->SetLight(0, &light), S_OK);
        ASSERT_EQ(device->LightEnable(0, TRUE), S_OK);
        ASSERT_EQ(device->SetRenderState(D3DRS_LIGHTING, TRUE), S_OK);
    }

    // Subset 0 covers the left half of the screen, subset 1 the right half (identity transforms:
    // positions are clip coordinates), each quad's texture running 0 to 1 across it.
    void BuildMesh()
    {
        builder.SetVertexFormat(kFvf, 2);
        StageQuad(builder, -1, -1, 0, 1, 0);
        StageQuad(builder, 0, -1, 1, 1, 1);
        Vertex* vertices = reinterpret_cast<Vertex*>(builder.GetVertexArray());
        for (int i = 0; i < 8; ++i)
            vertices[i].z = 0.5f;
        ASSERT_EQ(builder.CreateMesh(D3DXMESH_MANAGED, device, true), S_OK);
    }

    void MakeTexture()
    {
        ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
                  S_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), S_OK);
        for (int row = 0; row < 2; ++row)
            std::memcpy(static_cast<BYTE*>(locked.pBits) + row * locked.Pitch, &kTexels[row * 2], 8);
        ASSERT_EQ(texture->UnlockRect(0), S_OK);
    }

    // Entry 0: diffuse (0.25, 0.75, 0.5) and emissive (0.25, 0, 0), untextured. Entry 1: diffuse
    // (1, 0.5, 1) with the texture.
    void FillTable()
    {
        ASSERT_EQ(builder.AddAttributes(2), 0);
        MeshAttribute* table = builder.GetAttributeTable();
        table[0].material.Diffuse = {0.25f, 0.75f, 0.5f, 1};
        table[0].material.Emissive = {0.25f, 0, 0, 0};
        table[1].material.Diffuse = {1, 0.5f, 1, 1};
        texture->AddRef();
        table[1].texture = texture;
    }

    template <class DrawCalls> Image Frame(DrawCalls drawCalls)
    {
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), S_OK);
        EXPECT_EQ(device->BeginScene(), S_OK);
        drawCalls();
        EXPECT_EQ(device->EndScene(), S_OK);
        Image image;
        EXPECT_EQ(ReadBackBuffer(device, &image), S_OK);
        return image;
    }

    static testing::AssertionResult PixelNear(const Image& image, UINT x, UINT y, Colour expected)
    {
        const D3DCOLOR actual = image.Color(x, y);
        const int channels[3] = {int((actual >> 16) & 0xFF), int((actual >> 8) & 0xFF), int(actual & 0xFF)};
        const double wanted[3] = {expected.r, expected.g, expected.b};
        for (int i = 0; i < 3; ++i)
            if (std::abs(channels[i] - int(std::lround(wanted[i] * 255.0))) > 2)
                return testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << std::hex << actual << ", expected ("
                       << wanted[0] << ", " << wanted[1] << ", " << wanted[2] << ")";
        return testing::AssertionSuccess();
    }

    // Pixel centres inside each quarter of the half that starts at column `left`: top left, top
    // right, bottom left, bottom right, as the texels lie.
    static void ExpectTexturedHalf(const Image& image, UINT left, Colour lit)
    {
        const UINT xs[2] = {left + 8, left + 24}, ys[2] = {16, 48};
        for (int texel = 0; texel < 4; ++texel)
            EXPECT_TRUE(PixelNear(image, xs[texel % 2], ys[texel / 2], Modulate(lit, TexelColour(texel))))
                << "texel " << texel;
    }

    GLTestDevice gl{kSize, kSize};
    IDirect3DDevice9* device = nullptr; // held by `gl`
    IDirect3DTexture9* texture = nullptr;
    MeshBuilder builder;
};

TEST_F(MeshBuilderPixel, EachSubsetShowsTheMaterialAndTextureItsEntryOrTheCallerSets)
{
    FillTable();
    const Colour entry0 = {0.25 + 0.25, 0.75, 0.5};
    const Colour entry1 = {1, 0.5, 1};

    // Draw applies entry i to subset i.
    const Image table = Frame([&] { builder.Draw(); });
    EXPECT_TRUE(PixelNear(table, 16, 32, entry0));
    EXPECT_TRUE(PixelNear(table, 8, 8, entry0));
    ExpectTexturedHalf(table, 32, entry1);

    // Entry 0 applied to subset 1: the right half untextured, the left half left clear.
    const Image swapped = Frame([&] { builder.DrawSubset(1, 0); });
    EXPECT_TRUE(PixelNear(swapped, 16, 32, {0, 0, 0}));
    EXPECT_TRUE(PixelNear(swapped, 40, 16, entry0));
    EXPECT_TRUE(PixelNear(swapped, 56, 48, entry0));

    // An entry beyond the table: subset 0 drawn with the caller's white material and the texture.
    D3DMATERIAL9 white{};
    white.Diffuse = {1, 1, 1, 1};
    const Image caller = Frame(
        [&]
        {
            device->SetMaterial(&white);
            device->SetTexture(0, texture);
            builder.DrawSubset(0, 5);
        });
    ExpectTexturedHalf(caller, 0, {1, 1, 1});
    EXPECT_TRUE(PixelNear(caller, 48, 32, {0, 0, 0}));
}
} // namespace
