#pragma once
// The camera of mode 2: it trails the navigator at the navigator's camera offset, closes in on
// that goal step by step and always looks at the navigator.

#include "camera/Camera.h"

class OrbitCamera : public Camera
{
public:
    // Starts from the initial values and copies `source` when there is one.
    explicit OrbitCamera(const Camera* source);

    // The eye only follows its goal (Update), so a direct move is ignored.
    void Move(const D3DXVECTOR3& offset) override;
    // Closes (1 / lag) × elapsed of the distance to the goal, all of it when lag is 0 or the goal
    // is nearer than 0.01, never more; then faces the navigator. Nothing moves without a navigator.
    void Update(float elapsed, float lag) override;
    void CopyFrom(const Camera* source) override;
    CameraMode GetMode() const override;

    // Turns the frame toward `target`, keeping the navigator's up (the world's without a navigator).
    void LookAt(const D3DXVECTOR3& target);

private:
    D3DXVECTOR3 Goal() const;
};
