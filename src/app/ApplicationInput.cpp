// Application: keyboard and mouse polling once per frame.

#include "app/Application.h"

#include "platform/win/Input.h"

namespace
{
// A third of a degree per pixel: a 30 pixel drag turns the view by 10 degrees.
constexpr float kDegreesPerPixel = 0.33333334f;
constexpr float kMoveSpeed = 500.0f;
constexpr float kWalkLimit = 90.0f;
constexpr float kRunLimit = 170.0f;
constexpr float kNearestOrbitOffset = -5.0f;

struct DirectionKey
{
    BYTE virtualKey;
    DWORD direction;
};

constexpr DirectionKey kDirectionKeys[] = {
    {VK_UP, MoveForward},  {VK_DOWN, MoveBackward}, {VK_LEFT, MoveLeft},
    {VK_RIGHT, MoveRight}, {VK_PRIOR, MoveUp},      {VK_NEXT, MoveDown},
};

BYTE keyStates[256];

bool Held(BYTE virtualKey)
{
    // GetKeyboardState puts "down" in the top bit and the toggle state in the lowest; the mask
    // drops the toggle.
    return (keyStates[virtualKey] & 0xF0) != 0;
}
} // namespace

void Application::ProcessInput()
{
    if (!GetKeyboardState(keyStates))
        return;

    DWORD directions = 0;
    if (camera && camera->GetMode() == CameraMode::FirstPerson)
    {
        for (const DirectionKey& key : kDirectionKeys)
        {
            if (Held(key.virtualKey))
                directions |= key.direction;
        }
        navigator.maxHorizontalSpeed = navigator.maxVerticalSpeed = Held(VK_SHIFT) ? kRunLimit : kWalkLimit;
    }

    float yaw = 0.0f;
    float pitch = 0.0f;
    // Mouse movement counts only while the window holds the capture, which HandleMessage takes on
    // a button press.
    if (window && GetCapture() == window)
    {
        ShowCursor(FALSE);
        POINT cursor{};
        GetCursorPos(&cursor);
        yaw = static_cast<float>(cursor.x - dragOrigin.x) * kDegreesPerPixel;
        pitch = static_cast<float>(cursor.y - dragOrigin.y) * kDegreesPerPixel;
        // Putting the cursor back makes the next frame's difference hold new movement only, and
        // keeps it from reaching the screen's edge.
        SetCursorPos(dragOrigin.x, dragOrigin.y);
    }

    if (camera && (yaw != 0.0f || pitch != 0.0f))
    {
        if (camera->GetMode() == CameraMode::Orbit)
        {
            if (Held(VK_RBUTTON))
            {
                // Dragging down moves the camera away. From -20, 30 pixels down gives -30; 60
                // pixels up would give 0 and is held at -5.
                float z = navigator.cameraOffset.z - pitch;
                if (z > kNearestOrbitOffset)
                    z = kNearestOrbitOffset;
                navigator.SetCameraOffset(D3DXVECTOR3(0.0f, 0.0f, z));
            }
            else if (Held(VK_LBUTTON))
                navigator.Rotate(pitch, yaw, 0.0f);
        }
        else if (Held(VK_RBUTTON))
            navigator.Rotate(pitch, 0.0f, -yaw);
        else
            navigator.Rotate(pitch, yaw, 0.0f);
    }
    // Scaled by the elapsed time, so the push does not depend on the frame rate: 0.02 s gives 10.
    if (directions != 0)
        navigator.Move(directions, timer.GetElapsedTime() * kMoveSpeed, true);

    // Runs without any input too, so that motion already under way goes on.
    navigator.Update(timer.GetElapsedTime());
    if (camera)
        camera->ApplyView(device);
}
