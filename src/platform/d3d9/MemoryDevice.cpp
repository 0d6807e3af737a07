/*
 * Implements a device that keeps state and makes resources but has no display or renderer behind
 * it. Create copies the caller's caps into the new device, and GetDeviceCaps answers from that
 * copy. The resource methods pass the device itself to in-memory textures and buffers. Calls that
 * need a screen or a scene fail at once, without reading their arguments or writing their outputs.
 */
#include "platform/d3d9/MemoryDevice.h"

#include "platform/d3d9/DeviceBuffer.h"
#include "platform/d3d9/MemoryTexture.h"

#include <new>

HRESULT MemoryDevice::Create(const D3DCAPS9& caps, DWORD behaviorFlags, IDirect3DDevice9** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    *device = new (std::nothrow) MemoryDevice(caps, behaviorFlags);
    // When allocation fails, the caller's pointer has already been overwritten with null, unlike
    // AdoptNewBuffer, which leaves it alone on failure.
    return *device ? S_OK : E_OUTOFMEMORY;
}

MemoryDevice::MemoryDevice(const D3DCAPS9& caps, DWORD behaviorFlags)
    : DeviceBase(nullptr, behaviorFlags), caps(caps)
{
    // Transforms, materials and the like read back as Direct3D's defaults, as on any new device.
    ResetState(1, 1, false);
}

HRESULT MemoryDevice::TestCooperativeLevel()
{
    return S_OK;
}

HRESULT MemoryDevice::GetDeviceCaps(D3DCAPS9* result)
{
    if (!result)
        return D3DERR_INVALIDCALL;
    *result = caps;
    return S_OK;
}

HRESULT MemoryDevice::GetDisplayMode(UINT, D3DDISPLAYMODE*)
{
    return D3DERR_INVALIDCALL;
}

// The figure is constant, so creating textures does not lower it.
UINT MemoryDevice::GetAvailableTextureMem()
{
    return 0x7FFFFFFF;
}

HRESULT MemoryDevice::EvictManagedResources()
{
    return S_OK;
}

// Refusing leaves the device state as it was; the defaults are set by the constructor.
HRESULT MemoryDevice::Reset(D3DPRESENT_PARAMETERS*)
{
    return D3DERR_INVALIDCALL;
}

HRESULT MemoryDevice::Present(const RECT*, const RECT*, HWND, const void*)
{
    return D3DERR_INVALIDCALL;
}

HRESULT MemoryDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                    D3DPOOL pool, IDirect3DTexture9** texture, HANDLE*)
{
    return MemoryTexture::Create(this, width, height, levels, usage, format, pool, texture);
}

// The buffer holds a reference on this device, so the device outlives it even after the caller's
// own release. The shared handle is ignored, not refused.
HRESULT MemoryDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                         IDirect3DVertexBuffer9** vertexBuffer, HANDLE*)
{
    return MemoryVertexBuffer::Create(this, length, usage, fvf, pool, vertexBuffer);
}

HRESULT MemoryDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DIndexBuffer9** indexBuffer, HANDLE*)
{
    return MemoryIndexBuffer::Create(this, length, usage, format, pool, indexBuffer);
}

HRESULT MemoryDevice::BeginScene()
{
    return D3DERR_INVALIDCALL;
}

HRESULT MemoryDevice::EndScene()
{
    return D3DERR_INVALIDCALL;
}

HRESULT MemoryDevice::Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD)
{
    return D3DERR_INVALIDCALL;
}

HRESULT MemoryDevice::DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT)
{
    return D3DERR_INVALIDCALL;
}

HRESULT MemoryDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE, INT, UINT, UINT, UINT, UINT)
{
    return D3DERR_INVALIDCALL;
}

// Fails even for valid vertex data, so callers cannot use the result to check their arguments.
HRESULT MemoryDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT)
{
    return D3DERR_INVALIDCALL;
}

HRESULT MemoryDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT,
                                             const void*, UINT)
{
    return D3DERR_INVALIDCALL;
}
