// A windowed device on a window with a menu bar: the back buffer is the client area below the bar,
// the window shows the scene's first row right under the bar, and the ImGui drawing of the bar and
// its popups leaves the device drawing exactly as before.

#include "DeviceFixture.h"
#include "platform/win/Menu.h"
#include "platform/win/MenuBar.h"
#include "platform/win/Window.h"
#include "support/SyntheticInput.h"

namespace
{
constexpr int kWidth = 240;
constexpr int kHeight = 160;
constexpr D3DCOLOR kBarGrey = 0xFFF0F0F0;
constexpr D3DCOLOR kPopupGrey = 0xFFF2F2F2;

class MenuBarPresentTest : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        HMENU file = CreatePopupMenu();
        AppendMenuA(file, MF_STRING, 1, "&Open");
        AppendMenuA(file, MF_STRING | MF_GRAYED, 2, "&Greyed");
        HMENU fill = CreatePopupMenu();
        AppendMenuA(fill, MF_STRING, 3, "&Solid");
        AppendMenuA(fill, MF_STRING, 4, "&Wireframe");
        CheckMenuRadioItem(fill, 3, 4, 3, MF_BYCOMMAND);
        HMENU states = CreatePopupMenu();
        AppendMenuA(states, MF_POPUP, reinterpret_cast<ULONG_PTR>(fill), "&Fill Mode");
        menu = CreateMenu();
        AppendMenuA(menu, MF_POPUP, reinterpret_cast<ULONG_PTR>(file), "&File");
        AppendMenuA(menu, MF_POPUP, reinterpret_cast<ULONG_PTR>(states), "&Render States");
        // A window of its own size: the offscreen driver keeps a window's first size for its surface.
        DestroyWindow(window);
        window = CreateWindowExA(0, "VerdaloomDeviceTest", "Menu", WS_OVERLAPPEDWINDOW, 10, 10, kWidth,
                                 kHeight, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        SetMenu(window, menu);
        ASSERT_EQ(CreateDevice(WindowedParameters()), S_OK);
    }

    void TearDown() override
    {
        EndMenuTracking(window);
        DeviceFixture::TearDown();
        DestroyMenu(menu);
    }

    Image ReadWindow()
    {
        Image image;
        EXPECT_EQ(ReadWindowImage(device, &image), S_OK);
        return image;
    }

    // A coloured rectangle over part of the back buffer, drawn through the fixed-function pipeline.
    Image DrawScene()
    {
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0), S_OK);
        UseClipSpace();
        EXPECT_EQ(device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE), S_OK);
        EXPECT_EQ(device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), S_OK);
        EXPECT_EQ(device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), S_OK);
        EXPECT_EQ(DrawRectangle(20, 10, 200, 120, 0.5f, 0x80FF8000), S_OK);
        return ReadBack();
    }

    HMENU menu = nullptr;
};

TEST_F(MenuBarPresentTest, TheBackBufferIsTheClientAreaAndItsFirstRowLiesUnderTheBar)
{
    EXPECT_EQ(presentParameters.BackBufferWidth, UINT(kWidth));
    EXPECT_EQ(presentParameters.BackBufferHeight, UINT(kHeight - kMenuBarHeight));

    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), S_OK);
    const D3DRECT firstRow{0, 0, kWidth, 1};
    ASSERT_EQ(device->Clear(1, &firstRow, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), S_OK);
    const Image shown = ReadWindow();
    ASSERT_EQ(shown.width, UINT(kWidth));
    ASSERT_EQ(shown.height, UINT(kHeight));
    // The bar's right end holds no item: bar grey on every one of its rows.
    for (UINT y = 0; y < UINT(kMenuBarHeight); ++y)
        EXPECT_TRUE(PixelIs(shown, kWidth - 1, y, kBarGrey)) << "row " << y;
    for (UINT x : {0u, 120u, UINT(kWidth - 1)})
    {
        EXPECT_TRUE(PixelIs(shown, x, kMenuBarHeight, 0xFFFF0000)) << "the scene's first row, x " << x;
        EXPECT_TRUE(PixelIs(shown, x, kMenuBarHeight + 1, 0xFF0000FF));
        EXPECT_TRUE(PixelIs(shown, x, kHeight - 1, 0xFF0000FF)) << "the scene's last row is the window's";
    }
    // Text of the first item sits in the bar: some pixel there is darker than the bar.
    bool text = false;
    for (UINT x = 0; x < 40; ++x)
        text = text || shown.Pixel(x, 10)[0] < 0x80;
    EXPECT_TRUE(text) << "\"File\" is written in the bar";
}

TEST_F(MenuBarPresentTest, OpenPopupsPaintOverTheSceneAndTheNextFrameDrawsAsBefore)
{
    const Image before = DrawScene();
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), S_OK);

    // Render States, then hover over Fill Mode: two popups over the scene.
    const RECT states = MenuBarItemRect(menu, 1);
    synthetic::PushClick(window, (states.left + states.right) / 2, 10);
    synthetic::PushMouseMove(window, states.left + 30, kMenuBarHeight + 10);
    synthetic::Pump();
    MenuBarView view{};
    ASSERT_TRUE(GetMenuBarView(window, &view));
    ASSERT_EQ(view.popups.size(), 2u);
    const RECT fill = view.popups[1].rect;
    const Image shown = ReadWindow();
    const RECT solid = MenuPopupItemRect(view.popups[1], 0);
    EXPECT_TRUE(PixelIs(shown, UINT(fill.right - 3), UINT(solid.top + 2), kPopupGrey))
        << "the Fill Mode popup";
    EXPECT_TRUE(PixelIs(shown, UINT(kWidth - 2), UINT(kHeight - 2), before.Color(kWidth - 2, kHeight - 22)))
        << "the scene beside the popups";
    // The radio mark of Solid: a dark dot in the mark column.
    const BYTE* mark = shown.Pixel(UINT(solid.left + 11), UINT((solid.top + solid.bottom) / 2));
    ASSERT_NE(mark, nullptr);
    EXPECT_LT(mark[0], 0x40);

    const Image after = DrawScene();
    UINT different = 0;
    for (UINT y = 0; y < before.height; ++y)
    {
        for (UINT x = 0; x < before.width; ++x)
            different += before.Color(x, y) != after.Color(x, y);
    }
    EXPECT_EQ(different, 0u) << "blending, program, buffers and viewport are the device's again";
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
}
} // namespace
