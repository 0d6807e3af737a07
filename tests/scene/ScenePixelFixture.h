#pragma once
// A scene on the GL device, drawn offscreen at 800 × 600 and read back, with the states the viewer
// sets up that the pictures depend on, a first-person camera, and a folder for the world files.

#include "SceneWorlds.h"

#include "camera/Navigator.h"
#include "scene/WorldScene.h"
#include "support/GLTestDevice.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace scene_worlds
{
constexpr UINT kWidth = 800;
constexpr UINT kHeight = 600;
constexpr D3DCOLOR kClearColor = 0x0079D3FF;

class WorldScenePixel : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.Ready()) << "no GL 3.3 core context on this machine";
        ASSERT_EQ(gl.CreateDevice(), S_OK);
        device = gl.Device();
        // The states the viewer sets up that the pictures depend on.
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        scene = std::make_unique<WorldScene>();
        navigator.SetCameraMode(CameraMode::FirstPerson);
        camera = navigator.GetCamera();
        camera->fieldOfView = 70.0f;
        camera->projectionDirty = true;
        camera->SetViewport(0, 0, kWidth, kHeight, 1.01f, 5000.0f, nullptr);
    }

    void TearDown() override
    {
        // What the last draw left bound holds the device, as the device holds it.
        if (device)
        {
            device->SetStreamSource(0, nullptr, 0, 0);
            device->SetIndices(nullptr);
            device->SetTexture(0, nullptr);
        }
        scene.reset();
    }

    bool Load(const char* path)
    {
        scene->SetDevice(device);
        scene->SetTextureFormat(D3DFMT_X8R8G8B8);
        return scene->LoadWorldFile(path, 8, 0);
    }

    // Puts the eye at `eye` turned by `pitch` and `yaw` degrees, as the viewer's navigator does.
    void Look(const D3DXVECTOR3& eye, float pitch, float yaw)
    {
        navigator.Translate(eye - navigator.position, false);
        navigator.Rotate(pitch, yaw, 0.0f);
    }

    Image Frame(bool drawDebugInfo = false)
    {
        camera->ApplyView(device);
        camera->ApplyProjection(device);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColor, 1.0f, 0);
        device->BeginScene();
        scene->Render(camera, drawDebugInfo);
        device->EndScene();
        return gl.ReadBack();
    }

    GLTestDevice gl{int(kWidth), int(kHeight)};
    IDirect3DDevice9* device = nullptr; // the test device's
    std::unique_ptr<WorldScene> scene;
    Navigator navigator;
    Camera* camera = nullptr;
    TempFolder folder;
};
} // namespace scene_worlds
