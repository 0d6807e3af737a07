/*
 * Holds the eye's frame and lens and turns them into view and projection matrices on demand.
 * Setters store values and raise a dirty flag; the matrix getters rebuild when it is set, clear it
 * and return the cached result. The Apply methods go through those getters, so code that writes
 * the public fields directly must raise the matching flag itself.
 */
#include "camera/Camera.h"

Camera::~Camera() = default;

void Camera::AttachNavigator(Navigator* owner)
{
    navigator = owner;
}

void Camera::DetachNavigator()
{
    navigator = nullptr;
}

void Camera::SetPosition(const D3DXVECTOR3& newPosition)
{
    position = newPosition;
    viewDirty = true;
}

void Camera::Move(const D3DXVECTOR3& offset)
{
    position += offset;
    viewDirty = true;
}

void Camera::Rotate(float, float, float) {}

void Camera::Update(float, float) {}

void Camera::CopyFrom(const Camera*) {}

void Camera::SetViewport(DWORD x, DWORD y, DWORD width, DWORD height, float nearClip, float farClip,
                         IDirect3DDevice9* device)
{
    viewport = D3DVIEWPORT9{x, y, width, height, 0.0f, 1.0f};
    nearPlane = nearClip;
    farPlane = farClip;
    projectionDirty = true;
    if (device)
        device->SetViewport(&viewport);
}

const D3DXMATRIX& Camera::GetViewMatrix()
{
    if (viewDirty)
    {
        // The matrix below inverts the frame by transposing it, which holds only for unit, square
        // axes; repeated turns let them drift.
        OrthonormalizeFrame(look, right, up);
        // The axes fill the columns and the last row moves the eye to the origin: with the default
        // axes and position (0, 0, -5) it is (0, 0, 5, 1).
        viewMatrix = D3DXMATRIX(right.x, up.x, look.x, 0, //
                                right.y, up.y, look.y, 0, //
                                right.z, up.z, look.z, 0, //
                                -D3DXVec3Dot(&position, &right), -D3DXVec3Dot(&position, &up),
                                -D3DXVec3Dot(&position, &look), 1);
        viewDirty = false;
    }
    return viewMatrix;
}

const D3DXMATRIX& Camera::GetProjectionMatrix()
{
    // A zero width or height would make the aspect ratio 0 or infinite and the matrix infinite or
    // NaN, so the last projection stays, still marked, until the viewport has an area again.
    if (projectionDirty && viewport.Width != 0 && viewport.Height != 0)
    {
        const float aspect = static_cast<float>(viewport.Width) / static_cast<float>(viewport.Height);
        D3DXMatrixPerspectiveFovLH(&projectionMatrix, fieldOfView * kDegreesToRadians, aspect, nearPlane,
                                   farPlane);
        projectionDirty = false;
    }
    return projectionMatrix;
}

void Camera::ApplyView(IDirect3DDevice9* device)
{
    if (device)
        device->SetTransform(D3DTS_VIEW, &GetViewMatrix());
}

void Camera::ApplyProjection(IDirect3DDevice9* device)
{
    if (device)
        device->SetTransform(D3DTS_PROJECTION, &GetProjectionMatrix());
}

Camera::Camera()
{
    D3DXMatrixIdentity(&viewMatrix);
    D3DXMatrixIdentity(&projectionMatrix);
}

void Camera::CopyState(const Camera& source)
{
    position = source.position;
    right = source.right;
    look = source.look;
    up = source.up;
    fieldOfView = source.fieldOfView;
    nearPlane = source.nearPlane;
    farPlane = source.farPlane;
    viewport = source.viewport;
    // The matrices are not copied, so both must be rebuilt from the new state.
    viewDirty = true;
    projectionDirty = true;
}

void OrthonormalizeFrame(D3DXVECTOR3& look, D3DXVECTOR3& right, D3DXVECTOR3& up)
{
    D3DXVec3Normalize(&look, &look);
    // The order gives a left-handed frame: up (0, 1, 0) and look (0, 0, 1) yield right (1, 0, 0).
    // Look keeps its direction, and up must not be parallel to it.
    D3DXVec3Cross(&right, &up, &look);
    D3DXVec3Normalize(&right, &right);
    D3DXVec3Cross(&up, &look, &right);
    D3DXVec3Normalize(&up, &up);
}
