/*
 * Turns steering into motion: Rotate limits the angles and turns the frame, Move and Translate
 * shift the body or feed its velocity, and Update advances it by that velocity. In first-person
 * mode these shifts go to the camera too, so eye and body stay together; in orbit mode the frame
 * turns alone and the camera catches up during Update. SetCameraMode must succeed once before
 * steering has an effect. It replaces the camera object, so a pointer from GetCamera does not
 * survive a mode change.
 */
#include "camera/Navigator.h"

#include "camera/FirstPersonCamera.h"
#include "camera/OrbitCamera.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <new>

namespace
{
constexpr float kPitchLimit = 89.0f;
constexpr float kRollLimit = 20.0f;
constexpr float kFullTurn = 360.0f;
// Turns the climb angle (0..π/2) into a blend weight; a hair above 2/π, so straight up weighs
// slightly more than 1.
constexpr float kClimbToBlend = 0.6366223f;

// Adds `turn` to `angle`, keeping it within ±limit; returns the part of the turn that was taken.
float AddLimited(float& angle, float turn, float limit)
{
    angle += turn;
    if (angle > limit)
    {
        // Takes the excess off the turn: 80 plus 15 with a limit of 89 overshoots by 6, so 9 is
        // returned and the angle ends at 89.
        turn -= angle - limit;
        angle = limit;
    }
    else if (angle < -limit)
    {
        turn -= angle + limit;
        angle = -limit;
    }
    return turn;
}

void TurnVectors(const D3DXMATRIX& rotation, std::initializer_list<D3DXVECTOR3*> vectors)
{
    for (D3DXVECTOR3* v : vectors)
        D3DXVec3TransformNormal(v, v, &rotation);
}
} // namespace

Navigator::Navigator() = default;

Navigator::~Navigator() = default;

bool Navigator::SetCameraMode(CameraMode mode)
{
    // The camera test matters before the first change, when None would otherwise count as already
    // set.
    if (camera && mode == cameraMode)
        return true;
    std::unique_ptr<Camera> next;
    if (mode == CameraMode::FirstPerson)
    {
        // The new camera is allocated before any member changes, so a failure leaves the navigator
        // as it was.
        next.reset(new (std::nothrow) FirstPersonCamera(camera.get()));
        if (!next)
            return false;
        // In orbit mode the centre is the origin, so this puts the navigator where the eye was.
        const D3DXMATRIX rotation = AngleRotation();
        D3DXVec3TransformCoord(&position, &cameraOffset, &rotation);
        cameraOffset = D3DXVECTOR3(0, 0, 0);
        LevelFrame();
    }
    else if (mode == CameraMode::Orbit)
    {
        next.reset(new (std::nothrow) OrbitCamera(camera.get()));
        if (!next)
            return false;
        position = D3DXVECTOR3(0, 0, 0);
        if (camera)
        {
            // The orbit goal is measured along these axes, so the navigator takes over the
            // camera's full frame, pitch included.
            look = camera->look;
            up = camera->up;
            right = camera->right;
        }
    }
    else
    {
        return false;
    }
    cameraMode = mode;
    next->AttachNavigator(this);
    // The old camera is destroyed here, after its state has been copied and its axes read.
    camera = std::move(next);
    return true;
}

Camera* Navigator::GetCamera() const
{
    return camera.get();
}

// Places the eye at once, turning the offset by the stored angles and not by the frame vectors.
void Navigator::SetCameraOffset(const D3DXVECTOR3& offset)
{
    cameraOffset = offset;
    const D3DXMATRIX rotation = AngleRotation();
    if (camera)
    {
        D3DXVECTOR3 turned;
        D3DXVec3TransformCoord(&turned, &offset, &rotation);
        camera->SetPosition(position + turned);
    }
}

void Navigator::Translate(const D3DXVECTOR3& vector, bool toVelocity)
{
    if (cameraMode != CameraMode::FirstPerson)
        return;
    if (toVelocity)
    {
        velocity += vector;
        return;
    }
    position += vector;
    // First-person mode is set only together with a camera, so no null check is needed here.
    camera->Move(vector);
}

void Navigator::Move(DWORD directions, float distance, bool toVelocity)
{
    if (cameraMode != CameraMode::FirstPerson)
        return;
    // Chosen directions add up, so opposite ones cancel.
    D3DXVECTOR3 t(0, 0, 0);
    if (directions & MoveForward)
        t += camera->look * distance;
    if (directions & MoveBackward)
        t += camera->look * -distance;
    if (directions & MoveRight)
        t += right * distance;
    if (directions & MoveLeft)
        t += right * -distance;
    if (directions & MoveUp)
        t += up * distance;
    if (directions & MoveDown)
        t += up * -distance;
    if (directions & (MoveForward | MoveBackward | MoveLeft | MoveRight | MoveUp | MoveDown))
        Translate(t, toVelocity);
}

void Navigator::Rotate(float pitchDegrees, float yawDegrees, float rollDegrees)
{
    if (!camera)
        return;
    // The camera gets only the part of the turn that was taken, so its axes keep step with the
    // stored angle.
    if (pitchDegrees != 0.0f)
        pitchDegrees = AddLimited(pitch, pitchDegrees, kPitchLimit);
    if (yawDegrees != 0.0f)
    {
        yaw += yawDegrees;
        // One correction is enough for turns of up to 360 degrees: 350 plus 20 becomes 10.
        if (yaw > kFullTurn)
            yaw -= kFullTurn;
        else if (yaw < 0.0f)
            yaw += kFullTurn;
    }
    if (rollDegrees != 0.0f)
        rollDegrees = AddLimited(roll, rollDegrees, kRollLimit);
    // The camera turns first because the first-person kind reads the navigator's up and look as
    // they were before this turn.
    camera->Rotate(pitchDegrees, yawDegrees, rollDegrees);

    D3DXMATRIX rotation;
    if (cameraMode == CameraMode::Orbit)
    {
        if (yawDegrees != 0.0f)
        {
            // Yaw comes before pitch, so the pitch below turns about the right axis already swung
            // round.
            const D3DXVECTOR3 worldUp(0, 1, 0);
            D3DXMatrixRotationAxis(&rotation, &worldUp, yawDegrees * kDegreesToRadians);
            TurnVectors(rotation, {&look, &right, &up});
        }
        if (pitchDegrees != 0.0f)
        {
            D3DXMatrixRotationAxis(&rotation, &right, pitchDegrees * kDegreesToRadians);
            TurnVectors(rotation, {&look, &up});
        }
    }
    else if (yawDegrees != 0.0f)
    {
        // Only yaw reaches the body in first-person mode; pitch and roll stay with the camera,
        // which keeps the body's frame level.
        D3DXMatrixRotationAxis(&rotation, &up, yawDegrees * kDegreesToRadians);
        TurnVectors(rotation, {&look, &right});
    }
    OrthonormalizeFrame(look, right, up);
}

void Navigator::Update(float elapsed)
{
    if (cameraMode != CameraMode::FirstPerson)
    {
        if (camera)
            camera->Update(elapsed, cameraLag);
        return;
    }
    // Gravity is added before the limit is applied, so the step never uses the excess speed;
    // friction acts after the step and shows in the next frame.
    velocity += gravity * elapsed;
    const float limit = SpeedLimit();
    const float speed = D3DXVec3Length(&velocity);
    if (speed > limit)
        velocity *= limit / speed;
    const D3DXVECTOR3 step = velocity * elapsed;
    position += step;
    camera->Move(step);
    camera->Update(elapsed, cameraLag);
    ApplyFriction(elapsed);
}

D3DXMATRIX Navigator::AngleRotation() const
{
    D3DXMATRIX rotation;
    D3DXMatrixRotationYawPitchRoll(&rotation, yaw * kDegreesToRadians, pitch * kDegreesToRadians,
                                   roll * kDegreesToRadians);
    return rotation;
}

void Navigator::LevelFrame()
{
    // Drops the tilt taken over from orbit mode: a look of (0, -0.6, 0.8) becomes (0, 0, 1).
    up = D3DXVECTOR3(0, 1, 0);
    right.y = 0.0f;
    look.y = 0.0f;
    D3DXVec3Normalize(&look, &look);
    D3DXVec3Normalize(&right, &right);
}

// Blends the horizontal and the vertical limit by how steeply the velocity climbs or falls.
float Navigator::SpeedLimit() const
{
    // A climb of 45 degrees gives a blend of about 0.5, so limits of 100 horizontal and 50
    // vertical allow about 75.
    D3DXVECTOR3 direction;
    D3DXVec3Normalize(&direction, &velocity);
    // Rounding in the normalisation can push |y| a hair past 1, where asin has no value.
    const float climb = std::asin(std::min(std::fabs(direction.y), 1.0f));
    const float blend = climb * kClimbToBlend;
    return maxHorizontalSpeed + blend * (maxVerticalSpeed - maxHorizontalSpeed);
}

// Brakes toward rest without ever reversing the velocity.
void Navigator::ApplyFriction(float elapsed)
{
    const float speed = D3DXVec3Length(&velocity);
    // With friction 250, a frame of 0.02 seconds takes off 5 units per second: a speed of 20 drops
    // to 15, and a speed of 3 stops.
    const float braking = elapsed * friction;
    if (braking >= speed)
    {
        // Adding −v̂·|v| can miss zero by a rounding step and leave a tiny reversed velocity.
        velocity = D3DXVECTOR3(0, 0, 0);
        return;
    }
    D3DXVECTOR3 direction;
    const D3DXVECTOR3 reversed = -velocity;
    D3DXVec3Normalize(&direction, &reversed);
    velocity += direction * braking;
}
