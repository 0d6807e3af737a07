// The renderer and the GL textures inside the full GL device: drawing from user memory through
// DrawPrimitiveUP, and managed textures that keep their texels across Reset. Pictures are read
// back from the device's back buffer.

#include "platform/gl/render/FixedFunctionRenderer.h"
#include "support/GLTestDevice.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// One Direct3D object and window per process, never torn down, so that SDL's video stays up for
// the whole run; each test makes its own device on them.
GLTestDevice& Environment()
{
    static GLTestDevice* environment = new GLTestDevice(64, 64);
    return *environment;
}

struct TexturedVertex
{
    float x, y, z;
    float u, v;
};

struct LineVertex
{
    float x, y, z;
    D3DCOLOR diffuse;
};

class DeviceDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Environment().Ready());
        ASSERT_EQ(Environment().CreateDevice(), S_OK);
        device = Environment().Device();
    }

    void TearDown() override
    {
        if (device)
            device->SetTexture(0, nullptr);
        Environment().ReleaseDevice();
    }

    Image ReadBack()
    {
        Image image;
        EXPECT_EQ(ReadBackBuffer(device, &image), S_OK);
        return image;
    }

    // The whole target, textured with texture coordinates 0 … 1, lighting off, point sampling.
    void DrawTexturedScreen()
    {
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
        const TexturedVertex quad[] = {
            {-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), S_OK);
        ASSERT_EQ(device->BeginScene(), S_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TexturedVertex)), S_OK);
        ASSERT_EQ(device->EndScene(), S_OK);
    }

    IDirect3DDevice9* device = nullptr;
};

bool SameColor(D3DCOLOR actual, D3DCOLOR expected, int tolerance)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}
} // namespace

TEST_F(DeviceDrawTest, ManagedTexturesKeepTheirTexelsAcrossReset)
{
    // A 2 × 2 A8R8G8B8 texture and a DXT3 block of two colours, both managed.
    const D3DCOLOR texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    IDirect3DTexture9* plain = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &plain, nullptr), S_OK);
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(plain->LockRect(0, &locked, nullptr, 0), S_OK);
    std::memcpy(locked.pBits, texels, 8);
    std::memcpy(static_cast<BYTE*>(locked.pBits) + locked.Pitch, texels + 2, 8);
    ASSERT_EQ(plain->UnlockRect(0), S_OK);

    // Opaque alpha; colour 0 white (0xFFFF) on the left two columns, colour 1 black (0x0000) on the
    // right: indices 0, 0, 1, 1 in every row.
    const BYTE block[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                            0xFF, 0xFF, 0x00, 0x00, 0x50, 0x50, 0x50, 0x50};
    IDirect3DTexture9* compressed = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_DXT3, D3DPOOL_MANAGED, &compressed, nullptr), S_OK);
    ASSERT_EQ(compressed->LockRect(0, &locked, nullptr, 0), S_OK);
    std::memcpy(locked.pBits, block, sizeof(block));
    ASSERT_EQ(compressed->UnlockRect(0), S_OK);

    for (UINT size : {64u, 32u})
    {
        SCOPED_TRACE(size);
        if (size != 64)
        {
            D3DPRESENT_PARAMETERS parameters = WindowedParameters(size, size);
            ASSERT_EQ(device->Reset(&parameters), S_OK);
        }
        device->SetTexture(0, plain);
        DrawTexturedScreen();
        Image image = ReadBack();
        ASSERT_EQ(image.width, size);
        const UINT q = size / 4;
        EXPECT_EQ(image.Color(q, q) & 0xFFFFFF, texels[0] & 0xFFFFFF);
        EXPECT_EQ(image.Color(3 * q, q) & 0xFFFFFF, texels[1] & 0xFFFFFF);
        EXPECT_EQ(image.Color(q, 3 * q) & 0xFFFFFF, texels[2] & 0xFFFFFF);
        EXPECT_EQ(image.Color(3 * q, 3 * q) & 0xFFFFFF, texels[3] & 0xFFFFFF);

        device->SetTexture(0, compressed);
        DrawTexturedScreen();
        image = ReadBack();
        EXPECT_EQ(image.Color(q, 2 * q + 1) & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_EQ(image.Color(3 * q, 2 * q + 1) & 0xFFFFFF, 0u);
    }
    device->SetTexture(0, nullptr);
    plain->Release();
    compressed->Release();
}

TEST_F(DeviceDrawTest, SkeletonMarkerLinesLandWhereTheirMatricesPutThem)
{
    // The nine lines of a bone marker in its local space (+Z from the bone to the child, L long),
    // drawn through DrawPrimitiveUP with lighting off and the depth test always passing, over a
    // nearer quad. Each line is checked 40% of the way along, where no other line passes.
    const float L = 2.0f;
    const D3DCOLOR red = 0xFFFF0000, blue = 0xFF0000FF, green = 0xFF00FF00;
    const float corners[4][2] = {{0, 0.7f}, {0.7f, 0}, {0, -0.7f}, {-0.7f, 0}};
    std::vector<LineVertex> lines = {{0, 0, 0, red}, {0, 0, L, red}};
    for (const auto& c : corners)
        lines.insert(lines.end(), {{c[0], c[1], 0, blue}, {0, 0, L, blue}});
    for (int i = 0; i < 4; ++i)
        lines.insert(lines.end(), {{corners[i][0], corners[i][1], 0, green},
                                   {corners[(i + 1) % 4][0], corners[(i + 1) % 4][1], 0, green}});
    ASSERT_EQ(lines.size(), 18u);

    D3DXMATRIX world, turn, shift, view, projection;
    D3DXMatrixRotationYawPitchRoll(&turn, 1.1f, 0.5f, 0.2f);
    D3DXMatrixTranslation(&shift, -0.6f, -0.2f, 0.5f);
    D3DXMatrixMultiply(&world, &turn, &shift);
    const D3DXVECTOR3 eye(0, 0, -2.5f), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 0.9f, 1.0f, 1.0f, 20.0f);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);

    // The screen position of a local point, by hand: v·W·V·P, divided by w, mapped to pixels.
    const D3DXMATRIX* chain[] = {&world, &view, &projection};
    auto screen = [&](const LineVertex& p, double out[2])
    {
        double v[4] = {p.x, p.y, p.z, 1.0};
        for (const D3DXMATRIX* m : chain)
        {
            double r[4] = {};
            for (int column = 0; column < 4; ++column)
                for (int row = 0; row < 4; ++row)
                    r[column] += v[row] * double(m->m[row][column]);
            std::memcpy(v, r, sizeof(v));
        }
        out[0] = (v[0] / v[3] + 1.0) * 32.0;
        out[1] = (1.0 - v[1] / v[3]) * 32.0;
    };

    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &identity);
    const LineVertex grey[] = {{-1, 1, 0.01f, 0xFF404040},
                               {1, 1, 0.01f, 0xFF404040},
                               {-1, -1, 0.01f, 0xFF404040},
                               {1, -1, 0.01f, 0xFF404040}};
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, grey, sizeof(LineVertex)), S_OK);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_LINELIST, 9, lines.data(), sizeof(LineVertex)), S_OK);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->EndScene();
    const Image image = ReadBack();

    std::vector<std::array<double, 4>> segments;
    for (std::size_t i = 0; i < lines.size(); i += 2)
    {
        double a[2], b[2];
        screen(lines[i], a);
        screen(lines[i + 1], b);
        segments.push_back({a[0], a[1], b[0], b[1]});
    }
    auto distance = [](const std::array<double, 4>& s, double x, double y)
    {
        const double dx = s[2] - s[0], dy = s[3] - s[1];
        double t = ((x - s[0]) * dx + (y - s[1]) * dy) / (dx * dx + dy * dy);
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        return std::hypot(x - (s[0] + t * dx), y - (s[1] + t * dy));
    };
    int checked = 0;
    for (std::size_t i = 0; i < segments.size(); ++i)
    {
        const std::array<double, 4>& s = segments[i];
        const double x = s[0] + (s[2] - s[0]) * 0.4, y = s[1] + (s[3] - s[1]) * 0.4;
        bool alone = true;
        for (std::size_t j = 0; j < segments.size(); ++j)
            alone = alone && (j == i || distance(segments[j], x, y) > 2.5);
        if (!alone)
            continue;
        ++checked;
        // The line covers the pixel nearest to the point or one beside it.
        bool found = false;
        const int px = int(std::lround(x)), py = int(std::lround(y));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                found =
                    found || SameColor(image.Color(UINT(px + dx), UINT(py + dy)), lines[2 * i].diffuse, 0);
        EXPECT_TRUE(found) << "line " << i << " near " << x << ", " << y;
    }
    EXPECT_GE(checked, 5);

    // Away from every line the nearer quad shows.
    EXPECT_TRUE(SameColor(image.Color(1, 1), 0xFF404040, 0));
}

TEST_F(DeviceDrawTest, CapsClaimWhatThePipelineDraws)
{
    // Each claim here is drawn by a pixel test of the renderer: lights up to the limit, palette
    // index 255, the filters and address modes, the depth functions and cull modes.
    D3DCAPS9 caps = {};
    ASSERT_EQ(device->GetDeviceCaps(&caps), S_OK);
    EXPECT_EQ(caps.MaxActiveLights, FixedFunctionRenderer::kMaxActiveLights);
    EXPECT_GE(caps.MaxActiveLights, 8u);
    EXPECT_EQ(caps.MaxVertexBlendMatrices, 4u);
    EXPECT_EQ(caps.MaxVertexBlendMatrixIndex, 255u);
    EXPECT_GE(caps.MaxAnisotropy, 2u);
    EXPECT_LE(caps.MaxAnisotropy, FixedFunctionRenderer::kMaxAnisotropy);
    const DWORD filters = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                          D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFPOINT |
                          D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR;
    EXPECT_EQ(caps.TextureFilterCaps & filters, filters);
    EXPECT_EQ(caps.TextureAddressCaps & (D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP),
              DWORD(D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP));
    EXPECT_EQ(caps.ZCmpCaps, 0xFFu);
    const DWORD misc =
        D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW;
    EXPECT_EQ(caps.PrimitiveMiscCaps & misc, misc);
    EXPECT_TRUE(caps.RasterCaps & D3DPRASTERCAPS_ZTEST);
    EXPECT_TRUE(caps.RasterCaps & D3DPRASTERCAPS_ANISOTROPY);
    EXPECT_TRUE(caps.ShadeCaps & D3DPSHADECAPS_COLORGOURAUDRGB);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_TRUE(caps.VertexProcessingCaps & D3DVTXPCAPS_DIRECTIONALLIGHTS);
    EXPECT_TRUE(caps.VertexProcessingCaps & D3DVTXPCAPS_POSITIONALLIGHTS);
    EXPECT_TRUE(caps.TextureOpCaps & D3DTEXOPCAPS_MODULATE);
}
