#pragma once
// The half of a Direct3D 9 device that every implementation shares: state setters and getters
// that validate their arguments and store into a DeviceState, references held on bound objects,
// and the device-loss sequence. Nothing here allocates, so a frame of state changes is free of
// heap traffic. The recording device and the OpenGL device derive from it.

#include "platform/d3d9/DeviceState.h"

// The number of vertices `primitiveCount` primitives of `type` use; 0 for an unknown type.
UINT64 VertexCountForPrimitives(D3DPRIMITIVETYPE type, UINT primitiveCount);

class DeviceBase : public RefCounted<IDirect3DDevice9>
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override;

    // The Direct3D object that made the device, with a reference added.
    HRESULT GetDirect3D(IDirect3D9** direct3D) override;

    // Any matrix of the view, projection, texture 0..7 and world palette 0..255; others are refused.
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    // The viewport must lie inside the back buffer; it counts from the top left.
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    // Lights 0..DeviceState::kLightCount-1; reading a light never set is refused.
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    // Enabling a light never set defines it as a white directional light along +z.
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    // The bound texture with a reference added, or null.
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    // Switching is allowed on a mixed-processing device only; a software device accepts TRUE and a
    // hardware device FALSE.
    HRESULT SetSoftwareVertexProcessing(BOOL software) override;
    BOOL GetSoftwareVertexProcessing() override;

    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    // Stream 0 only; the buffer is held by reference until unbound.
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* vertexBuffer, UINT offset,
                            UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** vertexBuffer, UINT* offset,
                            UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indexBuffer) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** indexBuffer) override;

    // Test hook: the next Present fails with D3DERR_DEVICELOST; TestCooperativeLevel then answers
    // D3DERR_DEVICELOST `lostAnswers` times and D3DERR_DEVICENOTRESET after, until Reset succeeds.
    void ScheduleDeviceLoss(UINT lostAnswers);

    const DeviceState& State() const { return state; }
    UINT BackBufferWidth() const { return backBufferWidth; }
    UINT BackBufferHeight() const { return backBufferHeight; }
    // The behaviour flags the device was created with.
    DWORD BehaviorFlags() const { return behaviorFlags; }

protected:
    // Holds a reference on `direct3D` for the device's life.
    DeviceBase(IDirect3D9* direct3D, DWORD behaviorFlags);
    ~DeviceBase() override;

    // Direct3D defaults for a back buffer of this size; bound objects stay bound.
    void ResetState(UINT width, UINT height, bool depthBuffer);

    // Loss bookkeeping for Present, TestCooperativeLevel and Reset.
    // True when this present must fail (a scheduled loss, or the device is already lost).
    bool PresentMustFail();
    // A present that really failed: the device is lost and may be reset at once.
    void MarkLost();
    HRESULT CooperativeLevel();
    // S_OK when a reset may go ahead; D3DERR_DEVICELOST while the device cannot be reset yet.
    HRESULT CheckResetAllowed() const;
    void ClearLoss();

    // Argument checks shared by the draws: a known primitive type and at least one primitive.
    static bool IsDrawValid(D3DPRIMITIVETYPE type, UINT primitiveCount);

    DeviceState state{};
    DWORD behaviorFlags;

private:
    void ReleaseBindings();

    IDirect3D9* direct3D;
    UINT backBufferWidth = 0;
    UINT backBufferHeight = 0;

    bool lossScheduled = false;
    bool lost = false;
    UINT lostAnswersLeft = 0;
    UINT scheduledLostAnswers = 0;
};

// ScheduleDeviceLoss on a device of this layer; D3DERR_INVALIDCALL for any other device.
HRESULT ScheduleDeviceLoss(IDirect3DDevice9* device, UINT lostAnswers);
