// Application: the window procedure, the messages it handles and the menu commands.

#include "app/Application.h"

#include "app/MenuCommands.h"
#include "defaultworld/DefaultWorld.h"
#include "display/AppDeviceEnumerator.h"
#include "display/DeviceSettingsDialog.h"
#include "export/WorldExport.h"
#include "platform/core/FileReplacement.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/win/DragDrop.h"
#include "platform/win/Input.h"
#include "platform/win/Menu.h"
#include "platform/win/MessageBox.h"
#include "platform/win/MessageQueue.h"
#include "platform/win/Window.h"
#include "scene/TreePick.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace
{
// Paths are assembled in buffers of this size.
constexpr std::size_t kMaxPath = 260;
constexpr char kFatalCaption[] = "Fatal Error!";
constexpr char kOpenCaption[] = "Error.";
constexpr char kExportCaption[] = "Export";

// Copies every file of `from` but its world files into `to` where `to` has none of that name;
// "" when all went, else the first reason.
std::string CopyMissingFiles(const std::string& from, const std::string& to)
{
    // Stops at the first file that cannot be read or written, so the files copied before it stay
    // in the target folder.
    std::error_code error;
    for (std::filesystem::directory_iterator entry(from, error), end; !error && entry != end;
         entry.increment(error))
    {
        const std::filesystem::path source = entry->path();
        // An empty target would join to a bare file name; "." names the current folder explicitly.
        const std::filesystem::path target = std::filesystem::path(to.empty() ? "." : to) / source.filename();
        if (source.extension() == ".ksc" || std::filesystem::exists(target, error))
            continue;
        std::ifstream in(source, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        std::string why;
        // A file that did not open has its fail bit set without the end-of-file bit, so it is
        // reported here instead of being written out as an empty copy.
        if (!in.good() && !in.eof())
            return source.filename().string() + ": cannot be read";
        if (!ReplaceFileContents(target.string(), bytes, &why))
            return target.filename().string() + ": " + why;
    }
    return error ? error.message() : "";
}

// The items of a group have consecutive ids, so the value is simply an offset: a minification
// filter of 2 marks 40018 + 2 = 40020, CommandMinLinear. A value outside the group leaves the
// marks as they are.
void CheckRadio(HMENU menu, UINT first, UINT last, DWORD value, DWORD valueCount)
{
    if (value < valueCount)
        CheckMenuRadioItem(menu, first, last, first + value, MF_BYCOMMAND);
}
} // namespace

// Windows calls a plain function, so the object travels as the creation parameter and is kept in
// the window's user data. Messages that come before WM_CREATE find a null pointer there and get
// the default handling.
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

// Runs on the object that StaticWindowProc found. Most cases return 0 to say the message is dealt
// with; commands go on to HandleCommand, and what is not listed gets the default handling.
LRESULT Application::HandleMessage(HWND targetWindow, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_CREATE:
        return 0;
    case WM_CLOSE:
    case WM_DESTROY:
        // Closing does not destroy the window here, since DefWindowProcA is not called; it ends
        // the message loop and leaves the teardown to the code after it.
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        // A minimized window has an empty client area. Returning early keeps the last viewport and
        // leaves the device alone until a real size arrives.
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
            // The camera takes the new size first, because SetupRenderStates at the end applies
            // its projection to the device. A Direct3D 9 reset returns render and sampler states
            // to their defaults, so they are all set again after it.
            ApplyViewportToCamera();
            AppDeviceEnumerator enumerator;
            enumerator.ResetDisplay(device, deviceSettings, nullptr);
            SetupRenderStates();
        }
        return 0;
    case WM_KEYDOWN:
        // The high-order bit of GetKeyState says the key is down, the lowest bit that it is
        // toggled. The mask 0xFF00 keeps the first and drops the second.
        if (wParam == VK_RETURN && (GetKeyState(VK_SHIFT) & 0xFF00) != 0)
            ToggleFullscreen();
        else if (wParam == VK_ESCAPE)
            PostQuitMessage(0);
        else if ((GetKeyState(VK_CONTROL) & 0xFF00) != 0)
        {
            // The tree lab's keys; a field being typed into takes its keys before they come here.
            if (wParam == 'T')
                ShowTreeLab(!lab.IsShown());
            else if (wParam == 'Z')
                lab.Undo(scene);
            else if (wParam == 'Y')
                lab.Redo(scene);
        }
        return 0;
    case WM_COMMAND:
        return HandleCommand(targetWindow, message, wParam, lParam);
    case WM_LBUTTONDOWN:
        // Ctrl+click picks the tree under the cursor; a plain press starts the camera's drag.
        if ((GetKeyState(VK_CONTROL) & 0xFF00) != 0)
        {
            // The signed macros matter: client coordinates can be negative, for instance on a
            // monitor to the left of the main one while the mouse is captured.
            PickTreeAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return 0;
        }
        // With the mouse captured, the button's release still reaches this window when the cursor
        // has left it. The drag origin is in screen coordinates, as GetCursorPos gives them,
        // unlike the client coordinates in lParam.
        SetCapture(window);
        GetCursorPos(&dragOrigin);
        return 0;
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

// Brings the menu in line with the current fields. SetupRenderStates ends with it, so marks follow
// the choices as corrected for the device.
void Application::UpdateMenuChecks()
{
    CheckRadio(menu, CommandMinNone, CommandMinAnisotropic, minFilter, 4);
    CheckRadio(menu, CommandMagNone, CommandMagAnisotropic, magFilter, 4);
    // The mip group has three items and no anisotropic one, hence 3 where the two groups above
    // have 4.
    CheckRadio(menu, CommandMipNone, CommandMipLinear, mipFilter, 3);
    CheckMenuItem(menu, CommandTreeDetail, MF_BYCOMMAND | (treeDetail ? MF_CHECKED : MF_UNCHECKED));
    if (fillMode == D3DFILL_WIREFRAME)
        CheckMenuRadioItem(menu, CommandSolid, CommandWireframe, CommandWireframe, MF_BYCOMMAND);
    else if (fillMode == D3DFILL_SOLID)
        CheckMenuRadioItem(menu, CommandSolid, CommandWireframe, CommandSolid, MF_BYCOMMAND);
    // The mark is found by value, since maxAnisotropy holds the level itself and not its index: 8
    // is the entry at index 3 and marks CommandAnisotropy1 + 3. A value that is not in the table
    // leaves the previous mark standing.
    for (UINT level = 0; level < std::size(kAnisotropyLevels); ++level)
    {
        if (maxAnisotropy == kAnisotropyLevels[level])
            CheckMenuRadioItem(menu, CommandAnisotropy1, CommandAnisotropy64, CommandAnisotropy1 + level,
                               MF_BYCOMMAND);
    }
}

bool Application::OpenFile()
{
    // Pairs of label and pattern, each string ended by a null. The list itself ends with an empty
    // string, which the literal's own terminator supplies after the last \0.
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
    // One less than the buffer, which starts zeroed, so the last byte stays a terminator.
    record.nMaxFile = kMaxPath - 1;
    record.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!GetOpenFileNameA(&record))
        return false;
    // Remembered so that the next dialog opens on the file type last chosen. A cancelled dialog
    // returns above and does not change it.
    openFilterIndex = record.nFilterIndex;
    return OpenPath(path);
}

// Exports from fileName, the file the scene was loaded from or last saved as; neither the scene
// nor the lab's document is handed over. Returns false on a cancelled dialog as well as on a
// failure, but shows a message just for the failure.
bool Application::ExportFile()
{
    static constexpr char kFilter[] = "Binary glTF (*.glb)\0*.GLB\0";
    char path[kMaxPath] = {};
    OPENFILENAMEA record{};
    record.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    record.hwndOwner = window;
    record.lpstrFilter = kFilter;
    record.lpstrFile = path;
    record.nMaxFile = kMaxPath - 1;
    record.lpstrTitle = "Export";
    // Added by the dialog when the typed name has no extension.
    record.lpstrDefExt = "glb";
    record.Flags =
        OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!GetSaveFileNameA(&record))
        return false;
    WorldExportMissing missing;
    std::string error;
    if (!ExportWorldFile(fileName, path, {}, &missing, &error))
    {
        const std::string text = "Cannot export " + fileName + ": " + error;
        MessageBoxA(window, text.c_str(), kExportCaption, MB_ICONERROR);
        return false;
    }
    // Things left out do not make the export a failure: the file has been written, so the user
    // gets a warning with the list and the result is still true.
    if (!missing.empty())
    {
        std::string text = std::string("Exported to ") + path + " without:";
        for (const std::string& what : missing)
            text += "\n" + what;
        MessageBoxA(window, text.c_str(), kExportCaption, MB_ICONWARNING);
    }
    return true;
}

// The one way in for files from the dialog and from a drop. On failure fileName, the lab and the
// menu are not touched, so they go on describing the world shown before.
bool Application::OpenPath(const std::string& path)
{
    // The file is tried on a scene of its own first, so that one that does not load leaves what
    // was shown in place; the scene itself is loaded only once the file is known to load.
    std::string problem;
    bool loads = false;
    {
        // The inner scope destroys the trial scene before the real load begins, so the two copies
        // of the world are not held at the same time.
        auto trial = std::make_unique<WorldScene>();
        loads = LoadInto(*trial, path, &problem);
    }
    // The second load is skipped when the trial failed, and problem then holds the trial's reason.
    // A file that opens is therefore read twice.
    if (loads && LoadSceneFrom(path, &problem))
    {
        fileName = path;
        // The temporary folder of a new world goes only now that the scene has been loaded from
        // somewhere else. The lab is told next, and the menu last, because UpdateLabMenu asks the
        // lab's document whether there is a world to save.
        RemoveNewWorldFolder();
        lab.SceneLoaded(scene, fileName);
        UpdateLabMenu();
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
    // Index 0 takes the first file when several are dropped together. The name has to be copied
    // out before DragFinish, which frees the memory behind the handle.
    const bool named = DragQueryFileA(dropped, 0, path, kMaxPath) > 0;
    DragFinish(dropped);
    if (named)
        OpenPath(path);
}

// Replaces the device and then rebuilds what depended on it. Everything up to the accepted dialog
// leaves the state alone; after that point the old device is gone, so a failure can only end the
// application.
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
    // What was created on the device is let go before the device itself, and the device before a
    // new one is created for the same window.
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
    // The new mode may have another size. Viewport and camera are settled here so that
    // SetupRenderStates at the end applies a projection of the right proportions.
    UpdateViewportFromDisplay();
    ApplyViewportToCamera();
    if (deviceSettings.windowed)
        SetMenu(window, menu);
    // The scene was released along with the old device, so it is loaded again, and this must wait
    // until the new device is in place.
    LoadScene();
    // The file came back as saved; the document's edits are grown into it again.
    lab.SceneReloaded(scene);
    SetupRenderStates();
}

// Reads the display size from deviceSettings, so the settings have to be changed before this is
// called, as ChangeDevice and ToggleFullscreen both do.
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
        // In full screen the size comes from the chosen mode and not from the window's client
        // area.
        viewport.width = static_cast<LONG>(deviceSettings.fullscreenSettings.width);
        viewport.height = static_cast<LONG>(deviceSettings.fullscreenSettings.height);
    }
}

void Application::ToggleFullscreen()
{
    // Without a full-screen configuration there is nothing to switch to.
    if (deviceSettings.windowed && deviceSettings.fullscreenSettings.width == 0)
        return;
    // The flag is flipped first because ResetDisplay and UpdateViewportFromDisplay both work from
    // deviceSettings. The states are set again last, after the reset and with the camera already
    // at the new size.
    deviceSettings.windowed = !deviceSettings.windowed;
    AppDeviceEnumerator enumerator;
    enumerator.ResetDisplay(device, deviceSettings, window);
    UpdateViewportFromDisplay();
    ApplyViewportToCamera();
    SetupRenderStates();
    if (deviceSettings.windowed)
        SetMenu(window, menu);
}

// Choices that affect drawing are stored in a field and then applied through SetupRenderStates,
// which also corrects them for the device and updates the marks. Apart from Exit, a handled
// command still goes on to DefWindowProcA at the end.
LRESULT Application::HandleCommand(HWND targetWindow, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The high word tells a menu choice from an accelerator or a control, so it is cut off and the
    // command works the same from either source.
    const UINT command = LOWORD(wParam);
    if (command == CommandExit)
    {
        // Goes through the window procedure, so Exit and the close box end the application by the
        // same path.
        SendMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    }
    if (command == CommandChangeDevice)
        ChangeDevice();
    else if (command == CommandOpen)
        OpenFile();
    else if (command == CommandExport)
        ExportFile();
    else if (command == CommandSolid)
    {
        // Needs one render state, so it is set directly and the marks are updated by hand.
        // Wireframe below takes the longer way through SetupRenderStates, which does both.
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
        // The offset in the group is the Direct3D filter value: CommandMipLinear, 40017 - 40015 =
        // 2, is D3DTEXF_LINEAR. The ids in each filter group must therefore stay consecutive and
        // in that order.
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
        // Here the offset is an index and the level comes from the table: the fourth item, offset
        // 3, gives 8. The static_assert beside the table keeps ids and entries equal in number, so
        // the index stays in range.
        maxAnisotropy = kAnisotropyLevels[command - CommandAnisotropy1];
        SetupRenderStates();
    }
    else if (command == CommandFirstPerson)
        SetFirstPersonMode();
    else if (command == CommandOrbit)
        SetOrbitMode();
    else if (command == CommandTreeLab)
        ShowTreeLab(!lab.IsShown());
    else if (command == CommandSave)
        SaveWorld();
    else if (command == CommandSaveAs)
        SaveWorldAs();
    else if (command == CommandNewTree)
        NewTreeWorld();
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
        // The title is written again at once from the last measured rate, so the switch does not
        // wait for a new measurement.
        WriteFrameRateTitle(lastFrameRate);
    }
    else if (command == CommandTreeDetail)
    {
        treeDetail = !treeDetail;
        scene.SetTreeDetail(treeDetail);
        CheckMenuItem(menu, CommandTreeDetail, MF_BYCOMMAND | (treeDetail ? MF_CHECKED : MF_UNCHECKED));
    }
    return DefWindowProcA(targetWindow, message, wParam, lParam);
}

// The navigator's settings are shared by both modes, so each mode sets all of them anew; one left
// out would carry over from the other mode.
void Application::SetFirstPersonMode()
{
    CheckMenuRadioItem(menu, CommandFirstPerson, CommandOrbit, CommandFirstPerson, MF_BYCOMMAND);
    navigator.SetCameraMode(CameraMode::FirstPerson);
    // SetupRenderStates and PickTreeAt use this pointer, so it is fetched again after the mode
    // change to follow the navigator's current camera.
    camera = navigator.GetCamera();
    // No gravity, so the viewer floats at the height it is left at instead of falling.
    navigator.gravity = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    navigator.maxHorizontalSpeed = navigator.maxVerticalSpeed = 90.0f;
    navigator.friction = 400.0f;
    navigator.SetCameraOffset(D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    navigator.cameraLag = 0.0f;
}

// The counterpart of SetFirstPersonMode. Speeds and friction are zero here, and the camera is set
// 20 units back along z instead of sitting at the navigator's own position.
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

void Application::ShowTreeLab(bool shown)
{
    lab.Show(window, shown);
    UpdateLabMenu();
}

// Called after a file is opened and after the lab is shown or hidden, the two events that can
// change what these items should show.
void Application::UpdateLabMenu()
{
    // Records the state last put in the menu. The lab can also hide itself through its panel's
    // close box, and that does not pass through ShowTreeLab.
    labMarked = lab.IsShown();
    CheckMenuItem(menu, CommandTreeLab, MF_BYCOMMAND | (labMarked ? MF_CHECKED : MF_UNCHECKED));
    // A mesh file has no trees and no world to write.
    const UINT saving = MF_BYCOMMAND | (lab.document.IsOpen() ? MF_ENABLED : MF_GRAYED);
    EnableMenuItem(menu, CommandSave, saving);
    EnableMenuItem(menu, CommandSaveAs, saving);
}

// Does nothing without an open document. The menu item is greyed then, and the test here covers
// calls that come another way.
void Application::SaveWorld()
{
    if (!lab.document.IsOpen())
        return;
    // A new world has no file yet.
    if (lab.document.Path().empty())
    {
        SaveWorldAs();
        return;
    }
    std::string why;
    if (!lab.document.Save(&why))
    {
        const std::string text = "Cannot save " + lab.document.Path() + ": " + why;
        MessageBoxA(window, text.c_str(), kOpenCaption, MB_ICONERROR);
    }
}

void Application::SaveWorldAs()
{
    if (!lab.document.IsOpen())
        return;
    static constexpr char kFilter[] = "Kestrel Format (*.ksc,*.ksb)\0*.KSC;*.KSB\0";
    char path[kMaxPath] = {};
    OPENFILENAMEA record{};
    record.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    record.hwndOwner = window;
    record.lpstrFilter = kFilter;
    record.nFilterIndex = 1;
    record.lpstrFile = path;
    record.nMaxFile = kMaxPath - 1;
    record.lpstrTitle = "Save As";
    record.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!GetOpenFileNameA(&record))
        return;
    std::string why;
    // Asked before SaveAs, because what counts is whether the document had a path until now. Both
    // conditions are needed: without a folder there are no images to bring along.
    const bool fromNewWorld = lab.document.Path().empty() && !newWorldFolder.empty();
    if (!lab.document.SaveAs(path, &why))
    {
        const std::string text = std::string("Cannot save ") + path + ": " + why;
        MessageBoxA(window, text.c_str(), kOpenCaption, MB_ICONERROR);
        return;
    }
    // A new world names images of its own folder: they go beside the file it is saved as, unless
    // that folder has files of those names already.
    if (fromNewWorld)
        why = CopyMissingFiles(newWorldFolder, std::filesystem::path(path).parent_path().string());
    // The world itself is on disk by now, so fileName follows it even when some images could not
    // be copied; that is reported as a warning about the images alone.
    fileName = path;
    if (!why.empty())
    {
        const std::string text =
            std::string("Saved ") + path + ", but its images could not all be written beside it: " + why;
        MessageBoxA(window, text.c_str(), kOpenCaption, MB_ICONERROR);
    }
}

// Builds the world on disk and opens it from there. The state that names the current world changes
// at the very end, after the load has succeeded.
void Application::NewTreeWorld()
{
    // The new world and the images it names go to a folder of their own, from which the scene
    // loads them as it loads any world; Save As puts the images beside the file it writes.
    std::error_code error;
    // mkdtemp replaces the six X characters in place with a unique name and creates the folder,
    // which is why the pattern is a modifiable string and is read back afterwards.
    std::string pattern = (std::filesystem::temp_directory_path(error) / "verdaloom-new-XXXXXX").string();
    if (error || !mkdtemp(pattern.data()))
    {
        const std::string text = std::string("Cannot make a new tree: ") + std::strerror(errno);
        MessageBoxA(window, text.c_str(), kOpenCaption, MB_ICONERROR);
        return;
    }
    const std::string folder = pattern;
    const std::string world = (std::filesystem::path(folder) / "NewTree.ksc").string();
    std::string why;
    bool written = ReplaceFileContents(world, BuildNewTreeWorld(), &why);
    for (const DefaultWorldImage& image : BuildDefaultWorldImages())
    {
        const std::vector<std::uint8_t> png = EncodePng(image);
        // Once something has failed, the && chain writes no further image, so why still holds the
        // reason of the write that failed.
        written = written && !png.empty() &&
                  ReplaceFileContents((std::filesystem::path(folder) / image.fileName).string(), png, &why);
    }
    std::string problem;
    if (!written || !LoadSceneFrom(world, &problem))
    {
        // The half-made folder is removed here because newWorldFolder does not name it yet, and
        // RemoveNewWorldFolder would delete the previous one instead.
        std::filesystem::remove_all(folder, error);
        const std::string text = "Cannot make a new tree: " + (written ? problem : why);
        MessageBoxA(window, text.c_str(), kOpenCaption, MB_ICONERROR);
        // The scene was released for the new world; the file shown before comes back.
        if (written)
            LoadSceneFrom(fileName);
        return;
    }
    // Until this point newWorldFolder still names the folder of an earlier new world. That one is
    // deleted once the scene no longer comes from it, and then the new folder takes its place.
    RemoveNewWorldFolder();
    newWorldFolder = folder;
    fileName = world;
    lab.NewWorldLoaded(scene, world);
    ShowTreeLab(true);
}

// Called whenever a world from elsewhere has taken over. The empty name means there is no folder,
// so a second call does nothing; a failed deletion is ignored, and the name is forgotten all the
// same.
void Application::RemoveNewWorldFolder()
{
    if (newWorldFolder.empty())
        return;
    std::error_code error;
    std::filesystem::remove_all(newWorldFolder, error);
    newWorldFolder.clear();
}

// Turns a client point into a ray in world space and hands the nearest result of PickTree to the
// lab's selection.
void Application::PickTreeAt(int x, int y)
{
    // The sizes are divisors below, and a viewport that has not been set yet could be zero.
    if (!camera || viewport.width <= 0 || viewport.height <= 0)
        return;
    // The ray through the client point: from the eye, through the point on the near plane.
    const D3DXMATRIX& projection = camera->GetProjectionMatrix();
    D3DXMATRIX toWorld;
    // D3DXMatrixInverse returns null for a matrix that has no inverse. The two projection terms
    // are divisors in the next step.
    if (!D3DXMatrixInverse(&toWorld, nullptr, &camera->GetViewMatrix()) || projection._11 == 0.0f ||
        projection._22 == 0.0f)
        return;
    // Undoes the projection for a point at view depth 1. In a viewport of 800 by 600, the point
    // (600, 150) gives 2 * 600 / 800 - 1 = 0.5 across and 1 - 2 * 150 / 600 = 0.5 up, each then
    // divided by its projection scale. The vertical term is reversed because client y grows
    // downwards and view y upwards.
    const D3DXVECTOR3 inView((2.0f * float(x) / float(viewport.width) - 1.0f) / projection._11,
                             (1.0f - 2.0f * float(y) / float(viewport.height)) / projection._22, 1.0f);
    // The fourth row of the inverted view matrix is the eye's position in the world.
    D3DXVECTOR3 origin(toWorld._41, toWorld._42, toWorld._43), direction;
    // A direction must be turned but not moved, so the transform that ignores translation is used.
    // The result is not normalized.
    D3DXVec3TransformNormal(&direction, &inView, &toWorld);
    const std::optional<TreeHit> hit = PickTree(scene, origin, direction);
    // A click that hits no tree passes nullopt, so it clears the selection.
    lab.Select(hit ? std::optional<std::size_t>(hit->tree) : std::nullopt);
}
