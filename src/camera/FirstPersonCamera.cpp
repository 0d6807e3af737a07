/*
 * Turns the eye's axes by the angle steps it is given, using axes borrowed from the navigator for
 * yaw and roll. Navigator::Rotate limits the steps first and turns its own frame afterwards.
 */
#include "camera/FirstPersonCamera.h"

#include "camera/Navigator.h"

FirstPersonCamera::FirstPersonCamera(const Camera* source)
{
    FirstPersonCamera::CopyFrom(source);
}

void FirstPersonCamera::Rotate(float pitchDegrees, float yawDegrees, float rollDegrees)
{
    if (!navigator)
        return;
    D3DXMATRIX rotation;
    if (pitchDegrees != 0.0f)
    {
        D3DXMatrixRotationAxis(&rotation, &right, pitchDegrees * kDegreesToRadians);
        TurnAxes(rotation);
    }
    if (yawDegrees != 0.0f)
    {
        // Turning about the navigator's up instead of the camera's keeps a pitched view from
        // tilting sideways.
        D3DXMatrixRotationAxis(&rotation, &navigator->up, yawDegrees * kDegreesToRadians);
        TurnAxes(rotation);
    }
    if (rollDegrees != 0.0f)
    {
        D3DXMatrixRotationAxis(&rotation, &navigator->look, rollDegrees * kDegreesToRadians);
        // The matrix turns about the origin, so the eye is taken relative to the navigator and
        // shifted back afterwards.
        const D3DXVECTOR3 fromNavigator = position - navigator->position;
        D3DXVec3TransformCoord(&position, &fromNavigator, &rotation);
        position += navigator->position;
        TurnAxes(rotation);
    }
    viewDirty = true;
}

void FirstPersonCamera::CopyFrom(const Camera* source)
{
    if (source)
        CopyState(*source);
}

CameraMode FirstPersonCamera::GetMode() const
{
    return CameraMode::FirstPerson;
}

void FirstPersonCamera::TurnAxes(const D3DXMATRIX& rotation)
{
    D3DXVec3TransformNormal(&look, &look, &rotation);
    D3DXVec3TransformNormal(&up, &up, &rotation);
    D3DXVec3TransformNormal(&right, &right, &rotation);
}
