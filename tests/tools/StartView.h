#pragma once
// The viewer's first view, for tests that check what a world shows from it.

#include "camera/Camera.h"
#include "camera/Navigator.h"
#include "camera/StartPose.h"

// The application's first view at 800 x 600: world points to pixels, x right and y down.
class StartView
{
public:
    StartView()
    {
        navigator.SetCameraMode(CameraMode::FirstPerson);
        navigator.Translate(D3DXVECTOR3(kStartEye[0], kStartEye[1], kStartEye[2]) - navigator.position,
                            false);
        navigator.Rotate(kStartPitch, kStartYaw, 0.0f);
        Camera* camera = navigator.GetCamera();
        camera->fieldOfView = kStartFieldOfView;
        camera->projectionDirty = true;
        camera->SetViewport(0, 0, kWidth, kHeight, kNearClip, kFarClip);
        viewProjection = camera->GetViewMatrix() * camera->GetProjectionMatrix();
    }

    // False behind the eye.
    bool Project(const D3DXVECTOR3& point, float& x, float& y) const
    {
        D3DXVECTOR4 clip;
        D3DXVec3Transform(&clip, &point, &viewProjection);
        x = (clip.x / clip.w + 1.0f) * 0.5f * kWidth;
        y = (1.0f - clip.y / clip.w) * 0.5f * kHeight;
        return clip.w > kNearClip;
    }

    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;

private:
    Navigator navigator;
    D3DXMATRIX viewProjection;
};
