#pragma once
// Bit-for-bit equality of the Direct3D 9 records of colours, lights and materials (see
// platform/core/SameBits.h): a material is its 17 words, so 0.0 and -0.0 make two materials.

#include "platform/core/SameBits.h"
#include "platform/d3d9/D3D9Types.h"

inline bool SameBits(const D3DCOLORVALUE& a, const D3DCOLORVALUE& b)
{
    return SameBits(a.r, b.r) && SameBits(a.g, b.g) && SameBits(a.b, b.b) && SameBits(a.a, b.a);
}

inline bool SameBits(const D3DMATERIAL9& a, const D3DMATERIAL9& b)
{
    return SameBits(a.Diffuse, b.Diffuse) && SameBits(a.Ambient, b.Ambient) &&
           SameBits(a.Specular, b.Specular) && SameBits(a.Emissive, b.Emissive) && SameBits(a.Power, b.Power);
}

inline bool SameBits(const D3DLIGHT9& a, const D3DLIGHT9& b)
{
    return a.Type == b.Type && SameBits(a.Diffuse, b.Diffuse) && SameBits(a.Specular, b.Specular) &&
           SameBits(a.Ambient, b.Ambient) && SameBits(a.Position, b.Position) &&
           SameBits(a.Direction, b.Direction) && SameBits(a.Range, b.Range) &&
           SameBits(a.Falloff, b.Falloff) && SameBits(a.Attenuation0, b.Attenuation0) &&
           SameBits(a.Attenuation1, b.Attenuation1) && SameBits(a.Attenuation2, b.Attenuation2) &&
           SameBits(a.Theta, b.Theta) && SameBits(a.Phi, b.Phi);
}
