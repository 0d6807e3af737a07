#include "scene/ViewVolume.h"

bool ViewVolume::Read(IDirect3DDevice9* device)
{
    D3DMATRIX view, projection;
    if (!device || FAILED(device->GetTransform(D3DTS_VIEW, &view)) ||
        FAILED(device->GetTransform(D3DTS_PROJECTION, &projection)))
        return false;
    Set(D3DXMATRIX(view) * D3DXMATRIX(projection));
    return true;
}

void ViewVolume::Set(const D3DXMATRIX& m)
{
    // Column k of m gives clip coordinate k of a point; each plane is a sum of two columns, or one.
    auto column = [&m](int k) { return Plane{m.m[0][k], m.m[1][k], m.m[2][k], m.m[3][k]}; };
    auto add = [](const Plane& p, const Plane& q, float sign) {
        return Plane{p.a + sign * q.a, p.b + sign * q.b, p.c + sign * q.c, p.d + sign * q.d};
    };
    const Plane x = column(0), y = column(1), z = column(2), w = column(3);
    planes[0] = add(w, x, 1.0f);  // x ≥ −w
    planes[1] = add(w, x, -1.0f); // x ≤ w
    planes[2] = add(w, y, 1.0f);  // y ≥ −w
    planes[3] = add(w, y, -1.0f); // y ≤ w
    planes[4] = z;                // z ≥ 0
    planes[5] = add(w, z, -1.0f); // z ≤ w
}

bool ViewVolume::Excludes(const D3DXVECTOR3& low, const D3DXVECTOR3& high) const
{
    for (const Plane& p : planes)
    {
        // The corner of the box farthest along the plane's normal; if even it is outside, all are.
        const float x = p.a >= 0.0f ? high.x : low.x;
        const float y = p.b >= 0.0f ? high.y : low.y;
        const float z = p.c >= 0.0f ? high.z : low.z;
        if (p.a * x + p.b * y + p.c * z + p.d < 0.0f)
            return true;
    }
    return false;
}
