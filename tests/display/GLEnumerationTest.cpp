// The application's enumeration of the OpenGL Direct3D object on this machine: one adapter per
// display, HAL alone, modes at 60 Hz or more, and a windowed choice on the desktop.

#include "display/AppDeviceEnumerator.h"

#include <SDL2/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using testing::ElementsAre;

// A fresh Direct3D object is created for each test and given back in TearDown, so no enumeration
// state carries over.
class GLEnumerationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The fatal assertion on the result keeps googletest from running the test body after a
        // failed creation, so the body uses direct3D without checking it again.
        direct3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(direct3D, nullptr);
    }
    void TearDown() override { SafeRelease(direct3D); }

    IDirect3D9* direct3D = nullptr;
};

TEST_F(GLEnumerationTest, EveryDisplayIsAHalAdapterWithModesTheRulesKeep)
{
    AppDeviceEnumerator enumerator;
    ASSERT_EQ(enumerator.Enumerate(direct3D), S_OK);
    // SDL reports failure as a negative count, so the floor of 1 is applied before the cast to
    // size_t. With no display, or a result of -1, one adapter is expected.
    ASSERT_EQ(enumerator.Adapters().size(), size_t(std::max(SDL_GetNumVideoDisplays(), 1)));
    for (const auto& adapter : enumerator.Adapters())
    {
        ASSERT_FALSE(adapter->displayModes.empty());
        for (const D3DDISPLAYMODE& mode : adapter->displayModes)
            EXPECT_GE(mode.RefreshRate, 60u) << "an unknown rate reads as 60 Hz";
        // This has to be fatal, because devices[0] is read straight after it.
        ASSERT_EQ(adapter->devices.size(), 1u) << "REF and SW are not available";
        EXPECT_EQ(adapter->devices[0]->deviceType, D3DDEVTYPE_HAL);
        for (const auto& options : adapter->devices[0]->deviceOptions)
        {
            EXPECT_TRUE(options->backBufferFormat == D3DFMT_X8R8G8B8 ||
                        options->backBufferFormat == D3DFMT_A8R8G8B8);
            // ElementsAre checks order as well as content. Mixed processing comes first here and
            // is also what the windowed choice below must pick.
            EXPECT_THAT(options->vertexProcessingTypes, ElementsAre(MIXED_VP, SOFTWARE_VP));
            EXPECT_EQ(options->multiSampleTypes.front(), D3DMULTISAMPLE_NONE);
            // Windowed options must list exactly these three intervals in this order, while for
            // full screen only the count of six is checked.
            if (options->windowed)
                EXPECT_THAT(options->presentIntervals,
                            ElementsAre(D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT,
                                        D3DPRESENT_INTERVAL_ONE));
            else
                EXPECT_EQ(options->presentIntervals.size(), 6u);
        }
    }

    DeviceSettings settings{};
    // The windowed choice is compared with the current mode of adapter 0, so the expected width
    // and format follow whatever desktop the test runs on.
    ASSERT_TRUE(enumerator.FindBestWindowedSettings(settings, false, false));
    D3DDISPLAYMODE desktop{};
    ASSERT_EQ(direct3D->GetAdapterDisplayMode(0, &desktop), S_OK);
    EXPECT_EQ(settings.windowedSettings.width, desktop.Width);
    EXPECT_EQ(settings.windowedSettings.deviceType, D3DDEVTYPE_HAL);
    EXPECT_EQ(settings.windowedSettings.backBufferFormat, desktop.Format);
    EXPECT_EQ(settings.windowedSettings.vertexProcessing, DWORD(MIXED_VP));
    D3DCAPS9 caps{};
    EXPECT_EQ(direct3D->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(direct3D->CheckDeviceType(0, D3DDEVTYPE_SW, desktop.Format, desktop.Format, TRUE),
              D3DERR_NOTAVAILABLE);
}
} // namespace
