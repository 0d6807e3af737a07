// Loaded textures drawn by the GL device: a picture file on a quad over the whole back buffer,
// each texel landing on its quarter, in the plain format and in DXT3 as the scene asks for it.

#include "TextureFiles.h"

#include "platform/d3dx/texture/D3DXTexture.h"

#include "../../gl/device/DeviceFixture.h"

namespace
{
struct TexturedVertex
{
    float x, y, z;
    float u, v;
};
constexpr DWORD kTexturedFvf = D3DFVF_XYZ | D3DFVF_TEX1;

// A quad in clip space over the whole back buffer, (u, v) = (0, 0) at the top left.
constexpr TexturedVertex kQuad[6] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0},  {1, -1, 0.5f, 1, 1},
                                     {-1, 1, 0.5f, 0, 0}, {1, -1, 0.5f, 1, 1}, {-1, -1, 0.5f, 0, 1}};

// Colours 5:6:5 bits hold exactly, so DXT3 keeps them too.
constexpr D3DCOLOR kQuarters[2][2] = {{0xFFFF0000, 0xFF00FF00}, {0xFF0000FF, 0xFFFFFFFF}};

// A picture `size` × `size` whose four quarters have the colours above.
Texels QuarterPicture(UINT size)
{
    Texels texels;
    for (UINT y = 0; y < size; ++y)
        for (UINT x = 0; x < size; ++x)
            texels.push_back(kQuarters[y * 2 / size][x * 2 / size]);
    return texels;
}
} // namespace

class TextureDrawTest : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        ASSERT_EQ(CreateDevice(WindowedParameters()), S_OK);
    }

    void TearDown() override
    {
        if (device)
            device->SetTexture(0, nullptr);
        SafeRelease(texture);
        DeviceFixture::TearDown();
    }

    void DrawTexturedQuad()
    {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), S_OK);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        device->SetFVF(kTexturedFvf);
        ASSERT_EQ(device->SetTexture(0, texture), S_OK);
        ASSERT_EQ(device->BeginScene(), S_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, kQuad, sizeof(TexturedVertex)), S_OK);
        ASSERT_EQ(device->EndScene(), S_OK);
    }

    void ExpectQuarters()
    {
        const Image image = ReadBack();
        for (UINT row = 0; row < 2; ++row)
            for (UINT column = 0; column < 2; ++column)
                EXPECT_TRUE(PixelIs(image, image.width * (2 * column + 1) / 4,
                                    image.height * (2 * row + 1) / 4, kQuarters[row][column]));
    }

    TextureFiles files;
    IDirect3DTexture9* texture = nullptr;
};

TEST_F(TextureDrawTest, APngDrawsEachTexelOnItsQuarter)
{
    const std::string path = files.WritePicture("quarters.png", PictureKind::Png, 2, 2, QuarterPicture(2), 3);
    ASSERT_EQ(D3DXCreateTextureFromFileExA(device, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                           D3DFMT_FROM_FILE, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                           nullptr, nullptr, &texture),
              S_OK);
    DrawTexturedQuad();
    ExpectQuarters();
}

TEST_F(TextureDrawTest, TheScenesDxt3TextureDrawsItsColours)
{
    if (FAILED(direct3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                           D3DRTYPE_TEXTURE, D3DFMT_DXT3)))
        GTEST_SKIP() << "this GL offers no DXT3 textures";
    const std::string path = files.WritePicture("Bark.png", PictureKind::Png, 8, 8, QuarterPicture(8), 3);
    ASSERT_EQ(D3DXCreateTextureFromFileExA(device, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 3, 0,
                                           D3DFMT_DXT3, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                           nullptr, nullptr, &texture),
              S_OK);
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    DrawTexturedQuad();
    ExpectQuarters();
}
