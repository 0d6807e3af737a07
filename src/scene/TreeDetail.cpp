/*
 * Measures how large a box appears on screen from a stored view, projection and viewport height.
 * Read or Set has to supply those before ProjectedPixels means anything.
 */
#include "scene/TreeDetail.h"

#include <cmath>
#include <limits>

bool TreeDetail::Read(IDirect3DDevice9* device)
{
    D3DMATRIX viewMatrix, projectionMatrix;
    D3DVIEWPORT9 viewport;
    // A failed read returns before Set, so the values of the last good read stay in use.
    if (!device || FAILED(device->GetTransform(D3DTS_VIEW, &viewMatrix)) ||
        FAILED(device->GetTransform(D3DTS_PROJECTION, &projectionMatrix)) ||
        FAILED(device->GetViewport(&viewport)))
        return false;
    Set(D3DXMATRIX(viewMatrix), D3DXMATRIX(projectionMatrix), viewport.Height);
    return true;
}

void TreeDetail::Set(const D3DXMATRIX& viewMatrix, const D3DXMATRIX& projectionMatrix, DWORD height)
{
    view = viewMatrix;
    projection = projectionMatrix;
    viewportHeight = static_cast<float>(height);
}

float TreeDetail::ProjectedPixels(const D3DXVECTOR3& low, const D3DXVECTOR3& high) const
{
    constexpr float kUnbounded = std::numeric_limits<float>::infinity();
    const D3DXVECTOR3 centre = (low + high) * 0.5f;
    const D3DXVECTOR3 half = (high - low) * 0.5f;
    const float radius = D3DXVec3Length(&half);
    D3DXVECTOR3 seen;
    D3DXVec3TransformCoord(&seen, &centre, &view);
    // Clip w at the sphere's nearest depth: the eye's distance for a perspective lens, a constant
    // for an orthographic one.
    const float w = (seen.z - radius) * projection._34 + projection._44;
    // With finite sizes, infinity makes ChoosesLow pick the full bark.
    if (!std::isfinite(w) || !std::isfinite(radius) || w <= 1e-4f)
        return kUnbounded;
    // The sphere's height is 2 × radius and clip space is 2 units high, so the twos cancel: radius
    // 5, _22 of 1, height 1000 and w 100 give 50 pixels.
    return radius * std::fabs(projection._22) * viewportHeight / w;
}
