/*
 * Checks and stores Direct3D 9 device state, and simulates losing and recovering the device.
 * Setters check their arguments before writing to the shared `state`, so a refused call changes
 * nothing; getters copy back from it or hand out an added reference. Transform and lighting
 * setters also bump a serial, which shows through State() that something changed. ResetState
 * supplies the back buffer size that SetViewport checks against, so it has to run before a
 * non-empty viewport can be accepted. A loss moves from ScheduleDeviceLoss through PresentMustFail
 * and CooperativeLevel until ClearLoss ends it.
 */
#include "platform/d3d9/DeviceBase.h"

namespace
{
bool IsLightTypeValid(D3DLIGHTTYPE type)
{
    return type == D3DLIGHT_POINT || type == D3DLIGHT_SPOT || type == D3DLIGHT_DIRECTIONAL;
}

// Value-initialisation zeroes the remaining fields, so specular, ambient, position, range and
// attenuation are all 0.
D3DLIGHT9 DefaultLight()
{
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
    light.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
    return light;
}
} // namespace

// The count is widened to 64 bits before the arithmetic: 0x80000000 lines give 0x100000000
// vertices, where a 32-bit product would wrap to 0 and look like an unknown type. Strips and fans
// add a constant, so 0 primitives still yield 1 or 2 vertices; callers must test for an empty draw
// separately.
UINT64 VertexCountForPrimitives(D3DPRIMITIVETYPE type, UINT primitiveCount)
{
    switch (type)
    {
    case D3DPT_POINTLIST:
        return primitiveCount;
    case D3DPT_LINELIST:
        return UINT64(primitiveCount) * 2;
    case D3DPT_LINESTRIP:
        return UINT64(primitiveCount) + 1;
    case D3DPT_TRIANGLELIST:
        return UINT64(primitiveCount) * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return UINT64(primitiveCount) + 2;
    }
    return 0;
}

DeviceBase::DeviceBase(IDirect3D9* direct3D, DWORD behaviorFlags)
    : behaviorFlags(behaviorFlags), direct3D(direct3D)
{
    // Pairs with the SafeRelease in the destructor. A null pointer is accepted here, and
    // GetDirect3D then answers D3DERR_INVALIDCALL.
    if (direct3D)
        direct3D->AddRef();
}

DeviceBase::~DeviceBase()
{
    ReleaseBindings();
    SafeRelease(direct3D);
}

HRESULT DeviceBase::QueryInterface(REFIID riid, void** object)
{
    return QueryAmong(riid, object, {&IID_IDirect3DDevice9});
}

HRESULT DeviceBase::GetDirect3D(IDirect3D9** result)
{
    if (!result || !direct3D)
        return D3DERR_INVALIDCALL;
    *result = AddedRef(direct3D);
    return S_OK;
}

HRESULT DeviceBase::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix)
{
    D3DMATRIX* slot = state.TransformSlot(type);
    if (!slot || !matrix)
        return D3DERR_INVALIDCALL;
    *slot = *matrix;
    // Shared with SetViewport. It goes up on every accepted call, even when the new matrix equals
    // the old one.
    ++state.transformSerial;
    return S_OK;
}

HRESULT DeviceBase::GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix)
{
    D3DMATRIX* slot = state.TransformSlot(type);
    if (!slot || !matrix)
        return D3DERR_INVALIDCALL;
    *matrix = *slot;
    return S_OK;
}

HRESULT DeviceBase::SetViewport(const D3DVIEWPORT9* viewport)
{
    if (!viewport)
        return D3DERR_INVALIDCALL;
    // Compared in 64 bits so that a huge X or Width cannot wrap around into range.
    const UINT64 right = UINT64(viewport->X) + viewport->Width;
    const UINT64 bottom = UINT64(viewport->Y) + viewport->Height;
    // Touching the edge is allowed: with a 640-wide back buffer, X 600 and Width 40 pass, while
    // Width 41 is refused. Until ResetState runs both sizes are 0, so only an empty viewport at
    // the origin fits.
    if (right > backBufferWidth || bottom > backBufferHeight)
        return D3DERR_INVALIDCALL;
    // Written as a negated conjunction so that a NaN depth is refused: comparisons with NaN are
    // false, which makes the whole test fail. Equal MinZ and MaxZ are accepted.
    if (!(viewport->MinZ >= 0.0f && viewport->MaxZ <= 1.0f && viewport->MinZ <= viewport->MaxZ))
        return D3DERR_INVALIDCALL;
    state.viewport = *viewport;
    ++state.transformSerial;
    return S_OK;
}

HRESULT DeviceBase::GetViewport(D3DVIEWPORT9* viewport)
{
    if (!viewport)
        return D3DERR_INVALIDCALL;
    *viewport = state.viewport;
    return S_OK;
}

HRESULT DeviceBase::SetMaterial(const D3DMATERIAL9* material)
{
    if (!material)
        return D3DERR_INVALIDCALL;
    state.material = *material;
    // Counts material, light and light-enable changes together. Render states do not bump it, so
    // lighting values kept there must be tracked some other way.
    ++state.lightingSerial;
    return S_OK;
}

HRESULT DeviceBase::GetMaterial(D3DMATERIAL9* material)
{
    if (!material)
        return D3DERR_INVALIDCALL;
    *material = state.material;
    return S_OK;
}

HRESULT DeviceBase::SetLight(DWORD index, const D3DLIGHT9* light)
{
    if (index >= DeviceState::kLightCount || !light || !IsLightTypeValid(light->Type))
        return D3DERR_INVALIDCALL;
    state.lights[index] = *light;
    // Defining a light leaves its enabled flag alone; only LightEnable changes that.
    state.lightDefined[index] = true;
    ++state.lightingSerial;
    return S_OK;
}

HRESULT DeviceBase::GetLight(DWORD index, D3DLIGHT9* light)
{
    if (index >= DeviceState::kLightCount || !light || !state.lightDefined[index])
        return D3DERR_INVALIDCALL;
    *light = state.lights[index];
    return S_OK;
}

HRESULT DeviceBase::LightEnable(DWORD index, BOOL enable)
{
    if (index >= DeviceState::kLightCount)
        return D3DERR_INVALIDCALL;
    // This runs for FALSE as well, so disabling an undefined light also defines it, and GetLight
    // and GetLightEnable succeed for that index afterwards.
    if (!state.lightDefined[index])
    {
        state.lights[index] = DefaultLight();
        state.lightDefined[index] = true;
    }
    state.lightEnabled[index] = enable != FALSE;
    ++state.lightingSerial;
    return S_OK;
}

HRESULT DeviceBase::GetLightEnable(DWORD index, BOOL* enable)
{
    if (index >= DeviceState::kLightCount || !enable || !state.lightDefined[index])
        return D3DERR_INVALIDCALL;
    *enable = state.lightEnabled[index] ? TRUE : FALSE;
    return S_OK;
}

HRESULT DeviceBase::SetRenderState(D3DRENDERSTATETYPE type, DWORD value)
{
    // Only the upper bound is checked. An in-range number that names no render state is stored and
    // read back like any other.
    if (type >= DeviceState::kRenderStateCount)
        return D3DERR_INVALIDCALL;
    state.renderStates[type] = value;
    return S_OK;
}

HRESULT DeviceBase::GetRenderState(D3DRENDERSTATETYPE type, DWORD* value)
{
    if (type >= DeviceState::kRenderStateCount || !value)
        return D3DERR_INVALIDCALL;
    *value = state.renderStates[type];
    return S_OK;
}

HRESULT DeviceBase::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    if (stage >= DeviceState::kTextureStageCount)
        return D3DERR_INVALIDCALL;
    AssignRef(state.textures[stage], texture);
    return S_OK;
}

HRESULT DeviceBase::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture)
{
    if (stage >= DeviceState::kTextureStageCount || !texture)
        return D3DERR_INVALIDCALL;
    *texture = AddedRef(state.textures[stage]);
    return S_OK;
}

HRESULT DeviceBase::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    // `type` indexes the row directly and 0 is refused, so entry 0 of each row is never reached
    // through these calls.
    if (stage >= DeviceState::kTextureStageCount || type == 0 || type >= DeviceState::kTextureStageStateCount)
        return D3DERR_INVALIDCALL;
    state.textureStageStates[stage][type] = value;
    return S_OK;
}

HRESULT DeviceBase::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    if (stage >= DeviceState::kTextureStageCount || type == 0 ||
        type >= DeviceState::kTextureStageStateCount || !value)
        return D3DERR_INVALIDCALL;
    *value = state.textureStageStates[stage][type];
    return S_OK;
}

HRESULT DeviceBase::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    if (sampler >= DeviceState::kSamplerCount || type == 0 || type >= DeviceState::kSamplerStateCount)
        return D3DERR_INVALIDCALL;
    state.samplerStates[sampler][type] = value;
    return S_OK;
}

HRESULT DeviceBase::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value)
{
    if (sampler >= DeviceState::kSamplerCount || type == 0 || type >= DeviceState::kSamplerStateCount ||
        !value)
        return D3DERR_INVALIDCALL;
    *value = state.samplerStates[sampler][type];
    return S_OK;
}

HRESULT DeviceBase::SetSoftwareVertexProcessing(BOOL software)
{
    const bool wantSoftware = software != FALSE;
    // Without the mixed flag the request must match the mode fixed at creation: on a device
    // created with the software flag TRUE succeeds and FALSE is refused, and without that flag it
    // is the reverse.
    if (!(behaviorFlags & D3DCREATE_MIXED_VERTEXPROCESSING))
    {
        const bool isSoftware = (behaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0;
        if (wantSoftware != isSoftware)
            return D3DERR_INVALIDCALL;
    }
    state.softwareVertexProcessing = wantSoftware ? TRUE : FALSE;
    return S_OK;
}

BOOL DeviceBase::GetSoftwareVertexProcessing()
{
    return state.softwareVertexProcessing;
}

HRESULT DeviceBase::SetFVF(DWORD fvf)
{
    state.fvf = fvf;
    return S_OK;
}

HRESULT DeviceBase::GetFVF(DWORD* fvf)
{
    if (!fvf)
        return D3DERR_INVALIDCALL;
    *fvf = state.fvf;
    return S_OK;
}

HRESULT DeviceBase::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* vertexBuffer, UINT offset,
                                    UINT stride)
{
    if (stream != 0)
        return D3DERR_INVALIDCALL;
    AssignRef(state.streamSource, vertexBuffer);
    // Offset and stride are stored unchecked, so code that draws from them must do its own
    // validation.
    state.streamOffset = offset;
    state.streamStride = stride;
    return S_OK;
}

HRESULT DeviceBase::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** vertexBuffer, UINT* offset,
                                    UINT* stride)
{
    // All outputs are checked before AddedRef runs, so a refused call leaves no reference for the
    // caller to release.
    if (stream != 0 || !vertexBuffer || !offset || !stride)
        return D3DERR_INVALIDCALL;
    *vertexBuffer = AddedRef(state.streamSource);
    *offset = state.streamOffset;
    *stride = state.streamStride;
    return S_OK;
}

HRESULT DeviceBase::SetIndices(IDirect3DIndexBuffer9* indexBuffer)
{
    AssignRef(state.indices, indexBuffer);
    return S_OK;
}

HRESULT DeviceBase::GetIndices(IDirect3DIndexBuffer9** indexBuffer)
{
    if (!indexBuffer)
        return D3DERR_INVALIDCALL;
    *indexBuffer = AddedRef(state.indices);
    return S_OK;
}

void DeviceBase::ScheduleDeviceLoss(UINT lostAnswers)
{
    // Only arms the loss; `lost` stays unchanged until PresentMustFail runs. A second call before
    // that replaces the count.
    lossScheduled = true;
    scheduledLostAnswers = lostAnswers;
}

void DeviceBase::ResetState(UINT width, UINT height, bool depthBuffer)
{
    backBufferWidth = width;
    backBufferHeight = height;
    state.SetDefaults(width, height, depthBuffer);
    // Must follow SetDefaults, which is not given the behaviour flags and so cannot pick the mode.
    // A mixed device starts in hardware mode unless the software flag is also set.
    state.softwareVertexProcessing = (behaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? TRUE : FALSE;
}

bool DeviceBase::PresentMustFail()
{
    // The schedule is consumed once, but `lost` persists, so later presents keep failing until
    // ClearLoss. If the device is already lost, a new schedule restarts the countdown.
    if (lossScheduled)
    {
        lossScheduled = false;
        lost = true;
        lostAnswersLeft = scheduledLostAnswers;
    }
    return lost;
}

void DeviceBase::MarkLost()
{
    lost = true;
    lostAnswersLeft = 0;
}

HRESULT DeviceBase::CooperativeLevel()
{
    if (!lost)
        return S_OK;
    // Each call uses up one answer. With 2 scheduled, the results are D3DERR_DEVICELOST twice,
    // then D3DERR_DEVICENOTRESET on every call until the loss is cleared.
    if (lostAnswersLeft > 0)
    {
        --lostAnswersLeft;
        return D3DERR_DEVICELOST;
    }
    return D3DERR_DEVICENOTRESET;
}

HRESULT DeviceBase::CheckResetAllowed() const
{
    // Reads the countdown without advancing it, so retrying a reset alone never gets through;
    // CooperativeLevel must be polled until the count reaches 0.
    return lost && lostAnswersLeft > 0 ? D3DERR_DEVICELOST : S_OK;
}

void DeviceBase::ClearLoss()
{
    // Leaves `lossScheduled` alone, so a loss armed but not yet triggered still strikes at the
    // next present.
    lost = false;
    lostAnswersLeft = 0;
}

bool DeviceBase::IsDrawValid(D3DPRIMITIVETYPE type, UINT primitiveCount)
{
    // Both tests are needed: a triangle strip of 0 primitives would still count 2 vertices, and an
    // unknown type counts 0 whatever the primitive count.
    return primitiveCount > 0 && VertexCountForPrimitives(type, primitiveCount) > 0;
}

void DeviceBase::ReleaseBindings()
{
    // Bound by reference so that SafeRelease works on the slot itself and not on a copy of the
    // pointer.
    for (auto*& texture : state.textures)
        SafeRelease(texture);
    SafeRelease(state.streamSource);
    SafeRelease(state.indices);
}

HRESULT ScheduleDeviceLoss(IDirect3DDevice9* device, UINT lostAnswers)
{
    // A null device also ends up here as a null `base`, since dynamic_cast of a null pointer
    // yields null.
    auto* base = dynamic_cast<DeviceBase*>(device);
    if (!base)
        return D3DERR_INVALIDCALL;
    base->ScheduleDeviceLoss(lostAnswers);
    return S_OK;
}
