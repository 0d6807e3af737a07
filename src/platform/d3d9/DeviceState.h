#pragma once
// Everything a Direct3D 9 device keeps between calls: the states, transforms, lights, material,
// bound textures and streams. Devices store into it; the renderer reads it at each draw.
// Fixed-size arrays, so setting a state never allocates.

#include "platform/d3d9/D3D9.h"

struct DeviceState
{
    static constexpr UINT kRenderStateCount = 256;
    static constexpr UINT kSamplerCount = 16;
    static constexpr UINT kSamplerStateCount = 14;
    static constexpr UINT kTextureStageCount = 8;
    static constexpr UINT kTextureStageStateCount = 33;
    static constexpr UINT kWorldMatrixCount = 256;
    static constexpr UINT kLightCount = 256;

    DWORD renderStates[kRenderStateCount];
    DWORD samplerStates[kSamplerCount][kSamplerStateCount];
    DWORD textureStageStates[kTextureStageCount][kTextureStageStateCount];

    D3DMATRIX view;
    D3DMATRIX projection;
    D3DMATRIX textureTransforms[kTextureStageCount];
    D3DMATRIX world[kWorldMatrixCount]; // world[0] is D3DTS_WORLD, world[i] is D3DTS_WORLDMATRIX(i)

    D3DMATERIAL9 material;
    D3DLIGHT9 lights[kLightCount];
    bool lightDefined[kLightCount];
    bool lightEnabled[kLightCount];

    D3DVIEWPORT9 viewport;
    DWORD fvf;
    BOOL softwareVertexProcessing;

    // Bound objects; the device holds one reference on each.
    IDirect3DBaseTexture9* textures[kTextureStageCount];
    IDirect3DVertexBuffer9* streamSource;
    UINT streamOffset;
    UINT streamStride;
    IDirect3DIndexBuffer9* indices;

    // Bumped by every change of a transform, light or material, so a renderer can skip
    // re-uploading what has not changed.
    UINT64 transformSerial;
    UINT64 lightingSerial;

    // The Direct3D 9 defaults for a back buffer of `width` × `height`; `depthBuffer` tells whether
    // an automatic depth buffer exists (it decides D3DRS_ZENABLE). Bound objects are not touched.
    void SetDefaults(UINT width, UINT height, bool depthBuffer);

    // A transform slot by state type, or null for a type the device does not keep.
    D3DMATRIX* TransformSlot(D3DTRANSFORMSTATETYPE type);
};
