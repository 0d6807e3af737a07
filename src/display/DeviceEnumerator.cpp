#include "display/DeviceEnumerator.h"

#include "platform/win/Menu.h"
#include "platform/win/Window.h"

namespace
{
constexpr DWORD kWindowedStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kFullscreenStyle = WS_POPUP | WS_VISIBLE;

void RestyleFullscreen(HWND window, const DeviceModeSettings& mode)
{
    SetMenu(window, nullptr);
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(kFullscreenStyle));
    SetWindowPos(window, nullptr, 0, 0, static_cast<int>(mode.width), static_cast<int>(mode.height),
                 SWP_NOZORDER);
}

void RestyleWindowed(HWND window, const RECT& rect)
{
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(kWindowedStyle));
    SetWindowPos(window, HWND_NOTOPMOST, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
}
} // namespace

DeviceEnumerator::DeviceEnumerator() = default;

DeviceEnumerator::~DeviceEnumerator()
{
    SafeRelease(device);
    SafeRelease(direct3D);
}

HRESULT DeviceEnumerator::Enumerate(IDirect3D9* direct3DObject)
{
    if (!direct3DObject)
        return E_FAIL;
    AssignRef(direct3D, direct3DObject);
    return WalkDisplayModes();
}

HRESULT DeviceEnumerator::WalkDisplayModes() const
{
    constexpr D3DFORMAT kAdapterFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5};
    const UINT adapterCount = direct3D->GetAdapterCount();
    for (UINT adapter = 0; adapter < adapterCount; ++adapter)
    {
        for (D3DFORMAT format : kAdapterFormats)
        {
            const UINT modeCount = direct3D->GetAdapterModeCount(adapter, format);
            for (UINT index = 0; index < modeCount; ++index)
            {
                D3DDISPLAYMODE mode{};
                const HRESULT result = direct3D->EnumAdapterModes(adapter, format, index, &mode);
                if (FAILED(result))
                    return result;
            }
        }
    }
    return S_OK;
}

bool DeviceEnumerator::FindBestWindowedSettings(DeviceSettings& settings, bool, bool)
{
    D3DDISPLAYMODE desktop{};
    if (!direct3D || FAILED(direct3D->GetAdapterDisplayMode(0, &desktop)))
        return false;
    settings.windowed = true;
    settings.windowedSettings = DeviceModeSettings{0,
                                                   desktop.Width,
                                                   desktop.Height,
                                                   desktop.RefreshRate,
                                                   desktop.Format,
                                                   D3DDEVTYPE_HAL,
                                                   desktop.Format,
                                                   D3DFMT_D24S8,
                                                   D3DMULTISAMPLE_NONE,
                                                   0,
                                                   HARDWARE_VP,
                                                   D3DPRESENT_INTERVAL_IMMEDIATE};
    return true;
}

bool DeviceEnumerator::FindBestFullscreenSettings(DeviceSettings&, const D3DDISPLAYMODE*, bool, bool)
{
    return false;
}

HRESULT DeviceEnumerator::CreateDisplay(DeviceSettings& settings, DWORD extraBehaviorFlags,
                                        HWND existingWindow, WNDPROC windowProc, LPCSTR title, int width,
                                        int height, LPVOID createParam)
{
    if (!direct3D)
        return E_FAIL;
    if (existingWindow)
    {
        window = existingWindow;
        RestyleForCreation(settings);
    }
    else
    {
        window = CreateMainWindow(settings, windowProc, title, width, height, createParam);
        if (!window)
            return E_FAIL;
    }

    D3DPRESENT_PARAMETERS parameters = BuildPresentParameters(settings);
    const DeviceModeSettings& mode = settings.Current();
    const DWORD flags = extraBehaviorFlags | BehaviorFlags(mode.vertexProcessing);
    SafeRelease(device);
    const HRESULT result =
        direct3D->CreateDevice(mode.adapterOrdinal, mode.deviceType, window, flags, &parameters, &device);
    if (FAILED(result))
    {
        SafeRelease(device);
        return result;
    }
    return S_OK;
}

HRESULT DeviceEnumerator::ResetDisplay(IDirect3DDevice9* targetDevice, DeviceSettings& settings,
                                       HWND targetWindow)
{
    D3DPRESENT_PARAMETERS parameters = BuildPresentParameters(settings);
    if (targetWindow)
    {
        if (settings.windowed)
            RestyleWindowed(targetWindow, RECT{50, 50, 450, 450});
        else
            RestyleFullscreen(targetWindow, settings.fullscreenSettings);
    }
    if (!targetDevice)
        return D3DERR_INVALIDCALL;
    const HRESULT result = targetDevice->Reset(&parameters);
    return FAILED(result) ? result : S_OK;
}

IDirect3DDevice9* DeviceEnumerator::GetDevice() const
{
    if (device)
        device->AddRef();
    return device;
}

D3DPRESENT_PARAMETERS DeviceEnumerator::BuildPresentParameters(const DeviceSettings& settings)
{
    const DeviceModeSettings& mode = settings.Current();
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = settings.windowed ? 0 : mode.width;
    parameters.BackBufferHeight = settings.windowed ? 0 : mode.height;
    parameters.BackBufferFormat = mode.backBufferFormat;
    parameters.BackBufferCount = 1;
    parameters.MultiSampleType = mode.multiSampleType;
    parameters.MultiSampleQuality = mode.multiSampleQuality;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = nullptr;
    parameters.Windowed = settings.windowed ? TRUE : FALSE;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = mode.depthStencilFormat;
    parameters.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
    parameters.FullScreen_RefreshRateInHz = settings.windowed ? 0 : mode.refreshRate;
    parameters.PresentationInterval = mode.presentInterval;
    return parameters;
}

DWORD DeviceEnumerator::BehaviorFlags(DWORD vertexProcessing)
{
    switch (vertexProcessing)
    {
    case PURE_HARDWARE_VP:
        return D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
    case HARDWARE_VP:
        return D3DCREATE_HARDWARE_VERTEXPROCESSING;
    case MIXED_VP:
        return D3DCREATE_MIXED_VERTEXPROCESSING;
    default:
        return D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    }
}

HWND DeviceEnumerator::CreateMainWindow(const DeviceSettings& settings, WNDPROC windowProc, LPCSTR title,
                                        int width, int height, LPVOID createParam)
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_BYTEALIGNCLIENT;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = title;
    // A class left from an earlier display in this process is used as it is.
    RegisterClassExA(&windowClass);

    if (settings.windowed)
        return CreateWindowExA(0, title, title, kWindowedStyle, CW_USEDEFAULT, CW_USEDEFAULT, width, height,
                               nullptr, nullptr, instance, createParam);
    const DeviceModeSettings& mode = settings.fullscreenSettings;
    return CreateWindowExA(0, title, title, kFullscreenStyle, 0, 0, static_cast<int>(mode.width),
                           static_cast<int>(mode.height), nullptr, nullptr, instance, createParam);
}

void DeviceEnumerator::RestyleForCreation(const DeviceSettings& settings)
{
    if (settings.windowed)
    {
        RECT rect{};
        GetWindowRect(window, &rect);
        RestyleWindowed(window, rect);
    }
    else
        RestyleFullscreen(window, settings.fullscreenSettings);
}
