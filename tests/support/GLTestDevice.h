#pragma once
// A window with the GL device's Direct3D object and a device on it: what pixel tests and device
// benchmarks draw through. Without a display (and with SDL_VIDEODRIVER unset) SDL's offscreen
// driver is used, so benchmarks run where the tests do.

#include "platform/core/RefPtr.h"
#include "platform/d3d9/D3D9.h"
#include "platform/gl/device/BackBufferImage.h"

// Windowed parameters with a `width` × `height` back buffer (0 × 0 takes the client area),
// X8R8G8B8, the given depth format (D3DFMT_UNKNOWN for none), no multisampling, no vsync.
D3DPRESENT_PARAMETERS WindowedParameters(UINT width, UINT height, D3DFORMAT depthFormat = D3DFMT_D24S8);

class GLTestDevice
{
public:
    // Makes the window, with a client area of `width` × `height`, and the Direct3D object; no
    // device yet. Ready() is false when either could not be made.
    GLTestDevice(int width, int height);
    ~GLTestDevice();
    GLTestDevice(const GLTestDevice&) = delete;
    GLTestDevice& operator=(const GLTestDevice&) = delete;

    bool Ready() const { return direct3D && window; }

    // Creates the device (releasing the one before); answers CreateDevice's result.
    HRESULT CreateDevice(const D3DPRESENT_PARAMETERS& parameters,
                         DWORD behaviorFlags = D3DCREATE_HARDWARE_VERTEXPROCESSING);
    // The same with WindowedParameters of the window's size.
    HRESULT CreateDevice(D3DFORMAT depthFormat = D3DFMT_D24S8,
                         DWORD behaviorFlags = D3DCREATE_HARDWARE_VERTEXPROCESSING);
    void ReleaseDevice() { device.Reset(); }

    IDirect3D9* Direct3D() const { return direct3D.Get(); }
    IDirect3DDevice9* Device() const { return device.Get(); }
    HWND Window() const { return window; }
    int Width() const { return width; }
    int Height() const { return height; }

    // The device's back buffer as it stands; empty when it cannot be read.
    Image ReadBack() const;

private:
    int width;
    int height;
    HWND window = nullptr;
    RefPtr<IDirect3D9> direct3D;
    RefPtr<IDirect3DDevice9> device;
};
