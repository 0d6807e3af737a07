#pragma once
// A GL device on an offscreen window, with helpers to make present parameters, read pixels back
// and draw coloured rectangles through the device, so tests check what reaches the back buffer.

#include "platform/d3d9/D3D9.h"
#include "platform/gl/device/BackBufferImage.h"
#include "platform/win/User.h"

#include <gtest/gtest.h>

// Windowed parameters: the window's client size, X8R8G8B8, D24S8, no multisampling, no vsync.
D3DPRESENT_PARAMETERS WindowedParameters(D3DFORMAT depthFormat = D3DFMT_D24S8);

// A vertex of D3DFVF_XYZ | D3DFVF_DIFFUSE.
struct ColorVertex
{
    float x, y, z;
    D3DCOLOR color;
};
inline constexpr DWORD kColorVertexFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

class DeviceFixture : public ::testing::Test
{
public:
    static constexpr int kWindowWidth = 64;
    static constexpr int kWindowHeight = 48;

protected:
    void SetUp() override;
    void TearDown() override;

    // Creates `device` (released first if there is one); returns the result of CreateDevice.
    HRESULT CreateDevice(D3DPRESENT_PARAMETERS parameters,
                         DWORD behaviorFlags = D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    void ReleaseDevice();

    // The back buffer as it stands.
    Image ReadBack();

    // Identity transforms, lighting and culling off: positions are clip coordinates.
    void UseClipSpace();
    // The vertices of two triangles covering the pixels [x1, x2) × [y1, y2) of a back buffer of
    // `width` × `height`, counted from the top left, at depth `z`.
    static void RectangleVertices(ColorVertex (&vertices)[6], float x1, float y1, float x2, float y2,
                                  UINT width, UINT height, float z, D3DCOLOR color);
    // Draws that rectangle from user memory.
    HRESULT DrawRectangle(float x1, float y1, float x2, float y2, float z, D3DCOLOR color);

    IDirect3D9* direct3D = nullptr;
    IDirect3DDevice9* device = nullptr;
    HWND window = nullptr;
    D3DPRESENT_PARAMETERS presentParameters{};
};

// Exact colour comparison of a read-back pixel with a 0xAARRGGBB value.
::testing::AssertionResult PixelIs(const Image& image, UINT x, UINT y, D3DCOLOR expected);
