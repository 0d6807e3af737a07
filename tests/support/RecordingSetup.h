#pragma once
// A recording device on its own Direct3D object and window, for tests and benchmarks that need a
// device to hand to the code they drive but draw no pixels.

#include "platform/core/RefPtr.h"
#include "platform/d3d9/RecordingDirect3D.h"
#include "platform/win/WindowObject.h"

// Windowed present parameters of one X8R8G8B8 back buffer, sized from the client area; a depth
// format other than D3DFMT_UNKNOWN asks for an automatic depth buffer of that format.
inline D3DPRESENT_PARAMETERS RecordingParameters(D3DFORMAT depthFormat = D3DFMT_UNKNOWN)
{
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.Windowed = TRUE;
    if (depthFormat != D3DFMT_UNKNOWN)
    {
        parameters.EnableAutoDepthStencil = TRUE;
        parameters.AutoDepthStencilFormat = depthFormat;
    }
    return parameters;
}

// Holds the window first so it outlives the device made on it. `result` is what CreateDevice
// answered; on failure `device` is empty.
struct RecordingSetup
{
    explicit RecordingSetup(DWORD behaviorFlags = D3DCREATE_HARDWARE_VERTEXPROCESSING,
                            D3DFORMAT depthFormat = D3DFMT_UNKNOWN)
        : RecordingSetup(behaviorFlags, RecordingParameters(depthFormat))
    {
    }

    RecordingSetup(DWORD behaviorFlags, D3DPRESENT_PARAMETERS parameters)
        : direct3D(RefPtr<RecordingDirect3D>::Adopt(RecordingDirect3D::Create()))
    {
        IDirect3DDevice9* created = nullptr;
        result = direct3D->CreateDevice(0, D3DDEVTYPE_HAL, &window, behaviorFlags, &parameters, &created);
        device = RefPtr<RecordingDevice>::Adopt(static_cast<RecordingDevice*>(created));
    }

    WindowObject window;
    RefPtr<RecordingDirect3D> direct3D;
    RefPtr<RecordingDevice> device;
    HRESULT result = E_FAIL;
};
