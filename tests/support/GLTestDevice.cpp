/*
 * Opens a window, makes a Direct3D 9 object and, on request, a device on it, and copies the back
 * buffer out as an image. The constructor picks the video driver before anything else, because SDL
 * reads the variable when its video starts. CreateDevice can be called again to replace the
 * device, while the window and the Direct3D object stay.
 */
#include "GLTestDevice.h"

#include "platform/win/MessageQueue.h"
#include "platform/win/Window.h"

#include <cstdlib>

namespace
{
constexpr const char* kClassName = "VerdaloomTestDevice";

void UseOffscreenVideoWithoutDisplay()
{
    // The last argument, 0, keeps a driver that the environment already names.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
}

HWND MakeWindow(int width, int height)
{
    // A class name can be registered only once at a time in a process, so the static result serves
    // every later window.
    static const bool registered = []
    {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = kClassName;
        return RegisterClassExA(&windowClass) != 0;
    }();
    if (!registered)
        return nullptr;
    return CreateWindowExA(0, kClassName, "Verdaloom test", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}
} // namespace

D3DPRESENT_PARAMETERS WindowedParameters(UINT width, UINT height, D3DFORMAT depthFormat)
{
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.Windowed = TRUE;
    parameters.EnableAutoDepthStencil = depthFormat != D3DFMT_UNKNOWN;
    parameters.AutoDepthStencilFormat = depthFormat;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return parameters;
}

GLTestDevice::GLTestDevice(int w, int h) : width(w), height(h)
{
    UseOffscreenVideoWithoutDisplay();
    direct3D = RefPtr<IDirect3D9>::Adopt(Direct3DCreate9(D3D_SDK_VERSION));
    if (direct3D)
        window = MakeWindow(width, height);
}

GLTestDevice::~GLTestDevice()
{
    // Unbinds the texture while the device still exists. Device, window and Direct3D object then
    // go in the reverse of the order they were made.
    if (device)
        device->SetTexture(0, nullptr);
    device.Reset();
    if (window)
        DestroyWindow(window);
    direct3D.Reset();
}

HRESULT GLTestDevice::CreateDevice(const D3DPRESENT_PARAMETERS& parameters, DWORD behaviorFlags)
{
    device.Reset();
    if (!Ready())
        return D3DERR_NOTAVAILABLE;
    // Direct3D takes a non-const pointer and may fill in the actual back buffer size, so it gets a
    // copy and the caller's parameters stay unchanged.
    D3DPRESENT_PARAMETERS copy = parameters;
    return direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, behaviorFlags, &copy,
                                  device.Receive());
}

HRESULT GLTestDevice::CreateDevice(D3DFORMAT depthFormat, DWORD behaviorFlags)
{
    return CreateDevice(WindowedParameters(UINT(width), UINT(height), depthFormat), behaviorFlags);
}

Image GLTestDevice::ReadBack() const
{
    Image image;
    if (device)
        ReadBackBuffer(device.Get(), &image);
    return image;
}
