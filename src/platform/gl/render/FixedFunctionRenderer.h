#pragma once
// The Direct3D 9 fixed-function pipeline on OpenGL 3.3 core: transforms, vertex blending, per-vertex
// lighting, texture stage 0, samplers, fill, cull and depth states, all read from a DeviceState at
// each draw. The GL device owns the context, the back buffer and the vertex and index buffers; it
// hands each draw here.
//
// Framebuffer orientation. The renderer draws the image upside down in GL terms: row 0 of the bound
// framebuffer (GL's bottom row) holds the top row of the Direct3D image, so the framebuffer's
// memory order is Direct3D's. Consequences for the device:
//  - a Direct3D rectangle (viewport, clear rectangle, scissor) maps unchanged: x and y from the
//    framebuffer's row 0, no flip by the target height;
//  - read-back with glReadPixels yields top-down rows as they are;
//  - showing the image on a window flips it once, for instance glBlitFramebuffer with the source
//    rows swapped (srcY0 = height, srcY1 = 0).
// The renderer sets glViewport and glDepthRange itself from DeviceState::viewport at every draw.
// Clockwise triangles on screen are front faces, as in Direct3D.
//
// GL state. The renderer remembers the GL state it set, so that a draw changes only what differs:
// the program, vertex array, array and element buffers, texture unit 0 and sampler unit 0 bindings,
// uniform buffer bindings, viewport, depth range, depth test, depth mask and function, culling,
// front face, polygon mode, point size, clip control, blending and scissor test (both off). Code
// that changes any of these outside the renderer (a clear, a present, a blit) calls InvalidateState
// before the next draw.

#include "platform/d3d9/DeviceState.h"
#include "platform/gl/render/GL.h"

#include <memory>

// One draw as the device hands it over: where the vertices (stream 0) and indices live in GL, and
// which of them to draw. The vertex layout comes from DeviceState::fvf.
struct GLDrawCall
{
    D3DPRIMITIVETYPE primitiveType;
    GLuint vertexBuffer; // GL buffer holding stream 0
    UINT vertexOffset;   // byte offset of vertex 0 in it (the stream offset)
    UINT stride;         // bytes from one vertex to the next
    GLuint indexBuffer;  // 0 for a non-indexed draw
    UINT indexSize;      // 2 or 4 bytes per index
    UINT startIndex;     // first index used (indexed draws)
    INT baseVertex;      // added to every index (indexed draws)
    UINT startVertex;    // first vertex used (non-indexed draws)
    UINT primitiveCount;
    // Palette entries the draw's vertices can name (one more than their largest blend index); 0
    // when not known, which makes an indexed blended draw take the whole palette.
    UINT paletteEntries;
};

// How the per-draw uniform data (bone palette, matrices, material and lights) reaches GL.
struct UniformUpload
{
    static constexpr UINT kDefaultRingBytes = 16u << 20;

    // True: written into one ring buffer at a fresh offset per change, mapped unsynchronised and
    // bound by range, so that no draw waits for the GPU or makes the driver copy a buffer in use.
    // False: glBufferSubData into one buffer per block, rewritten in place (the earlier way, kept
    // so that benchmarks and tests can compare both in one run).
    bool ring = true;
    UINT ringBytes = kDefaultRingBytes;
};

// What the renderer did since Initialize, for benchmarks and tests.
struct GLRendererStats
{
    UINT64 glCalls;         // every GL call the renderer issued, draws included
    UINT64 draws;           // GL draw calls
    UINT64 programSwitches; // glUseProgram calls
    UINT programsBuilt;     // distinct programs compiled and linked
    UINT64 uniformBytes;    // bytes of uniform data written to GL
};

struct GLFunctions;

class FixedFunctionRenderer
{
public:
    // Caps the renderer lives up to; the device reports these.
    static constexpr DWORD kMaxActiveLights = 8;
    static constexpr DWORD kMaxVertexBlendMatrices = 4;
    static constexpr DWORD kMaxVertexBlendMatrixIndex = 255;
    static constexpr DWORD kMaxAnisotropy = 16;

    FixedFunctionRenderer();
    ~FixedFunctionRenderer();
    FixedFunctionRenderer(const FixedFunctionRenderer&) = delete;
    FixedFunctionRenderer& operator=(const FixedFunctionRenderer&) = delete;

    // Makes the GL objects the renderer needs (vertex array, uniform buffers, samplers, stream buffer)
    // in the current context. False when the context lacks what the renderer needs; Shutdown is then
    // still safe.
    bool Initialize();
    // Deletes every GL object of the renderer, with the context that Initialize saw current. Safe to
    // repeat.
    void Shutdown();

    // Draws with every state of `state` in force, into the framebuffer bound. D3DERR_INVALIDCALL for a
    // primitive type or FVF the pipeline cannot draw (XYZRHW, a zero FVF), an index size other than
    // 2 or 4, or a zero stride; nothing is drawn then.
    HRESULT Draw(const DeviceState& state, const GLDrawCall& call);

    // DrawPrimitiveUP and DrawIndexedPrimitiveUP: the vertices (and indices) are copied from user
    // memory into a stream buffer of the renderer, then drawn as Draw does. `indexSize` is 2 or 4;
    // vertices minVertexIndex .. minVertexIndex + vertexCount − 1 are copied.
    HRESULT DrawUser(const DeviceState& state, D3DPRIMITIVETYPE type, UINT primitiveCount,
                     const void* vertices, UINT stride);
    HRESULT DrawUserIndexed(const DeviceState& state, D3DPRIMITIVETYPE type, UINT minVertexIndex,
                            UINT vertexCount, UINT primitiveCount, const void* indices, UINT indexSize,
                            const void* vertices, UINT stride);

    // Forgets the GL state the renderer believes is set; the next draw sets everything again.
    void InvalidateState();

    const GLRendererStats& Stats() const;

    // Fills the caps fields that describe this pipeline: lights, vertex blending, texture filtering
    // and addressing, anisotropy, cull and depth compare caps, FVF texture coordinate sets.
    static void FillCaps(D3DCAPS9* caps);

    // The upload every renderer of the process uses from its next draw on; the default is the ring.
    static void SetUniformUpload(const UniformUpload& upload);
    static UniformUpload GetUniformUpload();

    // Replaces the GL entry points the renderer calls (benchmarks count or drop calls with this).
    // Null returns to GLFunctions::Active().
    void UseFunctions(const GLFunctions* functions);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
