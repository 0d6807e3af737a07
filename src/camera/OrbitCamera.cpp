/*
 * Moves the eye toward a goal fixed in the navigator's frame and rebuilds its axes to face the
 * navigator. Turning or shifting the navigator only moves the goal; the eye follows when Update
 * runs.
 */
#include "camera/OrbitCamera.h"

#include "camera/Navigator.h"

#include <algorithm>

namespace
{
// Below this distance the camera lands on its goal instead of creeping toward it.
constexpr float kSnapDistance = 0.01f;
} // namespace

OrbitCamera::OrbitCamera(const Camera* source)
{
    OrbitCamera::CopyFrom(source);
}

void OrbitCamera::Move(const D3DXVECTOR3&) {}

void OrbitCamera::Update(float elapsed, float lag)
{
    if (!navigator)
        return;
    // A lag of 0.5 and a frame of 0.1 seconds give 0.2, so a distance of 10 shrinks by 2. Zero lag
    // is handled apart to avoid the division.
    const float factor = lag == 0.0f ? 1.0f : (1.0f / lag) * elapsed;
    const D3DXVECTOR3 delta = Goal() - position;
    const float distance = D3DXVec3Length(&delta);
    D3DXVECTOR3 direction;
    D3DXVec3Normalize(&direction, &delta);
    const float step = distance < kSnapDistance ? distance : std::min(distance * factor, distance);
    // The negated test also stops a NaN step; an eye already at its goal keeps its frame.
    if (!(step > 0.0f))
        return;
    position += direction * step;
    LookAt(navigator->position);
}

void OrbitCamera::CopyFrom(const Camera* source)
{
    if (source)
        CopyState(*source);
}

CameraMode OrbitCamera::GetMode() const
{
    return CameraMode::Orbit;
}

void OrbitCamera::LookAt(const D3DXVECTOR3& target)
{
    const D3DXVECTOR3 worldUp(0, 1, 0);
    D3DXMATRIX m;
    D3DXMatrixLookAtLH(&m, &position, &target, navigator ? &navigator->up : &worldUp);
    // A view matrix holds the camera's axes in its columns.
    right = D3DXVECTOR3(m._11, m._21, m._31);
    up = D3DXVECTOR3(m._12, m._22, m._32);
    look = D3DXVECTOR3(m._13, m._23, m._33);
    viewDirty = true;
}

// The navigator's camera offset measured along its right, up and look axes.
D3DXVECTOR3 OrbitCamera::Goal() const
{
    const Navigator& n = *navigator;
    // With the axes as rows, the product is right, up and look weighted by the offset's x, y and
    // z.
    const D3DXMATRIX frame(n.right.x, n.right.y, n.right.z, 0, //
                           n.up.x, n.up.y, n.up.z, 0,          //
                           n.look.x, n.look.y, n.look.z, 0,    //
                           0, 0, 0, 1);
    D3DXVECTOR3 goal;
    D3DXVec3TransformCoord(&goal, &n.cameraOffset, &frame);
    return goal + n.position;
}
