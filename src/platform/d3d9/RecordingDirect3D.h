#pragma once
// The Direct3D object of the recording device (RecordingDevice.h).

#include "platform/d3d9/RecordingDevice.h"

// The Direct3D object of the recording device: one adapter with a fixed, plausible set of modes,
// formats and caps that tests may change before creating a device.
class RecordingDirect3D final : public RefCounted<IDirect3D9>
{
public:
    // A new object with one reference.
    static RecordingDirect3D* Create();

    HRESULT QueryInterface(REFIID riid, void** object) override;
    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override;
    // HAL and REF devices; the back buffer must match the adapter format (A8R8G8B8 also on X8R8G8B8).
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                            D3DFORMAT backBufferFormat, BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat,
                                       BOOL windowed, D3DMULTISAMPLE_TYPE multiSampleType,
                                       DWORD* qualityLevels) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override;
    HMONITOR GetAdapterMonitor(UINT adapter) override;
    // A RecordingDevice; fails with the code set by SetCreateDeviceResult. A windowed request of
    // width or height 0 gets the client size set by SetClientSize, written back into the parameters.
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* presentParameters, IDirect3DDevice9** device) override;

    // ---- What tests set and read ----
    // S_OK lets CreateDevice succeed; a failure code makes every CreateDevice return it.
    void SetCreateDeviceResult(HRESULT result) { createDeviceResult = result; }
    D3DCAPS9& Caps() { return caps; }
    std::vector<D3DDISPLAYMODE>& Modes() { return modes; }
    D3DDISPLAYMODE& DesktopMode() { return desktopMode; }
    // Texture formats CheckDeviceFormat accepts.
    std::vector<D3DFORMAT>& TextureFormats() { return textureFormats; }
    void SetClientSize(UINT width, UINT height);
    // The device made last, while it exists (no reference held), and how many were made.
    RecordingDevice* LastDevice() const { return lastDevice; }
    UINT CreatedDeviceCount() const { return createdDevices; }
    // The names of the calls that reached this object, in order.
    const std::vector<std::string>& CallNames() const { return callNames; }

    // The caps, modes and formats of a fresh RecordingDirect3D.
    static D3DCAPS9 DefaultCaps();

private:
    friend class RecordingDevice;
    RecordingDirect3D();
    void Forget(RecordingDevice* device);
    bool IsTextureFormat(D3DFORMAT format) const;
    UINT clientWidth = 800;
    UINT clientHeight = 600;

    HRESULT createDeviceResult = S_OK;
    D3DCAPS9 caps{};
    std::vector<D3DDISPLAYMODE> modes;
    D3DDISPLAYMODE desktopMode{};
    std::vector<D3DFORMAT> textureFormats;
    RecordingDevice* lastDevice = nullptr;
    UINT createdDevices = 0;
    std::vector<std::string> callNames;
};
