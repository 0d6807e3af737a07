/*
 * Keeps a GL buffer object in step with the CPU copy that the memory buffer base classes hold.
 * Create checks the request and makes the context current, Initialize allocates the copy and then
 * the GL buffer, and OnUnlock uploads the changed bytes. The same unlock refreshes what the draw
 * checks rely on: the vertex buffer forgets its palette scans, and the index buffer raises its
 * bound. PaletteEntries and IndicesFit read the CPU copy, so a draw needs no read back from GL.
 */
#include "platform/gl/device/GLBuffers.h"

#include "platform/gl/device/GLDevice.h"
#include "platform/gl/render/IndexBounds.h"

#include <algorithm>
#include <new>

namespace
{
// GL_COPY_WRITE_BUFFER is no binding the renderer tracks, and unlike the element array binding it
// belongs to no vertex array, so uploads leave the renderer's picture of GL state true.
GLuint MakeBuffer(const BYTE* bytes, UINT size)
{
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(size), bytes, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    // Running out of memory in glBufferData shows only through glGetError; the 0 returned for it
    // makes Initialize fail.
    const bool ok = glGetError() == GL_NO_ERROR;
    if (!ok)
    {
        glDeleteBuffers(1, &name);
        return 0;
    }
    return name;
}

void Upload(GLuint name, const BYTE* bytes, UINT size, UINT begin, UINT end)
{
    glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    // A change to the whole buffer respecifies its storage, which lets the driver supply fresh
    // memory instead of waiting for draws that still use the old contents.
    if (begin == 0 && end == size)
        glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(size), bytes, GL_DYNAMIC_DRAW);
    else
        glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(begin), GLsizeiptr(end - begin), bytes + begin);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}
} // namespace

HRESULT GLVertexBuffer::Create(GLDevice* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** vertexBuffer)
{
    if (vertexBuffer)
        *vertexBuffer = nullptr;
    if (!IsBufferRequestValid(device, length, pool, vertexBuffer))
        return D3DERR_INVALIDCALL;
    device->MakeCurrent();
    return AdoptNewBuffer(new (std::nothrow) GLVertexBuffer(device, usage, fvf, pool), length, vertexBuffer);
}

GLVertexBuffer* GLVertexBuffer::FromInterface(IDirect3DVertexBuffer9* buffer)
{
    return dynamic_cast<GLVertexBuffer*>(buffer);
}

bool GLVertexBuffer::Initialize(UINT length)
{
    if (!MemoryVertexBuffer::Initialize(length))
        return false;
    name = MakeBuffer(memory.Bytes(), memory.Size());
    return name != 0;
}

GLVertexBuffer::GLVertexBuffer(GLDevice* device, DWORD usage, DWORD fvf, D3DPOOL pool)
    : MemoryVertexBuffer(device, usage, fvf, pool), owner(device)
{
}

GLVertexBuffer::~GLVertexBuffer()
{
    // The name is still 0 when Initialize failed before a GL buffer existed.
    if (name)
        owner->DeleteBuffer(name);
}

void GLVertexBuffer::OnUnlock(UINT begin, UINT end)
{
    owner->MakeCurrent();
    Upload(name, memory.Bytes(), memory.Size(), begin, end);
    // The new bytes may hold other palette indices, so the remembered answers no longer count.
    for (PaletteQuery& query : paletteQueries)
        query.entries = 0;
}

// Looks for the layout among the remembered scans first, and otherwise reads the CPU copy and
// stores the answer.
UINT GLVertexBuffer::PaletteEntries(UINT offset, UINT stride, UINT elementOffset)
{
    for (const PaletteQuery& query : paletteQueries)
        if (query.entries != 0 && query.offset == offset && query.stride == stride &&
            query.elementOffset == elementOffset)
            return query.entries;
    const BYTE* bytes = memory.Bytes();
    const UINT64 size = memory.Size();
    BYTE largest = 0;
    // The test for stride >= 4 comes first because stride - 4 is unsigned and would wrap. The
    // 64-bit vertex offset keeps the loop's sum from wrapping near the top of the 32-bit range.
    if (stride >= 4 && elementOffset <= stride - 4)
        for (UINT64 vertex = offset; vertex + stride <= size; vertex += stride)
            for (UINT k = 0; k < 4; ++k)
                largest = std::max(largest, bytes[vertex + elementOffset + k]);
    // The four slots are reused in turn, so a fifth layout replaces the oldest scan.
    PaletteQuery& query = paletteQueries[nextPaletteQuery];
    nextPaletteQuery = (nextPaletteQuery + 1) % 4;
    // A largest byte of 5 gives 6 entries. Even a scan that finds no whole vertex stores 1, so 0
    // stays free to mark an unknown slot.
    query = {offset, stride, elementOffset, UINT(largest) + 1};
    return query.entries;
}

HRESULT GLIndexBuffer::Create(GLDevice* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** indexBuffer)
{
    if (indexBuffer)
        *indexBuffer = nullptr;
    if (!IsBufferRequestValid(device, length, pool, indexBuffer) || !IsIndexFormatValid(format))
        return D3DERR_INVALIDCALL;
    device->MakeCurrent();
    return AdoptNewBuffer(new (std::nothrow) GLIndexBuffer(device, usage, format, pool), length, indexBuffer);
}

GLIndexBuffer* GLIndexBuffer::FromInterface(IDirect3DIndexBuffer9* buffer)
{
    return dynamic_cast<GLIndexBuffer*>(buffer);
}

bool GLIndexBuffer::Initialize(UINT length)
{
    if (!MemoryIndexBuffer::Initialize(length))
        return false;
    name = MakeBuffer(memory.Bytes(), memory.Size());
    return name != 0;
}

GLIndexBuffer::GLIndexBuffer(GLDevice* device, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : MemoryIndexBuffer(device, usage, format, pool), owner(device)
{
}

GLIndexBuffer::~GLIndexBuffer()
{
    if (name)
        owner->DeleteBuffer(name);
}

void GLIndexBuffer::OnUnlock(UINT begin, UINT end)
{
    owner->MakeCurrent();
    Upload(name, memory.Bytes(), memory.Size(), begin, end);
    const UINT size = IndexSize();
    // The byte range is widened to whole indices: with 2-byte indices, bytes 3 to 5 touch indices
    // 1 and 2, so first is 1 and last is 3. The minimum leaves out a partial index at the end of
    // the buffer.
    const UINT last = std::min(memory.Size() / size, (end + size - 1) / size);
    const UINT first = begin / size;
    const UINT count = last > first ? last - first : 0;
    maxIndexBound = std::max(maxIndexBound, LargestIndex(memory.Bytes(), first, count, size));
}

bool GLIndexBuffer::IndicesFit(UINT start, UINT count, INT baseVertex, UINT64 vertexCount) const
{
    // The bound covers the whole buffer, so passing here proves the range fits without a scan. A
    // negative base could reach below vertex 0 and needs the smallest index as well.
    if (count == 0 || (baseVertex >= 0 && UINT64(baseVertex) + maxIndexBound < vertexCount))
        return true;
    const IndexBounds bounds = BoundsOfIndices(memory.Bytes(), start, count, IndexSize());
    return INT64(baseVertex) + bounds.smallest >= 0 &&
           INT64(baseVertex) + bounds.largest < INT64(vertexCount);
}
