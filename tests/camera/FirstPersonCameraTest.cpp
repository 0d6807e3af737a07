#include "camera/FirstPersonCamera.h"

#include "CameraExpect.h"
#include "camera/Navigator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace
{
struct RotateCase
{
    const char* name;
    float pitch, yaw, roll;
    D3DXVECTOR3 look, up, right, position;
};

void PrintTo(const RotateCase& c, std::ostream* out)
{
    *out << c.name;
}

// Expected frames from Rodrigues' formula, v' = v·cos θ + (n × v)·sin θ + n(n·v)(1 − cos θ), with
// the camera starting pitched 45° down at (10, 2, 0) and the navigator at (10, 0, 0) with the
// world's axes. A camera that wrongly turned about its own up for yaw would end elsewhere.
const float c45 = std::sqrt(0.5f);
const RotateCase kRotateCases[] = {
    // About the camera's right (1, 0, 0): the look (0, −c, c) goes down to (0, −1, 0).
    {"Pitch", 45, 0, 0, {0, -1, 0}, {0, 0, 1}, {1, 0, 0}, {10, 2, 0}},
    // About the navigator's up (0, 1, 0): (x, y, z) → (z, y, −x) for 90°.
    {"Yaw", 0, 90, 0, {c45, -c45, 0}, {c45, c45, 0}, {0, 0, -1}, {10, 2, 0}},
    // About the navigator's look (0, 0, 1): (x, y, z) → (−y, x, z) for 90°, the eye swinging
    // around the navigator from 2 above to 2 left of it.
    {"Roll", 0, 0, 90, {c45, 0, c45}, {-c45, 0, c45}, {0, 1, 0}, {8, 0, 0}},
};

class FirstPersonCameraRotate : public testing::TestWithParam<RotateCase>
{
};

INSTANTIATE_TEST_SUITE_P(FirstPersonCamera, FirstPersonCameraRotate, testing::ValuesIn(kRotateCases),
                         [](const testing::TestParamInfo<RotateCase>& info) { return info.param.name; });
} // namespace

TEST_P(FirstPersonCameraRotate, TurnsAboutItsRightAndTheNavigatorsUpAndLook)
{
    const RotateCase& c = GetParam();
    Navigator navigator;
    navigator.position = D3DXVECTOR3(10, 0, 0);
    FirstPersonCamera camera(nullptr);
    camera.AttachNavigator(&navigator);
    camera.SetPosition(D3DXVECTOR3(10, 2, 0));
    camera.look = D3DXVECTOR3(0, -c45, c45);
    camera.up = D3DXVECTOR3(0, c45, c45);
    camera.GetViewMatrix();

    camera.Rotate(c.pitch, c.yaw, c.roll);
    ExpectVectorNear(camera.look, c.look);
    ExpectVectorNear(camera.up, c.up);
    ExpectVectorNear(camera.right, c.right);
    ExpectVectorNear(camera.position, c.position);
    EXPECT_TRUE(camera.viewDirty);
}

TEST(FirstPersonCamera, RotateWithoutNavigatorDoesNothing)
{
    FirstPersonCamera camera(nullptr);
    camera.GetViewMatrix();
    camera.Rotate(30, 40, 10);
    EXPECT_EQ(camera.look, D3DXVECTOR3(0, 0, 1));
    EXPECT_EQ(camera.up, D3DXVECTOR3(0, 1, 0));
    EXPECT_FALSE(camera.viewDirty);
}
