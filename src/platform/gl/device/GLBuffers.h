#pragma once
// Vertex and index buffers of the GL device: a GL buffer object mirrored by a CPU copy in every
// pool, so a managed buffer survives anything and a lock can read back what was written. Unlock
// uploads the range written through the locks.

#include "platform/d3d9/DeviceBuffer.h"
#include "platform/gl/render/GL.h"

class GLDevice;

class GLVertexBuffer final : public MemoryVertexBuffer
{
public:
    // As IDirect3DDevice9::CreateVertexBuffer, on `device`'s context.
    static HRESULT Create(GLDevice* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                          IDirect3DVertexBuffer9** vertexBuffer);
    // The buffer when it is one of these, null otherwise.
    static GLVertexBuffer* FromInterface(IDirect3DVertexBuffer9* buffer);

    bool Initialize(UINT length) override;
    GLuint Name() const { return name; }

    // One more than the largest of the four bytes at `elementOffset` of every whole vertex of
    // `stride` bytes from `offset` on: the palette entries a blended draw of these vertices can
    // name. Remembered for a few layouts until the next unlock, so steady frames scan nothing.
    UINT PaletteEntries(UINT offset, UINT stride, UINT elementOffset);

private:
    GLVertexBuffer(GLDevice* device, DWORD usage, DWORD fvf, D3DPOOL pool);
    ~GLVertexBuffer() override;
    void OnUnlock(UINT begin, UINT end) override;

    struct PaletteQuery
    {
        UINT offset, stride, elementOffset;
        UINT entries; // 0: not known
    };

    GLDevice* owner;
    GLuint name = 0;
    PaletteQuery paletteQueries[4] = {};
    UINT nextPaletteQuery = 0;
};

class GLIndexBuffer final : public MemoryIndexBuffer
{
public:
    static HRESULT Create(GLDevice* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DIndexBuffer9** indexBuffer);
    // The buffer when it is one of these, null otherwise.
    static GLIndexBuffer* FromInterface(IDirect3DIndexBuffer9* buffer);

    bool Initialize(UINT length) override;
    GLuint Name() const { return name; }

    // True when every index of [start, start + count), plus `baseVertex`, names one of the first
    // `vertexCount` vertices, so a draw reads nothing outside its vertex buffer. The range itself
    // must lie inside this buffer.
    bool IndicesFit(UINT start, UINT count, INT baseVertex, UINT64 vertexCount) const;

private:
    GLIndexBuffer(GLDevice* device, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~GLIndexBuffer() override;
    void OnUnlock(UINT begin, UINT end) override;

    GLDevice* owner;
    GLuint name = 0;
    // No index of the buffer exceeds this. Raised over every written range, never lowered, so
    // checking a draw against it is quick and a draw it does not clear is checked index by index.
    UINT maxIndexBound = 0;
};
