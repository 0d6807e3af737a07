#pragma once
// The uniform blocks of the fixed-function programs, laid out as std140 expects, and how they are
// filled from the device state. Matrices keep Direct3D's row-by-row storage.

#include "platform/d3d9/DeviceState.h"
#include "platform/gl/render/VertexLayout.h"

// The world matrix and its normal matrix sit side by side at the end, so that a change of world
// matrix, the common change between draws, is one short contiguous write.
struct FrameBlock
{
    D3DMATRIX view;
    D3DMATRIX projection;
    float pixelOffset[4];
    D3DMATRIX world;
    D3DMATRIX normalMatrix; // inverse transpose of world·view, translation cleared
};

struct LightBlock
{
    float diffuse[4];
    float specular[4];
    float ambient[4];
    float position[4];
    float direction[4];
    float range[4]; // range, falloff, attenuation 0, attenuation 1
    float cone[4];  // attenuation 2, cos(theta / 2), cos(phi / 2), type
};

struct LightingBlock
{
    static constexpr UINT kMaxLights = 8;

    float materialDiffuse[4];
    float materialAmbient[4];
    float materialSpecular[4];
    float materialEmissive[4];
    float globalAmbient[4];
    float parameters[4]; // power, light count
    int sources[4];      // diffuse, ambient, specular, emissive: 0 material, 1 vertex diffuse, 2 specular
    LightBlock lights[kMaxLights];
};

// View, projection, world and the unblended normal matrix from the state's transforms and viewport.
void FillFrameBlock(const DeviceState& state, FrameBlock* block);

// The lights a draw uses: the first kMaxLights enabled ones, by index.
struct LightSelection
{
    UINT count;
    UINT indices[LightingBlock::kMaxLights];

    static LightSelection FromState(const DeviceState& state);
};

// The part of the lighting block that changes with the material: material colours and power,
// global ambient, colour sources and the light count. Everything before LightingBlock::lights.
void FillMaterialPart(const DeviceState& state, const VertexLayout& layout, UINT lightCount,
                      LightingBlock* block);

// The selected lights, moved into camera space.
void FillLightsPart(const DeviceState& state, const LightSelection& selection, LightingBlock* block);
