/*
 * Gives a DeviceState its starting values and maps transform types to the matrices that hold them.
 * SetDefaults leaves the bound textures, stream and indices alone, because overwriting those
 * pointers would lose the references the device holds. TransformSlot returns a pointer into the
 * struct, so a caller that writes through it must raise transformSerial itself.
 */
#include "platform/d3d9/DeviceState.h"

#include <cstring>

namespace
{
D3DMATRIX Identity()
{
    // D3DXMATRIX derives from D3DMATRIX and adds no data, so returning it as the base type keeps
    // all sixteen floats.
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    return identity;
}

void SetRenderStateDefaults(DWORD* states, bool depthBuffer)
{
    // The size comes from the constant because states is a pointer here and sizeof would measure
    // only that. States not listed below stay zero.
    std::memset(states, 0, sizeof(DWORD) * DeviceState::kRenderStateCount);
    states[D3DRS_ZENABLE] = depthBuffer ? D3DZB_TRUE : D3DZB_FALSE;
    states[D3DRS_FILLMODE] = D3DFILL_SOLID;
    states[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    states[D3DRS_ZWRITEENABLE] = TRUE;
    states[D3DRS_LASTPIXEL] = TRUE;
    states[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    states[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    states[D3DRS_CULLMODE] = D3DCULL_CCW;
    states[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    states[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    states[D3DRS_CLIPPING] = TRUE;
    states[D3DRS_LIGHTING] = TRUE;
    states[D3DRS_COLORVERTEX] = TRUE;
    states[D3DRS_LOCALVIEWER] = TRUE;
    states[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    states[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    states[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    states[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    states[D3DRS_VERTEXBLEND] = D3DVBF_DISABLE;
    states[D3DRS_POINTSIZE] = 0x3F800000; // 1.0f
    states[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    states[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    states[D3DRS_COLORWRITEENABLE] = 0xF;
    states[D3DRS_BLENDOP] = 1; // add
}
} // namespace

void DeviceState::SetDefaults(UINT width, UINT height, bool depthBuffer)
{
    SetRenderStateDefaults(renderStates, depthBuffer);

    std::memset(samplerStates, 0, sizeof(samplerStates));
    for (auto& sampler : samplerStates)
    {
        sampler[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        sampler[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        sampler[D3DSAMP_MAXANISOTROPY] = 1;
    }

    std::memset(textureStageStates, 0, sizeof(textureStageStates));
    for (UINT stage = 0; stage < kTextureStageCount; ++stage)
    {
        DWORD* s = textureStageStates[stage];
        // Only stage 0 starts active, multiplying texture and current colour; D3DTOP_DISABLE on
        // stage 1 ends the cascade there.
        s[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        s[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        s[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        s[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        s[D3DTSS_TEXCOORDINDEX] = stage;
    }

    view = projection = Identity();
    for (auto& m : textureTransforms)
        m = Identity();
    for (auto& m : world)
        m = Identity();

    std::memset(&material, 0, sizeof(material));
    std::memset(lights, 0, sizeof(lights));
    std::memset(lightDefined, 0, sizeof(lightDefined));
    std::memset(lightEnabled, 0, sizeof(lightEnabled));

    viewport = D3DVIEWPORT9{0, 0, width, height, 0.0f, 1.0f};
    fvf = 0;
    softwareVertexProcessing = FALSE;
    // Raised and not reset, so a renderer that last uploaded at 7 sees 8 and uploads again. The
    // old values are read here, so they must be initialised before the first call.
    ++transformSerial;
    ++lightingSerial;
}

D3DMATRIX* DeviceState::TransformSlot(D3DTRANSFORMSTATETYPE type)
{
    // World matrix types are computed by macro and reach past the named enumerators, so the ranges
    // are tested on the plain number.
    const DWORD value = type;
    if (value == D3DTS_VIEW)
        return &view;
    if (value == D3DTS_PROJECTION)
        return &projection;
    if (value >= D3DTS_TEXTURE0 && value <= D3DTS_TEXTURE7)
        return &textureTransforms[value - D3DTS_TEXTURE0];
    // D3DTS_WORLDMATRIX(5) gives world[5]; index 255 is the last accepted and 256 falls through to
    // null.
    if (value >= D3DTS_WORLD && value < D3DTS_WORLD + kWorldMatrixCount)
        return &world[value - D3DTS_WORLD];
    return nullptr;
}
