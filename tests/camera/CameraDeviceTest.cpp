/*
 * Points a camera by hand, lets it write to the recording device and reads the state back through
 * the device's getters, so both the values and the slots they land in are checked.
 */
#include "camera/FirstPersonCamera.h"

#include "CameraExpect.h"
#include "support/RecordingFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using CameraOnDevice = RecordingFixture;
} // namespace

TEST_F(CameraOnDevice, ApplyPutsTheViewAndProjectionMatricesInTheirSlots)
{
    FirstPersonCamera camera(nullptr);
    // Eye at (1, 2, 3) looking along +x: right (0, 0, −1), up (0, 1, 0).
    camera.SetPosition(D3DXVECTOR3(1, 2, 3));
    camera.look = D3DXVECTOR3(1, 0, 0);
    camera.SetViewport(0, 0, 400, 200, 1, 21, device);
    camera.ApplyView(device);
    camera.ApplyProjection(device);

    D3DXMATRIX view, projection, world;
    ASSERT_EQ(device->GetTransform(D3DTS_VIEW, &view), S_OK);
    ASSERT_EQ(device->GetTransform(D3DTS_PROJECTION, &projection), S_OK);
    // Right, up and look form the first three columns. The last row is the eye's negated dot
    // product with each: 3, −2, −1.
    ExpectMatrixNear(view, D3DXMATRIX(0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 3, -2, -1, 1));
    // Aspect 2, cot(30°) = √3, depth scale 21 / 20.
    const float h = std::sqrt(3.0f);
    // With near 1 and far 21, depth 1 maps to 0 and depth 21 to (21 * 1.05 − 1.05) / 21 = 1.
    ExpectMatrixNear(projection, D3DXMATRIX(h / 2, 0, 0, 0, 0, h, 0, 0, 0, 0, 1.05f, 1, 0, 0, -1.05f, 0));
    ASSERT_EQ(device->GetTransform(D3DTS_WORLD, &world), S_OK);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&world));
}

TEST_F(CameraOnDevice, SetViewportHandsTheRectangleToTheDevice)
{
    FirstPersonCamera camera(nullptr);
    camera.SetViewport(10, 20, 300, 200, 0.5f, 50, device);
    D3DVIEWPORT9 viewport{};
    ASSERT_EQ(device->GetViewport(&viewport), S_OK);
    EXPECT_EQ(viewport.X, 10u);
    EXPECT_EQ(viewport.Y, 20u);
    EXPECT_EQ(viewport.Width, 300u);
    EXPECT_EQ(viewport.Height, 200u);
    // The planes 0.5 and 50 do not reach the viewport, whose depth range is the full 0 to 1.
    EXPECT_EQ(viewport.MinZ, 0.0f);
    EXPECT_EQ(viewport.MaxZ, 1.0f);
}
