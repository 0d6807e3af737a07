// Application: the window procedure, the messages it handles and the menu commands.

#include "app/Application.h"

#include "app/MenuCommands.h"
#include "display/AppDeviceEnumerator.h"
#include "display/DeviceSettingsDialog.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/win/DragDrop.h"
#include "platform/win/Input.h"
#include "platform/win/Menu.h"
#include "platform/win/MessageBox.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Window.h"

#include <memory>

namespace
{
// Paths are assembled in buffers of this size.
constexpr std::size_t kMaxPath = 260;
constexpr char kFatalCaption[] = "Fatal Error!";
constexpr char kOpenCaption[] = "Error.";

void CheckRadio(HMENU menu, UINT first, UINT last, DWORD value, DWORD valueCount)
{
    if (value < valueCount)
        CheckMenuRadioItem(menu, first, last, first + value, MF_BYCOMMAND);
}
} // namespace

LRESULT Application::StaticWindowProc(HWND targetWindow, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE)
    {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(targetWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (auto* owner = reinterpret_cast<Application*>(GetWindowLongPtrA(targetWindow, GWLP_USERDATA)))
        return owner->HandleMessage(targetWindow, message, wParam, lParam);
    return DefWindowProcA(targetWindow, message, wParam, lParam);
}

LRESULT Application::HandleMessage(HWND targetWindow, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_CREATE:
        return 0;
    case WM_CLOSE:
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED)
        {
            active = false;
            return 0;
        }
        active = true;
        {
            RECT client{};
            GetClientRect(targetWindow, &client);
            viewport.width = client.right - client.left;
            viewport.height = client.bottom - client.top;
        }
        if (device)
        {
            ApplyViewportToCamera();
            AppDeviceEnumerator enumerator;
            enumerator.ResetDisplay(device, deviceSettings, nullptr);
            SetupRenderStates();
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN && (GetKeyState(VK_SHIFT) & 0xFF00) != 0)
            ToggleFullscreen();
        else if (wParam == VK_ESCAPE)
            PostQuitMessage(0);
        return 0;
    case WM_COMMAND:
        return HandleCommand(targetWindow, message, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        SetCapture(window);
        GetCursorPos(&dragOrigin);
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        ReleaseCapture();
        return 0;
    case WM_DROPFILES:
        OpenDroppedFile(wParam);
        return 0;
    default:
        return DefWindowProcA(targetWindow, message, wParam, lParam);
    }
}

void Application::UpdateMenuChecks()
{
    CheckRadio(menu, CommandMinNone, CommandMinAnisotropic, minFilter, 4);
    CheckRadio(menu, CommandMagNone, CommandMagAnisotropic, magFilter, 4);
    CheckRadio(menu, CommandMipNone, CommandMipLinear, mipFilter, 3);
    if (fillMode == D3DFILL_WIREFRAME)
        CheckMenuRadioItem(menu, CommandSolid, CommandWireframe, CommandWireframe, MF_BYCOMMAND);
    else if (fillMode == D3DFILL_SOLID)
        CheckMenuRadioItem(menu, CommandSolid, CommandWireframe, CommandSolid, MF_BYCOMMAND);
    for (UINT level = 0; level < std::size(kAnisotropyLevels); ++level)
    {
        if (maxAnisotropy == kAnisotropyLevels[level])
            CheckMenuRadioItem(menu, CommandAnisotropy1, CommandAnisotropy64, CommandAnisotropy1 + level,
                               MF_BYCOMMAND);
    }
}

bool Application::OpenFile()
{
    static constexpr char kFilter[] = "All Supported Formats\0*.KSC;*.KSB;*.X\0"
                                      "Kestrel Format (*.ksc,*.ksb)\0*.KSC;*.KSB\0"
                                      "DirectX Mesh Files (*.x)\0*.X\0";
    char path[kMaxPath] = {};
    OPENFILENAMEA record{};
    record.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    record.hwndOwner = window;
    record.lpstrFilter = kFilter;
    record.nFilterIndex = openFilterIndex;
    record.lpstrFile = path;
    record.nMaxFile = kMaxPath - 1;
    record.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!GetOpenFileNameA(&record))
        return false;
    openFilterIndex = record.nFilterIndex;
    return OpenPath(path);
}

bool Application::OpenPath(const std::string& path)
{
    // The file is tried on a scene of its own first, so that one that does not load leaves what
    // was shown in place; the scene itself is loaded only once the file is known to load.
    std::string problem;
    bool loads = false;
    {
        auto trial = std::make_unique<WorldScene>();
        loads = LoadInto(*trial, path, &problem);
    }
    if (loads && LoadSceneFrom(path, &problem))
    {
        fileName = path;
        return true;
    }
    const std::string text = "Cannot open " + path + ": " + problem;
    MessageBoxA(window, text.c_str(), kOpenCaption, MB_ICONERROR);
    return false;
}

void Application::OpenDroppedFile(WPARAM drop)
{
    const HDROP dropped = reinterpret_cast<HDROP>(drop);
    char path[kMaxPath] = {};
    const bool named = DragQueryFileA(dropped, 0, path, kMaxPath) > 0;
    DragFinish(dropped);
    if (named)
        OpenPath(path);
}

void Application::ChangeDevice()
{
    AppDeviceEnumerator enumerator;
    DeviceSettingsDialog dialog;
    if (FAILED(enumerator.Enumerate(direct3D)))
    {
        MessageBoxA(window, "Device enumeration failed. The application will now exit.", kFatalCaption,
                    MB_ICONERROR);
        PostQuitMessage(0);
        return;
    }
    // The scene goes only once the change is accepted: a cancelled dialog leaves everything drawn
    // as it was.
    if (dialog.ShowModal(&enumerator, &deviceSettings, nullptr) != IDOK)
        return;
    UnbindDeviceResources();
    scene.Release();
    deviceSettings = dialog.Settings();
    SafeRelease(device);
    if (FAILED(enumerator.CreateDisplay(deviceSettings, 0, window, nullptr, nullptr, 0, 0, nullptr)))
    {
        MessageBoxA(window, "Device creation failed. The application will now exit.", kFatalCaption,
                    MB_ICONERROR);
        PostQuitMessage(0);
        return;
    }
    device = enumerator.GetDevice();
    UpdateViewportFromDisplay();
    ApplyViewportToCamera();
    if (deviceSettings.windowed)
        SetMenu(window, menu);
    LoadScene();
    SetupRenderStates();
}

void Application::UpdateViewportFromDisplay()
{
    if (deviceSettings.windowed)
    {
        RECT client{};
        GetClientRect(window, &client);
        viewport.width = client.right - client.left;
        viewport.height = client.bottom - client.top;
    }
    else
    {
        viewport.width = static_cast<LONG>(deviceSettings.fullscreenSettings.width);
        viewport.height = static_cast<LONG>(deviceSettings.fullscreenSettings.height);
    }
}

void Application::ToggleFullscreen()
{
    // Without a full-screen configuration there is nothing to switch to.
    if (deviceSettings.windowed && deviceSettings.fullscreenSettings.width == 0)
        return;
    deviceSettings.windowed = !deviceSettings.windowed;
    AppDeviceEnumerator enumerator;
    enumerator.ResetDisplay(device, deviceSettings, window);
    UpdateViewportFromDisplay();
    ApplyViewportToCamera();
    SetupRenderStates();
    if (deviceSettings.windowed)
        SetMenu(window, menu);
}

LRESULT Application::HandleCommand(HWND targetWindow, UINT message, WPARAM wParam, LPARAM lParam)
{
    const UINT command = LOWORD(wParam);
    if (command == CommandExit)
    {
        SendMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    }
    if (command == CommandChangeDevice)
        ChangeDevice();
    else if (command == CommandOpen)
        OpenFile();
    else if (command == CommandSolid)
    {
        fillMode = D3DFILL_SOLID;
        if (device)
            device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
        UpdateMenuChecks();
    }
    else if (command == CommandWireframe)
    {
        fillMode = D3DFILL_WIREFRAME;
        SetupRenderStates();
    }
    else if (command >= CommandMipNone && command <= CommandMipLinear)
    {
        mipFilter = command - CommandMipNone;
        SetupRenderStates();
    }
    else if (command >= CommandMinNone && command <= CommandMinAnisotropic)
    {
        minFilter = command - CommandMinNone;
        SetupRenderStates();
    }
    else if (command >= CommandMagNone && command <= CommandMagAnisotropic)
    {
        magFilter = command - CommandMagNone;
        SetupRenderStates();
    }
    else if (command >= CommandAnisotropy1 && command <= CommandAnisotropy64)
    {
        maxAnisotropy = kAnisotropyLevels[command - CommandAnisotropy1];
        SetupRenderStates();
    }
    else if (command == CommandFirstPerson)
        SetFirstPersonMode();
    else if (command == CommandOrbit)
        SetOrbitMode();
    else if (command == CommandDebugInfo)
    {
        drawDebugInfo = !drawDebugInfo;
        CheckMenuItem(menu, CommandDebugInfo, MF_BYCOMMAND | (drawDebugInfo ? MF_CHECKED : MF_UNCHECKED));
    }
    else if (command == CommandFrameStatistics)
    {
        showFrameStatistics = !showFrameStatistics;
        CheckMenuItem(menu, CommandFrameStatistics,
                      MF_BYCOMMAND | (showFrameStatistics ? MF_CHECKED : MF_UNCHECKED));
        WriteFrameRateTitle(lastFrameRate);
    }
    return DefWindowProcA(targetWindow, message, wParam, lParam);
}

void Application::SetFirstPersonMode()
{
    CheckMenuRadioItem(menu, CommandFirstPerson, CommandOrbit, CommandFirstPerson, MF_BYCOMMAND);
    navigator.SetCameraMode(CameraMode::FirstPerson);
    camera = navigator.GetCamera();
    navigator.gravity = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    navigator.maxHorizontalSpeed = navigator.maxVerticalSpeed = 90.0f;
    navigator.friction = 400.0f;
    navigator.SetCameraOffset(D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    navigator.cameraLag = 0.0f;
}

void Application::SetOrbitMode()
{
    CheckMenuRadioItem(menu, CommandFirstPerson, CommandOrbit, CommandOrbit, MF_BYCOMMAND);
    navigator.SetCameraMode(CameraMode::Orbit);
    camera = navigator.GetCamera();
    navigator.gravity = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    navigator.friction = 0.0f;
    navigator.maxHorizontalSpeed = navigator.maxVerticalSpeed = 0.0f;
    navigator.SetCameraOffset(D3DXVECTOR3(0.0f, 0.0f, -20.0f));
    navigator.cameraLag = 0.0f;
}
