/*
 * Checks how an orbit camera follows its goal, which is the navigator's position plus an offset
 * measured along the navigator's axes. Tests place the eye, call Update with the elapsed time and
 * the lag, and compare where it ends and what it faces. A step covers a share of the remaining
 * distance, and after moving the eye turns toward the navigator. Without an attached navigator
 * Update does nothing, while LookAt still works.
 */
#include "camera/OrbitCamera.h"

#include "CameraExpect.h"
#include "camera/Navigator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A navigator at the origin with the world's axes; the goal is 10 behind it.
class OrbitCameraFollow : public testing::Test
{
protected:
    OrbitCameraFollow()
    {
        // The field is set directly and the navigator never gets a camera through SetCameraMode,
        // so only the calls on the camera below move it.
        navigator.cameraOffset = D3DXVECTOR3(0, 0, -10);
        camera.AttachNavigator(&navigator);
    }

    // Declared before the camera, so it is destroyed after the camera that was attached to it.
    Navigator navigator;
    OrbitCamera camera{nullptr};
};
} // namespace

TEST_F(OrbitCameraFollow, LagSetsTheShareOfTheRemainingDistanceAndNeverOvershoots)
{
    struct Case
    {
        float lag, elapsed;
        float firstZ, secondZ; // starting 10 beyond the goal, at z = −20
    };
    const Case cases[] = {
        {0.5f, 0.1f, -18.0f, -16.4f},  // one fifth of 10, then of 8
        {0.0f, 0.1f, -10.0f, -10.0f},  // no lag: on the goal at once
        {0.05f, 0.1f, -10.0f, -10.0f}, // elapsed beyond the lag: the step stops at the goal
        {0.5f, 1.0f, -10.0f, -10.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "lag " << c.lag << " elapsed " << c.elapsed);
        // The camera is shared by all rows, so each one has to start from the same place again.
        camera.SetPosition(D3DXVECTOR3(0, 0, -20));
        camera.Update(c.elapsed, c.lag);
        ExpectVectorNear(camera.position, D3DXVECTOR3(0, 0, c.firstZ));
        // The second step is a share of what is left: 8 × 0.2 = 1.6 leads to −16.4, where a step
        // of constant length would reach −16.
        camera.Update(c.elapsed, c.lag);
        ExpectVectorNear(camera.position, D3DXVECTOR3(0, 0, c.secondZ));
        ExpectVectorNear(camera.look, D3DXVECTOR3(0, 0, 1));
    }
}

TEST_F(OrbitCameraFollow, GoalNearerThanOneHundredthIsReachedInOneStep)
{
    // A step of one fifth would leave 0.0048 of these 0.006, far more than the tolerance below, so
    // the test passes only if the eye jumps to the goal.
    camera.SetPosition(D3DXVECTOR3(0.006f, 0, -10));
    camera.Update(0.1f, 0.5f);
    ExpectVectorNear(camera.position, D3DXVECTOR3(0, 0, -10), 1e-6f);
}

TEST_F(OrbitCameraFollow, CameraAtItsGoalIsNotReAimed)
{
    camera.SetPosition(D3DXVECTOR3(0, 0, -10));
    // Faces away from the navigator on purpose, so that any re-aiming would show.
    camera.look = D3DXVECTOR3(1, 0, 0);
    camera.right = D3DXVECTOR3(0, 0, -1);
    // Clears the flag raised by SetPosition; it has to stay clear through Update.
    camera.GetViewMatrix();
    camera.Update(0.1f, 0.0f);
    EXPECT_EQ(camera.position, D3DXVECTOR3(0, 0, -10));
    EXPECT_EQ(camera.look, D3DXVECTOR3(1, 0, 0));
    EXPECT_FALSE(camera.viewDirty);
}

TEST_F(OrbitCameraFollow, GoalIsMeasuredAlongTheNavigatorsAxesAndTheEyeFacesTheNavigator)
{
    // Navigator turned 90° to the right: right (0, 0, −1), look (1, 0, 0).
    navigator.position = D3DXVECTOR3(5, 1, 0);
    navigator.right = D3DXVECTOR3(0, 0, -1);
    navigator.look = D3DXVECTOR3(1, 0, 0);
    navigator.cameraOffset = D3DXVECTOR3(0, 2, -10);
    camera.Update(0.1f, 0.0f);
    // (5, 1, 0) + 2·up − 10·look.
    ExpectVectorNear(camera.position, D3DXVECTOR3(-5, 3, 0));
    // Toward the navigator, (10, −2, 0) normalized; right = up × look; up = look × right.
    const float n = std::sqrt(104.0f);
    // Here n ≈ 10.2, so the look is about (0.981, −0.196, 0).
    ExpectVectorNear(camera.look, D3DXVECTOR3(10 / n, -2 / n, 0));
    ExpectVectorNear(camera.right, D3DXVECTOR3(0, 0, -1));
    ExpectVectorNear(camera.up, D3DXVECTOR3(2 / n, 10 / n, 0));
    EXPECT_TRUE(camera.viewDirty);
}

TEST(OrbitCamera, UpdateWithoutNavigatorDoesNothing)
{
    OrbitCamera camera(nullptr);
    camera.SetPosition(D3DXVECTOR3(0, 0, -20));
    camera.Update(0.1f, 0.0f);
    EXPECT_EQ(camera.position, D3DXVECTOR3(0, 0, -20));
}

TEST(OrbitCamera, LookAtUsesTheWorldsUpWithoutNavigator)
{
    OrbitCamera camera(nullptr);
    camera.SetPosition(D3DXVECTOR3(0, 0, 0));
    camera.LookAt(D3DXVECTOR3(-3, 0, 0));
    ExpectVectorNear(camera.look, D3DXVECTOR3(-1, 0, 0));
    // The right axis is up × look with the world's up: (0, 1, 0) × (−1, 0, 0) = (0, 0, 1).
    ExpectVectorNear(camera.right, D3DXVECTOR3(0, 0, 1));
    ExpectVectorNear(camera.up, D3DXVECTOR3(0, 1, 0));
}
