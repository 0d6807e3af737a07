#pragma once
// Walks everything a Direct3D object offers into a tree (adapters, their display modes, the device
// types each supports, and per device type every usable combination of adapter format, back-buffer
// format and windowed or full-screen use with its depth-stencil formats, multisample types,
// vertex-processing types and present intervals), picks settings from that tree, and creates,
// restyles and resets the device and its window. Seven hooks let a subclass reject entries while
// the tree is built; the base keeps everything. One enumerator serves one operation.

#include "display/DeviceSettings.h"
#include "platform/core/RefPtr.h"
#include "platform/d3d9/D3D9.h"
#include "platform/win/User.h"

#include <memory>
#include <vector>

// One usable configuration of a device type.
struct DeviceOptions
{
    UINT adapterOrdinal = 0;
    D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
    D3DCAPS9 caps{};
    D3DFORMAT adapterFormat = D3DFMT_UNKNOWN;
    D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
    bool windowed = false;
    // Parallel: each multisample type and the number of quality levels it offers.
    std::vector<D3DMULTISAMPLE_TYPE> multiSampleTypes;
    std::vector<DWORD> multiSampleQualities;
    std::vector<D3DFORMAT> depthStencilFormats;
    std::vector<DWORD> vertexProcessingTypes; // VertexProcessingType values
    std::vector<UINT> presentIntervals;
};

struct DeviceInfo
{
    D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
    D3DCAPS9 caps{};
    std::vector<std::unique_ptr<DeviceOptions>> deviceOptions;
};

struct AdapterInfo
{
    UINT ordinal = 0;
    D3DADAPTER_IDENTIFIER9 identifier{};
    std::vector<D3DDISPLAYMODE> displayModes;
    std::vector<std::unique_ptr<DeviceInfo>> devices;
};

class DeviceEnumerator
{
public:
    DeviceEnumerator();
    // Releases the Direct3D object and the device the enumerator holds.
    virtual ~DeviceEnumerator();
    DeviceEnumerator(const DeviceEnumerator&) = delete;
    DeviceEnumerator& operator=(const DeviceEnumerator&) = delete;

    // E_FAIL without an object. Otherwise takes a reference to it and builds `adapters`: entries
    // where nothing usable was found are dropped; a failing EnumAdapterModes ends the walk with its
    // code and a failed allocation with E_OUTOFMEMORY. Success also when no adapter survives.
    HRESULT Enumerate(IDirect3D9* direct3DObject);

    // The windowed configuration on adapter 0's desktop format, preferring HAL and a back buffer of
    // the adapter format. False, with `settings` untouched, when there is none.
    bool FindBestWindowedSettings(DeviceSettings& settings, bool requireHal, bool requireReference);
    // The full-screen configuration nearest the desktop mode as `requestedMode` amends it (a zero
    // field leaves that property the desktop's). False, with `settings` untouched, when there is none.
    bool FindBestFullscreenSettings(DeviceSettings& settings, const D3DDISPLAYMODE* requestedMode,
                                    bool requireHal, bool requireReference);

    // Without `existingWindow`, registers the class `title` and creates the window with that title
    // (windowed: `width` × `height` at the system's position; full screen: a popup of the mode's
    // size at (0, 0)); with one, restyles it. Then creates the device: E_FAIL when the window
    // cannot be made, the device's code when it cannot be created (no device is kept then).
    HRESULT CreateDisplay(DeviceSettings& settings, DWORD extraBehaviorFlags, HWND existingWindow,
                          WNDPROC windowProc, LPCSTR title, int width, int height, LPVOID createParam);
    // Restyles `targetWindow` when given (windowed: 400 × 400 at (50, 50); full screen: a popup of
    // the mode's size at (0, 0), menu detached), then resets `targetDevice`; returns the reset's code.
    HRESULT ResetDisplay(IDirect3DDevice9* targetDevice, DeviceSettings& settings, HWND targetWindow);
    // With a reference added for the caller; null when there is none.
    IDirect3DDevice9* GetDevice() const;
    HWND GetWindow() const { return window; }
    // The Direct3D object Enumerate took, without a reference for the caller; null before.
    IDirect3D9* GetDirect3D() const { return direct3D.Get(); }

    const std::vector<std::unique_ptr<AdapterInfo>>& Adapters() const { return adapters; }

    static D3DPRESENT_PARAMETERS BuildPresentParameters(const DeviceSettings& settings);
    static DWORD BehaviorFlags(DWORD vertexProcessing);

protected:
    // Validation hooks, asked while the tree is built; true keeps the candidate.
    virtual bool ValidateDisplayMode(const D3DDISPLAYMODE& mode);
    virtual bool ValidateDeviceType(const D3DDEVTYPE& deviceType, const D3DCAPS9& caps);
    virtual bool ValidateBackBufferFormat(const D3DFORMAT& backBufferFormat, bool windowed);
    virtual bool ValidateDepthStencilFormat(const D3DFORMAT& depthStencilFormat);
    virtual bool ValidateMultiSampleType(const D3DMULTISAMPLE_TYPE& multiSampleType);
    virtual bool ValidateVertexProcessing(const DWORD& vertexProcessing);
    virtual bool ValidatePresentInterval(const UINT& presentInterval);

private:
    HRESULT EnumerateAdapters();
    HRESULT EnumerateDisplayModes(AdapterInfo& adapter);
    HRESULT EnumerateDevices(AdapterInfo& adapter);
    HRESULT EnumerateDeviceOptions(const AdapterInfo& adapter, DeviceInfo& device);
    HRESULT EnumerateDepthStencilFormats(DeviceOptions& options);
    HRESULT EnumerateMultiSampleTypes(DeviceOptions& options);
    HRESULT EnumerateVertexProcessingTypes(DeviceOptions& options);
    HRESULT EnumeratePresentIntervals(DeviceOptions& options);

    // Calls `visit(adapter, options)` for the options of every allowed device type in tree order
    // until it returns false.
    template <class Visit> void ForEachOptions(bool requireHal, bool requireReference, Visit visit) const;
    HWND CreateMainWindow(const DeviceSettings& settings, WNDPROC windowProc, LPCSTR title, int width,
                          int height, LPVOID createParam);
    void RestyleForCreation(const DeviceSettings& settings);

    RefPtr<IDirect3D9> direct3D;
    RefPtr<IDirect3DDevice9> device;
    HWND window = nullptr;
    std::vector<std::unique_ptr<AdapterInfo>> adapters;
};
