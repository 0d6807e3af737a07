#pragma once
// A device without a display: textures and buffers live in memory, draws and presents are refused,
// and the caps are those it was made with. Meshes can be built, welded, optimised and blended on
// it on any thread, touching neither a GL context nor the objects of another device, and be
// cloned onto a real device afterwards.

#include "platform/d3d9/DeviceBase.h"

class MemoryDevice final : public DeviceBase
{
public:
    // A new device with one reference that answers GetDeviceCaps with `caps` and was made with
    // `behaviorFlags` (the vertex processing the caps are read with). It has no Direct3D object.
    // E_OUTOFMEMORY when it cannot be made; D3DERR_INVALIDCALL for a null result.
    static HRESULT Create(const D3DCAPS9& caps, DWORD behaviorFlags, IDirect3DDevice9** device);

    // S_OK always: nothing can take the device away.
    HRESULT TestCooperativeLevel() override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    // No display: D3DERR_INVALIDCALL.
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    UINT GetAvailableTextureMem() override;
    HRESULT EvictManagedResources() override;
    // No back buffer to reset or present: D3DERR_INVALIDCALL.
    HRESULT Reset(D3DPRESENT_PARAMETERS* presentParameters) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const void* dirtyRegion) override;

    // MemoryTexture, MemoryVertexBuffer, MemoryIndexBuffer.
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) override;

    // Nothing is drawn: scenes, clears and draws are refused with D3DERR_INVALIDCALL.
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                 UINT numVertices, UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                            UINT vertexStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                   UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                   const void* vertexData, UINT vertexStride) override;

private:
    MemoryDevice(const D3DCAPS9& caps, DWORD behaviorFlags);

    D3DCAPS9 caps;
};
