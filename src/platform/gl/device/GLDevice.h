#pragma once
// The Direct3D 9 device on OpenGL 3.3 core: a GL context on the window's SDL window, a back
// buffer in a framebuffer object, GL vertex and index buffers, and the fixed-function renderer,
// which draws each call with the DeviceState in force.
//
// Device loss for tests. A real loss is rare here (a present the GL driver fails), so tests make
// one with ScheduleDeviceLoss(device, n) from platform/d3d9/DeviceBase.h, which works on this
// device and on the recording device alike:
//  - the next Present fails with D3DERR_DEVICELOST and the device is lost; every Present after
//    it fails the same way until a Reset succeeds;
//  - TestCooperativeLevel then answers D3DERR_DEVICELOST n times, and D3DERR_DEVICENOTRESET
//    from then on; a Reset before that is refused with D3DERR_DEVICELOST;
//  - a successful Reset ends the loss: TestCooperativeLevel answers S_OK and Present works.
// A Reset that fails (parameters the adapter does not offer) leaves the device lost and
// answering D3DERR_DEVICENOTRESET, as Direct3D does.
//
// Reset keeps every resource of every pool: the GL context outlives the back buffer, so nothing
// needs releasing first and a default-pool buffer or texture draws on as a managed one does.

#include "platform/d3d9/DeviceBase.h"
#include "platform/gl/device/GLBackBuffer.h"
#include "platform/gl/device/PresentPacer.h"
#include "platform/gl/render/VertexLayout.h"

#include <SDL2/SDL.h>

#include <memory>

struct GLAdapter;
struct GLDisplay;
class GLIndexBuffer;
class GLVertexBuffer;
class MenuBarPainter;
class WindowOverlay;
struct Image;
class FixedFunctionRenderer;
struct GLRendererStats;

class GLDevice final : public DeviceBase
{
public:
    // Creates the context on `window` and the back buffer `parameters` describe (width and height
    // 0 when windowed: the window's drawable size, written back into `parameters`). A windowed
    // device has no refresh rate; a full-screen one takes a size (and rate, 0 for any) the adapter
    // lists. D3DERR_INVALIDCALL for a handle that is no live window, or parameters the adapter
    // does not offer; D3DERR_NOTAVAILABLE when the window was made without SDL_WINDOW_OPENGL or GL
    // refuses.
    static HRESULT Create(IDirect3D9* direct3D, const GLAdapter& adapter, UINT adapterIndex, HWND window,
                          DWORD behaviorFlags, D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device);

    HRESULT TestCooperativeLevel() override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    UINT GetAvailableTextureMem() override;
    HRESULT EvictManagedResources() override;
    // A new back buffer; buffers and textures of every pool and the context stay. State returns to
    // the defaults; bound objects stay bound. An open scene ends.
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    // Blits the back buffer onto the window's client area (below its menu bar), paints the menu bar
    // and swaps; a GL failure marks the device lost. IMMEDIATE swaps at once; DEFAULT and ONE wait
    // for one vertical refresh, TWO to FOUR (full screen only) for that many. Where the driver
    // returns from the swap without waiting, the device waits itself, to the refresh rate of the
    // mode (windowed: of the desktop).
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const void* dirtyRegion) override;

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) override;

    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    // Clears the viewport, or the given rectangles within it, counted from the top left.
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;

    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* vertexBuffer, UINT offset,
                            UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indexBuffer) override;

    // Draws check that the vertices they name lie inside the bound stream, and an indexed draw that
    // its indices do, so GL never reads past a buffer.
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                 UINT numVertices, UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                            UINT vertexStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                   UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                   const void* vertexData, UINT vertexStride) override;

    // ---- For the GL side of the platform layer ----
    void MakeCurrent();
    // Deletes a GL buffer of this device and tells the renderer its bindings may be gone.
    void DeleteBuffer(GLuint name);
    // The back buffer as top-down RGBA rows; see ReadBackBuffer in BackBufferImage.h.
    HRESULT ReadBack(Image* image);
    // The window as the next Present shows it; see ReadWindowImage in BackBufferImage.h.
    HRESULT ReadWindow(Image* image);
    // The renderer's counters, or null while the device has no renderer.
    const GLRendererStats* RendererStats() const;

private:
    GLDevice(IDirect3D9* direct3D, const GLAdapter& adapter, UINT adapterIndex, HWND owner,
             DWORD behaviorFlags);
    ~GLDevice() override;

    // Checks `parameters` against the adapter and fills in the window's size and the desktop format.
    HRESULT Complete(D3DPRESENT_PARAMETERS* parameters) const;
    bool IsBackBufferValid(const D3DPRESENT_PARAMETERS& parameters) const;
    bool IsDisplayValid(const D3DPRESENT_PARAMETERS& parameters) const;
    HRESULT Initialize(const D3DPRESENT_PARAMETERS& parameters);
    HRESULT ApplyPresentParameters(const D3DPRESENT_PARAMETERS& parameters);
    void ApplyPresentInterval(const D3DPRESENT_PARAMETERS& parameters);
    // Back from full screen to the window's own rectangle, before a windowed back buffer is sized.
    void LeaveFullscreen();
    void ClearRect(LONG x1, LONG y1, LONG x2, LONG y2, GLbitfield mask);
    HRESULT DrawBuffers(D3DPRIMITIVETYPE type, INT baseVertex, UINT firstVertex, UINT vertexCount,
                        UINT startIndex, UINT primitiveCount, bool indexed);
    bool IndicesFit(UINT startIndex, UINT indexCount, INT baseVertex) const;
    void InvalidateRendererState();
    // Draws the back buffer and the menu bar onto the window's framebuffer of the given size.
    void ComposeWindow(int windowWidth, int windowHeight);

    const GLAdapter& adapter;
    UINT adapterIndex;
    const GLDisplay& display;
    HWND owner;
    SDL_Window* window;
    SDL_GLContext context = nullptr;
    GLBackBuffer backBuffer;
    std::unique_ptr<FixedFunctionRenderer> renderer;
    std::unique_ptr<MenuBarPainter> menuPainter; // made with the first menu bar shown
    // The overlay last painted over the window, told when this context goes.
    WindowOverlay* paintedOverlay = nullptr;
    D3DPRESENT_PARAMETERS presentParameters{};
    bool inScene = false;
    int swapInterval = -1; // what the driver runs at, -1 before the first or after a refusal
    D3DFORMAT fullscreenFormat = D3DFMT_X8R8G8B8;
    PresentPacer pacer;

    // GL names of the bound buffers, looked up when they are bound so draws need no casts.
    GLuint streamName = 0;
    UINT streamSize = 0;
    GLVertexBuffer* boundStream = nullptr; // held through state.streamSource
    // The layout of the last draw's vertex format, for the palette entries its vertices name.
    DWORD drawFVF = ~0u;
    VertexLayout drawLayout = {};
    GLIndexBuffer* boundIndices = nullptr; // held through state.indices
};
