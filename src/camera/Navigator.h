#pragma once
// The body the user steers: a frame, three limited angles, a velocity that gravity accelerates
// and friction brakes, a speed limit that depends on the climb, and the current camera, which
// it owns. In first-person mode it flies and the camera rides with it; in orbit mode it stays
// at the centre, only turns, and the camera circles it at `cameraOffset`.

#include "camera/Camera.h"
#include "camera/CameraMode.h"
#include "platform/core/D3DXMath.h"

#include <memory>

// Bits of Navigator::Move.
enum MoveDirection : DWORD
{
    MoveForward = 0x01,
    MoveBackward = 0x02,
    MoveLeft = 0x04,
    MoveRight = 0x08,
    MoveUp = 0x10,
    MoveDown = 0x20,
};

class Navigator
{
public:
    Navigator();
    virtual ~Navigator();
    Navigator(const Navigator&) = delete;
    Navigator& operator=(const Navigator&) = delete;

    // Replaces the camera by one of the given kind that copies the current one. True when the
    // mode is already set (the camera stays); false for an unknown mode or a failed allocation,
    // with nothing changed.
    bool SetCameraMode(CameraMode mode);
    // Null before the first mode change.
    Camera* GetCamera() const;
    void SetCameraOffset(const D3DXVECTOR3& offset);
    // First-person mode only: moves the navigator and its camera, or adds to the velocity.
    void Translate(const D3DXVECTOR3& vector, bool toVelocity);
    // First-person mode only. `directions` is a set of MoveDirection bits; forward and backward
    // follow the camera's view, the others the navigator's level axes.
    void Move(DWORD directions, float distance, bool toVelocity);
    // Degrees. Pitch stays in −89..89 and roll in −20..20, the turn reduced by any excess; yaw
    // wraps into 0..360. Nothing happens without a camera.
    void Rotate(float pitchDegrees, float yawDegrees, float rollDegrees);
    // Seconds since the last frame.
    void Update(float elapsed);

private:
    std::unique_ptr<Camera> camera;
    CameraMode cameraMode = CameraMode::None;

public:
    D3DXVECTOR3 position{0, 0, 0}; // the eye's base in first person, the orbit centre otherwise
    D3DXVECTOR3 up{0, 1, 0};
    D3DXVECTOR3 right{1, 0, 0};
    D3DXVECTOR3 look{0, 0, 1};
    D3DXVECTOR3 cameraOffset{0, 0, 0}; // along right, up, look
    float pitch = 0.0f;                // degrees
    float roll = 0.0f;                 // degrees
    float yaw = 0.0f;                  // degrees
    D3DXVECTOR3 velocity{0, 0, 0};     // units per second
    D3DXVECTOR3 gravity{0, 0, 0};      // units per second²
    float maxHorizontalSpeed = 125.0f;
    float maxVerticalSpeed = 125.0f;
    float friction = 250.0f; // units per second²
    float cameraLag = 0.0f;  // seconds

private:
    D3DXMATRIX AngleRotation() const;
    void LevelFrame();
    float SpeedLimit() const;
    void ApplyFriction(float elapsed);
};
