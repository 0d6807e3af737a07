#include "platform/gl/render/UniformBlocks.h"

#include <cmath>
#include <cstring>

namespace
{
void StoreColor(float* out, const D3DCOLORVALUE& color)
{
    out[0] = color.r;
    out[1] = color.g;
    out[2] = color.b;
    out[3] = color.a;
}

void StoreVector(float* out, const D3DXVECTOR3& v, float w)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = w;
}

// Where a material colour comes from, as D3DRS_COLORVERTEX and the material source states say:
// a vertex colour the format does not carry falls back to the material.
int ColorSource(const DeviceState& state, D3DRENDERSTATETYPE sourceState, const VertexLayout& layout)
{
    if (!state.renderStates[D3DRS_COLORVERTEX])
        return D3DMCS_MATERIAL;
    const DWORD source = state.renderStates[sourceState];
    if (source == D3DMCS_COLOR1 && layout.hasDiffuse)
        return D3DMCS_COLOR1;
    if (source == D3DMCS_COLOR2 && layout.hasSpecular)
        return D3DMCS_COLOR2;
    return D3DMCS_MATERIAL;
}

void FillLight(const D3DLIGHT9& light, const D3DXMATRIX& view, LightBlock* out)
{
    StoreColor(out->diffuse, light.Diffuse);
    StoreColor(out->specular, light.Specular);
    StoreColor(out->ambient, light.Ambient);
    D3DXVECTOR3 position(light.Position.x, light.Position.y, light.Position.z);
    D3DXVec3TransformCoord(&position, &position, &view);
    StoreVector(out->position, position, 1.0f);
    D3DXVECTOR3 direction(light.Direction.x, light.Direction.y, light.Direction.z);
    D3DXVec3TransformNormal(&direction, &direction, &view);
    D3DXVec3Normalize(&direction, &direction);
    StoreVector(out->direction, direction, 0.0f);
    out->range[0] = light.Range;
    out->range[1] = light.Falloff;
    out->range[2] = light.Attenuation0;
    out->range[3] = light.Attenuation1;
    out->cone[0] = light.Attenuation2;
    out->cone[1] = std::cos(light.Theta * 0.5f);
    out->cone[2] = std::cos(light.Phi * 0.5f);
    out->cone[3] = float(light.Type);
}
} // namespace

void FillFrameBlock(const DeviceState& state, FrameBlock* block)
{
    block->view = state.view;
    block->projection = state.projection;
    D3DXMATRIX worldView;
    const D3DXMATRIX world = state.world[0];
    const D3DXMATRIX view = state.view;
    D3DXMatrixMultiply(&worldView, &world, &view);
    worldView._41 = worldView._42 = worldView._43 = 0.0f;
    D3DXMATRIX inverse;
    if (D3DXMatrixInverse(&inverse, nullptr, &worldView))
        D3DXMatrixTranspose(&inverse, &inverse);
    else
        inverse = worldView;
    block->normalMatrix = inverse;
    const float width = state.viewport.Width ? float(state.viewport.Width) : 1.0f;
    const float height = state.viewport.Height ? float(state.viewport.Height) : 1.0f;
    block->pixelOffset[0] = 1.0f / width;
    block->pixelOffset[1] = 1.0f / height;
    block->pixelOffset[2] = 0.0f;
    block->pixelOffset[3] = 0.0f;
}

void FillLightingBlock(const DeviceState& state, const VertexLayout& layout, LightingBlock* block)
{
    std::memset(block, 0, sizeof(*block));
    StoreColor(block->materialDiffuse, state.material.Diffuse);
    StoreColor(block->materialAmbient, state.material.Ambient);
    StoreColor(block->materialSpecular, state.material.Specular);
    StoreColor(block->materialEmissive, state.material.Emissive);
    const D3DCOLOR ambient = state.renderStates[D3DRS_AMBIENT];
    block->globalAmbient[0] = float((ambient >> 16) & 0xFF) / 255.0f;
    block->globalAmbient[1] = float((ambient >> 8) & 0xFF) / 255.0f;
    block->globalAmbient[2] = float(ambient & 0xFF) / 255.0f;
    block->globalAmbient[3] = float((ambient >> 24) & 0xFF) / 255.0f;
    block->sources[0] = ColorSource(state, D3DRS_DIFFUSEMATERIALSOURCE, layout);
    block->sources[1] = ColorSource(state, D3DRS_AMBIENTMATERIALSOURCE, layout);
    block->sources[2] = ColorSource(state, D3DRS_SPECULARMATERIALSOURCE, layout);
    block->sources[3] = ColorSource(state, D3DRS_EMISSIVEMATERIALSOURCE, layout);
    const D3DXMATRIX view = state.view;
    UINT count = 0;
    for (UINT i = 0; i < DeviceState::kLightCount && count < LightingBlock::kMaxLights; ++i)
    {
        if (state.lightEnabled[i])
            FillLight(state.lights[i], view, &block->lights[count++]);
    }
    block->parameters[0] = state.material.Power;
    block->parameters[1] = float(count);
}
