/*
 * Copies device state into the structures that the fixed-function programs read as uniform blocks.
 * FillFrameBlock handles the transforms, while lighting is split in two: LightSelection picks the
 * lights, FillMaterialPart writes the colours and the light count, and FillLightsPart writes the
 * lights themselves. The count given to FillMaterialPart has to come from the same selection as
 * the lights, or the two parts disagree.
 */
#include "platform/gl/render/UniformBlocks.h"

#include <cmath>
#include <cstdint>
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
    // A material set to take the second vertex colour, drawn with vertices that have no specular,
    // falls through to the material.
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
    // A position takes the view's translation, whereas the direction below takes only its upper
    // 3×3.
    D3DXVec3TransformCoord(&position, &position, &view);
    StoreVector(out->position, position, 1.0f);
    D3DXVECTOR3 direction(light.Direction.x, light.Direction.y, light.Direction.z);
    D3DXVec3TransformNormal(&direction, &direction, &view);
    // A view matrix that scales would otherwise change the length of the direction.
    D3DXVec3Normalize(&direction, &direction);
    StoreVector(out->direction, direction, 0.0f);
    out->range[0] = light.Range;
    out->range[1] = light.Falloff;
    out->range[2] = light.Attenuation0;
    out->range[3] = light.Attenuation1;
    out->cone[0] = light.Attenuation2;
    // Theta and Phi span the whole cone, so half of each is the angle from the axis. Cosines fall
    // as angles grow, so the inner cone has the larger value.
    out->cone[1] = std::cos(light.Theta * 0.5f);
    out->cone[2] = std::cos(light.Phi * 0.5f);
    // The type travels as a float because it shares a vector with floats; such small integers
    // convert exactly.
    out->cone[3] = float(light.Type);
}

// The inverse transpose of the upper 3×3 of `m` (cofactors over the determinant), in a 4×4 with
// the translation cleared; `m` itself when it is singular.
D3DMATRIX NormalMatrix(const D3DXMATRIX& m)
{
    // The sign of each cofactor is folded into the order of its products, so none is negated
    // afterwards.
    const float c00 = m._22 * m._33 - m._23 * m._32, c01 = m._23 * m._31 - m._21 * m._33,
                c02 = m._21 * m._32 - m._22 * m._31;
    const float c10 = m._13 * m._32 - m._12 * m._33, c11 = m._11 * m._33 - m._13 * m._31,
                c12 = m._12 * m._31 - m._11 * m._32;
    const float c20 = m._12 * m._23 - m._13 * m._22, c21 = m._13 * m._21 - m._11 * m._23,
                c22 = m._11 * m._22 - m._12 * m._21;
    // Expands along the first row, reusing the cofactors just computed.
    const float determinant = m._11 * c00 + m._12 * c01 + m._13 * c02;
    D3DMATRIX out = {};
    // A world matrix that flattens an axis to zero ends up here, where the division below would
    // give infinities.
    if (determinant == 0.0f)
    {
        out = m;
        out._41 = out._42 = out._43 = 0.0f;
        return out;
    }
    const float k = 1.0f / determinant;
    // Cofactors over the determinant are already the inverse transpose, so nothing is transposed
    // here. A scale of 2 along x has determinant 2 and gives 0.5, 1, 1 on the diagonal, which
    // keeps normals perpendicular to the stretched surface.
    out._11 = c00 * k, out._12 = c01 * k, out._13 = c02 * k;
    out._21 = c10 * k, out._22 = c11 * k, out._23 = c12 * k;
    out._31 = c20 * k, out._32 = c21 * k, out._33 = c22 * k;
    out._44 = 1.0f;
    return out;
}
} // namespace

void FillFrameBlock(const DeviceState& state, FrameBlock* block)
{
    block->view = state.view;
    block->projection = state.projection;
    block->world = state.world[0];
    D3DXMATRIX worldView;
    const D3DXMATRIX world = state.world[0];
    const D3DXMATRIX view = state.view;
    // Direct3D multiplies row vectors from the left, so world comes first and view second.
    D3DXMatrixMultiply(&worldView, &world, &view);
    block->normalMatrix = NormalMatrix(worldView);
    // An unset viewport counts as one pixel, which avoids a division by zero. Clip space is 2
    // units wide, so 1 / 800 is half a pixel of an 800-pixel viewport.
    const float width = state.viewport.Width ? float(state.viewport.Width) : 1.0f;
    const float height = state.viewport.Height ? float(state.viewport.Height) : 1.0f;
    block->pixelOffset[0] = 1.0f / width;
    block->pixelOffset[1] = 1.0f / height;
    block->pixelOffset[2] = 0.0f;
    block->pixelOffset[3] = 0.0f;
}

LightSelection LightSelection::FromState(const DeviceState& state)
{
    // Runs at every lit draw after a material change, over 256 flags of which a few are set: eight
    // at a time, skipping the all-clear groups.
    static_assert(DeviceState::kLightCount % 8 == 0 && sizeof(bool) == 1);
    // Indices come out in ascending order, and enabled lights beyond kMaxLights are dropped. With
    // lights 3 and 200 enabled, only the groups starting at 0 and 200 are walked, and the result
    // is count 2 with indices 3 and 200.
    LightSelection selection = {};
    for (UINT group = 0; group < DeviceState::kLightCount && selection.count < LightingBlock::kMaxLights;
         group += 8)
    {
        std::uint64_t flags;
        // Reads eight flags as one integer that is only compared with zero, so byte order does not
        // matter. The assertion above keeps the last group inside the array.
        std::memcpy(&flags, &state.lightEnabled[group], sizeof(flags));
        for (UINT i = group; flags != 0 && i < group + 8 && selection.count < LightingBlock::kMaxLights; ++i)
            if (state.lightEnabled[i])
                selection.indices[selection.count++] = i;
    }
    return selection;
}

void FillMaterialPart(const DeviceState& state, const VertexLayout& layout, UINT lightCount,
                      LightingBlock* block)
{
    StoreColor(block->materialDiffuse, state.material.Diffuse);
    StoreColor(block->materialAmbient, state.material.Ambient);
    StoreColor(block->materialSpecular, state.material.Specular);
    StoreColor(block->materialEmissive, state.material.Emissive);
    const D3DCOLOR ambient = state.renderStates[D3DRS_AMBIENT];
    // D3DCOLOR holds alpha in the top byte, then red, green and blue, while the block wants red
    // first.
    block->globalAmbient[0] = float((ambient >> 16) & 0xFF) / 255.0f;
    block->globalAmbient[1] = float((ambient >> 8) & 0xFF) / 255.0f;
    block->globalAmbient[2] = float(ambient & 0xFF) / 255.0f;
    block->globalAmbient[3] = float((ambient >> 24) & 0xFF) / 255.0f;
    block->parameters[0] = state.material.Power;
    block->parameters[1] = float(lightCount);
    block->parameters[2] = block->parameters[3] = 0.0f;
    block->sources[0] = ColorSource(state, D3DRS_DIFFUSEMATERIALSOURCE, layout);
    block->sources[1] = ColorSource(state, D3DRS_AMBIENTMATERIALSOURCE, layout);
    block->sources[2] = ColorSource(state, D3DRS_SPECULARMATERIALSOURCE, layout);
    block->sources[3] = ColorSource(state, D3DRS_EMISSIVEMATERIALSOURCE, layout);
}

void FillLightsPart(const DeviceState& state, const LightSelection& selection, LightingBlock* block)
{
    const D3DXMATRIX view = state.view;
    for (UINT i = 0; i < selection.count; ++i)
        FillLight(state.lights[selection.indices[i]], view, &block->lights[i]);
    // Clears the unused slots, so the block does not keep lights from an earlier fill and its
    // contents depend on the current state alone.
    for (UINT i = selection.count; i < LightingBlock::kMaxLights; ++i)
        block->lights[i] = LightBlock{};
}
