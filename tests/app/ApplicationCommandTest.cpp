// Menu commands, window keys and per-frame input on the recording device, scripted through the
// message queue, the key-state buffer and the cursor position; and the menu bar worked by
// synthetic SDL keys on the application's own window.

#include "ApplicationFixture.h"
#include "app/MenuCommands.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/FileChooser.h"
#include "platform/win/DragDrop.h"
#include "platform/win/Input.h"
#include "platform/win/Menu.h"
#include "platform/win/MenuBar.h"
#include "platform/win/Resources.h"
#include "support/ModalScript.h"
#include "support/SyntheticInput.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace
{
// Control ids that Click hands to GetDlgItem for the settings dialog. They have to match the ids
// the dialog gives its controls, or the lookup finds nothing to click.
constexpr int kWindowedButton = 1006;
constexpr int kFullscreenButton = 1008;

// Base of the fixtures here. Input reaches the application along two routes: messages, which
// Command and BeginDrag send, and the key-state buffer, which Hold fills for the next Frame to
// read. Command, BeginDrag and the state readers go through `application`, so a test calls Start
// before using them.
class ApplicationCommandTest : public RecordingApplicationTest
{
protected:
    // The key-state buffer and the mouse capture outlive a test, so both are reset here, also when
    // an assertion ended the test in the middle of a drag. The left-drag test, for one, ends with
    // VK_LBUTTON still held, which would otherwise reach the next test's first frame.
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
        // A high word of 0 marks the command as coming from a menu. The message is posted, so
        // nothing happens until Pump dispatches it; for a command that opens a dialog, Pump comes
        // back once the dialog has closed, so its script must be installed before this call.
        ASSERT_TRUE(PostMessageA(application->window, WM_COMMAND, MAKEWPARAM(WORD(id), 0), 0));
        synthetic::Pump();
    }

    // Asks the application's own menu handle and not GetMenu(window), which is null in full
    // screen, where the menu is taken off the window.
    bool Checked(UINT id) const
    {
        return (GetMenuState(application->menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
    }
    bool Greyed(UINT id) const
    {
        return (GetMenuState(application->menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0;
    }

    // Starts from a value that no test expects, so a getter that returns S_OK without writing
    // cannot pass for a match. It reads `application->device` and not the fixture's `device`,
    // which names an older device after a change. EXPECT is used because ASSERT cannot return from
    // a function with a result.
    DWORD RenderState(D3DRENDERSTATETYPE state)
    {
        DWORD value = 0xDEADBEEF;
        EXPECT_EQ(application->device->GetRenderState(state, &value), S_OK);
        return value;
    }
    // Reads sampler 0 alone, with the same unlikely starting value as RenderState.
    DWORD SamplerState(D3DSAMPLERSTATETYPE type)
    {
        DWORD value = 0xDEADBEEF;
        EXPECT_EQ(application->device->GetSamplerState(0, type, &value), S_OK);
        return value;
    }

    // Holds exactly the given keys (and buttons) down in the key-state buffer.
    static void Hold(std::initializer_list<BYTE> keys)
    {
        // SetKeyboardState replaces the whole table, so a key missing from the list goes up and
        // Hold({}) releases everything. 0x80 is the bit that means down. No key message is sent:
        // code that waits for WM_KEYDOWN sees nothing of this.
        BYTE states[256] = {};
        for (BYTE key : keys)
            states[key] = 0x80;
        SetKeyboardState(states);
    }

    // Starts a drag: the button goes down at `origin`, as the window sees it.
    void BeginDrag(UINT buttonMessage, POINT origin)
    {
        // The cursor is placed first because the message carries no coordinates (its last argument
        // is 0): the window takes the drag origin from the cursor position. SendMessageA returns
        // after the window has handled the message, so the capture can be checked at once. The
        // button is not yet down in the key-state buffer; the caller follows with Hold.
        SetCursorPos(origin.x, origin.y);
        SendMessageA(application->window, buttonMessage, 0, 0);
        ASSERT_EQ(GetCapture(), application->window);
        ASSERT_EQ(application->dragOrigin.x, origin.x);
        ASSERT_EQ(application->dragOrigin.y, origin.y);
    }
};

// Looks for WM_QUIT without removing it, so the answer stays true on a second call. A test that
// expects another quit calls DrainMessages in between, or the earlier message would satisfy the
// later check.
bool QuitPosted()
{
    MSG message{};
    const bool quit = PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
    return quit;
}

TEST_F(ApplicationCommandTest, RenderStateCommandsSetTheChoiceTheDeviceStateAndTheRadioMark)
{
    // `choice` points to the Application member that a command sets, so one loop can check the
    // stored choice, the device state and the menu mark. `sampler` tells which of the two getters
    // reads `state`, which holds values of either enumeration.
    struct Case
    {
        UINT command;
        DWORD Application::*choice;
        DWORD value;
        bool sampler;
        DWORD state; // D3DRENDERSTATETYPE or D3DSAMPLERSTATETYPE
    };
    // The order matters within a group: its last row leaves the mark that the checks after the
    // loop look at, so Solid comes after Wireframe and the anisotropy of 1 after 8. The anisotropy
    // commands are consecutive and double at each step: CommandAnisotropy1 + 3 is 1, 2, 4, 8,
    // hence 8.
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
    // These were chosen earlier in the loop and must have lost their marks when a later command of
    // the same group ran.
    EXPECT_FALSE(Checked(CommandWireframe));
    EXPECT_FALSE(Checked(CommandMinAnisotropic));
    EXPECT_FALSE(Checked(CommandAnisotropy1 + 3));
}

TEST_F(ApplicationCommandTest, AnAnisotropyAboveTheDevicesEndsWithTheLargestSupportedMarked)
{
    // The limit is lowered before Start, so the application never works with a larger one. Command
    // posts the message directly, past the greyed menu item, which is how a request for 16 can
    // reach the application at all; it has to settle on 4.
    direct3D->Adapter(0).CapsOf(D3DDEVTYPE_HAL)->value().MaxAnisotropy = 4;
    Start();
    Command(CommandAnisotropy1 + 4); // 16
    EXPECT_EQ(application->maxAnisotropy, 4u);
    EXPECT_EQ(SamplerState(D3DSAMP_MAXANISOTROPY), 4u);
    EXPECT_TRUE(Checked(CommandAnisotropy1 + 2)) << "4 is marked";
    // The seven items double from 1, so index 2 is 4. Indices 0 to 2 stay available and 3 to 6,
    // from 8 upwards, are greyed. Only index 2 may carry the mark, which shows that the refused 16
    // left none behind.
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
    // The application keeps a camera pointer of its own, which has to agree with the navigator's
    // after the change of mode.
    EXPECT_EQ(application->camera, navigator.GetCamera());
    EXPECT_EQ(navigator.maxHorizontalSpeed, 0.0f);
    EXPECT_EQ(navigator.friction, 0.0f);
    EXPECT_EQ(navigator.cameraOffset.z, -20.0f);
    EXPECT_TRUE(Checked(CommandOrbit));
    EXPECT_FALSE(Checked(CommandFirstPerson));

    // Orbit mode has set the speed limit and friction to zero and moved the camera 20 units back.
    // Going back must undo each of these, not merely change the mode; a limit left at 0 would
    // carry over into first person.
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
    // Empties the device's call log, so that whatever CallNames returns below was caused by the
    // Return key and not by start-up.
    device->ClearCalls();
    PostMessageA(application->window, WM_KEYDOWN, VK_RETURN, 0);
    synthetic::Pump();
    EXPECT_TRUE(application->deviceSettings.windowed);
    EXPECT_TRUE(device->CallNames().empty()) << "no reset, no state";
    EXPECT_FALSE(QuitPosted());

    PostMessageA(application->window, WM_KEYDOWN, VK_ESCAPE, 0);
    synthetic::Pump();
    EXPECT_TRUE(QuitPosted());
    // Takes away the WM_QUIT that Escape posted. Without this the check after CommandExit would
    // pass on the old message.
    DrainMessages();

    Command(CommandExit);
    EXPECT_TRUE(QuitPosted());
    EXPECT_TRUE(IsWindow(application->window)) << "the window lives until Shutdown";
    EXPECT_EQ(direct3D->CreatedDeviceCount(), devices);
}

// A quick Shift+Return, all of whose key events arrive before one read of the queue, toggles the
// display mode once each time: the Return message sees Shift down as it was at that moment.
TEST_F(ApplicationCommandTest, AShiftReturnChordReadInOneGoTogglesOnce)
{
    Start();
    // The application starts windowed, so the first chord must lead to full screen, without a
    // menu, and the second back to the window with the same menu. Two toggles from one chord would
    // leave the mode as it was and fail the first pass.
    for (bool windowed : {false, true})
    {
        synthetic::PushChord(application->window, {SDLK_LSHIFT, SDLK_RETURN});
        synthetic::Pump();
        EXPECT_EQ(application->deviceSettings.windowed, windowed);
        EXPECT_EQ(GetMenu(application->window), windowed ? application->menu : nullptr);
        // The sign bit of the result means down, so a value of 0 or more means the key is up: the
        // chord's releases were read too.
        EXPECT_GE(GetKeyState(VK_SHIFT), 0);
        EXPECT_GE(GetKeyState(VK_RETURN), 0);
    }
}

TEST_F(ApplicationCommandTest, KeysMoveOnlyInFirstPersonAndShiftAloneRaisesTheLimits)
{
    Start();
    Navigator& navigator = application->navigator;
    // One frame runs before the position is recorded, so that anything the first frame settles is
    // not taken for motion caused by a key.
    Frame();
    const D3DXVECTOR3 start = navigator.position;

    // Shift raises the limit from 90 to 170 but gives no direction, so velocity and position stay
    // exactly as they were. The limit is worked out again in a later frame, so it falls back to 90
    // once Shift is up.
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
    // Direction keys together with Shift, over several frames: neither motion nor the limit of 170
    // may get through, since orbit mode's limit of 0 has to survive the per-frame key handling.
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
    // A frame in which no time passes, with two direction keys down. The exact comparison with 0
    // also catches a division by the frame time, because neither infinity nor NaN equals 0.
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

    // `dy` is the cursor's distance from the drag origin in one frame, and `offset` is the camera
    // offset expected after it, which builds up from step to step. The button lists live as long
    // as the `steps` array because it is initialised directly with braces; steps copied into a
    // longer-lived container would refer to lists that are gone.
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
    // The offset starts at -20. 30 pixels down give -30, 15 up give -25, and 30 down with both
    // buttons held give -35. 300 pixels up would bring it to +65, past the target, so it stops at
    // -5, and another 30 up leave it there.
    BeginDrag(WM_RBUTTONDOWN, origin);
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.dy);
        Hold(step.buttons);
        // Each step is measured from the origin and not from the step before, because the
        // application puts the cursor back there during the frame.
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
    // The button is down in the key-state buffer and the cursor is 60 pixels off, which during a
    // drag would move the offset to -25. With the capture released the frame must ignore both.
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
    // 30 pixels at a third of a degree make 10 degrees. The remainder brings the difference into
    // the range -180 to 180, so a yaw that wraps passes as well: from 355 to 5 the plain
    // difference is -350, the remainder 10.
    EXPECT_NEAR(std::remainder(navigator.yaw - yaw, 360.0f), 10.0f, 1e-3f);
    SendMessageA(application->window, WM_LBUTTONUP, 0, 0);
}

// A drag turns the camera by a third of a degree per pixel, by button and camera mode: in first
// person the left button pitches and yaws and the right one pitches and rolls (rightwards rolls
// left); in orbit mode the left button pitches and yaws round the target without zooming.
TEST_F(ApplicationCommandTest, DragsPitchYawAndRollByButtonAndCameraMode)
{
    // The expected angles follow from the one drag that every case makes: 15 pixels down are 5
    // degrees of pitch, and 30 pixels to the right are 10 degrees of yaw, or -10 of roll with the
    // right button in first person.
    struct Case
    {
        const char* name;
        UINT mode;
        UINT buttonDown, buttonUp;
        BYTE button;
        float pitch, yaw, roll; // degrees for a drag of 30 pixels right and 15 down
    };
    const Case cases[] = {
        {"first person, left", CommandFirstPerson, WM_LBUTTONDOWN, WM_LBUTTONUP, VK_LBUTTON, 5.0f, 10.0f,
         0.0f},
        {"first person, right", CommandFirstPerson, WM_RBUTTONDOWN, WM_RBUTTONUP, VK_RBUTTON, 5.0f, 0.0f,
         -10.0f},
        {"orbit, left", CommandOrbit, WM_LBUTTONDOWN, WM_LBUTTONUP, VK_LBUTTON, 5.0f, 10.0f, 0.0f},
    };
    Start();
    Navigator& navigator = application->navigator;
    const POINT origin{300, 250};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        Command(test.mode);
        Frame();
        // The starting angles are taken after the mode command and one frame without buttons, so a
        // change that comes from switching the mode is not counted as part of the drag.
        const float pitch = navigator.pitch, yaw = navigator.yaw, roll = navigator.roll;
        const float offset = navigator.cameraOffset.z;
        BeginDrag(test.buttonDown, origin);
        Hold({test.button});
        SetCursorPos(origin.x + 30, origin.y + 15);
        Frame();
        EXPECT_NEAR(navigator.pitch - pitch, test.pitch, 1e-3f);
        EXPECT_NEAR(std::remainder(navigator.yaw - yaw, 360.0f), test.yaw, 1e-3f);
        // Roll and pitch are compared without a remainder: the rotation at the end of each case
        // levels them, and a drag adds no more than 10 degrees, so they do not come near a wrap.
        EXPECT_NEAR(navigator.roll - roll, test.roll, 1e-3f);
        EXPECT_EQ(navigator.cameraOffset.z, offset) << "turning does not zoom";
        SendMessageA(application->window, test.buttonUp, 0, 0);
        // Releases the button in the buffer as well as by message. Otherwise the next case would
        // run its first frame with the old button down, before its starting angles are read.
        Hold({});
        // Roll back upright, so that every case starts level.
        navigator.Rotate(-navigator.pitch, 0.0f, -navigator.roll);
    }
}

TEST_F(ApplicationCommandTest, TheMenuBarDrivesTheApplicationAndAGreyedItemPostsNothing)
{
    Start();
    HWND window = application->window;
    // Alt+R opens a menu of the bar, F its submenu, and W picks Wireframe at once, without Return.
    // The keys are SDL events on the window, so this covers the way from the keyboard to the
    // command, which Command skips.
    synthetic::PushChord(window, {SDLK_LALT, SDLK_r});
    synthetic::PushTap(window, SDLK_f);
    synthetic::PushTap(window, SDLK_w);
    synthetic::Pump();
    EXPECT_EQ(application->fillMode, DWORD(D3DFILL_WIREFRAME));
    EXPECT_EQ(RenderState(D3DRS_FILLMODE), DWORD(D3DFILL_WIREFRAME));
    EXPECT_TRUE(Checked(CommandWireframe));

    // The default device offers anisotropy 16: Set Max Anisotropy > 64 is greyed.
    ASSERT_TRUE(Greyed(CommandAnisotropy64));
    // The value from before the second walk through the menu. A greyed item is only highlighted by
    // its letter, so Return is pressed on it too, and neither the choice nor the mark may change.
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
TEST_F(ApplicationCommandTest, TheWindowClassCarriesTheTreeIconWithItsPicture)
{
    Start();
    const auto icon = reinterpret_cast<HICON>(GetClassLongPtrA(application->window, GCLP_HICON));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon, application->icon);
    int width = 0;
    int height = 0;
    const BYTE* rgba = nullptr;
    // ASSERT, because `rgba` stays null when the call fails and is read below.
    ASSERT_TRUE(GetIconImage(icon, &width, &height, &rgba));
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
    EXPECT_EQ(rgba[3], 0) << "a transparent corner";
    // Pixels are 4 bytes with alpha last, in rows of 32. Row 29, column 16 is pixel 944, whose
    // alpha is byte 944 * 4 + 3 = 3779.
    EXPECT_EQ(rgba[(29 * 32 + 16) * 4 + 3], 0xFF) << "the trunk";
}

// A copy of the default world under another name and case.
class ApplicationOpenTest : public ApplicationCommandTest
{
protected:
    void SetUp() override
    {
        ApplicationCommandTest::SetUp();
        // The process id in the name keeps test programs that run at the same time out of each
        // other's folder. "Data" below is a relative path, so the working directory must hold it
        // by now, and it must contain plain files only, since copy_file throws on a folder.
        folder = std::filesystem::temp_directory_path() / ("open_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        // The world with the files it refers to, which load from its folder.
        for (const auto& entry : std::filesystem::directory_iterator("Data"))
            std::filesystem::copy_file(entry.path(), folder / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
        std::filesystem::rename(folder / "Trees.ksc", folder / "Copy.KSC");
        // Resolved to its canonical form because the tests compare it as text with the
        // application's file name and messages; a symbolic link in the temporary path would
        // otherwise make equal files look different.
        world = (std::filesystem::canonical(folder) / "Copy.KSC").string();
    }

    void TearDown() override
    {
        // Drops the modal script first, so that a window opened later does not run steps that
        // belong to a finished test.
        SetModalScript(nullptr);
        std::filesystem::remove_all(folder);
        ApplicationCommandTest::TearDown();
    }

    // Appends one step for each piece of at most 16 bytes, because an SDL text event holds only 32
    // bytes, terminator included. A path of 40 bytes becomes steps of 16, 16 and 8. The piece is
    // captured by value, since the step runs long after the loop has ended. The number of steps
    // thus depends on the path, and callers compare StepsRun with the script's size.
    static void TypePath(std::vector<synthetic::ModalSteps::Step>* steps, const std::string& path)
    {
        for (std::size_t start = 0; start < path.size(); start += 16)
        {
            const std::string piece = path.substr(start, 16);
            steps->push_back([piece](Uint32 w) { synthetic::PushText(w, piece.c_str()); });
        }
    }

    // Queues the event only; the caller pumps to have it handled. The path is copied with
    // SDL_strdup because whoever receives an SDL drop event frees the string with SDL_free.
    static void PushDrop(HWND window, const std::string& path)
    {
        SDL_Event event{};
        event.type = SDL_DROPFILE;
        event.drop.windowID = window->sdlWindowId;
        event.drop.file = SDL_strdup(path.c_str());
        SDL_PushEvent(&event);
    }

    std::filesystem::path folder;
    std::string world;
};

TEST_F(ApplicationOpenTest, FileThenOpenShowsTheChooserAndCancelChangesNothing)
{
    Start();
    application->openFilterIndex = 2;
    const std::string before = application->fileName;
    // -1 is no valid index, so a step that never ran cannot be mistaken for a filter that was
    // shown.
    int filterShown = -1;
    // Installed before the clicks, because the chooser opens and closes inside the second Pump and
    // nothing could be sent to it from here in the meantime.
    synthetic::ModalSteps steps({
        [&filterShown](Uint32 w)
        {
            filterShown = ActiveFileChooser()->FilterIndex();
            synthetic::PushTap(w, SDLK_ESCAPE);
        },
    });
    const RECT file = MenuBarItemRect(application->menu, 0);
    synthetic::PushClick(application->window, (file.left + file.right) / 2, kMenuBarHeight / 2);
    synthetic::Pump();
    MenuBarView view{};
    ASSERT_TRUE(GetMenuBarView(application->window, &view));
    ASSERT_EQ(view.popups.size(), 1u);
    const RECT open = MenuPopupItemRect(view.popups[0], 0);
    synthetic::PushClick(application->window, (open.left + open.right) / 2, (open.top + open.bottom) / 2);
    synthetic::Pump();
    EXPECT_EQ(steps.WindowsOpened(), 1);
    EXPECT_EQ(steps.StepsRun(), 1u);
    EXPECT_EQ(filterShown, 1) << "the remembered filter, counted from 0 inside the chooser";
    EXPECT_EQ(application->fileName, before);
    EXPECT_EQ(application->openFilterIndex, 2u);
}

TEST_F(ApplicationOpenTest, AChosenFileLoadsAndIsRememberedWithItsFilter)
{
    Start();
    // The rectangles are asked for inside the steps, as the chooser exists only while it is open.
    // Opening the filter list and clicking its second entry are separate steps, so the first click
    // is handled before the entry is looked up. Entry 1, counted from 0, is remembered as filter
    // 2.
    std::vector<synthetic::ModalSteps::Step> script;
    script.push_back(
        [](Uint32 w)
        {
            const RECT box = ActiveFileChooser()->FilterBoxRect();
            synthetic::PushClick(w, (box.left + box.right) / 2, (box.top + box.bottom) / 2);
        });
    script.push_back(
        [](Uint32 w)
        {
            const RECT item = ActiveFileChooser()->FilterItemRects().at(1);
            synthetic::PushClick(w, (item.left + item.right) / 2, (item.top + item.bottom) / 2);
        });
    TypePath(&script, world);
    script.push_back([](Uint32 w) { synthetic::PushTap(w, SDLK_RETURN); });
    {
        synthetic::ModalSteps steps(script);
        EXPECT_TRUE(application->OpenFile());
        EXPECT_EQ(steps.StepsRun(), script.size());
    }
    EXPECT_EQ(application->fileName, world);
    EXPECT_EQ(application->openFilterIndex, 2u);
}

// File > Export: the save chooser (its button says so) takes a name, the extension comes by
// itself, and the file shown is written as one binary glTF file; what the file on disk has lost
// since it was opened is left out and named in a box.
TEST_F(ApplicationOpenTest, FileExportWritesTheShownWorldAsOneGlbFile)
{
    Start();
    PushDrop(application->window, world);
    synthetic::Pump();
    ASSERT_EQ(application->fileName, world);
    // The two passes differ in what lies on disk: the first finds every file and shows no box, the
    // second runs after Grass.png was deleted at the end of the first. The shown world stays
    // loaded throughout.
    for (const char* name : {"first", "second"})
    {
        SCOPED_TRACE(name);
        ClearRecordedMessageBoxes();
        std::string label;
        std::vector<synthetic::ModalSteps::Step> script;
        // The first step only reads the button's label while the chooser is open; the typed name
        // that follows has no extension.
        script.push_back([&label](Uint32) { label = ActiveFileChooser()->acceptLabel; });
        TypePath(&script, (folder / name).string());
        script.push_back([](Uint32 w) { synthetic::PushTap(w, SDLK_RETURN); });
        synthetic::ModalSteps steps(script);
        const RECT file = MenuBarItemRect(application->menu, 0);
        synthetic::PushClick(application->window, (file.left + file.right) / 2, kMenuBarHeight / 2);
        synthetic::Pump();
        MenuBarView view{};
        ASSERT_TRUE(GetMenuBarView(application->window, &view));
        ASSERT_EQ(view.popups.size(), 1u);
        const RECT item = MenuPopupItemRect(view.popups[0], 4);
        synthetic::PushClick(application->window, (item.left + item.right) / 2, (item.top + item.bottom) / 2);
        synthetic::Pump();
        EXPECT_EQ(steps.StepsRun(), script.size());
        EXPECT_EQ(label, "Save");
        // The contents are read under the name with ".glb" added, which fails unless the chooser
        // or the export supplied it. A binary glTF file starts with the four letters "glTF" and
        // carries its JSON as plain text, so a texture's name can be searched for directly.
        const std::string bytes = FileContents(folder / (std::string(name) + ".glb"));
        ASSERT_GT(bytes.size(), 1000u);
        EXPECT_EQ(bytes.substr(0, 4), "glTF");
        EXPECT_NE(bytes.find("\"name\":\"Windmill.png\""), std::string::npos);
        const std::vector<RecordedMessageBox>& boxes = GetRecordedMessageBoxes();
        if (std::string(name) == "first")
            EXPECT_TRUE(boxes.empty());
        else
        {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].caption, "Export");
            EXPECT_NE(boxes[0].text.find("Grass.png"), std::string::npos) << boxes[0].text;
        }
        std::filesystem::remove(folder / "Grass.png");
    }
    EXPECT_EQ(application->fileName, world);
}

TEST_F(ApplicationOpenTest, ADroppedFileOpensAsAChosenOneDoes)
{
    Start();
    PushDrop(application->window, world);
    synthetic::Pump();
    EXPECT_EQ(application->fileName, world);

    // A window that does not accept files ignores the drop.
    DragAcceptFiles(application->window, FALSE);
    PushDrop(application->window, folder.string() + "/other.ksc");
    synthetic::Pump();
    EXPECT_EQ(application->fileName, world);
}
// Up held when a modal window opens and let go while it has the input, as the window system
// delivers it: the release goes to the modal window, or to the owner as SDL's reset of the keyboard
// on a focus change sends it, or there is none at all and the owner only loses the focus. Whichever
// way, Up is not held once the window has closed, and the camera stays put.
TEST_F(ApplicationOpenTest, AKeyLetGoWhileAModalWindowHasTheInputIsNotHeldAfterwards)
{
    enum class Release
    {
        InTheModalWindow,
        InTheOwner,
        ByFocusLoss,
    };
    struct Case
    {
        const char* name;
        bool chooser;
        Release release;
    };
    const Case cases[] = {
        {"settings dialog, released in it", false, Release::InTheModalWindow},
        {"settings dialog, released in the owner", false, Release::InTheOwner},
        {"settings dialog, owner loses the focus", false, Release::ByFocusLoss},
        {"file chooser, released in it", true, Release::InTheModalWindow},
        {"file chooser, released in the owner", true, Release::InTheOwner},
        {"file chooser, owner loses the focus", true, Release::ByFocusLoss},
    };
    Start();
    Navigator& navigator = application->navigator;
    const HWND owner = application->window;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        Frame();
        synthetic::PushKey(owner, SDLK_UP, true);
        synthetic::Pump();
        ASSERT_LT(GetKeyState(VK_UP), 0);
        // Taken while the key is down but before a frame has run with it, so the camera has not
        // moved yet. If Up were still held after the modal window closes, the frames below would
        // move it away from here.
        const D3DXVECTOR3 start = navigator.position;
        // The first step delivers the release in the way the case names, the second closes the
        // window with Escape. Both run inside OpenFile or Command below.
        synthetic::ModalSteps steps({
            [&test, owner](Uint32 w)
            {
                if (test.release == Release::InTheModalWindow)
                    synthetic::PushKey(w, SDLK_UP, false);
                else if (test.release == Release::InTheOwner)
                    synthetic::PushKey(owner, SDLK_UP, false);
                else
                {
                    SDL_Event event{};
                    event.type = SDL_WINDOWEVENT;
                    event.window.windowID = owner->sdlWindowId;
                    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
                    SDL_PushEvent(&event);
                }
            },
            [](Uint32 w) { synthetic::PushTap(w, SDLK_ESCAPE); },
        });
        if (test.chooser)
            EXPECT_FALSE(application->OpenFile());
        else
            Command(CommandChangeDevice);
        EXPECT_EQ(steps.WindowsOpened(), 1);
        EXPECT_EQ(steps.StepsRun(), 2u);
        // Two sources are checked, as either could keep the key alone: the state as of the
        // messages read so far, and the current one, which must be 0 in every bit.
        EXPECT_GE(GetKeyState(VK_UP), 0);
        EXPECT_EQ(GetAsyncKeyState(VK_UP), 0);
        Frames(8);
        EXPECT_EQ(navigator.position, start);
        EXPECT_FALSE(QuitPosted()) << "the Escape that closed the window is not the program's";
    }
}

// A chosen or dropped file that loads neither way: a box owned by the window names it and the
// reason, and the scene shown before stays, object for object, under the same file name.
TEST_F(ApplicationOpenTest, AFileThatDoesNotLoadIsNamedInABoxAndTheShownSceneStays)
{
    Start();
    const std::string before = application->fileName;
    // Addresses serve as identity here: a scene that was cleared and loaded again with equal
    // contents would have as many objects but be caught by the comparison of pointers and their
    // order.
    std::vector<const SceneObject*> shown;
    for (const auto& object : application->scene.GetObjects())
        shown.push_back(object.get());
    ASSERT_FALSE(shown.empty());
    const DWORD textures = application->scene.GetTextureCount();

    // Deletes a mesh from the test's copy only; the world on show was loaded by Start under its
    // own name and does not depend on this folder.
    std::filesystem::remove(folder / "Windmill.x");
    const std::string where = std::filesystem::canonical(folder).string();
    const std::string notes = where + "/notes.txt";
    {
        std::FILE* file = std::fopen(notes.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("neither a world nor a mesh\n", file);
        std::fclose(file);
    }
    struct Case
    {
        std::string path;
        bool chosen; // through the chooser, else dropped
        std::string reason;
    };
    // Three different failures: a readable world whose mesh is gone, a file that is neither
    // format, so that both loaders' reasons are joined, and a path that does not exist. The first
    // goes through the chooser, the others are dropped, and the box has to read the same either
    // way.
    const Case cases[] = {
        {world, true, "the mesh file " + where + "/Windmill.x it places: No such file or directory"},
        {notes, false,
         "not a world file, or one cut short; as a mesh file: not an .x file, or a damaged one"},
        {where + "/gone.ksc", false, "No such file or directory"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.path);
        ClearRecordedMessageBoxes();
        if (test.chosen)
        {
            std::vector<synthetic::ModalSteps::Step> script;
            TypePath(&script, test.path);
            script.push_back([](Uint32 w) { synthetic::PushTap(w, SDLK_RETURN); });
            synthetic::ModalSteps steps(script);
            EXPECT_FALSE(application->OpenFile());
            EXPECT_EQ(steps.StepsRun(), script.size());
        }
        else
        {
            PushDrop(application->window, test.path);
            synthetic::Pump();
        }
        const std::vector<RecordedMessageBox>& boxes = GetRecordedMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Cannot open " + test.path + ": " + test.reason);
        EXPECT_EQ(boxes[0].caption, "Error.");
        EXPECT_EQ(boxes[0].type, UINT(MB_OK | MB_ICONERROR));
        EXPECT_EQ(boxes[0].owner, application->window);
        EXPECT_EQ(application->fileName, before);
        std::vector<const SceneObject*> now;
        for (const auto& object : application->scene.GetObjects())
            now.push_back(object.get());
        EXPECT_EQ(now, shown);
        EXPECT_EQ(application->scene.GetTextureCount(), textures);
    }
}

// File > Change Device through the settings dialog, answered by a script.
class ApplicationChangeDeviceTest : public ApplicationCommandTest
{
protected:
    void TearDown() override
    {
        SetModalScript(nullptr);
        ApplicationCommandTest::TearDown();
    }

    // A step receives an SDL window id, while GetDlgItem needs the window handle, hence the
    // lookup. The click lands 5 pixels in from the control's left edge, at half its height.
    static void Click(Uint32 window, int control)
    {
        const RECT rect = DialogControlRect(GetDlgItem(FindWindowBySdlId(window), control));
        synthetic::PushClick(window, rect.left + 5, (rect.top + rect.bottom) / 2);
    }
};

TEST_F(ApplicationChangeDeviceTest, ACancelledChangeKeepsTheDeviceTheSettingsAndTheScene)
{
    Start();
    IDirect3DDevice9* before = application->device;
    const DeviceSettings settings = application->deviceSettings;
    const UINT devices = direct3D->CreatedDeviceCount();
    // Full screen is selected before Cancel, so the test shows that a choice made in the dialog is
    // dropped and not merely that an untouched dialog changes nothing.
    synthetic::ModalSteps steps(
        {[](Uint32 w) { Click(w, kFullscreenButton); }, [](Uint32 w) { Click(w, IDCANCEL); }});
    Command(CommandChangeDevice);
    EXPECT_EQ(steps.WindowsOpened(), 1);
    EXPECT_EQ(steps.StepsRun(), 2u);
    EXPECT_EQ(application->device, before);
    EXPECT_EQ(direct3D->CreatedDeviceCount(), devices);
    EXPECT_TRUE(application->deviceSettings.windowed);
    // Compares the whole structure byte for byte with the copy taken before, so a change in a
    // field that no other check reads is noticed too.
    EXPECT_EQ(std::memcmp(&application->deviceSettings, &settings, sizeof settings), 0);
    EXPECT_EQ(GetMenu(application->window), application->menu);
    EXPECT_FALSE(QuitPosted());
}

TEST_F(ApplicationChangeDeviceTest, AnAcceptedChangeMakesTheChosenDeviceAndBackAgain)
{
    Start();
    const UINT devices = direct3D->CreatedDeviceCount();
    {
        // The inner block ends this script before the second one is installed for the way back.
        // Return accepts the dialog after the button has been clicked.
        synthetic::ModalSteps steps({[](Uint32 w) { Click(w, kFullscreenButton); },
                                     [](Uint32 w) { synthetic::PushTap(w, SDLK_RETURN); }});
        Command(CommandChangeDevice);
        EXPECT_EQ(steps.StepsRun(), 2u);
    }
    EXPECT_EQ(direct3D->CreatedDeviceCount(), devices + 1);
    EXPECT_FALSE(application->deviceSettings.windowed);
    ASSERT_NE(direct3D->LastDevice(), nullptr);
    EXPECT_FALSE(direct3D->LastDevice()->PresentParameters().Windowed);
    const DeviceModeSettings& mode = application->deviceSettings.fullscreenSettings;
    EXPECT_EQ(application->viewport.width, LONG(mode.width));
    EXPECT_EQ(application->viewport.height, LONG(mode.height));
    EXPECT_EQ(GetMenu(application->window), nullptr) << "full screen has no menu bar";

    {
        synthetic::ModalSteps steps({[](Uint32 w) { Click(w, kWindowedButton); },
                                     [](Uint32 w) { synthetic::PushTap(w, SDLK_RETURN); }});
        Command(CommandChangeDevice);
        EXPECT_EQ(steps.StepsRun(), 2u);
    }
    EXPECT_EQ(direct3D->CreatedDeviceCount(), devices + 2);
    EXPECT_TRUE(application->deviceSettings.windowed);
    EXPECT_EQ(GetMenu(application->window), application->menu);
    // With the menu bar back, the viewport must have the height of the client area and no longer
    // that of the full-screen mode.
    RECT client{};
    GetClientRect(application->window, &client);
    EXPECT_EQ(application->viewport.height, client.bottom);
    EXPECT_FALSE(QuitPosted());
    // The fixture's pointer still names the device from Start, which two changes have replaced. It
    // is moved to the current one before the next Frame.
    device = direct3D->LastDevice();
    ASSERT_EQ(static_cast<IDirect3DDevice9*>(device), application->device);
    Frame();
    EXPECT_FALSE(application->deviceLost);
}

// The world comes back on the new device after an accepted change: as many objects and textures as
// before, the textures made anew on that device.
TEST_F(ApplicationChangeDeviceTest, AnAcceptedChangeReloadsTheWorldOnTheNewDevice)
{
    Start();
    const std::size_t objects = application->scene.GetObjects().size();
    const DWORD textures = application->scene.GetTextureCount();
    const UINT devices = direct3D->CreatedDeviceCount();
    ASSERT_GT(objects, 0u);
    // Accepts the dialog without touching it: even unchanged settings make a new device, so the
    // reload is tested without a change of mode.
    synthetic::ModalSteps steps({[](Uint32 w) { synthetic::PushTap(w, SDLK_RETURN); }});
    Command(CommandChangeDevice);
    ASSERT_EQ(steps.StepsRun(), 1u);
    // The old device is freed by then, so the new one may well take its address: only the count of
    // creations tells a new device from the old one.
    EXPECT_EQ(direct3D->CreatedDeviceCount(), devices + 1);
    RecordingDevice* changed = direct3D->LastDevice();
    ASSERT_NE(changed, nullptr);
    ASSERT_EQ(static_cast<IDirect3DDevice9*>(changed), application->device);
    EXPECT_EQ(application->scene.GetObjects().size(), objects);
    EXPECT_EQ(application->scene.GetTextureCount(), textures);
    // The log belongs to the new device, so a CreateTexture in it can only come from loading the
    // world again after the change.
    const std::vector<std::string> calls = changed->CallNames();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "CreateTexture"), calls.end());
}

// Both fatal paths of a device change: the box names the failure, is owned by the window, and the
// program is told to quit.
TEST_F(ApplicationChangeDeviceTest, AFailedEnumerationOrCreationShowsItsBoxAndQuits)
{
    // `dialogs` is how many windows the command opens before it fails: enumeration fails before
    // the settings dialog appears, creation only after it was accepted. The creation case stands
    // last because it leaves the application without a device.
    struct Case
    {
        const char* text;
        bool failEnumeration;
        int dialogs;
    } cases[] = {
        {"Device enumeration failed. The application will now exit.", true, 0},
        {"Device creation failed. The application will now exit.", false, 1},
    };
    Start();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        ClearRecordedMessageBoxes();
        // Removes the WM_QUIT of the case before, so that each case has to post its own.
        DrainMessages();
        // The hook fails only the listing of display modes and passes the configured result
        // through for other queries. The second case takes it away again, since enumeration has to
        // succeed for the dialog to open and creation to be tried.
        if (c.failEnumeration)
            direct3D->SetAnswer(
                [](const RecordingQuery& query, HRESULT configured)
                { return query.kind == RecordingQuery::EnumAdapterModes ? E_FAIL : configured; });
        else
        {
            direct3D->SetAnswer(nullptr);
            direct3D->SetCreateDeviceResult(E_FAIL);
        }
        // Installed in both cases, although the first expects no window: a dialog that opened by
        // mistake would be answered and counted instead of leaving the test waiting.
        synthetic::ModalSteps steps({[](Uint32 w) { synthetic::PushTap(w, SDLK_RETURN); }});
        Command(CommandChangeDevice);
        EXPECT_EQ(steps.WindowsOpened(), c.dialogs);
        const std::vector<RecordedMessageBox>& boxes = GetRecordedMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].caption, "Fatal Error!");
        EXPECT_EQ(boxes[0].owner, application->window);
        EXPECT_TRUE(QuitPosted());
    }
    EXPECT_EQ(application->device, nullptr) << "a failed creation keeps no device";
}
} // namespace
