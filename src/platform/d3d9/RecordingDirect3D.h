#pragma once
// The Direct3D object of the recording device (RecordingDevice.h), configurable by tests: the
// adapters with their identifiers, desktop modes and display modes, the caps of each device type,
// the formats and multisample types each check accepts, and, through one answer hook, the result
// of every query. A fresh object has one adapter with a plausible set of all of these, so tests
// that do not care get a machine that works, and tests that do describe the machine they need
// (two adapters, a 16-bit-only display, no hardware transform and lighting, modes below 60 Hz, a
// depth format that does not match the back buffer).

#include "platform/d3d9/RecordingDevice.h"

#include <functional>
#include <optional>
#include <utility>

// One adapter as the test describes it. Every list is read at the time of each query, so a test
// may change an adapter at any point.
struct RecordingAdapter
{
    D3DADAPTER_IDENTIFIER9 identifier{};
    D3DDISPLAYMODE desktop{};
    // The modes of every format; GetAdapterModeCount and EnumAdapterModes list those of the format
    // asked for, in this order. The formats that occur here are the adapter's display formats.
    std::vector<D3DDISPLAYMODE> modes;
    // Caps of HAL, REF and SW in that order; a device type without caps is not available.
    std::optional<D3DCAPS9> deviceCaps[3];
    // Formats CheckDeviceFormat accepts for textures and plain surfaces.
    std::vector<D3DFORMAT> textureFormats;
    // Formats accepted as depth-stencil surfaces and matched with every back buffer.
    std::vector<D3DFORMAT> depthFormats;
    // Multisample types offered for every known surface, with their quality-level counts.
    std::vector<std::pair<D3DMULTISAMPLE_TYPE, DWORD>> multiSampleTypes;

    // The caps slot of a device type; null for a type the adapter does not know.
    std::optional<D3DCAPS9>* CapsOf(D3DDEVTYPE type);
    const std::optional<D3DCAPS9>* CapsOf(D3DDEVTYPE type) const;
};

// Which query an answer hook is asked about, with the arguments that reached it (unused ones 0).
struct RecordingQuery
{
    enum Kind
    {
        AdapterIdentifier,
        EnumAdapterModes,
        AdapterDisplayMode,
        CheckDeviceType,
        CheckDeviceFormat,
        CheckDeviceMultiSampleType,
        CheckDepthStencilMatch,
        GetDeviceCaps,
        CreateDevice,
    };
    Kind kind;
    UINT adapter = 0;
    D3DDEVTYPE deviceType = D3DDEVTYPE(0);
    // The adapter format of the query; for EnumAdapterModes the format listed.
    D3DFORMAT adapterFormat = D3DFMT_UNKNOWN;
    // The back-buffer, checked, surface or render-target format, whichever the query has.
    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DFORMAT depthStencilFormat = D3DFMT_UNKNOWN;
    DWORD usage = 0;
    D3DRESOURCETYPE resourceType = D3DRESOURCETYPE(0);
    BOOL windowed = FALSE;
    D3DMULTISAMPLE_TYPE multiSampleType = D3DMULTISAMPLE_NONE;
    UINT modeIndex = 0;
};

// Given a query and the answer the configured adapters give, returns the answer to hand out. The
// query's outputs (a mode, caps, quality levels) are those of the configured answer either way.
using RecordingAnswer = std::function<HRESULT(const RecordingQuery& query, HRESULT configured)>;

class RecordingDirect3D final : public RefCounted<IDirect3D9>
{
public:
    // A new object with one reference and one default adapter (DefaultAdapter).
    static RecordingDirect3D* Create();

    HRESULT QueryInterface(REFIID riid, void** object) override;
    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override;
    // Needs caps for the type and an adapter format among the display formats (windowed: the
    // desktop's); the back buffer must be that format or its alpha twin (A8R8G8B8 on X8R8G8B8,
    // A1R5G5B5 on X1R5G5B5). D3DERR_NOTAVAILABLE otherwise.
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                            D3DFORMAT backBufferFormat, BOOL windowed) override;
    // Depth-stencil usage on surfaces: the adapter's depth formats; textures and surfaces: its
    // texture formats. D3DERR_INVALIDCALL for an adapter format that is no display format.
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    // The adapter's multisample types on display formats, their alpha twins and depth formats;
    // quality levels 0 when not offered.
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat,
                                       BOOL windowed, D3DMULTISAMPLE_TYPE multiSampleType,
                                       DWORD* qualityLevels) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    // The type's caps with DeviceType and AdapterOrdinal filled in; D3DERR_NOTAVAILABLE without.
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override;
    HMONITOR GetAdapterMonitor(UINT adapter) override;
    // A RecordingDevice of an available device type; fails with the code set by
    // SetCreateDeviceResult. A windowed request of width or height 0 gets the client size set by
    // SetClientSize, written back into the parameters.
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* presentParameters, IDirect3DDevice9** device) override;

    // ---- What tests set and read ----
    std::vector<RecordingAdapter>& Adapters() { return adapters; }
    RecordingAdapter& Adapter(UINT index) { return adapters.at(index); }
    // Null hands out the configured answers again.
    void SetAnswer(RecordingAnswer answer) { answerHook = std::move(answer); }
    // S_OK lets CreateDevice succeed; a failure code makes every CreateDevice return it.
    void SetCreateDeviceResult(HRESULT result) { createDeviceResult = result; }
    void SetClientSize(UINT width, UINT height);
    // The device made last, while it exists (no reference held), and how many were made.
    RecordingDevice* LastDevice() const { return lastDevice; }
    UINT CreatedDeviceCount() const { return createdDevices; }
    // The names of the calls that reached this object, in order.
    const std::vector<std::string>& CallNames() const { return callNames; }

    // HAL caps of a capable device: hardware transform and lighting, a pure device, every filter,
    // anisotropy 16, the presentation intervals IMMEDIATE and ONE.
    static D3DCAPS9 DefaultCaps();
    // One adapter "Recording adapter": modes 640 × 480 to 1280 × 1024 at 60 and 75 Hz in
    // X8R8G8B8 and R5G6B5, an X8R8G8B8 desktop of 1280 × 1024 at 60 Hz, HAL and REF with the
    // default caps, depth formats D16, D24X8, D24S8 and D32, multisampling none, 2 and 4.
    static RecordingAdapter DefaultAdapter();

private:
    friend class RecordingDevice;
    RecordingDirect3D();
    void Forget(RecordingDevice* device);
    HRESULT Answer(const RecordingQuery& query, HRESULT configured);
    // The adapter `index` names, or null.
    const RecordingAdapter* Find(UINT index) const;

    UINT clientWidth = 800;
    UINT clientHeight = 600;
    std::vector<RecordingAdapter> adapters;
    RecordingAnswer answerHook;
    HRESULT createDeviceResult = S_OK;
    RecordingDevice* lastDevice = nullptr;
    UINT createdDevices = 0;
    std::vector<std::string> callNames;
};
