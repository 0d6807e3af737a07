#pragma once
// The Direct3D object on OpenGL: one adapter per display SDL sees, all drawn by the GL
// implementation behind SDL, whose checks and caps come from what a GL 3.3 core context there
// really offers (GLAdapter). Only HAL devices exist: REF and SW answer D3DERR_NOTAVAILABLE.

#include "platform/d3d9/D3D9.h"

struct GLAdapter;

class GLDirect3D final : public RefCounted<IDirect3D9>
{
public:
    // The object on the probed adapter, or null when there is no GL (see GLAdapter::Get).
    static GLDirect3D* Create();

    HRESULT QueryInterface(REFIID riid, void** object) override;
    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    // The display modes SDL lists for the display (or the desktop alone): 24 and 32 bits as
    // X8R8G8B8, 16 bits as R5G6B5 or X1R5G5B5. An unknown rate reads as 60 Hz.
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override;
    // HAL only; an adapter format the display lists (windowed: the desktop's); a back buffer the
    // framebuffer object holds, X8R8G8B8 or A8R8G8B8.
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                            D3DFORMAT backBufferFormat, BOOL windowed) override;
    // Depth-stencil surfaces the framebuffer accepts; textures the GL texture factory makes.
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat,
                                       BOOL windowed, D3DMULTISAMPLE_TYPE multiSampleType,
                                       DWORD* qualityLevels) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override;
    HMONITOR GetAdapterMonitor(UINT adapter) override;
    // A GLDevice on the present parameters' window, or the focus window when they name none.
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* presentParameters, IDirect3DDevice9** device) override;

private:
    explicit GLDirect3D(const GLAdapter& adapter);
    ~GLDirect3D() override;
    const GLAdapter& adapter;
};
