/*
 * Builds the memory-backed vertex and index buffers and reports their descriptions. Both Create
 * functions take the same path: clear the caller's result, check the arguments, construct without
 * throwing, then let AdoptNewBuffer allocate the storage before the pointer is handed out. A
 * constructor only stores parameters, so a buffer has no bytes until Initialize has run, and
 * GetDesc takes the size from that storage.
 */
#include "platform/d3d9/DeviceBuffer.h"

#include <new>

bool IsBufferRequestValid(IDirect3DDevice9* device, UINT length, D3DPOOL pool, const void* result)
{
    const bool poolValid = pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED || pool == D3DPOOL_SYSTEMMEM;
    // The result pointer is only tested for null, which is why one const void* parameter can serve
    // both buffer types.
    return device && result && length > 0 && poolValid;
}

bool IsIndexFormatValid(D3DFORMAT format)
{
    return format == D3DFMT_INDEX16 || format == D3DFMT_INDEX32;
}

HRESULT MemoryVertexBuffer::Create(IDirect3DDevice9* device, UINT length, DWORD usage, DWORD fvf,
                                   D3DPOOL pool, IDirect3DVertexBuffer9** vertexBuffer)
{
    // Cleared ahead of the checks, so a caller that ignores a failure is left with null and not a
    // stale pointer.
    if (vertexBuffer)
        *vertexBuffer = nullptr;
    if (!IsBufferRequestValid(device, length, pool, vertexBuffer))
        return D3DERR_INVALIDCALL;
    // With nothrow a failed allocation arrives as null, which AdoptNewBuffer turns into
    // E_OUTOFMEMORY.
    return AdoptNewBuffer(new (std::nothrow) MemoryVertexBuffer(device, usage, fvf, pool), length,
                          vertexBuffer);
}

HRESULT MemoryVertexBuffer::QueryInterface(REFIID riid, void** object)
{
    return QueryAmong(riid, object, {&IID_IDirect3DResource9, &IID_IDirect3DVertexBuffer9});
}

HRESULT MemoryVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = D3DVERTEXBUFFER_DESC{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, memory.Size(), fvf};
    return S_OK;
}

MemoryVertexBuffer::MemoryVertexBuffer(IDirect3DDevice9* device, DWORD usage, DWORD fvf, D3DPOOL pool)
    : DeviceBuffer(device), usage(usage), fvf(fvf), pool(pool)
{
}

HRESULT MemoryIndexBuffer::Create(IDirect3DDevice9* device, UINT length, DWORD usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DIndexBuffer9** indexBuffer)
{
    if (indexBuffer)
        *indexBuffer = nullptr;
    // Fixing the format here lets IndexSize treat whatever is not D3DFMT_INDEX32 as two bytes.
    if (!IsBufferRequestValid(device, length, pool, indexBuffer) || !IsIndexFormatValid(format))
        return D3DERR_INVALIDCALL;
    return AdoptNewBuffer(new (std::nothrow) MemoryIndexBuffer(device, usage, format, pool), length,
                          indexBuffer);
}

HRESULT MemoryIndexBuffer::QueryInterface(REFIID riid, void** object)
{
    return QueryAmong(riid, object, {&IID_IDirect3DResource9, &IID_IDirect3DIndexBuffer9});
}

HRESULT MemoryIndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = D3DINDEXBUFFER_DESC{format, D3DRTYPE_INDEXBUFFER, usage, pool, memory.Size()};
    return S_OK;
}

MemoryIndexBuffer::MemoryIndexBuffer(IDirect3DDevice9* device, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : DeviceBuffer(device), usage(usage), format(format), pool(pool)
{
}
