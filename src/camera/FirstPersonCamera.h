#pragma once
// The camera of mode 1: it rides with the navigator and turns on the spot.

#include "camera/Camera.h"

class FirstPersonCamera : public Camera
{
public:
    // Starts from the initial values and copies `source` when there is one.
    explicit FirstPersonCamera(const Camera* source);

    // Pitch turns about the camera's own right axis, yaw and roll about the navigator's up and
    // look axes; roll also swings the eye around the navigator. Nothing turns without a navigator.
    void Rotate(float pitchDegrees, float yawDegrees, float rollDegrees) override;
    void CopyFrom(const Camera* source) override;
    CameraMode GetMode() const override;

private:
    void TurnAxes(const D3DXMATRIX& rotation);
};
