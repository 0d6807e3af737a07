/*
 * Turns Direct3D 9 adapter questions and device creation into lookups on one probed GLAdapter,
 * whose displays stand in for Direct3D adapters. Direct3DCreate9 picks the factory, and
 * GLDirect3D::Create starts video and fetches the probe result that the object then refers to for
 * its whole life. The mode and format queries read that shared adapter without changing it. In the
 * checks, a bad adapter index or pointer answers D3DERR_INVALIDCALL, while a valid question about
 * something the adapter lacks answers D3DERR_NOTAVAILABLE. CreateDevice screens the arguments,
 * then leaves the present parameters to GLDevice::Create.
 */
#include "platform/gl/device/GLDirect3D.h"

#include "platform/d3d9/Direct3DFactory.h"
#include "platform/d3d9/MemoryTexture.h"
#include "platform/gl/device/GLAdapter.h"
#include "platform/gl/device/GLDevice.h"
#include "platform/gl/render/GLTexture.h"
#include "platform/win/Video.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace
{
// Masks out the three processing bits and compares the result with each alone, so exactly one must
// be set. No bit leaves 0 and fails; software with hardware gives 0x20 | 0x40 = 0x60, which equals
// none of them and fails too.
bool VertexProcessingChosen(DWORD behaviorFlags)
{
    const DWORD processing =
        behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                         D3DCREATE_MIXED_VERTEXPROCESSING);
    // A pure device leaves vertex processing to the hardware alone.
    if ((behaviorFlags & D3DCREATE_PUREDEVICE) && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING)
        return false;
    return processing == D3DCREATE_SOFTWARE_VERTEXPROCESSING ||
           processing == D3DCREATE_HARDWARE_VERTEXPROCESSING ||
           processing == D3DCREATE_MIXED_VERTEXPROCESSING;
}

} // namespace

IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    // The override comes before the version check and before video starts, so a replacement
    // factory receives whatever version the caller passed and needs no GL.
    if (Direct3DCreateFunction factory = GetDirect3DCreateOverride())
        return factory(sdkVersion);
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    return GLDirect3D::Create();
}

GLDirect3D* GLDirect3D::Create()
{
    // Video has to be up before the adapter is fetched. Null covers three failures: no video, no
    // adapter, and no memory, since the nothrow new returns null instead of throwing.
    if (!StartVideo())
        return nullptr;
    const GLAdapter* adapter = GLAdapter::Get();
    return adapter ? new (std::nothrow) GLDirect3D(*adapter) : nullptr;
}

HRESULT GLDirect3D::QueryInterface(REFIID riid, void** object)
{
    return QueryAmong(riid, object, {&IID_IDirect3D9});
}

UINT GLDirect3D::GetAdapterCount()
{
    return UINT(adapter.displays.size());
}

HRESULT GLDirect3D::GetAdapterIdentifier(UINT adapterIndex, DWORD /*flags*/,
                                         D3DADAPTER_IDENTIFIER9* identifier)
{
    if (!adapter.Display(adapterIndex) || !identifier)
        return D3DERR_INVALIDCALL;
    *identifier = D3DADAPTER_IDENTIFIER9{};
    std::snprintf(identifier->Driver, sizeof identifier->Driver, "OpenGL %s", adapter.version);
    std::snprintf(identifier->Description, sizeof identifier->Description, "%s", adapter.renderer);
    // Display names count from 1 while adapter indices count from 0: index 0 becomes \\.\DISPLAY1.
    // snprintf cuts long text to the field and still terminates it.
    std::snprintf(identifier->DeviceName, sizeof identifier->DeviceName, "\\\\.\\DISPLAY%u",
                  adapterIndex + 1);
    return S_OK;
}

UINT GLDirect3D::GetAdapterModeCount(UINT adapterIndex, D3DFORMAT format)
{
    const GLDisplay* display = adapter.Display(adapterIndex);
    if (!display)
        return 0;
    // Must filter exactly as EnumAdapterModes does, so that every mode number below this count can
    // be enumerated.
    return UINT(std::count_if(display->modes.begin(), display->modes.end(),
                              [&](const D3DDISPLAYMODE& mode) { return mode.Format == format; }));
}

HRESULT GLDirect3D::EnumAdapterModes(UINT adapterIndex, D3DFORMAT format, UINT mode,
                                     D3DDISPLAYMODE* displayMode)
{
    const GLDisplay* display = adapter.Display(adapterIndex);
    if (!display || !displayMode)
        return D3DERR_INVALIDCALL;
    UINT index = 0;
    for (const D3DDISPLAYMODE& listed : display->modes)
    {
        // The index advances only on a format match, because && skips the increment otherwise.
        // With listed formats X8R8G8B8, R5G6B5, X8R8G8B8 and mode 1 of X8R8G8B8, the first entry
        // compares 0 and moves the index to 1, the second is passed over, and the third matches.
        if (listed.Format == format && index++ == mode)
        {
            *displayMode = listed;
            return S_OK;
        }
    }
    // Reached when `mode` is at or beyond the number of modes in this format, which is how a
    // caller looping without the count finds the end.
    return D3DERR_INVALIDCALL;
}

HRESULT GLDirect3D::GetAdapterDisplayMode(UINT adapterIndex, D3DDISPLAYMODE* displayMode)
{
    const GLDisplay* display = adapter.Display(adapterIndex);
    if (!display || !displayMode)
        return D3DERR_INVALIDCALL;
    *displayMode = display->desktop;
    return S_OK;
}

HRESULT GLDirect3D::CheckDeviceType(UINT adapterIndex, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                    D3DFORMAT backBufferFormat, BOOL windowed)
{
    const GLDisplay* display = adapter.Display(adapterIndex);
    if (!display)
        return D3DERR_INVALIDCALL;
    if (deviceType != D3DDEVTYPE_HAL || !display->IsDisplayFormat(adapterFormat))
        return D3DERR_NOTAVAILABLE;
    // A window shares the desktop, so it cannot bring its own display format; full screen may use
    // any format the display lists.
    if (windowed && adapterFormat != display->desktop.Format)
        return D3DERR_NOTAVAILABLE;
    return IsBackBufferFormat(backBufferFormat) ? S_OK : D3DERR_NOTAVAILABLE;
}

HRESULT GLDirect3D::CheckDeviceFormat(UINT adapterIndex, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                      DWORD usage, D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat)
{
    const GLDisplay* display = adapter.Display(adapterIndex);
    // An adapter format the display does not list is an invalid call here, whereas CheckDeviceType
    // answers D3DERR_NOTAVAILABLE for it.
    if (!display || !display->IsDisplayFormat(adapterFormat))
        return D3DERR_INVALIDCALL;
    if (deviceType != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    // Depth-stencil usage is settled here whatever other usage bits are set, and only for plain
    // surfaces, so a depth texture is refused.
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        return resourceType == D3DRTYPE_SURFACE && adapter.SupportsDepthFormat(checkFormat)
                   ? S_OK
                   : D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_RENDERTARGET)
        return D3DERR_NOTAVAILABLE;
    if (resourceType != D3DRTYPE_TEXTURE)
        return D3DERR_NOTAVAILABLE;
    // Compressed textures depend on the driver's S3TC support, so they are ruled out before the
    // general format check.
    if (IsBlockCompressed(checkFormat) && !adapter.s3tc)
        return D3DERR_NOTAVAILABLE;
    return IsTextureFormatSupported(checkFormat) ? S_OK : D3DERR_NOTAVAILABLE;
}

HRESULT GLDirect3D::CheckDeviceMultiSampleType(UINT adapterIndex, D3DDEVTYPE deviceType,
                                               D3DFORMAT surfaceFormat, BOOL /*windowed*/,
                                               D3DMULTISAMPLE_TYPE multiSampleType, DWORD* qualityLevels)
{
    // Cleared before any check, so a failing call leaves 0 levels.
    if (qualityLevels)
        *qualityLevels = 0;
    if (!adapter.Display(adapterIndex))
        return D3DERR_INVALIDCALL;
    if (deviceType != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    const bool surfaceKnown = IsBackBufferFormat(surfaceFormat) || adapter.SupportsDepthFormat(surfaceFormat);
    // No multisampling counts as one quality level, so it passes for every known surface format
    // without asking the adapter.
    const DWORD levels = multiSampleType == D3DMULTISAMPLE_NONE ? 1 : adapter.QualityLevels(multiSampleType);
    if (!surfaceKnown || levels == 0)
        return D3DERR_NOTAVAILABLE;
    if (qualityLevels)
        *qualityLevels = levels;
    return S_OK;
}

HRESULT GLDirect3D::CheckDepthStencilMatch(UINT adapterIndex, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat)
{
    const GLDisplay* display = adapter.Display(adapterIndex);
    if (!display || !display->IsDisplayFormat(adapterFormat))
        return D3DERR_INVALIDCALL;
    if (deviceType != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    // The two formats are judged separately, so any accepted back buffer format matches any
    // supported depth format.
    return IsBackBufferFormat(renderTargetFormat) && adapter.SupportsDepthFormat(depthStencilFormat)
               ? S_OK
               : D3DERR_NOTAVAILABLE;
}

HRESULT GLDirect3D::GetDeviceCaps(UINT adapterIndex, D3DDEVTYPE deviceType, D3DCAPS9* caps)
{
    if (!adapter.Display(adapterIndex) || !caps)
        return D3DERR_INVALIDCALL;
    if (deviceType != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    adapter.FillCaps(caps);
    // FillCaps is not told which adapter was asked about, so the ordinal goes in after it.
    caps->AdapterOrdinal = adapterIndex;
    return S_OK;
}

HMONITOR GLDirect3D::GetAdapterMonitor(UINT /*adapterIndex*/)
{
    // Null for every index, valid or not, so callers cannot use the result to tell adapters apart.
    return nullptr;
}

HRESULT GLDirect3D::CreateDevice(UINT adapterIndex, D3DDEVTYPE deviceType, HWND focusWindow,
                                 DWORD behaviorFlags, D3DPRESENT_PARAMETERS* presentParameters,
                                 IDirect3DDevice9** device)
{
    // Cleared first, so the caller holds null after any refusal below.
    if (device)
        *device = nullptr;
    // These checks precede the device type, so a REF request with bad flags answers
    // D3DERR_INVALIDCALL, not D3DERR_NOTAVAILABLE.
    if (!adapter.Display(adapterIndex) || !presentParameters || !device ||
        !VertexProcessingChosen(behaviorFlags))
        return D3DERR_INVALIDCALL;
    if (deviceType != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    HWND window = presentParameters->hDeviceWindow ? presentParameters->hDeviceWindow : focusWindow;
    return GLDevice::Create(this, adapter, adapterIndex, window, behaviorFlags, presentParameters, device);
}

// Keeps a reference, not a copy: the adapter must outlive this object.
GLDirect3D::GLDirect3D(const GLAdapter& adapter) : adapter(adapter) {}

GLDirect3D::~GLDirect3D() = default;
