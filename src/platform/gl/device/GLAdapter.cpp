/*
 * Finds out once what the GL driver and the displays can do, then answers Direct3D capability
 * questions from the stored results. The first GLAdapter::Get runs Probe, which opens a hidden
 * window with a context, fills in the driver limits, formats, sample counts and display modes, and
 * tears it all down again. The query methods then read those fields without touching GL or SDL.
 * The format and context helpers at the end do not depend on the probed data.
 */
#include "platform/gl/device/GLAdapter.h"

#include "platform/gl/render/FixedFunctionRenderer.h"
#include "platform/gl/render/GLExtensions.h"

#include <algorithm>
#include <cstdio>

namespace
{
#ifndef GL_MAX_TEXTURE_MAX_ANISOTROPY
constexpr GLenum GL_MAX_TEXTURE_MAX_ANISOTROPY = 0x84FF;
#endif

// The position in this table is also the index into GLAdapter::depthFormats, so the probe loop and
// SupportsDepthFormat must share the order.
constexpr D3DFORMAT kDepthFormats[4] = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D32};

int DepthFormatIndex(D3DFORMAT format)
{
    for (int i = 0; i < 4; ++i)
        if (kDepthFormats[i] == format)
            return i;
    return -1;
}

// True when a framebuffer with a colour renderbuffer and, if `depthFormat` is not 0, a depth
// renderbuffer, both with exactly `samples` samples (0: single-sampled), is complete.
bool IsFramebufferComplete(GLenum depthFormat, GLsizei samples)
{
    GLuint framebuffer = 0;
    GLuint renderbuffers[2] = {};
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(2, renderbuffers);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, 16, 16);
    GLint actualSamples = 0;
    // GL may grant more samples than were asked for. If a request for 3 yields 4, the comparison
    // at the end rejects 3, so a count is listed only when it is met exactly.
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &actualSamples);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
    if (depthFormat != 0)
    {
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, depthFormat, 16, 16);
        // The packed format carries stencil too and needs the combined attachment point; the
        // others hold depth alone.
        const GLenum attachment =
            depthFormat == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, renderbuffers[1]);
    }
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(2, renderbuffers);
    glDeleteFramebuffers(1, &framebuffer);
    // A refused format or sample count is an expected answer here, so its GL errors are drained
    // before later code can mistake them for its own.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    return complete && actualSamples == samples;
}

// The Direct3D display format of an SDL pixel format; D3DFMT_UNKNOWN for one no adapter lists.
D3DFORMAT DisplayFormat(Uint32 pixelFormat)
{
    // Depths of 24 bits and more share one Direct3D format, so several SDL formats can end up as
    // the same mode.
    if (SDL_BITSPERPIXEL(pixelFormat) >= 24)
        return D3DFMT_X8R8G8B8;
    if (pixelFormat == SDL_PIXELFORMAT_RGB565)
        return D3DFMT_R5G6B5;
    if (pixelFormat == SDL_PIXELFORMAT_RGB555)
        return D3DFMT_X1R5G5B5;
    return D3DFMT_UNKNOWN;
}

// SDL reports 0 when the driver does not know the rate (the offscreen driver, Xvfb); a Direct3D
// adapter always names one, and callers drop modes below 60 Hz, so an unknown rate reads as 60.
UINT RefreshRate(int sdlRate)
{
    return sdlRate > 0 ? UINT(sdlRate) : GLAdapter::kUnknownRefreshRate;
}

GLDisplay ProbeDisplay(int index)
{
    GLDisplay display{index, {}, {}};
    SDL_DisplayMode desktop{};
    const D3DFORMAT desktopFormat =
        SDL_GetDesktopDisplayMode(index, &desktop) == 0 ? DisplayFormat(desktop.format) : D3DFMT_UNKNOWN;
    // A desktop that SDL cannot report, or whose format has no Direct3D match, becomes 1024x768 in
    // X8R8G8B8 at the default rate, so `desktop` is filled in either way.
    if (desktopFormat != D3DFMT_UNKNOWN && desktop.w > 0 && desktop.h > 0)
        display.desktop = D3DDISPLAYMODE{UINT(desktop.w), UINT(desktop.h), RefreshRate(desktop.refresh_rate),
                                         desktopFormat};
    else
        display.desktop = D3DDISPLAYMODE{1024, 768, GLAdapter::kUnknownRefreshRate, D3DFMT_X8R8G8B8};
    // SDL returns a negative count on error; the loop then does not run and the desktop stands in
    // as the one mode.
    const int count = SDL_GetNumDisplayModes(index);
    for (int i = 0; i < count; ++i)
    {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(index, i, &mode) != 0 || mode.w <= 0 || mode.h <= 0 ||
            DisplayFormat(mode.format) == D3DFMT_UNKNOWN)
            continue;
        const D3DDISPLAYMODE entry{UINT(mode.w), UINT(mode.h), RefreshRate(mode.refresh_rate),
                                   DisplayFormat(mode.format)};
        // Compares after conversion: a size listed once with and once without an alpha channel
        // turns into two equal X8R8G8B8 entries, of which the first is kept.
        const bool known = std::any_of(display.modes.begin(), display.modes.end(),
                                       [&](const D3DDISPLAYMODE& m)
                                       {
                                           return m.Width == entry.Width && m.Height == entry.Height &&
                                                  m.RefreshRate == entry.RefreshRate &&
                                                  m.Format == entry.Format;
                                       });
        if (!known)
            display.modes.push_back(entry);
    }
    // Drivers without a mode list (the offscreen one) still have the desktop.
    if (display.modes.empty())
        display.modes.push_back(display.desktop);
    // Smallest first, as a display driver lists them.
    std::sort(display.modes.begin(), display.modes.end(),
              [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b)
              {
                  // By width, then height, then rate: 800x600 at 60, 800x600 at 75, 1024x768 at
                  // 60. The format is not compared, so modes that differ only in it come in no
                  // fixed order. RefreshRateOf depends on the rates rising.
                  if (a.Width != b.Width)
                      return a.Width < b.Width;
                  if (a.Height != b.Height)
                      return a.Height < b.Height;
                  return a.RefreshRate < b.RefreshRate;
              });
    return display;
}

void ProbeDisplayModes(GLAdapter& adapter)
{
    const int count = SDL_GetNumVideoDisplays();
    for (int index = 0; index < count; ++index)
        adapter.displays.push_back(ProbeDisplay(index));
    // A video driver that names no display still draws somewhere: one adapter on a default desktop.
    if (adapter.displays.empty())
        adapter.displays.push_back(ProbeDisplay(0));
}

// Needs a current context, since it asks GL for everything but the swap interval, and that call
// works on the current context too.
void ProbeContext(GLAdapter& adapter)
{
    // Names longer than the fixed buffers are cut off, still with a terminating zero.
    std::snprintf(adapter.renderer, sizeof adapter.renderer, "%s",
                  reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::snprintf(adapter.version, sizeof adapter.version, "%s",
                  reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &adapter.maxTextureSize);
    glGetIntegerv(GL_MAX_SAMPLES, &adapter.maxSamples);
    // Stays at 1 without either extension, which FillCaps takes as no anisotropic filtering.
    adapter.maxAnisotropy = 1.0f;
    if (HasGLExtension("GL_EXT_texture_filter_anisotropic") ||
        HasGLExtension("GL_ARB_texture_filter_anisotropic"))
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &adapter.maxAnisotropy);
    adapter.s3tc = HasGLExtension("GL_EXT_texture_compression_s3tc");
    adapter.clipControl = HasClipControl();
    // Asking for an interval of 1 is the test itself; the next call turns waiting off again.
    adapter.swapControl = SDL_GL_SetSwapInterval(1) == 0;
    SDL_GL_SetSwapInterval(0);

    for (int i = 0; i < 4; ++i)
        adapter.depthFormats[i] = IsFramebufferComplete(DepthInternalFormat(kDepthFormats[i]), 0);
    adapter.sampleCountCount = 0;
    // Tries each count from 2 to the driver's maximum until the array is full. A driver that
    // grants exactly 2, 4 and 8 leaves {2, 4, 8} and a count of 3; the index in this rising list
    // serves as the quality level in SamplesFor.
    for (GLint samples = 2;
         samples <= adapter.maxSamples && adapter.sampleCountCount < GLAdapter::kMaxSampleCounts; ++samples)
        if (IsFramebufferComplete(GL_DEPTH24_STENCIL8, samples))
            adapter.sampleCounts[adapter.sampleCountCount++] = UINT(samples);
    while (glGetError() != GL_NO_ERROR)
    {
    }
}

// Succeeds only with a core context that also has clip control. The display modes are read while
// the video subsystem is still up, and the context goes before its window.
bool Probe(GLAdapter& adapter)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? CreateCoreContext(window) : nullptr;
    if (context)
    {
        ProbeContext(adapter);
        ProbeDisplayModes(adapter);
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(context);
    }
    if (window)
        SDL_DestroyWindow(window);
    // SDL counts the initialisations of a subsystem, so this undoes the one above and leaves video
    // running if the program had already started it.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The context is deleted by now; its pointer is merely compared with null to tell whether
    // creation worked.
    return context != nullptr && adapter.clipControl;
}
} // namespace

// Both statics are set up on the first call, `adapter` first because Probe fills it. The outcome
// is kept for the life of the process, so a failed probe is not tried again and later calls also
// return null.
const GLAdapter* GLAdapter::Get()
{
    static GLAdapter adapter{};
    static const bool available = Probe(adapter);
    return available ? &adapter : nullptr;
}

bool GLAdapter::SupportsDepthFormat(D3DFORMAT format) const
{
    const int index = DepthFormatIndex(format);
    // An unlisted format has index -1 and must be turned away before the array is read.
    return index >= 0 && depthFormats[index];
}

// Translates a Direct3D multisample request into a GL sample count, with 0 for none. Given counts
// {2, 4, 8}, NONMASKABLE at quality 1 gives 4, the four-sample type at quality 0 gives 4 as well,
// and the three-sample type fails. Where a multisampled type fails, `*samples` is left untouched.
bool GLAdapter::SamplesFor(D3DMULTISAMPLE_TYPE type, DWORD quality, UINT* samples) const
{
    if (type == D3DMULTISAMPLE_NONE)
    {
        *samples = 0;
        return quality == 0;
    }
    if (type == D3DMULTISAMPLE_NONMASKABLE)
    {
        if (quality >= sampleCountCount)
            return false;
        *samples = sampleCounts[quality];
        return true;
    }
    // A type that names its sample count has a single quality level, 0.
    if (quality != 0)
        return false;
    for (UINT i = 0; i < sampleCountCount; ++i)
        if (sampleCounts[i] == UINT(type))
        {
            *samples = sampleCounts[i];
            return true;
        }
    return false;
}

// The number of valid quality values, 0 meaning unsupported. NONMASKABLE has one for each probed
// count; D3DMULTISAMPLE_NONE gives 1, because SamplesFor accepts it at quality 0.
DWORD GLAdapter::QualityLevels(D3DMULTISAMPLE_TYPE type) const
{
    if (type == D3DMULTISAMPLE_NONMASKABLE)
        return sampleCountCount;
    UINT samples = 0;
    return SamplesFor(type, 0, &samples) ? 1 : 0;
}

// A refresh rate of 0 matches a mode of the right size at any rate.
bool GLDisplay::HasMode(UINT width, UINT height, UINT refreshRate) const
{
    return std::any_of(modes.begin(), modes.end(),
                       [&](const D3DDISPLAYMODE& mode)
                       {
                           return mode.Width == width && mode.Height == height &&
                                  (refreshRate == 0 || mode.RefreshRate == refreshRate);
                       });
}

// Returns the first match, which is the lowest rate because the modes are sorted: a size listed at
// 60 and 75 gives 60. An unlisted size gives 0.
UINT GLDisplay::RefreshRateOf(UINT width, UINT height) const
{
    for (const D3DDISPLAYMODE& mode : modes)
        if (mode.Width == width && mode.Height == height)
            return mode.RefreshRate;
    return 0;
}

bool GLDisplay::IsDisplayFormat(D3DFORMAT format) const
{
    return std::any_of(modes.begin(), modes.end(),
                       [&](const D3DDISPLAYMODE& mode) { return mode.Format == format; });
}

// The pointer refers to an element of `displays`, so it holds as long as that vector is not
// changed; an ordinal past the end gives null.
const GLDisplay* GLAdapter::Display(UINT adapter) const
{
    return adapter < displays.size() ? &displays[adapter] : nullptr;
}

// Works in layers: everything is zeroed so that whatever is not set reads as unsupported, then
// come the adapter's own values, then the pipeline's, and last the corrections for this driver.
// Those corrections have to follow the pipeline's call, since they change fields it fills.
void GLAdapter::FillCaps(D3DCAPS9* caps) const
{
    *caps = D3DCAPS9{};
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->AdapterOrdinal = 0;
    caps->Caps2 = D3DCAPS2_CANAUTOGENMIPMAP | D3DCAPS2_DYNAMICTEXTURES;
    // Every interval: where the driver cannot wait for the display, the device paces its presents
    // to the refresh rate itself.
    caps->PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE |
                                  D3DPRESENT_INTERVAL_TWO | D3DPRESENT_INTERVAL_THREE |
                                  D3DPRESENT_INTERVAL_FOUR;
    caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_PUREDEVICE |
                    D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_TEXTUREVIDEOMEMORY |
                    D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_EXECUTESYSTEMMEMORY |
                    D3DDEVCAPS_TLVERTEXSYSTEMMEMORY;
    caps->MaxTextureWidth = DWORD(maxTextureSize);
    caps->MaxTextureHeight = DWORD(maxTextureSize);
    caps->MaxTextureRepeat = 8192;
    caps->MaxTextureAspectRatio = DWORD(maxTextureSize);
    caps->MaxVertexW = 1e10f;
    caps->LineCaps = D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND;
    caps->MaxPointSize = 64.0f;
    caps->MaxPrimitiveCount = 0x00FFFFFF;
    caps->MaxVertexIndex = 0x00FFFFFF;
    caps->MaxStreams = 1;
    caps->MaxStreamStride = 255;
    caps->MasterAdapterOrdinal = 0;
    caps->AdapterOrdinalInGroup = 0;
    caps->NumberOfAdaptersInGroup = 1;
    caps->NumSimultaneousRTs = 1;
    // Alpha testing and the scissor state are not drawn by the pipeline, so neither is claimed
    // (AlphaCmpCaps stays 0). The rest of what a draw honours is the pipeline's to say.
    FixedFunctionRenderer::FillCaps(caps);
    caps->ShadeCaps |= D3DPSHADECAPS_ALPHAGOURAUDBLEND;
    // Takes the smaller of the pipeline's and the driver's limits: a driver at 1 brings the result
    // to 1, whatever the pipeline offers.
    caps->MaxAnisotropy = std::min(caps->MaxAnisotropy, DWORD(maxAnisotropy));
    if (caps->MaxAnisotropy <= 1)
    {
        caps->MaxAnisotropy = 1;
        // With a limit of 1 the filter and raster flags must go too, or the caps would offer a
        // filter that the limit rules out.
        caps->TextureFilterCaps &= ~(D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC);
        caps->RasterCaps &= ~D3DPRASTERCAPS_ANISOTROPY;
    }
}

// Returns 0 for a format that is not a listed depth format, the same value IsFramebufferComplete
// reads as no depth buffer.
GLenum DepthInternalFormat(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_D16:
        return GL_DEPTH_COMPONENT16;
    case D3DFMT_D24X8:
        return GL_DEPTH_COMPONENT24;
    case D3DFMT_D24S8:
        return GL_DEPTH24_STENCIL8;
    case D3DFMT_D32:
        return GL_DEPTH_COMPONENT32;
    default:
        return 0;
    }
}

bool IsBackBufferFormat(D3DFORMAT format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8;
}

// X8R8G8B8 gets storage without alpha, which GL reads as fully opaque. Every format but A8R8G8B8
// lands there, so this does not reject what IsBackBufferFormat would.
GLenum ColorInternalFormat(D3DFORMAT format)
{
    return format == D3DFMT_A8R8G8B8 ? GL_RGBA8 : GL_RGB8;
}

// Asks for a 3.3 core context that shares no objects with the current one. SDL reads the
// attributes at creation, so they must be set first, and they stay set for contexts created later.
// On success the new context is current, which ProbeContext relies on; on failure the result is
// null.
SDL_GLContext CreateCoreContext(SDL_Window* window)
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    return SDL_GL_CreateContext(window);
}
