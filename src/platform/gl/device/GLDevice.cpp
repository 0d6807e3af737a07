/*
 * Implements the Direct3D 9 device calls on an OpenGL context of its own, drawing into an
 * off-screen back buffer that Present copies to the window. Creation and Reset both run Complete,
 * which fills in and checks the present parameters, and then ApplyPresentParameters, which sets up
 * the display mode, back buffer, pacing and default state. The setters note the bound buffers, and
 * the draw calls check their ranges before handing a GLDrawCall to the renderer. Clear,
 * DeleteBuffer and ComposeWindow change GL state behind the renderer's cache, so they invalidate
 * it.
 */
#include "platform/gl/device/GLDevice.h"

#include "platform/d3d9/MemoryTexture.h"
#include "platform/gl/device/BackBufferImage.h"
#include "platform/gl/device/GLAdapter.h"
#include "platform/gl/device/GLBuffers.h"
#include "platform/gl/render/FixedFunctionRenderer.h"
#include "platform/gl/render/GLTexture.h"
#include "platform/ui/MenuBarPainter.h"
#include "platform/win/Window.h"
#include "platform/win/WindowObject.h"
#include "platform/win/WindowOverlay.h"

#include <algorithm>
#include <new>
#include <thread>
#include <vector>

namespace
{
constexpr UINT kMaxBackBufferCount = 3;

Uint32 SdlPixelFormat(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_R5G6B5:
        return SDL_PIXELFORMAT_RGB565;
    case D3DFMT_X1R5G5B5:
        return SDL_PIXELFORMAT_RGB555;
    default:
        // SDL's RGB888 takes 32 bits per pixel with an unused top byte, which matches X8R8G8B8.
        return SDL_PIXELFORMAT_RGB888;
    }
}

// Vertical refreshes per present: 0 for IMMEDIATE, 1 for DEFAULT and ONE, 2 to 4 for TWO to FOUR,
// -1 for a value that is no interval. A window shows every refresh, so it takes at most ONE.
int RefreshesPerPresent(UINT interval, bool windowed)
{
    switch (interval)
    {
    case D3DPRESENT_INTERVAL_IMMEDIATE:
        return 0;
    case D3DPRESENT_INTERVAL_DEFAULT:
    case D3DPRESENT_INTERVAL_ONE:
        return 1;
    case D3DPRESENT_INTERVAL_TWO:
        return windowed ? -1 : 2;
    case D3DPRESENT_INTERVAL_THREE:
        return windowed ? -1 : 3;
    case D3DPRESENT_INTERVAL_FOUR:
        return windowed ? -1 : 4;
    default:
        return -1;
    }
}

float Channel(D3DCOLOR color, int shift)
{
    // Shift 16 picks red out of 0xAARRGGBB: 0xFF804020 gives 0x80, which is 128 / 255, about
    // 0.502.
    return float((color >> shift) & 0xFF) / 255.0f;
}

// The vertex range [first, first + count) of a stream must lie inside its buffer.
bool VerticesFit(UINT64 offset, UINT64 first, UINT64 count, UINT64 stride, UINT64 size)
{
    // With offset 24, first 2, count 3 and stride 12 the stream needs 24 + 5 * 12 = 84 bytes.
    return offset + (first + count) * stride <= size;
}
} // namespace

// Builds the device in two steps, a constructor that touches no GL and an Initialize that can
// fail. The caller's parameters are written back only on success, so a refused request leaves them
// as they were.
HRESULT GLDevice::Create(IDirect3D9* direct3D, const GLAdapter& adapter, UINT adapterIndex, HWND window,
                         DWORD behaviorFlags, D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device)
{
    if (device)
        *device = nullptr;
    // The constructor dereferences both the window and the adapter's display, so they have to be
    // checked before it runs.
    if (!IsWindow(window) || !window->sdlWindow || !parameters || !device || !adapter.Display(adapterIndex))
        return D3DERR_INVALIDCALL;
    // SDL decides at window creation whether a window can carry a GL context, so one made without
    // the flag is refused here.
    if (!(SDL_GetWindowFlags(window->sdlWindow) & SDL_WINDOW_OPENGL))
        return D3DERR_NOTAVAILABLE;
    auto* created = new (std::nothrow) GLDevice(direct3D, adapter, adapterIndex, window, behaviorFlags);
    if (!created)
        return E_OUTOFMEMORY;
    D3DPRESENT_PARAMETERS completed = *parameters;
    HRESULT result = created->Complete(&completed);
    if (SUCCEEDED(result))
        result = created->Initialize(completed);
    if (FAILED(result))
    {
        // Release runs the destructor, which copes with a device at whatever stage Initialize
        // stopped, even before there was a context.
        created->Release();
        return result;
    }
    *parameters = created->presentParameters;
    *device = created;
    return S_OK;
}

HRESULT GLDevice::TestCooperativeLevel()
{
    return CooperativeLevel();
}

HRESULT GLDevice::GetDeviceCaps(D3DCAPS9* caps)
{
    if (!caps)
        return D3DERR_INVALIDCALL;
    adapter.FillCaps(caps);
    caps->AdapterOrdinal = adapterIndex;
    return S_OK;
}

HRESULT GLDevice::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode)
{
    if (swapChain != 0 || !mode)
        return D3DERR_INVALIDCALL;
    // A window leaves the desktop mode in place, so that is the mode reported. In full screen the
    // refresh rate is the one Complete settled on, not the 0 a caller may have passed.
    if (presentParameters.Windowed)
        *mode = display.desktop;
    else
        *mode = D3DDISPLAYMODE{presentParameters.BackBufferWidth, presentParameters.BackBufferHeight,
                               presentParameters.FullScreen_RefreshRateInHz, fullscreenFormat};
    return S_OK;
}

// SDL counts RAM in MiB, so shifting by 19 instead of 20 gives half of it in bytes. With 1024 MiB
// the result is 512 MiB; with 8192 MiB the half is 4 GiB and the cap of 0x80000000 applies, which
// still fits a UINT.
UINT GLDevice::GetAvailableTextureMem()
{
    // Core GL has no such query; the GL implementation draws from system memory, half of which
    // is a fair answer, kept below 2 GiB as the 32-bit result of the original suggests.
    const UINT64 halfRam = UINT64(std::max(SDL_GetSystemRAM(), 0)) << 19;
    return UINT(std::min<UINT64>(halfRam, 0x80000000u));
}

HRESULT GLDevice::EvictManagedResources()
{
    return S_OK;
}

// Changes the back buffer and display mode while the context and its textures and buffers live on.
// The parameters go through the same completion and checks as at creation.
HRESULT GLDevice::Reset(D3DPRESENT_PARAMETERS* parameters)
{
    if (!parameters)
        return D3DERR_INVALIDCALL;
    const HRESULT allowed = CheckResetAllowed();
    if (FAILED(allowed))
        return allowed;
    // This has to come before Complete, which takes a zero back buffer size from the window's
    // drawable area. While the window is still full screen, that would be the size of the display
    // mode.
    if (parameters->Windowed)
        LeaveFullscreen();
    D3DPRESENT_PARAMETERS completed = *parameters;
    HRESULT result = Complete(&completed);
    if (SUCCEEDED(result))
        result = ApplyPresentParameters(completed);
    if (FAILED(result))
    {
        // A failed reset leaves the device waiting for one that succeeds.
        MarkLost();
        return result;
    }
    // The loss is cleared only once the new back buffer stands, so a device that failed on the way
    // keeps reporting that it needs a reset.
    ClearLoss();
    *parameters = presentParameters;
    return S_OK;
}

// Shows the whole back buffer in the device's own window; partial, redirected or region-limited
// presents are refused. The call may sleep after the swap to keep to the requested interval.
HRESULT GLDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                          const void* dirtyRegion)
{
    if (sourceRect || destRect || destWindowOverride || dirtyRegion)
        return D3DERR_INVALIDCALL;
    if (PresentMustFail())
        return D3DERR_DEVICELOST;
    MakeCurrent();
    int windowWidth = 0;
    int windowHeight = 0;
    // The size is asked for at each present, so a window resized since the last one gets the
    // picture scaled to its new size.
    SDL_GL_GetDrawableSize(window, &windowWidth, &windowHeight);
    // Errors left by earlier calls are drained first, so the check after the swap does not take an
    // old out-of-memory error for a loss of the device.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    ComposeWindow(windowWidth, windowHeight);
    // The two clock readings enclose the swap, so the pacer sees how long the driver itself waited
    // and can answer with the time still to be slept.
    const PresentPacer::Clock::time_point swapStart = PresentPacer::Clock::now();
    SDL_GL_SwapWindow(window);
    const GLenum error = glGetError();
    const PresentPacer::Clock::duration wait = pacer.AfterSwap(swapStart, PresentPacer::Clock::now());
    if (wait > PresentPacer::Clock::duration::zero())
        std::this_thread::sleep_for(wait);
    if (error == GL_OUT_OF_MEMORY || error == GL_CONTEXT_LOST)
    {
        // The loss is recorded as well as returned, so the device stays lost until a Reset
        // succeeds.
        MarkLost();
        return D3DERR_DEVICELOST;
    }
    return S_OK;
}

HRESULT GLDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* /*sharedHandle*/)
{
    // Block-compressed data would go to the driver as it is, so without the S3TC extension these
    // formats are refused up front.
    if (IsBlockCompressed(format) && !adapter.s3tc)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    return CreateGLTexture(this, width, height, levels, usage, format, pool, texture);
}

HRESULT GLDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** vertexBuffer, HANDLE* /*sharedHandle*/)
{
    return GLVertexBuffer::Create(this, length, usage, fvf, pool, vertexBuffer);
}

HRESULT GLDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** indexBuffer, HANDLE* /*sharedHandle*/)
{
    return GLIndexBuffer::Create(this, length, usage, format, pool, indexBuffer);
}

HRESULT GLDevice::BeginScene()
{
    // Scenes do not nest: a second BeginScene without an EndScene fails. ApplyPresentParameters
    // clears the flag, so a Reset in the middle of a scene starts over outside one.
    if (inScene)
        return D3DERR_INVALIDCALL;
    inScene = true;
    return S_OK;
}

HRESULT GLDevice::EndScene()
{
    if (!inScene)
        return D3DERR_INVALIDCALL;
    inScene = false;
    return S_OK;
}

// Clears the given rectangles, or the whole target when count is 0, through the scissor test so
// that the viewport limits them as Direct3D requires. One mask gathers the requested buffers, and
// ClearRect then clears them together.
HRESULT GLDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                        DWORD stencil)
{
    const DWORD known = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
    if (flags == 0 || (flags & ~known) || (count > 0 && !rects))
        return D3DERR_INVALIDCALL;
    // Asking to clear depth or stencil that the back buffer does not have fails the whole call,
    // before the colour is touched.
    if (((flags & D3DCLEAR_ZBUFFER) && !backBuffer.HasDepth()) ||
        ((flags & D3DCLEAR_STENCIL) && !backBuffer.HasStencil()))
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET)
    {
        mask |= GL_COLOR_BUFFER_BIT;
        // GL clears obey the write masks, whereas a Direct3D clear ignores the write render
        // states. The colour, depth and stencil masks are therefore opened for the buffers being
        // cleared.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(Channel(color, 16), Channel(color, 8), Channel(color, 0), Channel(color, 24));
    }
    if (flags & D3DCLEAR_ZBUFFER)
    {
        mask |= GL_DEPTH_BUFFER_BIT;
        glDepthMask(GL_TRUE);
        // Depth is clamped to the 0 to 1 range that GL's normalized depth buffers hold.
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
    }
    if (flags & D3DCLEAR_STENCIL)
    {
        mask |= GL_STENCIL_BUFFER_BIT;
        glStencilMask(0xFFFFFFFF);
        glClearStencil(GLint(stencil));
    }
    glEnable(GL_SCISSOR_TEST);
    if (count == 0 || !rects)
        ClearRect(0, 0, LONG(backBuffer.Width()), LONG(backBuffer.Height()), mask);
    for (DWORD i = 0; rects && i < count; ++i)
        ClearRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2, mask);
    glDisable(GL_SCISSOR_TEST);
    // The masks and the scissor test were set without the renderer's knowledge, and a later draw
    // that trusted its cache could write with the wrong masks.
    InvalidateRendererState();
    return S_OK;
}

// Keeps the GL name and size of the stream's buffer beside the base class state, so a draw need
// not cast again. When the base class refuses the call, the earlier binding stays in both places.
HRESULT GLDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* vertexBuffer, UINT offset, UINT stride)
{
    const HRESULT result = DeviceBase::SetStreamSource(stream, vertexBuffer, offset, stride);
    if (SUCCEEDED(result))
    {
        GLVertexBuffer* buffer = GLVertexBuffer::FromInterface(vertexBuffer);
        boundStream = buffer;
        // With no buffer, or one that is not a GLVertexBuffer, the name becomes 0 and DrawBuffers
        // refuses to draw.
        streamName = buffer ? buffer->Name() : 0;
        streamSize = buffer ? buffer->Size() : 0;
    }
    return result;
}

HRESULT GLDevice::SetIndices(IDirect3DIndexBuffer9* indexBuffer)
{
    const HRESULT result = DeviceBase::SetIndices(indexBuffer);
    GLIndexBuffer* buffer = GLIndexBuffer::FromInterface(indexBuffer);
    boundIndices = buffer;
    return result;
}

HRESULT GLDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount)
{
    return DrawBuffers(type, 0, startVertex, UINT(VertexCountForPrimitives(type, primitiveCount)), 0,
                       primitiveCount, false);
}

// The caller's vertex range is shifted by the base before it is checked: base 100, minimum 4 and 8
// vertices mean vertices 104 to 111.
HRESULT GLDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                       UINT numVertices, UINT startIndex, UINT primitiveCount)
{
    // The sum is formed in 64 bits because the base may be negative; a range that starts before
    // vertex 0 is refused.
    if (numVertices == 0 || INT64(baseVertexIndex) + minVertexIndex < 0)
        return D3DERR_INVALIDCALL;
    return DrawBuffers(type, baseVertexIndex, UINT(INT64(baseVertexIndex) + minVertexIndex), numVertices,
                       startIndex, primitiveCount, true);
}

// Draws straight from the caller's memory, so the buffer range checks of DrawBuffers do not apply
// and vertexData must hold all the vertices the primitives need.
HRESULT GLDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                                  UINT vertexStride)
{
    if (!IsDrawValid(type, primitiveCount) || !vertexData || vertexStride == 0)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    const HRESULT result = renderer->DrawUser(state, type, primitiveCount, vertexData, vertexStride);
    // Direct3D leaves stream 0 unset after a draw from user memory. A program has to bind its
    // vertex buffer again before the next DrawPrimitive.
    SetStreamSource(0, nullptr, 0, 0);
    return result;
}

HRESULT GLDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                         UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                         const void* vertexData, UINT vertexStride)
{
    if (!IsDrawValid(type, primitiveCount) || numVertices == 0 || !indexData || !vertexData ||
        vertexStride == 0 || !IsIndexFormatValid(indexFormat))
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    const UINT indexBytes = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    const HRESULT result = renderer->DrawUserIndexed(state, type, minVertexIndex, numVertices, primitiveCount,
                                                     indexData, indexBytes, vertexData, vertexStride);
    SetStreamSource(0, nullptr, 0, 0);
    // The indexed form unsets the index buffer too, again as Direct3D defines it.
    SetIndices(nullptr);
    return result;
}

// Switching contexts is costly, so SDL is asked to do it only when another context, or none, is
// current on this thread.
void GLDevice::MakeCurrent()
{
    if (SDL_GL_GetCurrentContext() != context)
        SDL_GL_MakeCurrent(window, context);
}

// Buffer objects call this from their destructors, at a moment when another context may be
// current.
void GLDevice::DeleteBuffer(GLuint name)
{
    MakeCurrent();
    glDeleteBuffers(1, &name);
    // GL may hand the freed name to the next buffer. A cache that still held it would take the new
    // buffer for one already bound.
    InvalidateRendererState();
}

// Resizes the image to the back buffer and reads it in one piece. Rows need no flipping because
// the back buffer stores its top row first, as Image does.
HRESULT GLDevice::ReadBack(Image* image)
{
    if (!image)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    const GLsizei width = backBuffer.Width();
    const GLsizei height = backBuffer.Height();
    image->width = UINT(width);
    image->height = UINT(height);
    image->rgba.assign(size_t(width) * size_t(height) * 4, 0);
    backBuffer.ResolveForRead();
    // Alignment 1 keeps rows tightly packed. An alignment of 8 would pad a row of 3 pixels from 12
    // to 16 bytes and break the offsets Pixel computes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image->rgba.data());
    // Reading may have left the resolve framebuffer bound. Clear binds no framebuffer itself, so
    // the back buffer has to be in place again.
    glBindFramebuffer(GL_FRAMEBUFFER, backBuffer.DrawFramebuffer());
    return glGetError() == GL_NO_ERROR ? S_OK : D3DERR_DRIVERINTERNALERROR;
}

HRESULT GLDevice::ReadWindow(Image* image)
{
    if (!image)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    // Composing draws into the window's hidden framebuffer without swapping, so the picture can be
    // read while the screen stays unchanged.
    ComposeWindow(width, height);
    image->width = UINT(width);
    image->height = UINT(height);
    image->rgba.assign(size_t(width) * size_t(height) * 4, 0);
    std::vector<BYTE> row(size_t(width) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The window's framebuffer holds its bottom row first.
    for (int y = 0; y < height; ++y)
        glReadPixels(0, height - 1 - y, width, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                     image->rgba.data() + size_t(y) * size_t(width) * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, backBuffer.DrawFramebuffer());
    return glGetError() == GL_NO_ERROR ? S_OK : D3DERR_DRIVERINTERNALERROR;
}

// Builds the window's picture from the bottom layer up: scene, overlay, menu bar. Present and
// ReadWindow share it, so what ReadWindow returns is what a present at that moment would show.
void GLDevice::ComposeWindow(int windowWidth, int windowHeight)
{
    const int bar = GetMenuBarHeight(owner);
    // In a window 630 pixels high with a 30 pixel bar, the scene gets 600 rows. GL counts window
    // rows from the bottom, so the strip left free is at the top. The maximum keeps the height
    // from going negative in a window smaller than its bar.
    backBuffer.BlitToWindow(windowWidth, std::max(windowHeight - bar, 0));
    WindowOverlay* overlay = GetWindowOverlay(owner);
    // With nothing to paint over the scene, the renderer's cached state is kept.
    if (bar == 0 && !overlay)
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The overlay lies over the scene and under the menu bar's open popups.
    if (overlay)
    {
        overlay->Paint(windowWidth, windowHeight);
        // The destructor needs to know which overlay made GL objects in this context.
        paintedOverlay = overlay;
    }
    if (bar != 0)
    {
        // The painter is made at the first composition that has a bar, so a window without a menu
        // does without one.
        if (!menuPainter)
            menuPainter = std::make_unique<MenuBarPainter>();
        menuPainter->Paint(owner, windowWidth, windowHeight);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, backBuffer.DrawFramebuffer());
    // ImGui leaves GL state the renderer's cache does not know about.
    InvalidateRendererState();
}

const GLRendererStats* GLDevice::RendererStats() const
{
    // The result is null until Initialize has made the renderer.
    return renderer ? &renderer->Stats() : nullptr;
}

// Only stores what Create has already checked. The context and the renderer are made later in
// Initialize, where a failure can be returned.
GLDevice::GLDevice(IDirect3D9* direct3D, const GLAdapter& adapter, UINT adapterIndex, HWND owner,
                   DWORD behaviorFlags)
    : DeviceBase(direct3D, behaviorFlags), adapter(adapter), adapterIndex(adapterIndex),
      display(*adapter.Display(adapterIndex)), owner(owner), window(owner->sdlWindow)
{
}

// Frees the GL objects while their context is still current, and deletes the context last.
GLDevice::~GLDevice()
{
    // Without a context, Initialize stopped at its first step and there is nothing of GL's to
    // free.
    if (!context)
        return;
    MakeCurrent();
    // An overlay that painted here keeps GL objects of this context; they go with it.
    if (paintedOverlay && GetWindowOverlay(owner) == paintedOverlay)
        paintedOverlay->ReleaseGraphics();
    menuPainter.reset();
    // Shutdown also runs for a renderer whose Initialize failed.
    if (renderer)
        renderer->Shutdown();
    renderer.reset();
    backBuffer.Destroy();
    // The context is unbound before it is deleted, so the thread is not left with a deleted
    // context as its current one.
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
}

// Replaces the values a caller may leave at 0 or unknown, then checks the result as a whole. It
// works on the copy made by Create or Reset and changes nothing in the device, so a refusal has no
// effect on the current display.
HRESULT GLDevice::Complete(D3DPRESENT_PARAMETERS* parameters) const
{
    if (parameters->Windowed)
    {
        int width = 0;
        int height = 0;
        SDL_GL_GetDrawableSize(window, &width, &height);
        // The client area lies below the window's menu bar.
        height -= GetMenuBarHeight(owner);
        // An 800 by 630 drawable with a 30 pixel bar gives an 800 by 600 back buffer. At least 1
        // is used, because a window with no client area left would otherwise fail the size check.
        if (parameters->BackBufferWidth == 0)
            parameters->BackBufferWidth = UINT(std::max(width, 1));
        if (parameters->BackBufferHeight == 0)
            parameters->BackBufferHeight = UINT(std::max(height, 1));
        if (parameters->BackBufferFormat == D3DFMT_UNKNOWN)
            parameters->BackBufferFormat = D3DFMT_X8R8G8B8;
    }
    else if (parameters->FullScreen_RefreshRateInHz == 0)
    {
        // The display runs at some rate; the mode's is the one GetDisplayMode reports.
        parameters->FullScreen_RefreshRateInHz =
            display.RefreshRateOf(parameters->BackBufferWidth, parameters->BackBufferHeight);
    }
    // Direct3D treats a count of 0 as 1, and the caller gets the corrected number back.
    if (parameters->BackBufferCount == 0)
        parameters->BackBufferCount = 1;
    // RefreshesPerPresent returns -1 for a value that is no interval, and for TWO to FOUR in a
    // window, so these are refused before anything is changed.
    const bool valid = IsBackBufferValid(*parameters) && IsDisplayValid(*parameters) &&
                       RefreshesPerPresent(parameters->PresentationInterval, parameters->Windowed) >= 0;
    return valid ? S_OK : D3DERR_INVALIDCALL;
}

// Checks the size, format, count, swap effect, multisampling and depth format against what the
// adapter offers. The sample count found here is dropped; ApplyPresentParameters looks it up
// again.
bool GLDevice::IsBackBufferValid(const D3DPRESENT_PARAMETERS& parameters) const
{
    UINT samples = 0;
    const UINT maxSize = UINT(adapter.maxTextureSize);
    // Direct3D allows multisampling only with the DISCARD swap effect, hence the extra condition
    // below.
    const bool multisampled = parameters.MultiSampleType != D3DMULTISAMPLE_NONE;
    return parameters.BackBufferWidth > 0 && parameters.BackBufferHeight > 0 &&
           parameters.BackBufferWidth <= maxSize && parameters.BackBufferHeight <= maxSize &&
           IsBackBufferFormat(parameters.BackBufferFormat) &&
           parameters.BackBufferCount <= kMaxBackBufferCount &&
           parameters.SwapEffect >= D3DSWAPEFFECT_DISCARD && parameters.SwapEffect <= D3DSWAPEFFECT_COPY &&
           (!multisampled || parameters.SwapEffect == D3DSWAPEFFECT_DISCARD) &&
           adapter.SamplesFor(parameters.MultiSampleType, parameters.MultiSampleQuality, &samples) &&
           (!parameters.EnableAutoDepthStencil ||
            adapter.SupportsDepthFormat(parameters.AutoDepthStencilFormat));
}

bool GLDevice::IsDisplayValid(const D3DPRESENT_PARAMETERS& parameters) const
{
    // A window keeps the desktop's rate; a full-screen back buffer takes one of the listed modes.
    if (parameters.Windowed)
        return parameters.FullScreen_RefreshRateInHz == 0;
    // If Complete found no mode of this size, the rate is still 0, which would match any rate, but
    // the size itself is not listed and the request fails.
    return display.HasMode(parameters.BackBufferWidth, parameters.BackBufferHeight,
                           parameters.FullScreen_RefreshRateInHz);
}

// The order matters: the renderer needs a current context to initialize, and the back buffer made
// by ApplyPresentParameters needs one too. A failure simply returns, and Create then releases
// whatever was made so far.
HRESULT GLDevice::Initialize(const D3DPRESENT_PARAMETERS& parameters)
{
    context = CreateCoreContext(window);
    if (!context)
        return D3DERR_NOTAVAILABLE;
    renderer.reset(new (std::nothrow) FixedFunctionRenderer());
    if (!renderer)
        return E_OUTOFMEMORY;
    if (!renderer->Initialize())
        return D3DERR_NOTAVAILABLE;
    return ApplyPresentParameters(parameters);
}

// Puts completed parameters into effect for both Initialize and Reset. The window and display
// change first, then the back buffer is replaced, and the parameters are recorded only after that
// has succeeded.
HRESULT GLDevice::ApplyPresentParameters(const D3DPRESENT_PARAMETERS& parameters)
{
    MakeCurrent();
    if (!parameters.Windowed)
    {
        // The display switches to the listed mode of that size and rate; the window moves onto
        // the adapter's display first, so a second display goes full screen where it stands.
        fullscreenFormat = D3DFMT_X8R8G8B8;
        // The search finds the pixel format of the chosen mode, for example R5G6B5, which both SDL
        // and GetDisplayMode need. Without a match the 32-bit format set above stands.
        for (const D3DDISPLAYMODE& listed : display.modes)
        {
            if (listed.Width == parameters.BackBufferWidth && listed.Height == parameters.BackBufferHeight &&
                listed.RefreshRate == parameters.FullScreen_RefreshRateInHz)
            {
                fullscreenFormat = listed.Format;
                break;
            }
        }
        SDL_Rect bounds{};
        // The window is moved only when it is on another display, since SDL goes full screen on
        // the display the window is on.
        if (SDL_GetDisplayBounds(display.sdlIndex, &bounds) == 0 &&
            SDL_GetWindowDisplayIndex(window) != display.sdlIndex)
            SDL_SetWindowPosition(window, bounds.x, bounds.y);
        SDL_DisplayMode mode{SdlPixelFormat(fullscreenFormat), int(parameters.BackBufferWidth),
                             int(parameters.BackBufferHeight), int(parameters.FullScreen_RefreshRateInHz),
                             nullptr};
        // The mode has to be set before the switch, because SDL_WINDOW_FULLSCREEN changes the
        // display to the mode stored with the window.
        SDL_SetWindowDisplayMode(window, &mode);
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN);
    }
    else if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)
    {
        // Reset has already left full screen by this point, so this serves a windowed device
        // created on a window that is still full screen.
        SDL_SetWindowFullscreen(window, 0);
    }

    UINT samples = 0;
    // The result can be ignored because Complete has already accepted this type and quality.
    adapter.SamplesFor(parameters.MultiSampleType, parameters.MultiSampleQuality, &samples);
    // A format of 0 tells the back buffer to have no depth, and the same test tells ResetState
    // below whether there is a depth buffer.
    const GLenum depthFormat =
        parameters.EnableAutoDepthStencil ? DepthInternalFormat(parameters.AutoDepthStencilFormat) : 0;
    if (!backBuffer.Create(GLsizei(parameters.BackBufferWidth), GLsizei(parameters.BackBufferHeight),
                           GLsizei(samples), ColorInternalFormat(parameters.BackBufferFormat), depthFormat))
        return D3DERR_NOTAVAILABLE;

    ApplyPresentInterval(parameters);

    presentParameters = parameters;
    inScene = false;
    // Direct3D puts the device state back to its defaults on a reset, with the viewport covering
    // the new back buffer.
    ResetState(parameters.BackBufferWidth, parameters.BackBufferHeight, depthFormat != 0);
    InvalidateRendererState();
    return S_OK;
}

// Goes back to a window before Reset measures it; a device that is already windowed is left alone.
void GLDevice::LeaveFullscreen()
{
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN))
        return;
    SDL_SetWindowFullscreen(window, 0);
    // SDL puts the window back where it was before full screen; the window layer's rectangle,
    // which the program set while the display was switched, is where it belongs now.
    const RECT& rect = owner->rect;
    SDL_SetWindowSize(window, int(rect.right - rect.left), int(rect.bottom - rect.top));
    SDL_SetWindowPosition(window, int(rect.left), int(rect.top));
}

// Splits the wait between driver and pacer. If the driver takes the interval, its swap does the
// waiting; otherwise the pacer gets the full period and is told that the driver is not keeping it.
void GLDevice::ApplyPresentInterval(const D3DPRESENT_PARAMETERS& parameters)
{
    const int refreshes = RefreshesPerPresent(parameters.PresentationInterval, parameters.Windowed != FALSE);
    bool driverAccepted = false;
    if (adapter.swapControl)
    {
        // An interval already in effect is not set again. After a refusal swapInterval holds -1,
        // which equals no valid count, so the next call tries the driver again.
        if (refreshes != swapInterval)
            driverAccepted = SDL_GL_SetSwapInterval(refreshes) == 0;
        else
            driverAccepted = true;
        // A driver that takes 1 but not more still waits once per present; the pacer adds the rest.
        if (!driverAccepted && refreshes > 1)
            SDL_GL_SetSwapInterval(1);
        swapInterval = driverAccepted ? refreshes : -1;
    }
    // A window is shown at the desktop's rate. In full screen the rate is that of the mode
    // Complete chose.
    const UINT rate =
        parameters.Windowed ? display.desktop.RefreshRate : parameters.FullScreen_RefreshRateInHz;
    // One refresh at 60 Hz is a period of about 16.7 ms, and two are about 33.3 ms. IMMEDIATE, or
    // an unknown rate of 0, gives a zero period.
    const auto period = refreshes > 0 && rate > 0
                            ? std::chrono::duration_cast<PresentPacer::Clock::duration>(
                                  std::chrono::duration<double>(double(refreshes) / double(rate)))
                            : PresentPacer::Clock::duration::zero();
    pacer.SetPeriod(period, driverAccepted);
}

void GLDevice::ClearRect(LONG x1, LONG y1, LONG x2, LONG y2, GLbitfield mask)
{
    // Only the part inside the viewport is cleared; both count rows from the top, as the back
    // buffer stores them.
    const D3DVIEWPORT9& viewport = state.viewport;
    // With a 640 by 480 viewport at the origin, a rectangle from x 600 to 700 is cut to 600 to
    // 640.
    const LONG left = std::max(x1, LONG(viewport.X));
    const LONG top = std::max(y1, LONG(viewport.Y));
    const LONG right = std::min<LONG>(x2, LONG(viewport.X + viewport.Width));
    const LONG bottom = std::min<LONG>(y2, LONG(viewport.Y + viewport.Height));
    // An empty intersection has to stop here, as glScissor rejects a negative width or height.
    if (left >= right || top >= bottom)
        return;
    glScissor(left, top, right - left, bottom - top);
    glClear(mask);
}

// Common path of the two draws from bound buffers. The cheap state checks run first, then the
// vertex range, then the indices, so a refused draw has issued no GL call. For an indexed draw,
// firstVertex and vertexCount describe the range the caller declared and serve the check alone.
HRESULT GLDevice::DrawBuffers(D3DPRIMITIVETYPE type, INT baseVertex, UINT firstVertex, UINT vertexCount,
                              UINT startIndex, UINT primitiveCount, bool indexed)
{
    const UINT stride = state.streamStride;
    if (!IsDrawValid(type, primitiveCount) || streamName == 0 || stride == 0 || (indexed && !boundIndices))
        return D3DERR_INVALIDCALL;
    if (!VerticesFit(state.streamOffset, firstVertex, vertexCount, stride, streamSize))
        return D3DERR_INVALIDCALL;
    // The declared vertex range is the caller's word, so the indices themselves are checked too.
    // This runs after the test above because it relies on a bound index buffer and a stride that
    // is not 0.
    if (indexed && !IndicesFit(startIndex, UINT(VertexCountForPrimitives(type, primitiveCount)), baseVertex))
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    // The layout depends on the FVF code alone, so it is worked out again only when that code
    // changes.
    if (drawFVF != state.fvf)
    {
        drawLayout = VertexLayout::FromFVF(state.fvf);
        drawFVF = state.fvf;
    }
    // Vertices that carry blend indices get a count of the palette entries they can name; other
    // draws pass 0. The vertex buffer remembers its answer, so repeated draws of one layout do not
    // scan again.
    const UINT paletteEntries =
        drawLayout.valid && drawLayout.hasIndices && boundStream
            ? boundStream->PaletteEntries(state.streamOffset, stride, drawLayout.indicesOffset)
            : 0u;
    // An indexed draw passes 0 as its first vertex because baseVertex already does the shifting;
    // passing both would describe the offset twice.
    const GLDrawCall call{type,
                          streamName,
                          state.streamOffset,
                          stride,
                          indexed ? boundIndices->Name() : 0u,
                          indexed ? boundIndices->IndexSize() : 0u,
                          startIndex,
                          baseVertex,
                          indexed ? 0u : firstVertex,
                          primitiveCount,
                          paletteEntries};
    return renderer->Draw(state, call);
}

bool GLDevice::IndicesFit(UINT startIndex, UINT indexCount, INT baseVertex) const
{
    // GL reads whatever an index names, so an index past the stream would read past the buffer.
    if ((UINT64(startIndex) + indexCount) * boundIndices->IndexSize() > boundIndices->Size())
        return false;
    // A 100 byte stream read from offset 10 with stride 12 holds 90 / 12 = 7 whole vertices. An
    // offset at or past the end gives 0 instead of wrapping below zero.
    const UINT64 streamVertices =
        streamSize > state.streamOffset ? (streamSize - state.streamOffset) / state.streamStride : 0;
    return boundIndices->IndicesFit(startIndex, indexCount, baseVertex, streamVertices);
}

void GLDevice::InvalidateRendererState()
{
    // The test matters while the device is only partly built or being torn down, when there is no
    // renderer.
    if (renderer)
        renderer->InvalidateState();
}
