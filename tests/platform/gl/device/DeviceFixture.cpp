/*
 * Gives every test a window and a Direct3D 9 interface, and helpers to create a device, draw with
 * it and read pixels back. SetUp stops short of the device: a test calls CreateDevice before using
 * the drawing and reading helpers. The parameters kept from that call carry the back buffer size
 * by which DrawRectangle turns pixels into clip coordinates. TearDown releases in reverse order of
 * creation: device, window, interface.
 */
#include "DeviceFixture.h"

#include "platform/win/MessageQueue.h"
#include "platform/win/Window.h"

#include <cstdio>

namespace
{
constexpr const char* kClassName = "VerdaloomDeviceTest";

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeWindow(int width, int height)
{
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &Procedure;
    windowClass.lpszClassName = kClassName;
    RegisterClassExA(&windowClass);
    return CreateWindowExA(0, kClassName, "Device", WS_OVERLAPPEDWINDOW, 10, 10, width, height, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}
} // namespace

D3DPRESENT_PARAMETERS WindowedParameters(D3DFORMAT depthFormat)
{
    // Width and height stay zero here, which asks Direct3D to size the back buffer from the
    // window's client area.
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.Windowed = TRUE;
    parameters.EnableAutoDepthStencil = depthFormat != D3DFMT_UNKNOWN;
    parameters.AutoDepthStencilFormat = depthFormat;
    parameters.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return parameters;
}

void DeviceFixture::SetUp()
{
    direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    // A fatal failure here skips the test body but TearDown still runs, hence its null checks.
    ASSERT_NE(direct3D, nullptr) << "no GL 3.3 core context on this machine";
    window = MakeWindow(kWindowWidth, kWindowHeight);
    ASSERT_NE(window, nullptr);
}

void DeviceFixture::TearDown()
{
    ReleaseDevice();
    if (window)
        DestroyWindow(window);
    if (direct3D)
        direct3D->Release();
}

HRESULT DeviceFixture::CreateDevice(D3DPRESENT_PARAMETERS parameters, DWORD behaviorFlags)
{
    ReleaseDevice();
    // The device writes the real size back through this member; with zeros left in it,
    // RectangleVertices would divide by zero.
    presentParameters = parameters;
    return direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, behaviorFlags,
                                  &presentParameters, &device);
}

void DeviceFixture::ReleaseDevice()
{
    if (device)
        device->Release();
    device = nullptr;
}

Image DeviceFixture::ReadBack()
{
    Image image;
    // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
    // yields a value.
    EXPECT_EQ(ReadBackBuffer(device, &image), S_OK);
    return image;
}

void DeviceFixture::UseClipSpace()
{
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetFVF(kColorVertexFvf);
}

void DeviceFixture::RectangleVertices(ColorVertex (&vertices)[6], float x1, float y1, float x2, float y2,
                                      UINT width, UINT height, float z, D3DCOLOR color)
{
    // Pixel edges 0..width map to -1..1, with y flipped: in 64 × 48, x = 8 gives -0.75 and y = 12
    // gives 0.5.
    const float left = x1 / float(width) * 2.0f - 1.0f;
    const float right = x2 / float(width) * 2.0f - 1.0f;
    const float top = 1.0f - y1 / float(height) * 2.0f;
    const float bottom = 1.0f - y2 / float(height) * 2.0f;
    const ColorVertex corners[4] = {
        {left, top, z, color}, {right, top, z, color}, {right, bottom, z, color}, {left, bottom, z, color}};
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i)
        vertices[i] = corners[order[i]];
}

HRESULT DeviceFixture::DrawRectangle(float x1, float y1, float x2, float y2, float z, D3DCOLOR color)
{
    ColorVertex vertices[6];
    RectangleVertices(vertices, x1, y1, x2, y2, presentParameters.BackBufferWidth,
                      presentParameters.BackBufferHeight, z, color);
    return device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, vertices, sizeof(ColorVertex));
}

::testing::AssertionResult PixelIs(const Image& image, UINT x, UINT y, D3DCOLOR expected)
{
    const D3DCOLOR actual = image.Color(x, y);
    if (actual == expected)
        return ::testing::AssertionSuccess();
    char text[96];
    std::snprintf(text, sizeof text, "pixel (%u, %u) is 0x%08X, expected 0x%08X", x, y, actual, expected);
    return ::testing::AssertionFailure() << text;
}
