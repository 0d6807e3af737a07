#pragma once
// The one object that owns the program: the window and its menu, the Direct3D object and device,
// the device settings, the render-state choices of the menu, the scene, the navigator with the
// current camera, and the frame timer. Its data is open to the subsystems that read it (the scene
// reads drawDebugInfo) and to tests.

#include "app/TreeLab.h"
#include "camera/Navigator.h"
#include "display/DeviceSettings.h"
#include "platform/d3d9/D3D9.h"
#include "platform/win/User.h"
#include "scene/WorldScene.h"
#include "timer/FrameTimer.h"

#include <string>

struct ApplicationViewport
{
    LONG x, y, width, height;
};

class Application
{
public:
    explicit Application(const FrameCounter& counter = SystemFrameCounter::Instance());
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Start-up: display, capability check, the start file (`startFile`, or Data\Trees.ksc when
    // null), the initial camera and render states. On failure everything is released again; the
    // failing step has shown its own box, if any.
    bool Initialize(const char* startFile = nullptr);
    bool InitializeDisplay();
    // Reloads `fileName` with the current device: as a world file, else as a mesh file.
    bool LoadScene();
    void SetupInitialState();
    // Dispatches messages and runs a frame whenever the queue is empty, until WM_QUIT; returns 0.
    int RunMessageLoop();
    enum class PumpResult
    {
        Quit,
        Message,
        Frame,
    };
    // One pass of the loop: dispatches one waiting message or, with none waiting, runs one frame.
    PumpResult PumpOnce();
    // One frame: tick, title, lost-device recovery, input, scene update, clear, draw, present.
    void AdvanceFrame();
    // Releases everything; safe to call more than once.
    void Shutdown();

    // Device capabilities and render states.
    bool CheckDeviceCapabilities();
    void SetupRenderStates();

    // Keys and mouse drive the navigator; the view goes to the device.
    void ProcessInput();

    // Window messages and menu commands.
    static LRESULT StaticWindowProc(HWND targetWindow, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(HWND targetWindow, UINT message, WPARAM wParam, LPARAM lParam);
    void UpdateMenuChecks();
    bool OpenFile();
    // File > Export: the file shown, loaded afresh on a device of its own (the viewer's own scene
    // has moved on from its rest pose), written to the binary glTF file the user chooses. False
    // when the user cancels or it cannot be written (a box says why); a box names what the file
    // went without.
    bool ExportFile();
    void ChangeDevice();

    WorldScene scene;
    Navigator navigator;
    Camera* camera = nullptr; // the navigator's current camera, not owned
    FrameTimer timer;
    DWORD lastFrameRate = 0;
    // Options > Frame Statistics in Title: the title also names the objects the last frame drew
    // and culled, and is written again whenever those change.
    bool showFrameStatistics = false;
    // Options > Tree Detail by Distance: trees that show small are drawn with their low builds,
    // which move no outline by more than a pixel; every scene the viewer loads gets it. Off at
    // start: the frame's cost lies in each tree's draws and matrices, which the low builds keep,
    // so far it buys no frame rate for the memory the builds take.
    bool treeDetail = false;
    WorldScene::ObjectCounts titleCounts;
    HWND window = nullptr;
    HICON icon = nullptr;
    HMENU menu = nullptr;
    bool deviceLost = false;
    bool active = false;
    IDirect3D9* direct3D = nullptr;
    IDirect3DDevice9* device = nullptr;
    DeviceSettings deviceSettings{};
    DWORD fillMode = D3DFILL_SOLID;
    DWORD magFilter = D3DTEXF_LINEAR;
    DWORD minFilter = D3DTEXF_LINEAR;
    DWORD mipFilter = D3DTEXF_LINEAR;
    DWORD maxAnisotropy = 1;
    D3DFORMAT textureFormat = D3DFMT_UNKNOWN;
    D3DFORMAT alphaTextureFormat = D3DFMT_UNKNOWN;
    bool magFilterSupported[4] = {};
    bool minFilterSupported[4] = {};
    bool mipFilterSupported[4] = {};
    DWORD maxSupportedAnisotropy = 0;
    ApplicationViewport viewport{};
    POINT dragOrigin{};
    std::string fileName;
    bool drawDebugInfo = false;
    // Options > Tree Lab: the panel, the open world's document and the regrowth of edited trees.
    TreeLab lab;

    // Why the last start-up could not load its start file, as one line naming the file, the folder
    // a relative name was taken from, and the reason; empty when it loaded. The failing steps
    // before it show their own boxes instead.
    std::string startProblem;

    // The filter the open-file dialog showed last (1-based), offered again the next time.
    DWORD openFilterIndex = 1;

    // The size start-up makes the window at, menu bar included. A tool that renders offscreen asks
    // for its own before Initialize: an offscreen window cannot grow after it is made.
    int windowWidth = 800;
    int windowHeight = 620;

private:
    // The scene from `path` with the current device: as a world file, else as a mesh file. On
    // failure `problem` (when given) says why, without the path.
    bool LoadSceneFrom(const std::string& path, std::string* problem = nullptr);
    // Loads `path` into `target` as LoadSceneFrom does, into a scene already released.
    bool LoadInto(WorldScene& target, const std::string& path, std::string* problem);
    // A file the user chose or dropped: shown when it loads, else a box naming it and the reason,
    // with the scene shown before left as it was.
    bool OpenPath(const std::string& path);
    // A file dropped onto the window opens as a chosen one does.
    void OpenDroppedFile(WPARAM drop);
    void WriteFrameRateTitle(DWORD rate);
    void UnbindDeviceResources();
    void ApplyViewportToCamera();
    void ToggleFullscreen();
    // The viewport after a device change or toggle: the client area, or the full-screen mode.
    void UpdateViewportFromDisplay();
    LRESULT HandleCommand(HWND targetWindow, UINT message, WPARAM wParam, LPARAM lParam);
    void SetFirstPersonMode();
    void SetOrbitMode();
    // The tree lab: shown or hidden (Options > Tree Lab, Ctrl+T), File > Save, Save As and New
    // Tree, and the greying and marks of their items.
    void ShowTreeLab(bool shown);
    void SaveWorld();
    void SaveWorldAs();
    void NewTreeWorld();
    void UpdateLabMenu();
    // Selects the tree under the client point (x, y), or none when nothing is there.
    void PickTreeAt(int x, int y);
    // The folder a new world is shown from until it is saved; removed with everything in it.
    std::string newWorldFolder;
    // Whether Options > Tree Lab carries its mark.
    bool labMarked = false;
    void RemoveNewWorldFolder();
};

// The one Application of the process.
Application& GetApplication();
