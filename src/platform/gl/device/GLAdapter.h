#pragma once
// What the GL implementation behind SDL offers, probed once per process on a hidden window: the
// limits, the depth formats and sample counts a framebuffer object accepts, and the display modes.
// The Direct3D object answers its checks and caps from this.

#include "platform/d3d9/D3D9.h"
#include "platform/gl/render/GL.h"

#include <SDL2/SDL.h>

#include <vector>

// One display SDL sees: an adapter of the Direct3D object.
struct GLDisplay
{
    int sdlIndex;
    D3DDISPLAYMODE desktop;
    std::vector<D3DDISPLAYMODE> modes; // distinct, smallest first; at least the desktop

    // True when `width` × `height` at `refreshRate` (0: any) is one of `modes`, the sizes a full
    // screen back buffer may take.
    bool HasMode(UINT width, UINT height, UINT refreshRate) const;
    // The rate of the first listed mode of that size, 0 when there is none.
    UINT RefreshRateOf(UINT width, UINT height) const;
    // A format the display's modes run in.
    bool IsDisplayFormat(D3DFORMAT format) const;
};

struct GLAdapter
{
    static constexpr UINT kMaxSampleCounts = 8;
    // The refresh rate reported for a display whose rate SDL does not know.
    static constexpr UINT kUnknownRefreshRate = 60;

    char renderer[256];
    char version[128];
    GLint maxTextureSize;
    GLint maxSamples;
    float maxAnisotropy; // 1 without anisotropic filtering
    bool s3tc;
    bool clipControl;
    bool swapControl; // the driver accepted a swap interval of 1
    // Sample counts above 1 at which a colour and depth framebuffer is complete, ascending.
    UINT sampleCounts[kMaxSampleCounts];
    UINT sampleCountCount;
    bool depthFormats[4]; // D16, D24X8, D24S8, D32 in that order, as complete framebuffers
    // Every display SDL lists, in its order; at least one.
    std::vector<GLDisplay> displays;

    // The display of an adapter number, null past the last.
    const GLDisplay* Display(UINT adapter) const;

    // The adapter of this process, probed on first use; null when SDL has no video or no GL 3.3
    // core context can be made.
    static const GLAdapter* Get();

    bool SupportsDepthFormat(D3DFORMAT format) const;
    // GL samples for a Direct3D multisample type and quality: 0 for none, or the count; false when
    // the pair is not offered. NONMASKABLE quality q selects the q-th supported count.
    bool SamplesFor(D3DMULTISAMPLE_TYPE type, DWORD quality, UINT* samples) const;
    // Quality levels of a multisample type: 1 for a supported count, the number of counts for
    // NONMASKABLE, 0 when not offered.
    DWORD QualityLevels(D3DMULTISAMPLE_TYPE type) const;
    // The caps of the device on this adapter.
    void FillCaps(D3DCAPS9* caps) const;
};

// The GL internal format of a depth-stencil format the adapter knows, 0 otherwise.
GLenum DepthInternalFormat(D3DFORMAT format);
// The back-buffer formats the device renders into: X8R8G8B8 and A8R8G8B8.
bool IsBackBufferFormat(D3DFORMAT format);
GLenum ColorInternalFormat(D3DFORMAT format);

// Makes an OpenGL 3.3 core context on `window` (which SDL made with SDL_WINDOW_OPENGL) and makes
// it current; null when the driver refuses.
SDL_GLContext CreateCoreContext(SDL_Window* window);
