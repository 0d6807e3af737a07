#pragma once
// Vertex and index buffers kept in memory, usable by any device. A device that mirrors them
// elsewhere (a GL buffer object) derives from them and overrides OnUnlock to upload the range
// that was written.

#include "platform/d3d9/BufferMemory.h"
#include "platform/d3d9/D3D9.h"

template <class Interface> class DeviceBuffer : public RefCounted<Interface>
{
public:
    // The device that made the buffer, with a reference added.
    HRESULT GetDevice(IDirect3DDevice9** result) override
    {
        if (!result)
            return D3DERR_INVALIDCALL;
        *result = AddedRef(device);
        return S_OK;
    }
    void PreLoad() override {}

    // Maps a range of the buffer's memory; see BufferMemory::Lock.
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override
    {
        return memory.Lock(offset, size, data, flags);
    }
    // Ends a lock; after the last one the written range goes to OnUnlock.
    HRESULT Unlock() override
    {
        bool last = false;
        UINT begin = 0;
        UINT end = 0;
        const HRESULT result = memory.Unlock(&last, &begin, &end);
        if (SUCCEEDED(result) && last && begin < end)
            OnUnlock(begin, end);
        return result;
    }

    const BYTE* Bytes() const { return memory.Bytes(); }
    UINT Size() const { return memory.Size(); }

    // Makes the zero-filled storage of `length` bytes (and whatever a derived buffer mirrors it
    // with); false when it cannot be had.
    virtual bool Initialize(UINT length) { return memory.Allocate(length); }

protected:
    // Holds a reference on `owner` for the buffer's life.
    explicit DeviceBuffer(IDirect3DDevice9* owner) : device(owner) { device->AddRef(); }
    ~DeviceBuffer() override { device->Release(); }

    virtual void OnUnlock(UINT /*begin*/, UINT /*end*/) {}

    IDirect3DDevice9* Device() const { return device; }
    BufferMemory memory;

private:
    IDirect3DDevice9* device;
};

class MemoryVertexBuffer : public DeviceBuffer<IDirect3DVertexBuffer9>
{
public:
    // A zero-filled buffer of `length` bytes for `device`. D3DERR_INVALIDCALL for a null device or
    // result, a zero length or the scratch pool; E_OUTOFMEMORY when the memory cannot be had.
    static HRESULT Create(IDirect3DDevice9* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                          IDirect3DVertexBuffer9** vertexBuffer);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

protected:
    MemoryVertexBuffer(IDirect3DDevice9* device, DWORD usage, DWORD fvf, D3DPOOL pool);

private:
    DWORD usage;
    DWORD fvf;
    D3DPOOL pool;
};

class MemoryIndexBuffer : public DeviceBuffer<IDirect3DIndexBuffer9>
{
public:
    // As MemoryVertexBuffer::Create; `format` must be D3DFMT_INDEX16 or D3DFMT_INDEX32.
    static HRESULT Create(IDirect3DDevice9* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DIndexBuffer9** indexBuffer);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

    D3DFORMAT Format() const { return format; }
    UINT IndexSize() const { return format == D3DFMT_INDEX32 ? 4 : 2; }

protected:
    MemoryIndexBuffer(IDirect3DDevice9* device, DWORD usage, D3DFORMAT format, D3DPOOL pool);

private:
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
};

// Hands out a buffer just made with `new (std::nothrow)` once its storage is made: E_OUTOFMEMORY
// (and nothing handed out) when either failed.
template <class Buffer, class Interface>
HRESULT AdoptNewBuffer(Buffer* buffer, UINT length, Interface** result)
{
    if (!buffer)
        return E_OUTOFMEMORY;
    if (!buffer->Initialize(length))
    {
        buffer->Release();
        return E_OUTOFMEMORY;
    }
    *result = buffer;
    return S_OK;
}

// Argument checks shared by every device's CreateVertexBuffer and CreateIndexBuffer.
bool IsBufferRequestValid(IDirect3DDevice9* device, UINT length, D3DPOOL pool, const void* result);
bool IsIndexFormatValid(D3DFORMAT format);
