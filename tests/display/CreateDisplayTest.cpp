// Creating, restyling and resetting the display through the enumerator, on the recording device
// and real windows of the window layer (offscreen driver).

#include "EnumeratorFixture.h"
#include "platform/win/Menu.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Window.h"

namespace
{
constexpr char kTitle[] = "DisplayTest";

// Each test works on settings whose windowed and full-screen records SetUp has filled, so it picks
// the kind of display by flipping settings.windowed. Create runs the enumerator under test and
// keeps the device and any new window, which TearDown then gives back.
class CreateDisplayTest : public EnumeratorFixture
{
protected:
    void SetUp() override
    {
        EnumeratorFixture::SetUp();
        ASSERT_EQ(enumerator.Enumerate(direct3D), S_OK);
        // Only the size is requested, with rate and format left open. The full-screen test expects
        // the search to settle on 640 × 480 at 60 Hz.
        D3DDISPLAYMODE requested{640, 480, 0, D3DFMT_UNKNOWN};
        ASSERT_TRUE(enumerator.FindBestFullscreenSettings(settings, &requested, false, false));
        // The windowed search comes last, and a test that leaves settings alone gets a windowed
        // display. Setting windowed to false brings back the full-screen record found above.
        ASSERT_TRUE(enumerator.FindBestWindowedSettings(settings, false, false));
    }

    void TearDown() override
    {
        // The fixture's device reference goes before the windows the device draws to, and both go
        // before the base class takes down its own state.
        SafeRelease(device);
        for (HWND window : windows)
            DestroyWindow(window);
        // The queue belongs to the thread and not to a test, so messages left by the destroyed
        // windows would reach the next test. PM_REMOVE takes each one out, which is what ends the
        // loop.
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
        EnumeratorFixture::TearDown();
    }

    // Returns the enumerator's code unchanged and stores what it produced, also after a failure.
    // Passing an existing window asks for that window to be restyled instead of a new one being
    // made.
    HRESULT Create(DeviceEnumerator& target, HWND existing = nullptr)
    {
        const HRESULT result =
            target.CreateDisplay(settings, 0, existing, &DefWindowProcA, kTitle, 800, 620, nullptr);
        // A window passed in is already in the list from the call that made it; adding it again
        // would have TearDown destroy it twice.
        if (target.GetWindow() && !existing)
            windows.push_back(target.GetWindow());
        // Drops the reference from an earlier call before the pointer is overwritten. After a
        // failed creation GetDevice gives null, so device ends up null as well.
        SafeRelease(device);
        device = static_cast<RecordingDevice*>(target.GetDevice());
        return result;
    }

    // The rectangle is the outer frame in screen coordinates with exclusive right and bottom
    // edges, so right minus left is the width.
    static RECT WindowRect(HWND window)
    {
        RECT rect{};
        GetWindowRect(window, &rect);
        return rect;
    }

    AppDeviceEnumerator enumerator;
    DeviceSettings settings{};
    RecordingDevice* device = nullptr; // the reference GetDevice handed out
    std::vector<HWND> windows;
};

TEST_F(CreateDisplayTest, WindowedMakesAnOverlappedWindowAndADeviceOnItsClientArea)
{
    direct3D->SetClientSize(800, 620);
    ASSERT_EQ(Create(enumerator), S_OK);
    HWND window = enumerator.GetWindow();
    ASSERT_TRUE(IsWindow(window));
    // The mask checks that every overlapped-window bit is set and lets others, such as WS_VISIBLE,
    // be present too. The full-screen tests compare the whole style instead.
    EXPECT_EQ(DWORD(GetWindowLongA(window, GWL_STYLE)) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
    const RECT rect = WindowRect(window);
    EXPECT_EQ(rect.right - rect.left, 800);
    EXPECT_EQ(rect.bottom - rect.top, 620);
    char text[64] = {};
    GetWindowTextA(window, text, sizeof text);
    EXPECT_STREQ(text, kTitle);

    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->BehaviorFlags(), DWORD(D3DCREATE_MIXED_VERTEXPROCESSING));
    const D3DPRESENT_PARAMETERS& parameters = device->PresentParameters();
    EXPECT_EQ(parameters.Windowed, TRUE);
    EXPECT_EQ(parameters.BackBufferWidth, 800u) << "the client area, asked for with 0";
    // Direct3D 9 requires a refresh rate of 0 for a windowed device.
    EXPECT_EQ(parameters.FullScreen_RefreshRateInHz, 0u);
    EXPECT_EQ(parameters.AutoDepthStencilFormat, D3DFMT_D32);

    // The enumerator keeps its own reference; the one handed out is the caller's.
    device->AddRef();
    // AddRef makes three references, and Release returns the two that remain: the enumerator's and
    // the fixture's.
    EXPECT_EQ(device->Release(), 2u);
}

TEST_F(CreateDisplayTest, TheRecordsVertexProcessingChoosesTheBehaviourFlags)
{
    for (DWORD processing : {SOFTWARE_VP, MIXED_VP, HARDWARE_VP})
    {
        // The value goes straight into the record, so HARDWARE_VP is tried although the
        // application's enumerator does not list it. Creation follows the record, not the
        // enumerated options.
        settings.windowedSettings.vertexProcessing = processing;
        AppDeviceEnumerator creator;
        ASSERT_EQ(creator.Enumerate(direct3D), S_OK);
        ASSERT_EQ(Create(creator), S_OK);
        // The expected flags come from the enumerator's own mapping, so this checks that the
        // record reaches device creation, not which flag belongs to which value.
        EXPECT_EQ(device->BehaviorFlags(), DeviceEnumerator::BehaviorFlags(processing)) << processing;
    }
}

TEST_F(CreateDisplayTest, FullScreenMakesAPopupOfTheModesSizeAtTheOrigin)
{
    settings.windowed = false;
    ASSERT_EQ(Create(enumerator), S_OK);
    HWND window = enumerator.GetWindow();
    // An exact comparison, so a caption or border bit left on the popup would fail it.
    EXPECT_EQ(DWORD(GetWindowLongA(window, GWL_STYLE)), WS_POPUP | WS_VISIBLE);
    const RECT rect = WindowRect(window);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 640);
    EXPECT_EQ(rect.bottom, 480);
    const D3DPRESENT_PARAMETERS& parameters = device->PresentParameters();
    EXPECT_EQ(parameters.Windowed, FALSE);
    EXPECT_EQ(parameters.BackBufferWidth, 640u);
    EXPECT_EQ(parameters.BackBufferHeight, 480u);
    EXPECT_EQ(parameters.FullScreen_RefreshRateInHz, 60u);
}

TEST_F(CreateDisplayTest, AFailedCreationReturnsItsCodeAndKeepsNoDevice)
{
    // Creation fails at the device, after the window has been made. Create still records that
    // window, so TearDown destroys it.
    direct3D->SetCreateDeviceResult(D3DERR_NOTAVAILABLE);
    EXPECT_EQ(Create(enumerator), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device, nullptr);
    EXPECT_TRUE(IsWindow(enumerator.GetWindow())) << "the window stays for its owner to destroy";
}

TEST_F(CreateDisplayTest, AnExistingWindowIsRestyledForTheNewDevice)
{
    ASSERT_EQ(Create(enumerator), S_OK);
    HWND window = enumerator.GetWindow();
    HMENU menu = CreateMenu();
    AppendMenuA(menu, MF_STRING, 1, "&File");
    SetMenu(window, menu);
    // The place and size differ from the 800 × 620 given to Create, so a window that was moved or
    // resized by the restyling shows up below.
    ASSERT_TRUE(MoveWindow(window, 30, 40, 700, 500, TRUE));

    // A device change to windowed keeps the window where and as large as it is.
    AppDeviceEnumerator windowed;
    ASSERT_EQ(windowed.Enumerate(direct3D), S_OK);
    ASSERT_EQ(Create(windowed, window), S_OK);
    EXPECT_EQ(windowed.GetWindow(), window);
    RECT rect = WindowRect(window);
    EXPECT_EQ(rect.left, 30);
    EXPECT_EQ(rect.top, 40);
    EXPECT_EQ(rect.right - rect.left, 700);
    EXPECT_EQ(GetMenu(window), menu);

    // To full screen: no menu, a popup at the origin of the mode's size.
    settings.windowed = false;
    AppDeviceEnumerator fullscreen;
    ASSERT_EQ(fullscreen.Enumerate(direct3D), S_OK);
    ASSERT_EQ(Create(fullscreen, window), S_OK);
    EXPECT_EQ(GetMenu(window), nullptr);
    EXPECT_EQ(DWORD(GetWindowLongA(window, GWL_STYLE)), WS_POPUP | WS_VISIBLE);
    rect = WindowRect(window);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 640);
    EXPECT_EQ(rect.bottom, 480);
    // Full screen detached the menu, and DestroyWindow destroys only a menu that is still
    // attached, so the test has to free this one itself.
    DestroyMenu(menu);
}

TEST_F(CreateDisplayTest, ResetRestylesAGivenWindowAndReturnsTheResetsCode)
{
    ASSERT_EQ(Create(enumerator), S_OK);
    HWND window = enumerator.GetWindow();
    ASSERT_TRUE(MoveWindow(window, 10, 20, 900, 700, TRUE));

    // Without a window nothing is restyled (a size change).
    device->ClearCalls();
    EXPECT_EQ(enumerator.ResetDisplay(device, settings, nullptr), S_OK);
    // The calls were cleared just before, so the one Reset counted belongs to this ResetDisplay
    // and not to the creation.
    EXPECT_EQ(device->CountCalls("Reset"), 1u);
    RECT rect = WindowRect(window);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.right - rect.left, 900);

    // With one, a windowed reset leaves it 400 × 400 at (50, 50), shown.
    EXPECT_EQ(enumerator.ResetDisplay(device, settings, window), S_OK);
    rect = WindowRect(window);
    EXPECT_EQ(rect.left, 50);
    EXPECT_EQ(rect.top, 50);
    EXPECT_EQ(rect.right - rect.left, 400);
    EXPECT_EQ(rect.bottom - rect.top, 400);
    EXPECT_TRUE(IsWindowVisible(window));

    // To full screen: the mode's size at the origin, and the parameters reach the device.
    settings.windowed = false;
    EXPECT_EQ(enumerator.ResetDisplay(device, settings, window), S_OK);
    EXPECT_EQ(DWORD(GetWindowLongA(window, GWL_STYLE)), WS_POPUP | WS_VISIBLE);
    EXPECT_EQ(device->PresentParameters().Windowed, FALSE);
    EXPECT_EQ(device->PresentParameters().BackBufferWidth, 640u);

    // A device still lost cannot be reset; the code comes back.
    ASSERT_EQ(ScheduleDeviceLoss(device, 5), S_OK);
    // Present is what reports the loss first; the reset that follows then meets a device that is
    // still lost.
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(enumerator.ResetDisplay(device, settings, nullptr), D3DERR_DEVICELOST);
    // A null device is answered with an error code of its own.
    EXPECT_EQ(enumerator.ResetDisplay(nullptr, settings, nullptr), D3DERR_INVALIDCALL);
}
} // namespace
