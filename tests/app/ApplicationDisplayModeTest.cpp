// Shift+Return on the OpenGL device: the window goes full screen and comes back, and a textured
// quad from a managed texture draws the same pixels before, in full screen and after; a resize
// gives the back buffer the new client size. Runs offscreen and in a real window under Xvfb.

#include "app/Application.h"
#include "platform/gl/device/BackBufferImage.h"
#include "platform/win/Menu.h"
#include "platform/win/MessageBox.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Window.h"
#include "platform/win/WindowObject.h"
#include "support/SyntheticInput.h"
#include "timer/ScriptedCounter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The texture's four texels, top left, top right, bottom left, bottom right.
constexpr D3DCOLOR kTexels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};

// The field order is the layout that DrawQuad's D3DFVF_XYZ | D3DFVF_TEX1 describes: three position
// floats, then one texture coordinate pair, 20 bytes in all. Changing a field means changing the
// FVF with it, since only the stride follows by sizeof.
struct QuadVertex
{
    float x, y, z;
    float u, v;
};

class ApplicationDisplayModeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Recording comes before Initialize, so a start-up error is stored as data and no box
        // waits for a click.
        SetMessageBoxRecording(true);
        application = std::make_unique<Application>(counter);
        ASSERT_TRUE(application->Initialize());
        ASSERT_TRUE(application->deviceSettings.windowed);
        IDirect3DDevice9* device = application->device;
        // A managed texture survives a device reset without being released or refilled; one in the
        // default pool would have to be released first. The tests fill it once here and draw it
        // across the mode changes.
        ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
                  S_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), S_OK);
        // Rows are copied one by one because Pitch may be larger than the 8 bytes of two texels.
        // Row 1 starts at kTexels[2], the bottom left texel.
        for (int row = 0; row < 2; ++row)
            std::memcpy(static_cast<BYTE*>(locked.pBits) + row * locked.Pitch, &kTexels[row * 2], 8);
        texture->UnlockRect(0);
    }

    void TearDown() override
    {
        // The texture was made by the application's device, so it is released while that device
        // still exists.
        SafeRelease(texture);
        application.reset();
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
        SetMessageBoxRecording(false);
    }

    // Draws the texture on the middle half of the back buffer, with identity transforms and
    // point sampling, and reads the back buffer back.
    Image DrawQuad()
    {
        // A reset puts device states back to their defaults, and AdvanceFrame uses the same
        // device, so everything the quad depends on is set again on each call.
        IDirect3DDevice9* device = application->device;
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        device->SetTransform(D3DTS_WORLD, &identity);
        device->SetTransform(D3DTS_VIEW, &identity);
        device->SetTransform(D3DTS_PROJECTION, &identity);
        // The vertices carry neither normal nor colour. Unlit, they count as white and the texels
        // come through unchanged. Without culling the winding does not matter, and without the
        // depth test the uncleared depth buffer cannot hide the quad.
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        // Point sampling gives a whole quarter of the quad one texel's colour, so rounding a
        // sample position to a pixel cannot change the result.
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        device->SetTexture(0, texture);
        device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
        // With identity transforms these are clip coordinates: x from -0.5 to 0.5 covers 0.25 to
        // 0.75 of the width, columns 200 to 600 of 800. Y points up, so v = 0 goes with y = 0.5.
        const QuadVertex quad[4] = {
            {-0.5f, 0.5f, 0.5f, 0.0f, 0.0f},
            {0.5f, 0.5f, 0.5f, 1.0f, 0.0f},
            {-0.5f, -0.5f, 0.5f, 0.0f, 1.0f},
            {0.5f, -0.5f, 0.5f, 1.0f, 1.0f},
        };
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(QuadVertex)), S_OK);
        device->EndScene();
        device->SetTexture(0, nullptr);
        Image image;
        EXPECT_EQ(ReadBackBuffer(device, &image), S_OK);
        return image;
    }

    // The colours at the middle of each quarter of the quad, and just outside it.
    static std::vector<D3DCOLOR> Samples(const Image& image)
    {
        // The order is that of kTexels, top row first, then the background. At a width of 800 the
        // columns are 300 and 500, and 0.2 gives 160, left of the quad's edge at 200.
        std::vector<D3DCOLOR> colours;
        for (double fy : {0.375, 0.625})
            for (double fx : {0.375, 0.625})
                colours.push_back(image.Color(UINT(fx * image.width), UINT(fy * image.height)));
        colours.push_back(image.Color(UINT(0.2 * image.width), UINT(0.2 * image.height)));
        return colours;
    }

    void PressShiftReturn()
    {
        // A quick chord: Shift is let go before the queue is read at all.
        synthetic::PushChord(application->window, {SDLK_LSHIFT, SDLK_RETURN});
        synthetic::Pump();
    }

    ScriptedCounter counter;
    std::unique_ptr<Application> application;
    IDirect3DTexture9* texture = nullptr;
};

TEST_F(ApplicationDisplayModeTest, ShiftReturnGoesFullScreenAndBackWithManagedTexturesIntact)
{
    const std::vector<D3DCOLOR> expected = {kTexels[0], kTexels[1], kTexels[2], kTexels[3], 0xFF000000};
    const Image windowed = DrawQuad();
    EXPECT_EQ(windowed.width, 800u);
    EXPECT_EQ(Samples(windowed), expected);

    PressShiftReturn();
    ASSERT_FALSE(application->deviceSettings.windowed);
    // The full-screen size is compared with the settings the application chose, not with fixed
    // numbers, as the mode can differ between displays.
    const DeviceModeSettings& mode = application->deviceSettings.fullscreenSettings;
    const Image fullscreen = DrawQuad();
    EXPECT_EQ(fullscreen.width, mode.width);
    EXPECT_EQ(fullscreen.height, mode.height);
    EXPECT_EQ(Samples(fullscreen), expected);
    EXPECT_EQ(application->viewport.width, LONG(mode.width));
    EXPECT_EQ(GetMenu(application->window), nullptr);
    EXPECT_NE(SDL_GetWindowFlags(application->window->sdlWindow) & SDL_WINDOW_FULLSCREEN, 0u);
    // DrawQuad bypasses the application's own frame, so one real frame checks that this too works
    // after the switch.
    counter.now += 1;
    application->AdvanceFrame();
    EXPECT_FALSE(application->deviceLost);

    PressShiftReturn();
    ASSERT_TRUE(application->deviceSettings.windowed);
    EXPECT_EQ(SDL_GetWindowFlags(application->window->sdlWindow) & SDL_WINDOW_FULLSCREEN, 0u);
    RECT rect{};
    // The way back does not restore the 800 × 620 start size: the window is expected at (50, 50),
    // 400 × 400 with the menu bar included. The back buffer is therefore lower than the window by
    // kMenuBarHeight.
    GetWindowRect(application->window, &rect);
    EXPECT_EQ(rect.left, 50);
    EXPECT_EQ(rect.top, 50);
    EXPECT_EQ(rect.right - rect.left, 400);
    EXPECT_EQ(rect.bottom - rect.top, 400);
    EXPECT_EQ(GetMenu(application->window), application->menu);
    const Image back = DrawQuad();
    EXPECT_EQ(back.width, 400u);
    EXPECT_EQ(back.height, UINT(400 - kMenuBarHeight));
    EXPECT_EQ(Samples(back), expected);
}

TEST_F(ApplicationDisplayModeTest, AResizeGivesTheBackBufferTheNewClientArea)
{
    // No messages are pumped before the draw, so the new size must have reached the device by the
    // time MoveWindow returns.
    ASSERT_TRUE(MoveWindow(application->window, 20, 30, 640, 500, TRUE));
    const Image resized = DrawQuad();
    EXPECT_EQ(resized.width, 640u);
    EXPECT_EQ(resized.height, UINT(500 - kMenuBarHeight));
    EXPECT_EQ(application->viewport.width, 640);
    EXPECT_EQ(Samples(resized),
              (std::vector<D3DCOLOR>{kTexels[0], kTexels[1], kTexels[2], kTexels[3], 0xFF000000}));
}
} // namespace
