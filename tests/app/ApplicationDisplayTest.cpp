// Start-up's display choice and the resets of size changes, on the recording device.

#include "ApplicationFixture.h"
#include "platform/win/Menu.h"

namespace
{
using ApplicationDisplayTest = RecordingApplicationTest;

TEST_F(ApplicationDisplayTest, WithoutAWindowedConfigurationStartsFullScreenAt640By480)
{
    // A desktop in a format no mode is listed in: no window can be made on it.
    direct3D->Adapter(0).desktop.Format = D3DFMT_X1R5G5B5;
    Start();
    const Application& app = *application;
    EXPECT_FALSE(app.deviceSettings.windowed);
    EXPECT_EQ(app.deviceSettings.fullscreenSettings.width, 640u);
    EXPECT_EQ(app.deviceSettings.fullscreenSettings.height, 480u);
    EXPECT_EQ(DWORD(GetWindowLongA(app.window, GWL_STYLE)) & WS_POPUP, DWORD(WS_POPUP));
    EXPECT_EQ(GetMenu(app.window), nullptr) << "a full-screen window has no menu";
    EXPECT_EQ(device->PresentParameters().Windowed, FALSE);
    EXPECT_EQ(device->PresentParameters().BackBufferWidth, 640u);
}

TEST_F(ApplicationDisplayTest, AResizeResetsTheDeviceOnceWithTheNewClientArea)
{
    Start();
    direct3D->SetClientSize(640, 480);
    device->ClearCalls();
    ASSERT_TRUE(MoveWindow(application->window, 10, 10, 640, 480, TRUE));
    EXPECT_EQ(device->CountCalls("Reset"), 1u);
    EXPECT_EQ(application->viewport.width, 640);
    // Minimising does not reset; restoring resets once.
    device->ClearCalls();
    ShowWindow(application->window, SW_MINIMIZE);
    EXPECT_EQ(device->CountCalls("Reset"), 0u);
    ShowWindow(application->window, SW_RESTORE);
    EXPECT_EQ(device->CountCalls("Reset"), 1u);
}
} // namespace
