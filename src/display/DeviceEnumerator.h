#pragma once
// Enumerates a Direct3D object and creates, restyles and resets the device and its window. Until
// the enumeration tree lands, the enumerator offers one configuration: a windowed HAL device on
// the primary adapter's desktop mode.

#include "display/DeviceSettings.h"
#include "platform/d3d9/D3D9.h"
#include "platform/win/User.h"

class DeviceEnumerator
{
public:
    DeviceEnumerator();
    virtual ~DeviceEnumerator();
    DeviceEnumerator(const DeviceEnumerator&) = delete;
    DeviceEnumerator& operator=(const DeviceEnumerator&) = delete;

    // E_FAIL without an object; otherwise takes a reference to it and walks every adapter's
    // display modes, returning the first failing query's code (the walk stops there).
    HRESULT Enumerate(IDirect3D9* direct3DObject);
    // Leave the settings untouched and return false when nothing fits.
    bool FindBestWindowedSettings(DeviceSettings& settings, bool requireHal, bool requireReference);
    bool FindBestFullscreenSettings(DeviceSettings& settings, const D3DDISPLAYMODE* requestedMode,
                                    bool requireHal, bool requireReference);
    // Without `existingWindow`, registers the class `title` and creates the window with that title
    // (windowed: `width` × `height` at the system's position; full screen: a popup of the mode's
    // size at (0, 0)); with one, restyles it. Then creates the device: E_FAIL when the window
    // cannot be made, the device's code when it cannot be created (no device is kept then).
    HRESULT CreateDisplay(DeviceSettings& settings, DWORD extraBehaviorFlags, HWND existingWindow,
                          WNDPROC windowProc, LPCSTR title, int width, int height, LPVOID createParam);
    // Restyles `targetWindow` when given, then resets `targetDevice`; returns the reset's code.
    HRESULT ResetDisplay(IDirect3DDevice9* targetDevice, DeviceSettings& settings, HWND targetWindow);
    // With a reference added for the caller; null when there is none.
    IDirect3DDevice9* GetDevice() const;
    HWND GetWindow() const { return window; }

    static D3DPRESENT_PARAMETERS BuildPresentParameters(const DeviceSettings& settings);

private:
    HRESULT WalkDisplayModes() const;
    static DWORD BehaviorFlags(DWORD vertexProcessing);
    HWND CreateMainWindow(const DeviceSettings& settings, WNDPROC windowProc, LPCSTR title, int width,
                          int height, LPVOID createParam);
    void RestyleForCreation(const DeviceSettings& settings);

    IDirect3D9* direct3D = nullptr;
    IDirect3DDevice9* device = nullptr;
    HWND window = nullptr;
};
