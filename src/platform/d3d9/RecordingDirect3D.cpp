/*
 * Answers Direct3D 9 adapter queries from in-memory adapter tables and creates recording devices,
 * so code that enumerates adapters and picks a device can run against settings a test chooses. A
 * call first adds its name to callNames, then looks its adapter up with Find and works out a
 * result from that entry's modes, formats and caps. Queries that return an HRESULT pass it through
 * Answer, where a hook may replace it. CreateDevice follows the same path after checking its
 * arguments, then remembers the new device in lastDevice until Forget clears it. The default
 * tables at the end describe one adapter.
 */
#include "platform/d3d9/RecordingDirect3D.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace
{
template <class List, class Value> bool Contains(const List& list, const Value& value)
{
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

// A format counts as a display format as soon as one listed mode uses it, so an adapter without
// modes has none.
bool IsDisplayFormat(const RecordingAdapter& adapter, D3DFORMAT format)
{
    return std::any_of(adapter.modes.begin(), adapter.modes.end(),
                       [&](const D3DDISPLAYMODE& mode) { return mode.Format == format; });
}

// The back-buffer format that adds alpha to a display format, D3DFMT_UNKNOWN where there is none.
D3DFORMAT AlphaTwin(D3DFORMAT displayFormat)
{
    // R5G6B5 has no spare bits to turn into alpha, so it takes the default branch. Callers
    // comparing against the result must allow for D3DFMT_UNKNOWN.
    switch (displayFormat)
    {
    case D3DFMT_X8R8G8B8:
        return D3DFMT_A8R8G8B8;
    case D3DFMT_X1R5G5B5:
        return D3DFMT_A1R5G5B5;
    default:
        return D3DFMT_UNKNOWN;
    }
}

// A colour surface the adapter can show: a display format or its alpha twin.
bool IsColorSurface(const RecordingAdapter& adapter, D3DFORMAT format)
{
    // The answer follows the mode list: the default adapter has no X1R5G5B5 mode, so A1R5G5B5 is
    // refused here although it is among the texture formats.
    return std::any_of(adapter.modes.begin(), adapter.modes.end(),
                       [&](const D3DDISPLAYMODE& mode)
                       { return mode.Format == format || AlphaTwin(mode.Format) == format; });
}
} // namespace

// Absence has two levels. A null pointer means the type is none of the three handled here, while
// an empty optional means the type is known but this adapter does not offer it. CreateDevice
// answers the first with D3DERR_INVALIDCALL and the second with D3DERR_NOTAVAILABLE; the check
// methods treat both as not available.
std::optional<D3DCAPS9>* RecordingAdapter::CapsOf(D3DDEVTYPE type)
{
    switch (type)
    {
    case D3DDEVTYPE_HAL:
        return &deviceCaps[0];
    case D3DDEVTYPE_REF:
        return &deviceCaps[1];
    case D3DDEVTYPE_SW:
        return &deviceCaps[2];
    default:
        return nullptr;
    }
}

const std::optional<D3DCAPS9>* RecordingAdapter::CapsOf(D3DDEVTYPE type) const
{
    // Casting const away is sound because the other overload only picks an address and writes
    // nothing, and the return type makes the result const again.
    return const_cast<RecordingAdapter*>(this)->CapsOf(type);
}

RecordingDirect3D* RecordingDirect3D::Create()
{
    return new RecordingDirect3D();
}

HRESULT RecordingDirect3D::QueryInterface(REFIID riid, void** object)
{
    return QueryAmong(riid, object, {&IID_IDirect3D9});
}

UINT RecordingDirect3D::GetAdapterCount()
{
    // Names are added before any argument is checked, here and in the other queries, so refused
    // calls appear in the list too.
    callNames.emplace_back("GetAdapterCount");
    return UINT(adapters.size());
}

HRESULT RecordingDirect3D::GetAdapterIdentifier(UINT adapter, DWORD /*flags*/,
                                                D3DADAPTER_IDENTIFIER9* identifier)
{
    callNames.emplace_back("GetAdapterIdentifier");
    const RecordingAdapter* entry = Find(adapter);
    HRESULT result = entry && identifier ? S_OK : D3DERR_INVALIDCALL;
    // The identifier is filled in before the hook is asked. A hook that turns success into failure
    // therefore leaves it written, and one that turns failure into success leaves it untouched.
    if (SUCCEEDED(result))
        *identifier = entry->identifier;
    return Answer({RecordingQuery::AdapterIdentifier, adapter}, result);
}

UINT RecordingDirect3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format)
{
    callNames.emplace_back("GetAdapterModeCount");
    const RecordingAdapter* entry = Find(adapter);
    // A count has no error code to return, so an unknown adapter simply has 0 modes, and the hook
    // is not consulted.
    if (!entry)
        return 0;
    return UINT(std::count_if(entry->modes.begin(), entry->modes.end(),
                              [&](const D3DDISPLAYMODE& m) { return m.Format == format; }));
}

HRESULT RecordingDirect3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode,
                                            D3DDISPLAYMODE* displayMode)
{
    callNames.emplace_back("EnumAdapterModes");
    RecordingQuery query{RecordingQuery::EnumAdapterModes, adapter};
    query.adapterFormat = format;
    query.modeIndex = mode;
    const RecordingAdapter* entry = Find(adapter);
    HRESULT result = D3DERR_INVALIDCALL;
    UINT index = 0;
    // Null arguments end the loop before its first pass, and an index past the last matching mode
    // runs off the end; both leave D3DERR_INVALIDCALL in place.
    for (size_t i = 0; entry && displayMode && i < entry->modes.size(); ++i)
    {
        // The index counts only modes of the requested format, because && skips the increment for
        // others. With the default adapter, R5G6B5 and mode 1, entries 0 to 7 are X8R8G8B8 and are
        // passed over, entry 8 raises index to 1, and entry 9 (640x480 at 75 Hz) is returned.
        if (entry->modes[i].Format == format && index++ == mode)
        {
            *displayMode = entry->modes[i];
            result = S_OK;
            break;
        }
    }
    return Answer(query, result);
}

HRESULT RecordingDirect3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode)
{
    callNames.emplace_back("GetAdapterDisplayMode");
    const RecordingAdapter* entry = Find(adapter);
    HRESULT result = entry && displayMode ? S_OK : D3DERR_INVALIDCALL;
    if (SUCCEEDED(result))
        *displayMode = entry->desktop;
    return Answer({RecordingQuery::AdapterDisplayMode, adapter}, result);
}

HRESULT RecordingDirect3D::CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                           D3DFORMAT backBufferFormat, BOOL windowed)
{
    callNames.emplace_back("CheckDeviceType");
    RecordingQuery query{RecordingQuery::CheckDeviceType, adapter, deviceType, adapterFormat,
                         backBufferFormat};
    query.windowed = windowed;
    const RecordingAdapter* entry = Find(adapter);
    HRESULT result = D3DERR_INVALIDCALL;
    if (entry)
    {
        const std::optional<D3DCAPS9>* caps = entry->CapsOf(deviceType);
        // A window shares the desktop, so windowed use needs the desktop's own format, while full
        // screen may use the format of any listed mode. With the default X8R8G8B8 desktop, R5G6B5
        // passes full screen but not windowed.
        const bool shown =
            IsDisplayFormat(*entry, adapterFormat) && (!windowed || adapterFormat == entry->desktop.Format);
        // The D3DFMT_UNKNOWN test matters for R5G6B5: its alpha twin is D3DFMT_UNKNOWN, so without
        // the test an unknown back-buffer format would count as a match.
        const bool matches =
            backBufferFormat == adapterFormat ||
            (backBufferFormat != D3DFMT_UNKNOWN && backBufferFormat == AlphaTwin(adapterFormat));
        result = caps && caps->has_value() && shown && matches ? S_OK : D3DERR_NOTAVAILABLE;
    }
    return Answer(query, result);
}

HRESULT RecordingDirect3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                             DWORD usage, D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat)
{
    callNames.emplace_back("CheckDeviceFormat");
    RecordingQuery query{RecordingQuery::CheckDeviceFormat, adapter, deviceType, adapterFormat, checkFormat};
    query.usage = usage;
    query.resourceType = resourceType;
    const RecordingAdapter* entry = Find(adapter);
    HRESULT result = D3DERR_INVALIDCALL;
    // An adapter format that no mode uses stays D3DERR_INVALIDCALL here, whereas CheckDeviceType
    // answers D3DERR_NOTAVAILABLE for it.
    if (entry && IsDisplayFormat(*entry, adapterFormat))
    {
        // Depth-stencil usage is tested before the resource type, so such a request must name a
        // surface and a format from depthFormats, even if textureFormats lists the format. Other
        // usage bits do not change the configured result but reach the hook in the query.
        const std::optional<D3DCAPS9>* caps = entry->CapsOf(deviceType);
        if (!caps || !caps->has_value())
            result = D3DERR_NOTAVAILABLE;
        else if (usage & D3DUSAGE_DEPTHSTENCIL)
            result = resourceType == D3DRTYPE_SURFACE && Contains(entry->depthFormats, checkFormat)
                         ? S_OK
                         : D3DERR_NOTAVAILABLE;
        else if (resourceType == D3DRTYPE_TEXTURE || resourceType == D3DRTYPE_SURFACE)
            result = Contains(entry->textureFormats, checkFormat) ? S_OK : D3DERR_NOTAVAILABLE;
        else
            result = D3DERR_NOTAVAILABLE;
    }
    return Answer(query, result);
}

HRESULT RecordingDirect3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType,
                                                      D3DFORMAT surfaceFormat, BOOL windowed,
                                                      D3DMULTISAMPLE_TYPE multiSampleType,
                                                      DWORD* qualityLevels)
{
    callNames.emplace_back("CheckDeviceMultiSampleType");
    RecordingQuery query{RecordingQuery::CheckDeviceMultiSampleType, adapter, deviceType};
    query.format = surfaceFormat;
    query.windowed = windowed;
    query.multiSampleType = multiSampleType;
    // Cleared before any check, so a refused query leaves 0 rather than the caller's old value.
    // The pointer is optional.
    if (qualityLevels)
        *qualityLevels = 0;
    const RecordingAdapter* entry = Find(adapter);
    HRESULT result = D3DERR_INVALIDCALL;
    if (entry)
    {
        const std::optional<D3DCAPS9>* caps = entry->CapsOf(deviceType);
        // Colour and depth formats are both accepted, since a multisampled target needs a depth
        // buffer with the same sample type.
        const bool known =
            IsColorSurface(*entry, surfaceFormat) || Contains(entry->depthFormats, surfaceFormat);
        result = D3DERR_NOTAVAILABLE;
        for (const auto& [type, levels] : entry->multiSampleTypes)
        {
            // A listed level count of 0 switches a sample type off. By default, A8R8G8B8 with 4
            // samples on a HAL device succeeds with 1 level, while 3 samples is not listed and
            // stays D3DERR_NOTAVAILABLE.
            if (caps && caps->has_value() && known && type == multiSampleType && levels > 0)
            {
                if (qualityLevels)
                    *qualityLevels = levels;
                result = S_OK;
            }
        }
    }
    return Answer(query, result);
}

HRESULT RecordingDirect3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType,
                                                  D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                                  D3DFORMAT depthStencilFormat)
{
    callNames.emplace_back("CheckDepthStencilMatch");
    RecordingQuery query{RecordingQuery::CheckDepthStencilMatch,
                         adapter,
                         deviceType,
                         adapterFormat,
                         renderTargetFormat,
                         depthStencilFormat};
    const RecordingAdapter* entry = Find(adapter);
    HRESULT result = D3DERR_INVALIDCALL;
    if (entry && IsDisplayFormat(*entry, adapterFormat))
    {
        const std::optional<D3DCAPS9>* caps = entry->CapsOf(deviceType);
        // Colour and depth formats are looked up independently, so any listed pair matches.
        // Refusing one particular pair takes the hook, which sees both formats.
        result = caps && caps->has_value() && IsColorSurface(*entry, renderTargetFormat) &&
                         Contains(entry->depthFormats, depthStencilFormat)
                     ? S_OK
                     : D3DERR_NOTAVAILABLE;
    }
    return Answer(query, result);
}

HRESULT RecordingDirect3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* result)
{
    callNames.emplace_back("GetDeviceCaps");
    const RecordingAdapter* entry = Find(adapter);
    HRESULT answer = D3DERR_INVALIDCALL;
    if (entry && result)
    {
        const std::optional<D3DCAPS9>* caps = entry->CapsOf(deviceType);
        answer = caps && caps->has_value() ? S_OK : D3DERR_NOTAVAILABLE;
        if (SUCCEEDED(answer))
        {
            *result = **caps;
            // The stored caps may name another type or adapter: DefaultCaps says HAL even when it
            // fills the REF slot. Both fields are overwritten so the caller sees what it asked
            // about.
            result->DeviceType = deviceType;
            result->AdapterOrdinal = adapter;
        }
    }
    return Answer({RecordingQuery::GetDeviceCaps, adapter, deviceType}, answer);
}

HMONITOR RecordingDirect3D::GetAdapterMonitor(UINT /*adapter*/)
{
    callNames.emplace_back("GetAdapterMonitor");
    return nullptr;
}

HRESULT RecordingDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                                        DWORD behaviorFlags, D3DPRESENT_PARAMETERS* presentParameters,
                                        IDirect3DDevice9** device)
{
    callNames.emplace_back("CreateDevice");
    // Cleared first so that every later failure leaves the caller with a null device.
    if (device)
        *device = nullptr;
    const RecordingAdapter* entry = Find(adapter);
    // Ruling out a null CapsOf here is what allows the dereference further down. Calls refused by
    // these argument checks never reach the hook.
    if (!entry || !entry->CapsOf(deviceType) || !presentParameters || !device)
        return D3DERR_INVALIDCALL;
    // One window is enough, either the focus window or the one in the present parameters.
    if (!focusWindow && !presentParameters->hDeviceWindow)
        return D3DERR_INVALIDCALL;
    const DWORD processing =
        behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                         D3DCREATE_MIXED_VERTEXPROCESSING);
    // Comparing the masked bits with each single flag demands exactly one. No flag gives 0, and
    // software with hardware gives 0x20 | 0x40 = 0x60; neither equals a single flag, so both are
    // refused.
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_HARDWARE_VERTEXPROCESSING && processing != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    RecordingQuery query{RecordingQuery::CreateDevice, adapter, deviceType};
    query.format = presentParameters->BackBufferFormat;
    query.windowed = presentParameters->Windowed;
    // Missing caps take precedence over createDeviceResult, and the hook has the last word over
    // both.
    HRESULT result = entry->CapsOf(deviceType)->has_value() ? createDeviceResult : D3DERR_NOTAVAILABLE;
    result = Answer(query, result);
    if (FAILED(result))
        return result;
    auto* created =
        new (std::nothrow) RecordingDevice(this, adapter, deviceType, behaviorFlags, *presentParameters);
    if (!created)
        return E_OUTOFMEMORY;
    *presentParameters = created->PresentParameters();
    // Reached only on success, so createdDevices does not count refused calls.
    lastDevice = created;
    ++createdDevices;
    *device = created;
    return S_OK;
}

void RecordingDirect3D::SetClientSize(UINT width, UINT height)
{
    clientWidth = width;
    clientHeight = height;
}

D3DCAPS9 RecordingDirect3D::DefaultCaps()
{
    // Zero-filling means anything not set below reads as unsupported. The shader versions stay 0,
    // which describes a fixed-function device.
    D3DCAPS9 caps{};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.Caps2 = D3DCAPS2_CANAUTOGENMIPMAP | D3DCAPS2_DYNAMICTEXTURES;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_PUREDEVICE |
                   D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_TEXTUREVIDEOMEMORY;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                             D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE;
    caps.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX |
                      D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_ANISOTROPY |
                      D3DPRASTERCAPS_SCISSORTEST;
    // Direct3D has eight comparison functions with one caps bit each, so 0xFF offers them all.
    const DWORD allCompares = 0xFF;
    caps.ZCmpCaps = caps.AlphaCmpCaps = allCompares;
    caps.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                     D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
    caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP;
    caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                             D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MIPFPOINT |
                             D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                             D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC;
    caps.TextureAddressCaps =
        D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER;
    caps.LineCaps = D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND;
    caps.MaxTextureWidth = caps.MaxTextureHeight = 4096;
    caps.MaxTextureAspectRatio = 4096;
    caps.MaxAnisotropy = 16;
    caps.MaxVertexW = 1e10f;
    caps.FVFCaps = 8;
    caps.TextureOpCaps =
        D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 | D3DTEXOPCAPS_MODULATE;
    caps.MaxTextureBlendStages = caps.MaxSimultaneousTextures = 8;
    caps.VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 |
                                D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS |
                                D3DVTXPCAPS_LOCALVIEWER;
    caps.MaxActiveLights = 8;
    caps.MaxVertexBlendMatrices = 4;
    // This is the highest index, not a count: 0 to 255 gives a palette of 256 matrices.
    caps.MaxVertexBlendMatrixIndex = 255;
    caps.MaxPointSize = 64.0f;
    caps.MaxPrimitiveCount = 0xFFFFF;
    // A limit above 0xFFFF tells the application that 32-bit indices are supported.
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.MaxStreams = 1;
    caps.MaxStreamStride = 255;
    caps.NumberOfAdaptersInGroup = 1;
    caps.NumSimultaneousRTs = 1;
    return caps;
}

RecordingAdapter RecordingDirect3D::DefaultAdapter()
{
    RecordingAdapter adapter;
    std::snprintf(adapter.identifier.Driver, sizeof adapter.identifier.Driver, "recording");
    std::snprintf(adapter.identifier.Description, sizeof adapter.identifier.Description, "Recording adapter");
    std::snprintf(adapter.identifier.DeviceName, sizeof adapter.identifier.DeviceName, "\\\\.\\DISPLAY1");
    adapter.identifier.WHQLLevel = 1;
    // Two formats, four sizes and two refresh rates make 16 modes, 8 for each format. The nesting
    // fixes the order EnumAdapterModes reports: for each format 640x480 at 60 Hz, then at 75 Hz,
    // then the next size.
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
        for (auto [width, height] : {std::pair{640u, 480u}, {800u, 600u}, {1024u, 768u}, {1280u, 1024u}})
            for (UINT refresh : {60u, 75u})
                adapter.modes.push_back(D3DDISPLAYMODE{width, height, refresh, format});
    // The desktop repeats one of the modes above. Its format must be in that list, or
    // CheckDeviceType would refuse all windowed use. Of the caps slots only HAL and REF are filled
    // below, so software devices are not available by default.
    adapter.desktop = D3DDISPLAYMODE{1280, 1024, 60, D3DFMT_X8R8G8B8};
    *adapter.CapsOf(D3DDEVTYPE_HAL) = DefaultCaps();
    *adapter.CapsOf(D3DDEVTYPE_REF) = DefaultCaps();
    adapter.textureFormats = {D3DFMT_DXT1,     D3DFMT_DXT3,     D3DFMT_DXT5,
                              D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                              D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4};
    adapter.depthFormats = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D32};
    // D3DMULTISAMPLE_NONE needs its own entry, because CheckDeviceMultiSampleType refuses whatever
    // is not listed, plain rendering included.
    adapter.multiSampleTypes = {
        {D3DMULTISAMPLE_NONE, 1}, {D3DMULTISAMPLE_2_SAMPLES, 1}, {D3DMULTISAMPLE_4_SAMPLES, 1}};
    return adapter;
}

RecordingDirect3D::RecordingDirect3D() : adapters{DefaultAdapter()} {}

void RecordingDirect3D::Forget(RecordingDevice* device)
{
    // Only the latest device is tracked, so forgetting an older one must not drop it: after
    // creating A and then B, Forget(A) leaves lastDevice at B.
    if (lastDevice == device)
        lastDevice = nullptr;
}

HRESULT RecordingDirect3D::Answer(const RecordingQuery& query, HRESULT configured)
{
    // The hook receives the configured result as well as the query, so it can change one answer
    // and hand the rest back unchanged.
    return answerHook ? answerHook(query, configured) : configured;
}

const RecordingAdapter* RecordingDirect3D::Find(UINT index) const
{
    // The index is unsigned, so one upper bound suffices. The pointer leads into the adapter list
    // and must not be kept across a change to that list.
    return index < adapters.size() ? &adapters[index] : nullptr;
}
