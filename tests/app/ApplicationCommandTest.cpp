// Menu commands, window keys and per-frame input on the recording device, scripted through the
// message queue, the key-state buffer and the cursor position; and the menu bar worked by
// synthetic SDL keys on the application's own window.

#include "ApplicationFixture.h"
#include "app/MenuCommands.h"
#include "platform/win/Input.h"
#include "platform/win/Menu.h"
#include "support/SyntheticInput.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class ApplicationCommandTest : public RecordingApplicationTest
{
protected:
    void TearDown() override
    {
        BYTE cleared[256] = {};
        SetKeyboardState(cleared);
        ReleaseCapture();
        RecordingApplicationTest::TearDown();
    }

    // Posts a menu command as the menu bar does and dispatches it.
    void Command(UINT id)
    {
        ASSERT_TRUE(PostMessageA(application->window, WM_COMMAND, MAKEWPARAM(WORD(id), 0), 0));
        synthetic::Pump();
    }

    bool Checked(UINT id) const
    {
        return (GetMenuState(application->menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
    }
    bool Greyed(UINT id) const
    {
        return (GetMenuState(application->menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0;
    }

    DWORD RenderState(D3DRENDERSTATETYPE state)
    {
        DWORD value = 0xDEADBEEF;
        EXPECT_EQ(application->device->GetRenderState(state, &value), S_OK);
        return value;
    }
    DWORD SamplerState(D3DSAMPLERSTATETYPE type)
    {
        DWORD value = 0xDEADBEEF;
        EXPECT_EQ(application->device->GetSamplerState(0, type, &value), S_OK);
        return value;
    }

    // Holds exactly the given keys (and buttons) down in the key-state buffer.
    static void Hold(std::initializer_list<BYTE> keys)
    {
        BYTE states[256] = {};
        for (BYTE key : keys)
            states[key] = 0x80;
        SetKeyboardState(states);
    }

    // Starts a drag: the button goes down at `origin`, as the window sees it.
    void BeginDrag(UINT buttonMessage, POINT origin)
    {
        SetCursorPos(origin.x, origin.y);
        SendMessageA(application->window, buttonMessage, 0, 0);
        ASSERT_EQ(GetCapture(), application->window);
        ASSERT_EQ(application->dragOrigin.x, origin.x);
        ASSERT_EQ(application->dragOrigin.y, origin.y);
    }
};

bool QuitPosted()
{
    MSG message{};
    const bool quit = PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
    return quit;
}

TEST_F(ApplicationCommandTest, RenderStateCommandsSetTheChoiceTheDeviceStateAndTheRadioMark)
{
    struct Case
    {
        UINT command;
        DWORD Application::*choice;
        DWORD value;
        bool sampler;
        DWORD state; // D3DRENDERSTATETYPE or D3DSAMPLERSTATETYPE
    };
    const Case cases[] = {
        {CommandWireframe, &Application::fillMode, D3DFILL_WIREFRAME, false, D3DRS_FILLMODE},
        {CommandSolid, &Application::fillMode, D3DFILL_SOLID, false, D3DRS_FILLMODE},
        {CommandMipNone, &Application::mipFilter, D3DTEXF_NONE, true, D3DSAMP_MIPFILTER},
        {CommandMipPoint, &Application::mipFilter, D3DTEXF_POINT, true, D3DSAMP_MIPFILTER},
        {CommandMinAnisotropic, &Application::minFilter, D3DTEXF_ANISOTROPIC, true, D3DSAMP_MINFILTER},
        {CommandMinNone, &Application::minFilter, D3DTEXF_NONE, true, D3DSAMP_MINFILTER},
        {CommandMagPoint, &Application::magFilter, D3DTEXF_POINT, true, D3DSAMP_MAGFILTER},
        {CommandMagAnisotropic, &Application::magFilter, D3DTEXF_ANISOTROPIC, true, D3DSAMP_MAGFILTER},
        {CommandAnisotropy1 + 3, &Application::maxAnisotropy, 8, true, D3DSAMP_MAXANISOTROPY},
        {CommandAnisotropy1, &Application::maxAnisotropy, 1, true, D3DSAMP_MAXANISOTROPY},
    };
    Start();
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.command);
        Command(test.command);
        EXPECT_EQ((*application).*test.choice, test.value);
        const DWORD state = test.sampler ? SamplerState(D3DSAMPLERSTATETYPE(test.state))
                                         : RenderState(D3DRENDERSTATETYPE(test.state));
        EXPECT_EQ(state, test.value);
        EXPECT_TRUE(Checked(test.command));
    }
    // Each group keeps one mark.
    EXPECT_TRUE(Checked(CommandSolid));
    EXPECT_FALSE(Checked(CommandWireframe));
    EXPECT_FALSE(Checked(CommandMinAnisotropic));
    EXPECT_FALSE(Checked(CommandAnisotropy1 + 3));
}

TEST_F(ApplicationCommandTest, AnAnisotropyAboveTheDevicesEndsWithTheLargestSupportedMarked)
{
    direct3D->Adapter(0).CapsOf(D3DDEVTYPE_HAL)->value().MaxAnisotropy = 4;
    Start();
    Command(CommandAnisotropy1 + 4); // 16
    EXPECT_EQ(application->maxAnisotropy, 4u);
    EXPECT_EQ(SamplerState(D3DSAMP_MAXANISOTROPY), 4u);
    EXPECT_TRUE(Checked(CommandAnisotropy1 + 2)) << "4 is marked";
    for (UINT level = 0; level < 7; ++level)
    {
        EXPECT_EQ(Greyed(CommandAnisotropy1 + level), level > 2) << kAnisotropyLevels[level];
        if (level != 2)
        {
            EXPECT_FALSE(Checked(CommandAnisotropy1 + level)) << kAnisotropyLevels[level];
        }
    }
}

TEST_F(ApplicationCommandTest, OrbitAndBackRestoresTheFirstPersonLimitsAndDebugInformationToggles)
{
    Start();
    Navigator& navigator = application->navigator;
    Command(CommandOrbit);
    EXPECT_EQ(application->camera->GetMode(), CameraMode::Orbit);
    EXPECT_EQ(application->camera, navigator.GetCamera());
    EXPECT_EQ(navigator.maxHorizontalSpeed, 0.0f);
    EXPECT_EQ(navigator.friction, 0.0f);
    EXPECT_EQ(navigator.cameraOffset.z, -20.0f);
    EXPECT_TRUE(Checked(CommandOrbit));
    EXPECT_FALSE(Checked(CommandFirstPerson));

    Command(CommandFirstPerson);
    EXPECT_EQ(application->camera->GetMode(), CameraMode::FirstPerson);
    EXPECT_EQ(navigator.maxHorizontalSpeed, 90.0f);
    EXPECT_EQ(navigator.maxVerticalSpeed, 90.0f);
    EXPECT_EQ(navigator.friction, 400.0f);
    EXPECT_EQ(navigator.cameraOffset.z, 0.0f);
    EXPECT_EQ(navigator.cameraLag, 0.0f);
    EXPECT_TRUE(Checked(CommandFirstPerson));

    EXPECT_FALSE(Checked(CommandDebugInfo));
    Command(CommandDebugInfo);
    EXPECT_TRUE(application->drawDebugInfo);
    EXPECT_TRUE(Checked(CommandDebugInfo));
    Command(CommandDebugInfo);
    EXPECT_FALSE(application->drawDebugInfo);
    EXPECT_FALSE(Checked(CommandDebugInfo));
}

TEST_F(ApplicationCommandTest, ReturnWithoutShiftDoesNothingAndEscapeAndExitQuit)
{
    Start();
    const UINT devices = direct3D->CreatedDeviceCount();
    device->ClearCalls();
    PostMessageA(application->window, WM_KEYDOWN, VK_RETURN, 0);
    synthetic::Pump();
    EXPECT_TRUE(application->deviceSettings.windowed);
    EXPECT_TRUE(device->CallNames().empty()) << "no reset, no state";
    EXPECT_FALSE(QuitPosted());

    PostMessageA(application->window, WM_KEYDOWN, VK_ESCAPE, 0);
    synthetic::Pump();
    EXPECT_TRUE(QuitPosted());
    DrainMessages();

    Command(CommandExit);
    EXPECT_TRUE(QuitPosted());
    EXPECT_TRUE(IsWindow(application->window)) << "the window lives until Shutdown";
    EXPECT_EQ(direct3D->CreatedDeviceCount(), devices);
}

TEST_F(ApplicationCommandTest, KeysMoveOnlyInFirstPersonAndShiftAloneRaisesTheLimits)
{
    Start();
    Navigator& navigator = application->navigator;
    Frame();
    const D3DXVECTOR3 start = navigator.position;

    Hold({VK_SHIFT});
    Frame();
    EXPECT_EQ(navigator.maxHorizontalSpeed, 170.0f);
    EXPECT_EQ(navigator.maxVerticalSpeed, 170.0f);
    EXPECT_EQ(D3DXVec3Length(&navigator.velocity), 0.0f);
    EXPECT_EQ(navigator.position, start);
    Hold({});
    Frame();
    EXPECT_EQ(navigator.maxHorizontalSpeed, 90.0f);

    Command(CommandOrbit);
    const D3DXVECTOR3 centre = navigator.position;
    Hold({VK_UP, VK_LEFT, VK_PRIOR, VK_SHIFT});
    Frames(5);
    EXPECT_EQ(D3DXVec3Length(&navigator.velocity), 0.0f);
    EXPECT_EQ(navigator.position, centre);
    EXPECT_EQ(navigator.maxHorizontalSpeed, 0.0f) << "orbit mode keeps the limits of its command";

    Command(CommandFirstPerson);
    Hold({VK_UP});
    Frame();
    EXPECT_GT(D3DXVec3Length(&navigator.velocity), 0.0f) << "the same key moves in first person";
}

TEST_F(ApplicationCommandTest, WithAnAverageFrameTimeOfZeroKeysAddNoVelocity)
{
    Start();
    Hold({VK_UP, VK_RIGHT});
    Frame(0);
    EXPECT_EQ(application->timer.GetElapsedTime(), 0.0f);
    EXPECT_EQ(D3DXVec3Length(&application->navigator.velocity), 0.0f);
}

TEST_F(ApplicationCommandTest, ARightDragInOrbitModeZoomsNeverNearerThanFiveAndBothButtonsActAsRight)
{
    Start();
    Command(CommandOrbit);
    Navigator& navigator = application->navigator;
    const D3DXVECTOR3 look = navigator.look;
    const POINT origin{400, 300};

    struct Step
    {
        std::initializer_list<BYTE> buttons;
        int dy;
        float offset;
    };
    // A third of a degree per pixel: 30 pixels down is 10 units farther.
    const Step steps[] = {
        {{VK_RBUTTON}, 30, -30.0f},  {{VK_RBUTTON}, -15, -25.0f}, {{VK_LBUTTON, VK_RBUTTON}, 30, -35.0f},
        {{VK_RBUTTON}, -300, -5.0f}, {{VK_RBUTTON}, -30, -5.0f},
    };
    BeginDrag(WM_RBUTTONDOWN, origin);
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.dy);
        Hold(step.buttons);
        SetCursorPos(origin.x, origin.y + step.dy);
        Frame();
        EXPECT_NEAR(navigator.cameraOffset.z, step.offset, 1e-4f);
        EXPECT_EQ(navigator.look, look) << "zooming does not turn";
        POINT cursor{};
        GetCursorPos(&cursor);
        EXPECT_EQ(cursor.x, origin.x) << "the cursor goes back to the drag origin every frame";
        EXPECT_EQ(cursor.y, origin.y);
    }
    SendMessageA(application->window, WM_RBUTTONUP, 0, 0);
    EXPECT_EQ(GetCapture(), nullptr);

    // Without the capture the cursor's offset is not motion.
    SetCursorPos(origin.x, origin.y + 60);
    Hold({VK_RBUTTON});
    Frame();
    EXPECT_NEAR(navigator.cameraOffset.z, -5.0f, 1e-4f);
}

TEST_F(ApplicationCommandTest, ALeftDragTurnsTheFirstPersonCameraByAThirdOfADegreePerPixel)
{
    Start();
    Frame();
    Navigator& navigator = application->navigator;
    const float yaw = navigator.yaw;
    const POINT origin{200, 200};
    BeginDrag(WM_LBUTTONDOWN, origin);
    Hold({VK_LBUTTON});
    SetCursorPos(origin.x + 30, origin.y);
    Frame();
    EXPECT_NEAR(std::remainder(navigator.yaw - yaw, 360.0f), 10.0f, 1e-3f);
    SendMessageA(application->window, WM_LBUTTONUP, 0, 0);
}

TEST_F(ApplicationCommandTest, TheMenuBarDrivesTheApplicationAndAGreyedItemPostsNothing)
{
    Start();
    HWND window = application->window;
    synthetic::PushChord(window, {SDLK_LALT, SDLK_r});
    synthetic::PushTap(window, SDLK_f);
    synthetic::PushTap(window, SDLK_w);
    synthetic::Pump();
    EXPECT_EQ(application->fillMode, DWORD(D3DFILL_WIREFRAME));
    EXPECT_EQ(RenderState(D3DRS_FILLMODE), DWORD(D3DFILL_WIREFRAME));
    EXPECT_TRUE(Checked(CommandWireframe));

    // The default device offers anisotropy 16: Set Max Anisotropy > 64 is greyed.
    ASSERT_TRUE(Greyed(CommandAnisotropy64));
    const DWORD anisotropy = application->maxAnisotropy;
    synthetic::PushChord(window, {SDLK_LALT, SDLK_r});
    synthetic::PushTap(window, SDLK_i);
    synthetic::PushTap(window, SDLK_s);
    synthetic::PushTap(window, SDLK_6);
    synthetic::PushTap(window, SDLK_RETURN); // on the greyed item the letter highlighted
    synthetic::Pump();
    EXPECT_EQ(application->maxAnisotropy, anisotropy);
    EXPECT_FALSE(Checked(CommandAnisotropy64));
}
} // namespace
