#pragma once
// The eye: a position and three axes, the view and projection matrices built from them on
// demand, the viewport with its clip planes, and the vertical field of view. The concrete
// kinds are FirstPersonCamera and OrbitCamera; the Navigator owns the current one.

#include "camera/CameraMode.h"
#include "platform/core/D3DXMath.h"
#include "platform/d3d9/D3D9.h"

class Navigator;

class Camera
{
public:
    virtual ~Camera();
    virtual void AttachNavigator(Navigator* owner);
    virtual void DetachNavigator();
    virtual void SetPosition(const D3DXVECTOR3& newPosition);
    virtual void Move(const D3DXVECTOR3& offset);
    // Degrees.
    virtual void Rotate(float pitchDegrees, float yawDegrees, float rollDegrees);
    // Seconds.
    virtual void Update(float elapsed, float lag);
    // Copies the frame, the lens and the viewport; the navigator and the matrices stay.
    virtual void CopyFrom(const Camera* source);
    virtual CameraMode GetMode() const = 0;

    // A viewport without area keeps the last projection until it has one again. `device` may be null.
    void SetViewport(DWORD x, DWORD y, DWORD width, DWORD height, float nearClip, float farClip,
                     IDirect3DDevice9* device = nullptr);
    const D3DXMATRIX& GetViewMatrix();
    const D3DXMATRIX& GetProjectionMatrix();
    // A null device is ignored.
    void ApplyView(IDirect3DDevice9* device);
    void ApplyProjection(IDirect3DDevice9* device);

    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    Navigator* navigator = nullptr; // not owned
    D3DXMATRIX viewMatrix;
    D3DXMATRIX projectionMatrix;
    bool viewDirty = true;
    bool projectionDirty = true; // set by whoever writes fieldOfView
    float fieldOfView = 60.0f;   // vertical, degrees
    float nearPlane = 1.0f;
    float farPlane = 100.0f;
    D3DVIEWPORT9 viewport{0, 0, 640, 480, 0.0f, 1.0f};
    D3DXVECTOR3 position{0, 0, 0};
    D3DXVECTOR3 up{0, 1, 0};
    D3DXVECTOR3 look{0, 0, 1};
    D3DXVECTOR3 right{1, 0, 0};

protected:
    Camera();
    // What both concrete kinds copy from another camera.
    void CopyState(const Camera& source);
};

// Makes look unit length, then right and up unit length and square to it and to each other,
// keeping the plane of look and up: the frame a view matrix is built from.
void OrthonormalizeFrame(D3DXVECTOR3& look, D3DXVECTOR3& right, D3DXVECTOR3& up);
