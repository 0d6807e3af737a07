#pragma once
// The space a device draws into: the six planes of its view × projection, which clip space bounds
// by −w ≤ x ≤ w, −w ≤ y ≤ w and 0 ≤ z ≤ w. A box wholly on the outer side of one of them cannot
// show, whatever the viewport.

#include "platform/core/D3DXMath.h"
#include "platform/d3d9/D3D9.h"

class ViewVolume
{
public:
    // The planes of the device's current view and projection; false when they cannot be read.
    bool Read(IDirect3DDevice9* device);
    // The planes of `viewProjection` (row vectors: clip = point × viewProjection).
    void Set(const D3DXMATRIX& viewProjection);
    // True only when every point of [low, high] lies outside one plane; a box that touches the
    // volume, straddles a plane or holds a value that is not a number is never excluded.
    bool Excludes(const D3DXVECTOR3& low, const D3DXVECTOR3& high) const;

private:
    struct Plane
    {
        float a, b, c, d;
    };
    Plane planes[6] = {};
};
