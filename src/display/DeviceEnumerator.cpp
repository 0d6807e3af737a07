/*
 * Builds a tree of adapters, devices and options by nested enumeration, picks settings out of it,
 * and turns settings into a window and a Direct3D device. The enumeration steps share one
 * convention: E_ABORT means that nothing usable was found and makes the caller drop that entry,
 * while other failures travel up and end the walk. The finders depend on the order of the lists,
 * since ModeSettingsFrom takes the front entry of each. Enumerate has to run first, because the
 * finders and CreateDisplay need the Direct3D object it stores; ResetDisplay works on the device
 * passed to it.
 */
#include "display/DeviceEnumerator.h"

#include "platform/win/Menu.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <new>

namespace
{
// Display modes are listed under formats without alpha; a back buffer with alpha, such as
// A8R8G8B8, is paired with one of these later by CheckDeviceType.
constexpr D3DFORMAT kAdapterFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5};
// HAL stands first so that the walk reaches an adapter's hardware device before its software and
// reference ones.
constexpr D3DDEVTYPE kDeviceTypes[] = {D3DDEVTYPE_HAL, D3DDEVTYPE_SW, D3DDEVTYPE_REF};
// The order settles ties in the finders: between equally ranked HAL entries the earlier format
// stays, for example A8R8G8B8 before A1R5G5B5.
constexpr D3DFORMAT kBackBufferFormats[] = {
    D3DFMT_R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5,   D3DFMT_X1R5G5B5,
    D3DFMT_R3G3B2, D3DFMT_A8R3G3B2, D3DFMT_X4R4G4B4, D3DFMT_A4R4G4B4, D3DFMT_A2B10G10R10};
// The first format a device accepts becomes the default through ModeSettingsFrom, so the
// depth-only formats come before those with stencil bits.
constexpr D3DFORMAT kDepthStencilFormats[] = {D3DFMT_D32,   D3DFMT_D24X8,   D3DFMT_D16,
                                              D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D15S1};
// EnumeratePresentIntervals keeps DEFAULT for every configuration, so the front entry is IMMEDIATE
// where that is accepted and DEFAULT otherwise; the later intervals never become the default
// choice.
constexpr UINT kPresentIntervals[] = {D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT,
                                      D3DPRESENT_INTERVAL_ONE,       D3DPRESENT_INTERVAL_TWO,
                                      D3DPRESENT_INTERVAL_THREE,     D3DPRESENT_INTERVAL_FOUR};

// Has no WS_VISIBLE, unlike the full-screen style: creating a window with it does not show the
// window, and RestyleWindowed has to do so explicitly.
constexpr DWORD kWindowedStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kFullscreenStyle = WS_POPUP | WS_VISIBLE;

// The client area has to match the mode exactly. Detaching the menu and using a popup style
// without a frame makes it equal to the window rectangle: a 1024 × 768 mode gives a 1024 × 768
// client area.
void RestyleFullscreen(HWND window, const DeviceModeSettings& mode)
{
    SetMenu(window, nullptr);
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(kFullscreenStyle));
    // SWP_NOZORDER makes the null insert-after handle ignored, so the window keeps its place in
    // the stacking order.
    SetWindowPos(window, nullptr, 0, 0, static_cast<int>(mode.width), static_cast<int>(mode.height),
                 SWP_NOZORDER);
}

void RestyleWindowed(HWND window, const RECT& rect)
{
    // Writing the whole style word clears WS_VISIBLE, which is why SetWindowPos is then given
    // SWP_SHOWWINDOW. HWND_NOTOPMOST takes the window out of the topmost group, and SWP_NOACTIVATE
    // leaves the activation as it is.
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(kWindowedStyle));
    SetWindowPos(window, HWND_NOTOPMOST, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
}
bool DeviceTypeAllowed(D3DDEVTYPE type, bool requireHal, bool requireReference)
{
    // With both requirements set no type passes, and the finders then report that there are no
    // settings.
    return (!requireHal || type == D3DDEVTYPE_HAL) && (!requireReference || type == D3DDEVTYPE_REF);
}

// A settings record on `mode` with the first entry of each of the options' lists.
DeviceModeSettings ModeSettingsFrom(const DeviceOptions& options, const D3DDISPLAYMODE& mode)
{
    // front() needs non-empty lists, which holds for options in the tree because
    // EnumerateDeviceOptions drops those with an empty one. Quality 0 is the lowest level and
    // valid whenever the multisample type is supported. The initialisers follow the field order of
    // DeviceModeSettings; several neighbours are plain UINTs, so swapping two of them would still
    // compile.
    return DeviceModeSettings{options.adapterOrdinal,
                              mode.Width,
                              mode.Height,
                              mode.RefreshRate,
                              mode.Format,
                              options.deviceType,
                              options.backBufferFormat,
                              options.depthStencilFormats.front(),
                              options.multiSampleTypes.front(),
                              0,
                              options.vertexProcessingTypes.front(),
                              options.presentIntervals.front()};
}

// Each non-zero field of `requested` replaces the mode's.
void Amend(D3DDISPLAYMODE& mode, const D3DDISPLAYMODE& requested)
{
    // A request of width 1280 with the other fields zero, on a 1920 × 1080 desktop at 60 Hz, gives
    // 1280 × 1080 at 60 Hz. The adapter need not offer that mode; FindBestFullscreenSettings
    // matches it against the real list afterwards.
    if (requested.Width != 0)
        mode.Width = requested.Width;
    if (requested.Height != 0)
        mode.Height = requested.Height;
    if (requested.Format != D3DFMT_UNKNOWN)
        mode.Format = requested.Format;
    if (requested.RefreshRate != 0)
        mode.RefreshRate = requested.RefreshRate;
}
} // namespace

DeviceEnumerator::DeviceEnumerator() = default;

DeviceEnumerator::~DeviceEnumerator() = default;

HRESULT DeviceEnumerator::Enumerate(IDirect3D9* direct3DObject)
{
    // Leaves before anything is changed, so an earlier object and its tree survive a null
    // argument.
    if (!direct3DObject)
        return E_FAIL;
    direct3D = RefPtr<IDirect3D9>::Share(direct3DObject);
    // Destroys the former tree, and with it the target of every AdapterInfo, DeviceInfo or
    // DeviceOptions pointer taken from it. If the new walk fails part of the way, the adapters
    // completed until then stay in the list.
    adapters.clear();
    // The tree's arrays grow by allocation; a failure anywhere ends the walk as the Direct3D
    // queries' failures do, rather than leaving the enumerator by an exception.
    try
    {
        return EnumerateAdapters();
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
}

// An adapter joins the tree only after its modes and its devices have both been enumerated, so the
// list holds no half-filled entries.
HRESULT DeviceEnumerator::EnumerateAdapters()
{
    const UINT adapterCount = direct3D->GetAdapterCount();
    for (UINT ordinal = 0; ordinal < adapterCount; ++ordinal)
    {
        auto adapter = std::make_unique<AdapterInfo>();
        adapter->ordinal = ordinal;
        // An adapter without an identifier is still usable; the description stays empty.
        direct3D->GetAdapterIdentifier(ordinal, 0, &adapter->identifier);
        HRESULT result = EnumerateDisplayModes(*adapter);
        // The devices depend on the modes: EnumerateDeviceOptions takes its adapter formats from
        // displayModes.
        if (SUCCEEDED(result))
            result = EnumerateDevices(*adapter);
        // E_ABORT is itself a failure code, so it has to be tested before FAILED; otherwise one
        // unusable adapter would end the walk for the others.
        if (result == E_ABORT)
            continue;
        if (FAILED(result))
            return result;
        adapters.push_back(std::move(adapter));
    }
    return S_OK;
}

HRESULT DeviceEnumerator::EnumerateDisplayModes(AdapterInfo& adapter)
{
    for (D3DFORMAT format : kAdapterFormats)
    {
        // The count is 0 for a format the adapter does not support, which skips the inner loop.
        const UINT modeCount = direct3D->GetAdapterModeCount(adapter.ordinal, format);
        for (UINT index = 0; index < modeCount; ++index)
        {
            D3DDISPLAYMODE mode{};
            const HRESULT result = direct3D->EnumAdapterModes(adapter.ordinal, format, index, &mode);
            if (FAILED(result))
                return result;
            // A size can be stored many times, once per refresh rate and format, so users of
            // displayModes have to filter by format and expect repeated sizes.
            if (ValidateDisplayMode(mode))
                adapter.displayModes.push_back(mode);
        }
    }
    return adapter.displayModes.empty() ? E_ABORT : S_OK;
}

HRESULT DeviceEnumerator::EnumerateDevices(AdapterInfo& adapter)
{
    for (D3DDEVTYPE deviceType : kDeviceTypes)
    {
        auto device = std::make_unique<DeviceInfo>();
        device->deviceType = deviceType;
        // A device type that is not present fails GetDeviceCaps; that is ordinary and skips the
        // type instead of ending the walk. The caps are filled in before the hook reads them.
        if (FAILED(direct3D->GetDeviceCaps(adapter.ordinal, deviceType, &device->caps)) ||
            !ValidateDeviceType(device->deviceType, device->caps))
            continue;
        const HRESULT result = EnumerateDeviceOptions(adapter, *device);
        if (result == E_ABORT)
            continue;
        if (FAILED(result))
            return result;
        adapter.devices.push_back(std::move(device));
    }
    return adapter.devices.empty() ? E_ABORT : S_OK;
}

// Tries each adapter format with each back-buffer format, full screen first and then windowed.
// With three adapter formats, eleven back-buffer formats and two uses that makes up to 66
// CheckDeviceType calls per device. A combination is stored only when all four of its lists have
// an entry.
HRESULT DeviceEnumerator::EnumerateDeviceOptions(const AdapterInfo& adapter, DeviceInfo& device)
{
    // Modes repeat their format for each size and rate, so the distinct formats are collected
    // first; otherwise the same options would be stored once per mode.
    std::vector<D3DFORMAT> adapterFormats;
    for (const D3DDISPLAYMODE& mode : adapter.displayModes)
    {
        if (std::find(adapterFormats.begin(), adapterFormats.end(), mode.Format) == adapterFormats.end())
            adapterFormats.push_back(mode.Format);
    }
    for (D3DFORMAT adapterFormat : adapterFormats)
    {
        for (D3DFORMAT backBufferFormat : kBackBufferFormats)
        {
            for (bool windowed : {false, true})
            {
                if (FAILED(direct3D->CheckDeviceType(adapter.ordinal, device.deviceType, adapterFormat,
                                                     backBufferFormat, windowed ? TRUE : FALSE)))
                    continue;
                // The record is filled before the list builders run, because they take the
                // ordinal, formats, caps and window use from it and have no other parameters.
                auto options = std::make_unique<DeviceOptions>();
                options->adapterOrdinal = adapter.ordinal;
                options->deviceType = device.deviceType;
                options->caps = device.caps;
                options->adapterFormat = adapterFormat;
                options->backBufferFormat = backBufferFormat;
                options->windowed = windowed;
                if (!ValidateBackBufferFormat(options->backBufferFormat, windowed))
                    continue;
                // Each step runs only if the one before succeeded, so the first empty list ends
                // the chain with E_ABORT and the unfinished record is destroyed with its
                // unique_ptr.
                HRESULT result = EnumerateDepthStencilFormats(*options);
                if (SUCCEEDED(result))
                    result = EnumerateMultiSampleTypes(*options);
                if (SUCCEEDED(result))
                    result = EnumerateVertexProcessingTypes(*options);
                if (SUCCEEDED(result))
                    result = EnumeratePresentIntervals(*options);
                if (result == E_ABORT)
                    continue;
                if (FAILED(result))
                    return result;
                device.deviceOptions.push_back(std::move(options));
            }
        }
    }
    return device.deviceOptions.empty() ? E_ABORT : S_OK;
}

HRESULT DeviceEnumerator::EnumerateDepthStencilFormats(DeviceOptions& options)
{
    for (D3DFORMAT format : kDepthStencilFormats)
    {
        // The format must exist as a depth-stencil surface on this display format and then also
        // work with the back buffer; the hook is asked only about formats that passed both checks.
        if (SUCCEEDED(direct3D->CheckDeviceFormat(options.adapterOrdinal, options.deviceType,
                                                  options.adapterFormat, D3DUSAGE_DEPTHSTENCIL,
                                                  D3DRTYPE_SURFACE, format)) &&
            SUCCEEDED(direct3D->CheckDepthStencilMatch(options.adapterOrdinal, options.deviceType,
                                                       options.adapterFormat, options.backBufferFormat,
                                                       format)) &&
            ValidateDepthStencilFormat(format))
            options.depthStencilFormats.push_back(format);
    }
    return options.depthStencilFormats.empty() ? E_ABORT : S_OK;
}

HRESULT DeviceEnumerator::EnumerateMultiSampleTypes(DeviceOptions& options)
{
    // The enumeration values run without gaps from 0 for NONE to 16, so an integer can count
    // through them, which an enum variable cannot do by itself. NONE is tried first and so becomes
    // the default when it is accepted.
    for (DWORD type = D3DMULTISAMPLE_NONE; type <= D3DMULTISAMPLE_16_SAMPLES; ++type)
    {
        const auto multiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(type);
        DWORD qualities = 0;
        if (SUCCEEDED(direct3D->CheckDeviceMultiSampleType(
                options.adapterOrdinal, options.deviceType, options.backBufferFormat,
                options.windowed ? TRUE : FALSE, multiSampleType, &qualities)) &&
            ValidateMultiSampleType(multiSampleType))
        {
            // Both lists grow in the same step, which keeps one index valid for both; the settings
            // dialog relies on that.
            options.multiSampleTypes.push_back(multiSampleType);
            options.multiSampleQualities.push_back(qualities);
        }
    }
    return options.multiSampleTypes.empty() ? E_ABORT : S_OK;
}

HRESULT DeviceEnumerator::EnumerateVertexProcessingTypes(DeviceOptions& options)
{
    std::vector<DWORD> candidates;
    // The pure, hardware and mixed types need a device that transforms and lights in hardware;
    // software processing is offered regardless. The order runs from most to least hardware use: a
    // pure-capable device yields PURE_HARDWARE_VP, HARDWARE_VP, MIXED_VP, SOFTWARE_VP, and a
    // device without hardware transform just SOFTWARE_VP.
    if (options.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
    {
        if (options.caps.DevCaps & D3DDEVCAPS_PUREDEVICE)
            candidates.push_back(PURE_HARDWARE_VP);
        candidates.push_back(HARDWARE_VP);
        candidates.push_back(MIXED_VP);
    }
    candidates.push_back(SOFTWARE_VP);
    for (DWORD type : candidates)
    {
        if (ValidateVertexProcessing(type))
            options.vertexProcessingTypes.push_back(type);
    }
    return options.vertexProcessingTypes.empty() ? E_ABORT : S_OK;
}

HRESULT DeviceEnumerator::EnumeratePresentIntervals(DeviceOptions& options)
{
    // DEFAULT has the value 0, so the capability bit test could never pass for it. It is also kept
    // without asking the hook, which means this list does not end up empty.
    for (UINT interval : kPresentIntervals)
    {
        // Intervals of two or more frames work only in full screen, so windowed options hold at
        // most IMMEDIATE, DEFAULT and ONE.
        const bool multiFrame = interval == D3DPRESENT_INTERVAL_TWO ||
                                interval == D3DPRESENT_INTERVAL_THREE || interval == D3DPRESENT_INTERVAL_FOUR;
        if (options.windowed && multiFrame)
            continue;
        // Every device can present at its default interval, so that one needs no check.
        if (interval == D3DPRESENT_INTERVAL_DEFAULT ||
            ((options.caps.PresentationIntervals & interval) != 0 && ValidatePresentInterval(interval)))
            options.presentIntervals.push_back(interval);
    }
    return options.presentIntervals.empty() ? E_ABORT : S_OK;
}

// A hook that rejects every candidate of a list removes the owner too, because the empty list
// turns into E_ABORT: no accepted mode means no adapter, no accepted depth format means no such
// options.
bool DeviceEnumerator::ValidateDisplayMode(const D3DDISPLAYMODE&)
{
    return true;
}

bool DeviceEnumerator::ValidateDeviceType(const D3DDEVTYPE&, const D3DCAPS9&)
{
    return true;
}

bool DeviceEnumerator::ValidateBackBufferFormat(const D3DFORMAT&, bool)
{
    return true;
}

bool DeviceEnumerator::ValidateDepthStencilFormat(const D3DFORMAT&)
{
    return true;
}

bool DeviceEnumerator::ValidateMultiSampleType(const D3DMULTISAMPLE_TYPE&)
{
    return true;
}

bool DeviceEnumerator::ValidateVertexProcessing(const DWORD&)
{
    return true;
}

bool DeviceEnumerator::ValidatePresentInterval(const UINT&)
{
    return true;
}

// The return inside the innermost loop leaves all three loops at once. The references handed to
// the visitor point into the tree, so the finders may keep their addresses after the walk, until
// the next Enumerate.
template <class Visit>
void DeviceEnumerator::ForEachOptions(bool requireHal, bool requireReference, Visit visit) const
{
    for (const auto& adapter : adapters)
        for (const auto& device : adapter->devices)
        {
            if (!DeviceTypeAllowed(device->deviceType, requireHal, requireReference))
                continue;
            for (const auto& options : device->deviceOptions)
                if (!visit(*adapter, *options))
                    return;
        }
}

bool DeviceEnumerator::FindBestWindowedSettings(DeviceSettings& settings, bool requireHal,
                                                bool requireReference)
{
    D3DDISPLAYMODE desktop{};
    if (!direct3D || FAILED(direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop)))
        return false;
    const DeviceOptions* best = nullptr;
    ForEachOptions(requireHal, requireReference,
                   [&](const AdapterInfo&, const DeviceOptions& options)
                   {
                       // A window shares the desktop and cannot change its format, so options on
                       // another adapter format are passed over.
                       if (!options.windowed || options.adapterFormat != desktop.Format)
                           return true;
                       const bool hal = options.deviceType == D3DDEVTYPE_HAL;
                       const bool matchingHal = hal && options.backBufferFormat == options.adapterFormat;
                       // A candidate wins if it is the first, if it is HAL and the best so far is
                       // not, or if it is HAL with equal formats. On an X8R8G8B8 desktop a HAL
                       // entry with A8R8G8B8 is taken first, then replaced by the one with
                       // X8R8G8B8, which ends the walk.
                       if (!best || matchingHal || (hal && best->deviceType != D3DDEVTYPE_HAL))
                           best = &options;
                       return !matchingHal;
                   });
    if (!best)
        return false;
    settings.windowed = true;
    settings.windowedSettings = ModeSettingsFrom(*best, desktop);
    return true;
}

bool DeviceEnumerator::FindBestFullscreenSettings(DeviceSettings& settings,
                                                  const D3DDISPLAYMODE* requestedMode, bool requireHal,
                                                  bool requireReference)
{
    if (!direct3D)
        return false;
    const AdapterInfo* bestAdapter = nullptr;
    const DeviceOptions* best = nullptr;
    // Kept beside `best` because `desktop` is overwritten when the walk reaches another adapter,
    // while the best entry may still belong to an earlier one.
    D3DDISPLAYMODE wanted{};
    const AdapterInfo* desktopAdapter = nullptr;
    D3DDISPLAYMODE desktop{};
    bool desktopKnown = false;
    ForEachOptions(requireHal, requireReference,
                   [&](const AdapterInfo& adapter, const DeviceOptions& options)
                   {
                       // The desktop mode is read and amended once per adapter, at the first of
                       // its options to be visited. Comparing with the last adapter is enough
                       // because the walk finishes one adapter before it starts the next.
                       if (desktopAdapter != &adapter)
                       {
                           desktopAdapter = &adapter;
                           desktopKnown =
                               SUCCEEDED(direct3D->GetAdapterDisplayMode(adapter.ordinal, &desktop));
                           if (desktopKnown && requestedMode)
                               Amend(desktop, *requestedMode);
                       }
                       // An adapter whose desktop cannot be read has no mode to start from.
                       if (!desktopKnown || options.windowed)
                           return true;
                       const bool hal = options.deviceType == D3DDEVTYPE_HAL;
                       const bool onDesktopFormat = options.adapterFormat == desktop.Format;
                       const bool perfect =
                           hal && onDesktopFormat && options.backBufferFormat == options.adapterFormat;
                       // The first candidate is taken, then HAL replaces another type, HAL on the
                       // wanted format replaces an entry off it, and a perfect match replaces
                       // anything. The wanted format may come from the request: asking for R5G6B5
                       // on an X8R8G8B8 desktop ranks the R5G6B5 options higher.
                       if (!best || (hal && best->deviceType != D3DDEVTYPE_HAL) ||
                           (hal && best->adapterFormat != desktop.Format && onDesktopFormat) || perfect)
                       {
                           best = &options;
                           bestAdapter = &adapter;
                           wanted = desktop;
                       }
                       return !perfect;
                   });
    if (!best)
        return false;

    const D3DDISPLAYMODE* chosen = nullptr;
    // An exact match wins at once. Otherwise the last mode of the wanted width is used, or the
    // first mode of the format if no width fits. Wanting 1024 × 768 at 75 Hz from 800 × 600 at 60,
    // 1024 × 768 at 60, 1024 × 768 at 85 and 1280 × 1024 at 60 picks 1024 × 768 at 85.
    for (const D3DDISPLAYMODE& mode : bestAdapter->displayModes)
    {
        if (mode.Format != best->adapterFormat)
            continue;
        if (mode.Width == wanted.Width && mode.Height == wanted.Height &&
            mode.RefreshRate == wanted.RefreshRate)
        {
            chosen = &mode;
            break;
        }
        if (mode.Width == wanted.Width || !chosen)
            chosen = &mode;
    }
    if (!chosen)
        return false;
    settings.windowed = false;
    settings.fullscreenSettings = ModeSettingsFrom(*best, *chosen);
    return true;
}

HRESULT DeviceEnumerator::CreateDisplay(DeviceSettings& settings, DWORD extraBehaviorFlags,
                                        HWND existingWindow, WNDPROC windowProc, LPCSTR title, int width,
                                        int height, LPVOID createParam)
{
    if (!direct3D)
        return E_FAIL;
    if (existingWindow)
    {
        // Stored before the restyling, which works on the member. The window stays recorded even
        // if the device cannot be created below.
        window = existingWindow;
        RestyleForCreation(settings);
    }
    else
    {
        // The window procedure already receives messages during this call, before `window` holds
        // the new handle.
        window = CreateMainWindow(settings, windowProc, title, width, height, createParam);
        if (!window)
            return E_FAIL;
    }

    D3DPRESENT_PARAMETERS parameters = BuildPresentParameters(settings);
    const DeviceModeSettings& mode = settings.Current();
    // CreateDevice wants exactly one vertex-processing flag, and it comes from the settings, so
    // the extra flags must not bring another.
    const DWORD flags = extraBehaviorFlags | BehaviorFlags(mode.vertexProcessing);
    // The window is passed as the focus window. As hDeviceWindow is null in the parameters,
    // Direct3D also presents into it.
    const HRESULT result = direct3D->CreateDevice(mode.adapterOrdinal, mode.deviceType, window, flags,
                                                  &parameters, device.Receive());
    if (FAILED(result))
    {
        device.Reset();
        return result;
    }
    return S_OK;
}

HRESULT DeviceEnumerator::ResetDisplay(IDirect3DDevice9* targetDevice, DeviceSettings& settings,
                                       HWND targetWindow)
{
    D3DPRESENT_PARAMETERS parameters = BuildPresentParameters(settings);
    // The window gets its new shape before the device is reset, because a windowed reset with size
    // 0 takes the back-buffer size from the client area at that moment. The restyling also happens
    // when there is no device to reset.
    if (targetWindow)
    {
        if (settings.windowed)
            RestyleWindowed(targetWindow, RECT{50, 50, 450, 450});
        else
            RestyleFullscreen(targetWindow, settings.fullscreenSettings);
    }
    if (!targetDevice)
        return D3DERR_INVALIDCALL;
    // Reset fails while resources in D3DPOOL_DEFAULT are still held, so the caller has to release
    // them beforehand.
    const HRESULT result = targetDevice->Reset(&parameters);
    return FAILED(result) ? result : S_OK;
}

IDirect3DDevice9* DeviceEnumerator::GetDevice() const
{
    return AddedRef(device.Get());
}

D3DPRESENT_PARAMETERS DeviceEnumerator::BuildPresentParameters(const DeviceSettings& settings)
{
    const DeviceModeSettings& mode = settings.Current();
    D3DPRESENT_PARAMETERS parameters{};
    // Size 0 makes Direct3D use the window's client area. The windowed record cannot supply it,
    // since its width and height are those of the desktop mode. The refresh rate further down must
    // likewise be 0 for a windowed device.
    parameters.BackBufferWidth = settings.windowed ? 0 : mode.width;
    parameters.BackBufferHeight = settings.windowed ? 0 : mode.height;
    parameters.BackBufferFormat = mode.backBufferFormat;
    parameters.BackBufferCount = 1;
    parameters.MultiSampleType = mode.multiSampleType;
    parameters.MultiSampleQuality = mode.multiSampleQuality;
    // Multisampling is allowed only with this swap effect. It leaves the back buffer undefined
    // after Present, so no frame may count on the picture of the one before.
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = nullptr;
    parameters.Windowed = settings.windowed ? TRUE : FALSE;
    // Direct3D creates the depth buffer together with the device and makes it anew on a reset.
    // With the discard flag below its contents do not survive Present.
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = mode.depthStencilFormat;
    parameters.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
    parameters.FullScreen_RefreshRateInHz = settings.windowed ? 0 : mode.refreshRate;
    parameters.PresentationInterval = mode.presentInterval;
    return parameters;
}

DWORD DeviceEnumerator::BehaviorFlags(DWORD vertexProcessing)
{
    // The pure-device flag is valid only together with hardware processing, hence the two bits. A
    // value outside the enumeration, such as 0 from a zeroed record, ends in software processing.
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

// `title` names both the class and the window, so displays with the same title share one class.
// `createParam` reaches the window procedure through the CREATESTRUCT of its creation messages.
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

    // Width and height are outer sizes including frame and caption, so the client area, and with
    // it the back buffer, comes out smaller.
    if (settings.windowed)
        return CreateWindowExA(0, title, title, kWindowedStyle, CW_USEDEFAULT, CW_USEDEFAULT, width, height,
                               nullptr, nullptr, instance, createParam);
    // Full screen takes its size from the mode and ignores the width and height arguments.
    const DeviceModeSettings& mode = settings.fullscreenSettings;
    return CreateWindowExA(0, title, title, kFullscreenStyle, 0, 0, static_cast<int>(mode.width),
                           static_cast<int>(mode.height), nullptr, nullptr, instance, createParam);
}

void DeviceEnumerator::RestyleForCreation(const DeviceSettings& settings)
{
    if (settings.windowed)
    {
        // The current rectangle is handed back so that the window keeps its position and size and
        // only its style and stacking change.
        RECT rect{};
        GetWindowRect(window, &rect);
        RestyleWindowed(window, rect);
    }
    else
        RestyleFullscreen(window, settings.fullscreenSettings);
}
