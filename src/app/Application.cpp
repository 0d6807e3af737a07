/*
 * Brings the viewer up, runs its frames and takes it down again. Initialize makes the display,
 * loads the start file, then sets the first camera pose and render states; a failure on the way
 * ends in Shutdown. PumpOnce serves waiting messages before it lets AdvanceFrame draw, and a
 * failed present there leaves deviceLost set for the next frame to deal with. Loading tries the
 * world reader before the mesh reader. Whatever the device has bound is let go before the scene is
 * released, and the scene before the device.
 */
#include "app/Application.h"

#include "ResourceScript.h"
#include "app/MenuCommands.h"
#include "camera/StartPose.h"
#include "display/AppDeviceEnumerator.h"
#include "platform/core/FilePath.h"
#include "platform/win/DragDrop.h"
#include "platform/win/Menu.h"
#include "platform/win/MessageBox.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Resources.h"
#include "platform/win/Window.h"
#include "platform/win/WindowOverlay.h"

#include <cstdio>
#include <filesystem>

namespace
{
constexpr char kStartFile[] = "Data\\Trees.ksc";
constexpr char kWindowTitle[] = "Verdaloom";
constexpr char kTitleFormat[] = "Verdaloom : %s";
constexpr char kStatisticsTitleFormat[] = "Verdaloom : %s, %u drawn, %u culled";
constexpr WORD kMenuResource = 101;
constexpr WORD kIconResource = 102;
constexpr D3DCOLOR kClearColor = 0x0079D3FF;
constexpr char kFatalCaption[] = "Fatal Error!";

Application application;

void ShowFatalError(HWND owner, const char* text)
{
    MessageBoxA(owner, text, kFatalCaption, MB_ICONERROR);
}
} // namespace

// The program's menu, icon and dialog come from its resource script, as a module's would.
Application::Application(const FrameCounter& counter) : timer(counter)
{
    // Registered at construction, so that LoadMenuA and LoadIconA in InitializeDisplay find ids
    // 101 and 102.
    RegisterResourceScript(VerdaloomResourceScript());
    RegisterIconImage(kIconResource, kVerdaloomIconSize, kVerdaloomIconSize, VerdaloomIconPixels());
}

Application::~Application()
{
    Shutdown();
}

bool Application::Initialize(const char* startFile)
{
    fileName = startFile ? startFile : kStartFile;
    startProblem.clear();
    std::string problem;
    // The capability check needs the device that InitializeDisplay creates, so it runs second and
    // is skipped when that fails.
    if (InitializeDisplay() && CheckDeviceCapabilities())
    {
        if (LoadSceneFrom(fileName, &problem))
        {
            lab.SceneLoaded(scene, fileName);
            UpdateLabMenu();
            SetupInitialState();
            SetupRenderStates();
            return true;
        }
        // Built before Shutdown, which clears fileName. An empty relative name would read "cannot
        // load  relative to the folder /work: no file named".
        startProblem = "cannot load " + fileName;
        // The error_code overload of current_path does not throw; if the folder cannot be read,
        // its part of the line stays empty.
        if (std::error_code unknown; !std::filesystem::path(ResolvePath(fileName.c_str())).is_absolute())
            startProblem += " relative to the folder " + std::filesystem::current_path(unknown).string();
        startProblem += ": " + problem;
    }
    Shutdown();
    return false;
}

bool Application::InitializeDisplay()
{
    AppDeviceEnumerator enumerator;
    direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!direct3D)
    {
        // No window exists yet on a first start, so this box has no owner.
        ShowFatalError(window, "No compatible Direct3D object could be created.");
        return false;
    }
    if (FAILED(enumerator.Enumerate(direct3D)))
    {
        ShowFatalError(window, "Device enumeration failed. The application will now exit.");
        return false;
    }

    D3DDISPLAYMODE requestedMode{640, 480, 0, D3DFMT_UNKNOWN};
    enumerator.FindBestFullscreenSettings(deviceSettings, &requestedMode, false, false);
    enumerator.FindBestWindowedSettings(deviceSettings, false, false);

    if (FAILED(enumerator.CreateDisplay(deviceSettings, 0, nullptr, &Application::StaticWindowProc,
                                        kWindowTitle, windowWidth, windowHeight, this)))
    {
        ShowFatalError(window, "Device creation failed. The application will now exit.");
        // The window may exist without a device; Shutdown destroys it with everything else.
        window = enumerator.GetWindow();
        return false;
    }
    device = enumerator.GetDevice();
    window = enumerator.GetWindow();

    HINSTANCE instance = GetModuleHandleA(nullptr);
    icon = LoadIconA(instance, MAKEINTRESOURCEA(kIconResource));
    menu = LoadMenuA(instance, MAKEINTRESOURCEA(kMenuResource));
    SetClassLongPtrA(window, GCLP_HICON, reinterpret_cast<LONG_PTR>(icon));
    // The menu is loaded in either mode but attached only in a window, so Shutdown cannot leave
    // its destruction to the window.
    if (deviceSettings.windowed)
        SetMenu(window, menu);
    DragAcceptFiles(window, TRUE);
    // Marks the last-named item and clears the others in the range, so the ids from CommandSolid
    // to CommandWireframe must hold just this one group.
    CheckMenuRadioItem(menu, CommandSolid, CommandWireframe, CommandSolid, MF_BYCOMMAND);
    CheckMenuRadioItem(menu, CommandFirstPerson, CommandOrbit, CommandFirstPerson, MF_BYCOMMAND);

    RECT client{};
    // Measured after SetMenu, because the menu bar takes its height out of the client area.
    GetClientRect(window, &client);
    viewport = {client.left, client.top, client.right - client.left, client.bottom - client.top};
    ShowWindow(window, SW_SHOW);
    return true;
}

bool Application::LoadScene()
{
    return LoadSceneFrom(fileName);
}

// The scene shown before is gone by the time the load starts, so a failure leaves no scene to fall
// back on.
bool Application::LoadSceneFrom(const std::string& path, std::string* problem)
{
    UnbindDeviceResources();
    lab.SceneReleased();
    scene.Release();
    return LoadInto(scene, path, problem);
}

bool Application::LoadInto(WorldScene& target, const std::string& path, std::string* problem)
{
    // Zeroed so that without a Direct3D object the world load is told of 0 active lights rather
    // than a stray value.
    D3DCAPS9 caps{};
    const DeviceModeSettings& mode = deviceSettings.Current();
    if (direct3D)
        direct3D->GetDeviceCaps(mode.adapterOrdinal, mode.deviceType, &caps);
    target.SetDevice(device);
    target.SetTextureFormat(textureFormat, alphaTextureFormat);
    // Models wholly outside the view cannot change the picture; leaving them out keeps a large
    // forest's frame short.
    target.SetObjectCulling(true);
    target.SetTreeDetail(treeDetail);
    if (path.empty())
    {
        if (problem)
            *problem = "no file named";
        return false;
    }
    if (target.LoadWorldFile(path.c_str(), caps.MaxActiveLights, 0))
        return true;
    // A copy, so that the world reader's reason outlasts the mesh attempt made on the same target.
    const WorldScene::LoadProblem world = target.GetLoadProblem();
    if (target.LoadMeshFile(path.c_str()))
        return true;
    if (!problem)
        return false;
    // A file that read as one kind says what failed in it; one that read as neither says both.
    const WorldScene::LoadProblem& mesh = target.GetLoadProblem();
    // With neither kind recognised, texts "a" and "b" give "a; as a mesh file: b", while two equal
    // texts are given once.
    if (world.recognised || world.text == mesh.text)
        *problem = world.text;
    else if (mesh.recognised)
        *problem = mesh.text;
    else
        *problem = world.text + "; as a mesh file: " + mesh.text;
    return false;
}

void Application::SetupInitialState()
{
    active = true;
    SetFirstPersonMode();
    const D3DXVECTOR3 start(kStartEye[0], kStartEye[1], kStartEye[2]);
    // Translate is handed an offset: from (2, 0, 5) to a start at (10, 3, 5) it gets (8, 3, 0).
    navigator.Translate(start - navigator.position, false);
    navigator.Rotate(kStartPitch, kStartYaw, 0.0f);
    if (camera)
    {
        camera->fieldOfView = kStartFieldOfView;
        camera->projectionDirty = true;
    }
    ApplyViewportToCamera();
}

int Application::RunMessageLoop()
{
    while (PumpOnce() != PumpResult::Quit)
    {
    }
    return 0;
}

// One message is taken per call, so three waiting messages mean three Message results before the
// next Frame. WM_QUIT is removed from the queue without being dispatched, so the caller has to
// stop on the Quit result.
Application::PumpResult Application::PumpOnce()
{
    MSG message{};
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    {
        if (message.message == WM_QUIT)
            return PumpResult::Quit;
        TranslateMessage(&message);
        DispatchMessageA(&message);
        return PumpResult::Message;
    }
    AdvanceFrame();
    return PumpResult::Frame;
}

void Application::AdvanceFrame()
{
    // Ticks before the active check, so the clock keeps running while the program is inactive and
    // the pause does not reach the scene as one long step.
    timer.Tick(0.0f);
    if (!active || !device)
        return;

    const DWORD rate = timer.GetFrameRate();
    // These counts come from the last scene.Render, so the title trails the picture by a frame.
    const WorldScene::ObjectCounts& counts = scene.GetObjectCounts();
    if (rate != lastFrameRate ||
        (showFrameStatistics && (counts.drawn != titleCounts.drawn || counts.culled != titleCounts.culled)))
        WriteFrameRateTitle(rate);

    // While the device is still lost the frame ends here and the next one asks again. Once it can
    // be reset, the render states are set anew, since a reset puts them back to their defaults.
    if (deviceLost)
    {
        const HRESULT level = device->TestCooperativeLevel();
        if (level == D3DERR_DEVICENOTRESET)
        {
            AppDeviceEnumerator enumerator;
            enumerator.ResetDisplay(device, deviceSettings, window);
            SetupRenderStates();
            deviceLost = false;
        }
        else if (SUCCEEDED(level))
            deviceLost = false; // the present failed for another reason; the device is usable
        else
            return;
    }

    ProcessInput();
    // The panel gets the size of the whole window, borders and menu bar included, unlike the
    // viewport, which starts as the client area.
    RECT windowRect{};
    GetWindowRect(window, &windowRect);
    lab.Frame(scene, windowRect.right - windowRect.left, windowRect.bottom - windowRect.top,
              timer.GetElapsedTime());
    if (lab.IsShown() != labMarked)
        UpdateLabMenu(); // the panel's own close button hid it
    scene.Update(timer);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColor, 1.0f, 0);
    device->BeginScene();
    scene.Render(camera, drawDebugInfo);
    // Drawn after the scene and before EndScene, as Direct3D 9 takes draw calls only between
    // BeginScene and EndScene.
    lab.DrawSelection(scene, device);
    device->EndScene();
    if (FAILED(device->Present(nullptr, nullptr, nullptr, nullptr)))
        deviceLost = true;
}

// Also runs after a start that failed halfway, so the menu and window steps test their handles
// first and null them afterwards for a repeated call.
void Application::Shutdown()
{
    UnbindDeviceResources();
    lab.SceneReleased();
    scene.Release();
    SafeRelease(device);
    SafeRelease(direct3D);
    // After the device, whose end lets go of what the panel made in its context.
    lab.Show(window, false);
    SetWindowOverlay(window, nullptr);
    RemoveNewWorldFolder();
    if (menu)
    {
        DestroyMenu(menu);
        menu = nullptr;
        // DestroyWindow destroys a menu still attached to the window, so the one just destroyed is
        // detached first.
        SetMenu(window, nullptr);
    }
    if (window)
    {
        DestroyWindow(window);
        window = nullptr;
    }
    // With the name empty, LoadInto refuses a reload with "no file named".
    fileName.clear();
}

void Application::WriteFrameRateTitle(DWORD rate)
{
    lastFrameRate = rate;
    char rateText[FrameTimer::kRateTextSize];
    timer.GetFrameRate(rateText);
    // The format's size already covers the terminator, and each count needs at most 10 digits, as
    // in 4294967295, so the longer of the two titles fits.
    char title[sizeof(kStatisticsTitleFormat) + sizeof(rateText) + 2 * 10];
    // Recorded even when the counts are not shown, so AdvanceFrame compares against the state at
    // the last title write.
    titleCounts = scene.GetObjectCounts();
    if (showFrameStatistics)
        std::snprintf(title, sizeof(title), kStatisticsTitleFormat, rateText, unsigned(titleCounts.drawn),
                      unsigned(titleCounts.culled));
    else
        std::snprintf(title, sizeof(title), kTitleFormat, rateText);
    SetWindowTextA(window, title);
}

// A Direct3D 9 device holds references to what is bound to it, so buffers and textures left bound
// would outlive the scene's own release. Stream 0, the indices and texture stage 0 are cleared;
// without a device there is nothing to do.
void Application::UnbindDeviceResources()
{
    if (!device)
        return;
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    device->SetTexture(0, nullptr);
}

void Application::ApplyViewportToCamera()
{
    if (camera)
        camera->SetViewport(static_cast<DWORD>(viewport.x), static_cast<DWORD>(viewport.y),
                            static_cast<DWORD>(viewport.width), static_cast<DWORD>(viewport.height),
                            kNearClip, kFarClip, nullptr);
}

Application& GetApplication()
{
    return application;
}
