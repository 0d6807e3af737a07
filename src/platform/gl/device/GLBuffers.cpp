#include "platform/gl/device/GLBuffers.h"

#include "platform/gl/device/GLDevice.h"

#include <algorithm>
#include <cstring>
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
    const bool ok = glGetError() == GL_NO_ERROR;
    if (!ok)
    {
        glDeleteBuffers(1, &name);
        return 0;
    }
    return name;
}

template <class Index> UINT ReadIndexAs(const BYTE* bytes, UINT position)
{
    Index value = 0;
    std::memcpy(&value, bytes + size_t(position) * sizeof(Index), sizeof(Index));
    return value;
}

UINT ReadIndex(const BYTE* bytes, UINT position, UINT indexSize)
{
    return indexSize == 4 ? ReadIndexAs<UINT>(bytes, position) : ReadIndexAs<WORD>(bytes, position);
}

// The largest of the indices [first, last); typed so the loop runs without a branch per index.
template <class Index> UINT LargestIndexAs(const BYTE* bytes, UINT first, UINT last)
{
    UINT largest = 0;
    for (UINT position = first; position < last; ++position)
        largest = std::max(largest, ReadIndexAs<Index>(bytes, position));
    return largest;
}

UINT LargestIndex(const BYTE* bytes, UINT first, UINT last, UINT indexSize)
{
    return indexSize == 4 ? LargestIndexAs<UINT>(bytes, first, last)
                          : LargestIndexAs<WORD>(bytes, first, last);
}

void Upload(GLuint name, const BYTE* bytes, UINT size, UINT begin, UINT end)
{
    glBindBuffer(GL_COPY_WRITE_BUFFER, name);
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
    if (name)
        owner->DeleteBuffer(name);
}

void GLVertexBuffer::OnUnlock(UINT begin, UINT end)
{
    owner->MakeCurrent();
    Upload(name, memory.Bytes(), memory.Size(), begin, end);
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
    const UINT last = std::min(memory.Size() / size, (end + size - 1) / size);
    maxIndexBound = std::max(maxIndexBound, LargestIndex(memory.Bytes(), begin / size, last, size));
}

bool GLIndexBuffer::IndicesFit(UINT start, UINT count, INT baseVertex, UINT64 vertexCount) const
{
    if (baseVertex >= 0 && UINT64(baseVertex) + maxIndexBound < vertexCount)
        return true;
    const UINT size = IndexSize();
    for (UINT position = start; position < start + count; ++position)
    {
        const INT64 vertex = INT64(baseVertex) + ReadIndex(memory.Bytes(), position, size);
        if (vertex < 0 || UINT64(vertex) >= vertexCount)
            return false;
    }
    return true;
}
