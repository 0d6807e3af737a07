#pragma once
// The vertex of the scene's own meshes (static world meshes and the sky box): position, normal and
// one (u, v) pair, 32 bytes, in the device's default vertex format.

#include "platform/d3d9/D3D9.h"

inline constexpr DWORD kSceneVertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

struct SceneVertex
{
    float position[3];
    float normal[3];
    float u, v;
};
static_assert(sizeof(SceneVertex) == 32);
