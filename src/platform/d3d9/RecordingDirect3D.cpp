#include "platform/d3d9/RecordingDirect3D.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace
{
constexpr D3DFORMAT kDepthFormats[] = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D32};

bool IsDisplayFormat(D3DFORMAT format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5;
}

bool IsDepthFormat(D3DFORMAT format)
{
    return std::find(std::begin(kDepthFormats), std::end(kDepthFormats), format) != std::end(kDepthFormats);
}

bool IsDeviceTypeKnown(D3DDEVTYPE type)
{
    return type == D3DDEVTYPE_HAL || type == D3DDEVTYPE_REF;
}
} // namespace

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
    callNames.emplace_back("GetAdapterCount");
    return 1;
}

HRESULT RecordingDirect3D::GetAdapterIdentifier(UINT adapter, DWORD /*flags*/,
                                                D3DADAPTER_IDENTIFIER9* identifier)
{
    callNames.emplace_back("GetAdapterIdentifier");
    if (adapter != 0 || !identifier)
        return D3DERR_INVALIDCALL;
    *identifier = D3DADAPTER_IDENTIFIER9{};
    std::snprintf(identifier->Driver, sizeof identifier->Driver, "recording");
    std::snprintf(identifier->Description, sizeof identifier->Description, "Recording adapter");
    std::snprintf(identifier->DeviceName, sizeof identifier->DeviceName, "\\\\.\\DISPLAY1");
    identifier->WHQLLevel = 1;
    return S_OK;
}

UINT RecordingDirect3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format)
{
    callNames.emplace_back("GetAdapterModeCount");
    if (adapter != 0)
        return 0;
    return UINT(std::count_if(modes.begin(), modes.end(),
                              [&](const D3DDISPLAYMODE& m) { return m.Format == format; }));
}

HRESULT RecordingDirect3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode,
                                            D3DDISPLAYMODE* displayMode)
{
    callNames.emplace_back("EnumAdapterModes");
    if (adapter != 0 || !displayMode)
        return D3DERR_INVALIDCALL;
    UINT index = 0;
    for (const D3DDISPLAYMODE& candidate : modes)
    {
        if (candidate.Format != format)
            continue;
        if (index++ == mode)
        {
            *displayMode = candidate;
            return S_OK;
        }
    }
    return D3DERR_INVALIDCALL;
}

HRESULT RecordingDirect3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode)
{
    callNames.emplace_back("GetAdapterDisplayMode");
    if (adapter != 0 || !displayMode)
        return D3DERR_INVALIDCALL;
    *displayMode = desktopMode;
    return S_OK;
}

HRESULT RecordingDirect3D::CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                           D3DFORMAT backBufferFormat, BOOL windowed)
{
    callNames.emplace_back("CheckDeviceType");
    if (adapter != 0 || !IsDeviceTypeKnown(deviceType))
        return D3DERR_INVALIDCALL;
    if (windowed && adapterFormat != desktopMode.Format)
        return D3DERR_NOTAVAILABLE;
    const bool matches = backBufferFormat == adapterFormat ||
                         (adapterFormat == D3DFMT_X8R8G8B8 && backBufferFormat == D3DFMT_A8R8G8B8);
    return IsDisplayFormat(adapterFormat) && matches ? S_OK : D3DERR_NOTAVAILABLE;
}

HRESULT RecordingDirect3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                             DWORD usage, D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat)
{
    callNames.emplace_back("CheckDeviceFormat");
    if (adapter != 0 || !IsDeviceTypeKnown(deviceType) || !IsDisplayFormat(adapterFormat))
        return D3DERR_INVALIDCALL;
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        return resourceType == D3DRTYPE_SURFACE && IsDepthFormat(checkFormat) ? S_OK : D3DERR_NOTAVAILABLE;
    if (resourceType == D3DRTYPE_TEXTURE || resourceType == D3DRTYPE_SURFACE)
        return IsTextureFormat(checkFormat) ? S_OK : D3DERR_NOTAVAILABLE;
    return D3DERR_NOTAVAILABLE;
}

HRESULT RecordingDirect3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType,
                                                      D3DFORMAT surfaceFormat, BOOL /*windowed*/,
                                                      D3DMULTISAMPLE_TYPE multiSampleType,
                                                      DWORD* qualityLevels)
{
    callNames.emplace_back("CheckDeviceMultiSampleType");
    if (adapter != 0 || !IsDeviceTypeKnown(deviceType))
        return D3DERR_INVALIDCALL;
    const bool formatKnown =
        IsDisplayFormat(surfaceFormat) || surfaceFormat == D3DFMT_A8R8G8B8 || IsDepthFormat(surfaceFormat);
    const bool supported = formatKnown && (multiSampleType == D3DMULTISAMPLE_NONE ||
                                           multiSampleType == D3DMULTISAMPLE_2_SAMPLES ||
                                           multiSampleType == D3DMULTISAMPLE_4_SAMPLES);
    if (qualityLevels)
        *qualityLevels = supported ? 1 : 0;
    return supported ? S_OK : D3DERR_NOTAVAILABLE;
}

HRESULT RecordingDirect3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType,
                                                  D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                                  D3DFORMAT depthStencilFormat)
{
    callNames.emplace_back("CheckDepthStencilMatch");
    if (adapter != 0 || !IsDeviceTypeKnown(deviceType) || !IsDisplayFormat(adapterFormat))
        return D3DERR_INVALIDCALL;
    const bool targetKnown = IsDisplayFormat(renderTargetFormat) || renderTargetFormat == D3DFMT_A8R8G8B8;
    return targetKnown && IsDepthFormat(depthStencilFormat) ? S_OK : D3DERR_NOTAVAILABLE;
}

HRESULT RecordingDirect3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* result)
{
    callNames.emplace_back("GetDeviceCaps");
    if (adapter != 0 || !IsDeviceTypeKnown(deviceType) || !result)
        return D3DERR_INVALIDCALL;
    *result = caps;
    result->DeviceType = deviceType;
    return S_OK;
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
    if (device)
        *device = nullptr;
    if (adapter != 0 || !IsDeviceTypeKnown(deviceType) || !presentParameters || !device)
        return D3DERR_INVALIDCALL;
    if (!focusWindow && !presentParameters->hDeviceWindow)
        return D3DERR_INVALIDCALL;
    const DWORD processing =
        behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                         D3DCREATE_MIXED_VERTEXPROCESSING);
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_HARDWARE_VERTEXPROCESSING && processing != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    if (FAILED(createDeviceResult))
        return createDeviceResult;
    auto* created = new (std::nothrow) RecordingDevice(this, behaviorFlags, *presentParameters);
    if (!created)
        return E_OUTOFMEMORY;
    *presentParameters = created->PresentParameters();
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
    caps.MaxVertexBlendMatrixIndex = 255;
    caps.MaxPointSize = 64.0f;
    caps.MaxPrimitiveCount = 0xFFFFF;
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.MaxStreams = 1;
    caps.MaxStreamStride = 255;
    caps.NumberOfAdaptersInGroup = 1;
    caps.NumSimultaneousRTs = 1;
    return caps;
}

RecordingDirect3D::RecordingDirect3D() : caps(DefaultCaps())
{
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
        for (auto [width, height] : {std::pair{640u, 480u}, {800u, 600u}, {1024u, 768u}, {1280u, 1024u}})
            for (UINT refresh : {60u, 75u})
                modes.push_back(D3DDISPLAYMODE{width, height, refresh, format});
    desktopMode = D3DDISPLAYMODE{1280, 1024, 60, D3DFMT_X8R8G8B8};
    textureFormats = {D3DFMT_DXT1,   D3DFMT_DXT3,     D3DFMT_DXT5,     D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8,
                      D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4};
}

void RecordingDirect3D::Forget(RecordingDevice* device)
{
    if (lastDevice == device)
        lastDevice = nullptr;
}

bool RecordingDirect3D::IsTextureFormat(D3DFORMAT format) const
{
    return std::find(textureFormats.begin(), textureFormats.end(), format) != textureFormats.end();
}
