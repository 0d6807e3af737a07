/*
 * Checks how a navigator creates, switches and drives its camera. SetCameraMode has to succeed
 * first; until then GetCamera returns null, and Rotate and Update change nothing. In first person
 * the navigator and the camera move together, but pitch and roll turn the camera alone while the
 * navigator stays level. In orbit mode the navigator turns in place, and the camera is placed
 * behind it by SetCameraOffset and Update. Angles are stored beside the axes, so table tests can
 * preset an angle, with a fresh navigator for each row to keep rows apart.
 */
#include "camera/Navigator.h"

#include "CameraExpect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Holds a navigator that has no camera yet. A test that needs one calls Start before anything
// else.
class NavigatorTest : public testing::Test
{
protected:
    // The navigator as the application starts it, optionally switched on to `mode`.
    void Start(CameraMode mode = CameraMode::FirstPerson)
    {
        // Orbit mode is entered from first person, so its camera takes over the state of a
        // first-person camera that has not been moved.
        ASSERT_TRUE(navigator.SetCameraMode(CameraMode::FirstPerson));
        if (mode != CameraMode::FirstPerson)
        {
            ASSERT_TRUE(navigator.SetCameraMode(mode));
        }
    }

    // Looks the camera up on every call, because a mode switch can put a different one in place.
    // Before Start this would dereference null.
    Camera& camera() { return *navigator.GetCamera(); }

    Navigator navigator;
};

using NavigatorCameraMode = NavigatorTest;
using NavigatorRotate = NavigatorTest;
using NavigatorMove = NavigatorTest;
using NavigatorUpdate = NavigatorTest;
} // namespace

TEST_F(NavigatorCameraMode, StartsWithoutCameraAndRejectsUnknownModes)
{
    EXPECT_EQ(navigator.GetCamera(), nullptr);
    EXPECT_FALSE(navigator.SetCameraMode(CameraMode::None));
    EXPECT_FALSE(navigator.SetCameraMode(static_cast<CameraMode>(3)));
    EXPECT_EQ(navigator.GetCamera(), nullptr);
}

TEST_F(NavigatorCameraMode, CurrentModeKeepsTheCameraAndModeThreeChangesNothing)
{
    for (const CameraMode mode : {CameraMode::FirstPerson, CameraMode::Orbit})
    {
        SCOPED_TRACE(static_cast<int>(mode));
        // Entered directly here, unlike in Start, so orbit mode also has to work as the first mode
        // of a navigator.
        Navigator fresh;
        ASSERT_TRUE(fresh.SetCameraMode(mode));
        // Offset and position get values that a real switch would reset, so a repeated or refused
        // request that still ran the switch would be noticed.
        fresh.SetCameraOffset(D3DXVECTOR3(0, 0, -5));
        fresh.position = D3DXVECTOR3(1, 2, 3);
        Camera* const camera = fresh.GetCamera();
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->navigator, &fresh);
        EXPECT_EQ(camera->GetMode(), mode);

        // Asking for the current mode counts as success and keeps the very same camera object.
        EXPECT_TRUE(fresh.SetCameraMode(mode));
        EXPECT_EQ(fresh.GetCamera(), camera);
        EXPECT_FALSE(fresh.SetCameraMode(static_cast<CameraMode>(3)));
        EXPECT_EQ(fresh.GetCamera(), camera);
        EXPECT_EQ(camera->GetMode(), mode);
        EXPECT_EQ(fresh.position, D3DXVECTOR3(1, 2, 3));
        EXPECT_EQ(fresh.cameraOffset, D3DXVECTOR3(0, 0, -5));
    }
}

TEST_F(NavigatorCameraMode, OrbitToFirstPersonPutsTheNavigatorWhereTheEyeWasWithALevelFrame)
{
    Start(CameraMode::Orbit);
    // The turn comes before the offset, so SetCameraOffset measures the offset along axes that are
    // already turned.
    navigator.Rotate(30, 90, 0);
    navigator.SetCameraOffset(D3DXVECTOR3(0, 0, -10));
    // Pitch 30 then yaw 90 turn the offset (0, 0, −10) first to (0, 10·sin 30, −10·cos 30),
    // then (x, y, z) → (z, y, −x).
    const D3DXVECTOR3 eye(-10 * std::cos(Radians(30)), 5, 0);
    // SetCameraOffset puts the eye on its goal at once, without waiting for Update; the Update
    // below then finds nothing left to do.
    ExpectVectorNear(camera().position, eye);
    navigator.Update(0.1f);
    ExpectVectorNear(camera().position, eye);

    ASSERT_TRUE(navigator.SetCameraMode(CameraMode::FirstPerson));
    EXPECT_EQ(camera().GetMode(), CameraMode::FirstPerson);
    EXPECT_EQ(camera().navigator, &navigator);
    // The view must not jump: the navigator moves to the eye, about (−8.66, 5, 0), instead of the
    // eye moving to the navigator at the origin.
    ExpectVectorNear(navigator.position, eye);
    ExpectVectorNear(camera().position, eye);
    // The distance behind the navigator is now part of its position, so the offset is cleared.
    EXPECT_EQ(navigator.cameraOffset, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(navigator.up, D3DXVECTOR3(0, 1, 0));
    // The orbit frame looked down 30° along +x; levelled it looks along +x.
    ExpectVectorNear(navigator.look, D3DXVECTOR3(1, 0, 0));
    // With the level up this is up × look: (0, 1, 0) × (1, 0, 0) = (0, 0, −1).
    ExpectVectorNear(navigator.right, D3DXVECTOR3(0, 0, -1));
}

TEST_F(NavigatorCameraMode, FirstPersonToOrbitCentresTheNavigatorAndTakesTheCamerasAxes)
{
    Start();
    navigator.Translate(D3DXVECTOR3(5, 0, 0), false);
    // Pitch turns the camera but not the navigator, so their looks differ before the switch, and
    // the check on the navigator's look can tell which one was taken.
    navigator.Rotate(30, 0, 0);
    camera().fieldOfView = 45;
    // A copy, because the switch may replace the camera it was read from.
    const D3DXVECTOR3 cameraLook = camera().look;
    ExpectVectorNear(cameraLook, D3DXVECTOR3(0, -0.5f, std::cos(Radians(30))));

    ASSERT_TRUE(navigator.SetCameraMode(CameraMode::Orbit));
    EXPECT_EQ(camera().GetMode(), CameraMode::Orbit);
    EXPECT_EQ(camera().navigator, &navigator);
    // The navigator becomes the centre to orbit, at the origin, while the eye stays at (5, 0, 0)
    // for the moment of the switch.
    EXPECT_EQ(navigator.position, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(navigator.look, cameraLook);
    EXPECT_EQ(camera().position, D3DXVECTOR3(5, 0, 0));
    EXPECT_EQ(camera().fieldOfView, 45.0f);
}

TEST_F(NavigatorRotate, PitchAndRollStopAtTheirLimitsAndTurnTheCameraOnlyByTheRest)
{
    struct Case
    {
        bool roll; // else pitch
        float start, turn;
        float angle;      // the navigator's angle afterwards
        float cameraTurn; // degrees the camera actually turned
    };
    // Pitch is held within ±89 and roll within ±20. From 80 a turn of 20 would reach 100, so the
    // angle stops at 89 and the camera may turn only 9. At the limit itself the camera does not
    // turn at all. Turning by the full argument would let the camera drift away from the stored
    // angle.
    const Case cases[] = {
        {false, 80, 20, 89, 9}, {false, -80, -20, -89, -9}, {false, 0, 30, 30, 30}, {false, 89, 5, 89, 0},
        {true, 15, 10, 20, 5},  {true, -15, -10, -20, -5},  {true, 0, 12, 12, 12},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.roll ? "roll " : "pitch ") << c.start << " + " << c.turn);
        Navigator fresh;
        ASSERT_TRUE(fresh.SetCameraMode(CameraMode::FirstPerson));
        Camera& camera = *fresh.GetCamera();
        const float t = Radians(c.cameraTurn);
        if (c.roll)
        {
            // Presetting the field changes the number without turning any axis, so the tilt
            // measured below comes from this one Rotate.
            fresh.roll = c.start;
            fresh.Rotate(0, 0, c.turn);
            EXPECT_EQ(fresh.roll, c.angle);
            // Rolling about the look (0, 0, 1) tips the up toward −x.
            ExpectVectorNear(camera.up, D3DXVECTOR3(-std::sin(t), std::cos(t), 0));
        }
        else
        {
            // As with roll, only the stored angle is preset and the camera still starts level.
            fresh.pitch = c.start;
            fresh.Rotate(c.turn, 0, 0);
            EXPECT_EQ(fresh.pitch, c.angle);
            // Pitching about the right (1, 0, 0) tips the look down.
            ExpectVectorNear(camera.look, D3DXVECTOR3(0, -std::sin(t), std::cos(t)));
        }
        // The navigator itself stays level in first person.
        EXPECT_EQ(fresh.look, D3DXVECTOR3(0, 0, 1));
        EXPECT_EQ(fresh.up, D3DXVECTOR3(0, 1, 0));
    }
}

TEST_F(NavigatorRotate, YawWrapsAndTurnsBothFramesByTheWholeArgument)
{
    struct Case
    {
        float start, turn, yaw;
    };
    // The stored angle stays in one turn: 350 + 20 = 370 becomes 10, and 10 − 20 = −10 becomes
    // 350. The axes still turn by 20 and −20, not by the difference of the stored angles, which
    // would be −340 and 340.
    for (const Case c : {Case{350, 20, 10}, Case{10, -20, 350}, Case{100, 30, 130}})
    {
        SCOPED_TRACE(testing::Message() << c.start << " + " << c.turn);
        Navigator fresh;
        ASSERT_TRUE(fresh.SetCameraMode(CameraMode::FirstPerson));
        fresh.yaw = c.start;
        fresh.Rotate(0, c.turn, 0);
        EXPECT_FLOAT_EQ(fresh.yaw, c.yaw);
        const float t = Radians(c.turn);
        // Positive yaw swings the look from +z toward +x.
        const D3DXVECTOR3 turnedLook(std::sin(t), 0, std::cos(t));
        ExpectVectorNear(fresh.look, turnedLook);
        ExpectVectorNear(fresh.right, D3DXVECTOR3(std::cos(t), 0, -std::sin(t)));
        ExpectVectorNear(fresh.GetCamera()->look, turnedLook);
    }
}

TEST_F(NavigatorRotate, OrbitTurnsTheNavigatorAboutTheWorldUpThenItsRightAndIgnoresRoll)
{
    Start(CameraMode::Orbit);
    const D3DXVECTOR3 cameraLook = camera().look;
    navigator.Rotate(30, 90, 15);
    // The roll angle is recorded, but the axes below show no trace of it.
    EXPECT_EQ(navigator.roll, 15.0f);
    // Yaw comes first, about the world's up, and takes right to (0, 0, −1) and look to (1, 0, 0).
    // Pitch then turns about that right, so the right axis stays level.
    ExpectVectorNear(navigator.right, D3DXVECTOR3(0, 0, -1));
    ExpectVectorNear(navigator.look, D3DXVECTOR3(std::cos(Radians(30)), -0.5f, 0));
    ExpectVectorNear(navigator.up, D3DXVECTOR3(0.5f, std::cos(Radians(30)), 0));
    // Rotate leaves the camera alone in orbit mode; following and re-aiming happen in Update.
    EXPECT_EQ(camera().look, cameraLook);
}

TEST_F(NavigatorRotate, WithoutCameraNothingTurns)
{
    navigator.Rotate(10, 20, 5);
    // The stored angles stay at zero too, so they keep matching axes that did not turn.
    EXPECT_EQ(navigator.pitch, 0.0f);
    EXPECT_EQ(navigator.yaw, 0.0f);
    EXPECT_EQ(navigator.look, D3DXVECTOR3(0, 0, 1));
}

TEST_F(NavigatorMove, DirectionsFollowTheCamerasLookAndTheNavigatorsLevelAxes)
{
    struct Case
    {
        DWORD directions;
        // When set, the movement is added to the velocity and the position stays put.
        bool toVelocity;
        D3DXVECTOR3 position, velocity;
    };
    // The camera looks 30° down; the navigator's right and up stay (1, 0, 0) and (0, 1, 0).
    const float c30 = std::cos(Radians(30));
    // Forward by 2 along the look (0, −0.5, 0.866) gives (0, −1, 1.732). Opposite directions
    // cancel out, and 0x40 has to move nothing.
    const Case cases[] = {
        {MoveForward, false, {0, -1, 2 * c30}, {0, 0, 0}},
        {MoveBackward, false, {0, 1, -2 * c30}, {0, 0, 0}},
        {MoveRight | MoveUp, false, {2, 2, 0}, {0, 0, 0}},
        {MoveLeft | MoveDown, false, {-2, -2, 0}, {0, 0, 0}},
        {MoveForward | MoveBackward, false, {0, 0, 0}, {0, 0, 0}},
        {MoveRight, true, {0, 0, 0}, {2, 0, 0}},
        {0x40, false, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "directions " << c.directions << " toVelocity " << c.toVelocity);
        Navigator fresh;
        ASSERT_TRUE(fresh.SetCameraMode(CameraMode::FirstPerson));
        // Without this pitch the camera's look and the navigator's would be equal, and the rows
        // could not tell which of them forward follows.
        fresh.Rotate(30, 0, 0);
        fresh.Move(c.directions, 2, c.toVelocity);
        ExpectVectorNear(fresh.position, c.position);
        ExpectVectorNear(fresh.GetCamera()->position, c.position);
        ExpectVectorNear(fresh.velocity, c.velocity);
    }
}

TEST_F(NavigatorMove, OrbitModeIgnoresMoveAndTranslate)
{
    Start(CameraMode::Orbit);
    // This places the eye at (0, 0, −10), where it has to stay through all the calls below.
    navigator.SetCameraOffset(D3DXVECTOR3(0, 0, -10));
    navigator.Move(MoveForward | MoveRight, 5, false);
    navigator.Move(MoveUp, 5, true);
    navigator.Translate(D3DXVECTOR3(1, 2, 3), false);
    navigator.Translate(D3DXVECTOR3(1, 2, 3), true);
    EXPECT_EQ(navigator.position, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(navigator.velocity, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(camera().position, D3DXVECTOR3(0, 0, -10));
}

TEST_F(NavigatorUpdate, GravityActsBeforeTheMoveAndFrictionAfterIt)
{
    struct Case
    {
        const char* name;
        D3DXVECTOR3 velocity, gravity;
        float friction, elapsed;
        D3DXVECTOR3 position, velocityAfter;
    };
    // In PartialFriction the move uses the full speed, 10 × 0.1 = 1, and only then does friction
    // take 50 × 0.1 = 5 from it. Friction first would have moved it just 0.5.
    const Case cases[] = {
        {"AtRest", {0, 0, 0}, {0, 0, 0}, 250, 0.1f, {0, 0, 0}, {0, 0, 0}},
        // Falls 5 × 0.5 before friction, whose 125 exceeds the speed, stops it dead.
        {"Gravity", {0, 0, 0}, {0, -10, 0}, 250, 0.5f, {0, -2.5f, 0}, {0, 0, 0}},
        {"PartialFriction", {10, 0, 0}, {0, 0, 0}, 50, 0.1f, {1, 0, 0}, {5, 0, 0}},
        // A diagonal whose unit vector times its length does not round back to it exactly.
        {"FrictionStopsExactly", {1, 1, 1}, {0, 0, 0}, 250, 0.1f, {0.1f, 0.1f, 0.1f}, {0, 0, 0}},
        {"FrictionEqualToSpeed", {3, 0, 4}, {0, 0, 0}, 50, 0.1f, {0.3f, 0, 0.4f}, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Navigator fresh;
        ASSERT_TRUE(fresh.SetCameraMode(CameraMode::FirstPerson));
        fresh.velocity = c.velocity;
        fresh.gravity = c.gravity;
        fresh.friction = c.friction;
        fresh.Update(c.elapsed);
        ExpectVectorNear(fresh.position, c.position);
        ExpectVectorNear(fresh.GetCamera()->position, c.position);
        // A rest has to be an exact zero; a comparison with tolerance would accept a tiny leftover
        // speed.
        if (c.velocityAfter == D3DXVECTOR3(0, 0, 0))
            EXPECT_EQ(fresh.velocity, D3DXVECTOR3(0, 0, 0)); // exactly, never reversed
        else
            ExpectVectorNear(fresh.velocity, c.velocityAfter);
    }
}

TEST_F(NavigatorUpdate, SpeedLimitBlendsHorizontalAndVerticalByTheClimb)
{
    struct Case
    {
        const char* name;
        D3DXVECTOR3 velocity;
        float speed;
    };
    const float s = std::sqrt(0.5f);
    // The limit is 10 for level motion, 30 straight up or down, and halfway between, 20, at 45°.
    // The last row, at speed 5, is under its limit and must come through unchanged.
    const Case cases[] = {
        {"Horizontal", {0, 0, 100}, 10},        {"Up", {0, 100, 0}, 30},         {"Down", {0, -100, 0}, 30},
        {"Climb45", {100 * s, 100 * s, 0}, 20}, {"UnderTheLimit", {4, 0, 3}, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Navigator fresh;
        ASSERT_TRUE(fresh.SetCameraMode(CameraMode::FirstPerson));
        fresh.maxHorizontalSpeed = 10;
        fresh.maxVerticalSpeed = 30;
        // Without friction the final speed shows the limit alone.
        fresh.friction = 0;
        fresh.velocity = c.velocity;
        fresh.Update(0.5f);
        D3DXVECTOR3 direction;
        D3DXVec3Normalize(&direction, &c.velocity);
        ExpectVectorNear(fresh.velocity, direction * c.speed, 1e-3f);
        // The limit applies before the move: the Horizontal row travels 10 × 0.5 = 5, not 100 ×
        // 0.5 = 50.
        ExpectVectorNear(fresh.position, direction * (c.speed * 0.5f), 1e-3f);
    }
}

TEST_F(NavigatorUpdate, OrbitModeOnlyFollowsTheCamera)
{
    Start(CameraMode::Orbit);
    navigator.gravity = D3DXVECTOR3(0, -10, 0);
    navigator.velocity = D3DXVECTOR3(1, 0, 0);
    // Written to the field, because SetCameraOffset would move the camera to its goal at once and
    // leave no distance to follow.
    navigator.cameraOffset = D3DXVECTOR3(0, 0, -10);
    navigator.cameraLag = 0.5f;
    camera().SetPosition(D3DXVECTOR3(0, 0, -20));
    navigator.Update(0.1f);
    EXPECT_EQ(navigator.position, D3DXVECTOR3(0, 0, 0));
    // Neither gravity nor friction touches the velocity in orbit mode.
    EXPECT_EQ(navigator.velocity, D3DXVECTOR3(1, 0, 0));
    // The eye is 10 away from its goal and covers 0.1 / 0.5, one fifth, of that: −20 + 2 = −18.
    ExpectVectorNear(camera().position, D3DXVECTOR3(0, 0, -18));
}

TEST_F(NavigatorUpdate, WithoutCameraNothingHappens)
{
    navigator.velocity = D3DXVECTOR3(1, 0, 0);
    navigator.Update(0.1f);
    EXPECT_EQ(navigator.position, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(navigator.velocity, D3DXVECTOR3(1, 0, 0));
}
