/*
 * Checks what the two camera classes share, and the caching of their view and projection matrices.
 * The parameterized tests build a camera through the factory in their table row, so one body runs
 * for both kinds; the plain tests pick one concrete class. A change raises a dirty flag, and the
 * matching getter rebuilds its matrix only while that flag is set, then clears it. Tests therefore
 * call a getter first when they need a clean flag, and read the matrix fields directly when a
 * rebuild would spoil the check.
 */
#include "camera/Camera.h"

#include "CameraExpect.h"
#include "camera/FirstPersonCamera.h"
#include "camera/Navigator.h"
#include "camera/OrbitCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>

namespace
{
// One row of the parameter table. GetMode of a camera built by make has to return mode, and the
// argument of make is the camera to copy from, or null for the initial values.
struct CameraKind
{
    const char* name;
    CameraMode mode;
    std::function<std::unique_ptr<Camera>(const Camera*)> make;
};

void PrintTo(const CameraKind& c, std::ostream* out)
{
    *out << c.name;
}

const CameraKind kKinds[] = {
    {"FirstPerson", CameraMode::FirstPerson,
     [](const Camera* source) { return std::make_unique<FirstPersonCamera>(source); }},
    {"Orbit", CameraMode::Orbit, [](const Camera* source) { return std::make_unique<OrbitCamera>(source); }},
};

class CameraKinds : public testing::TestWithParam<CameraKind>
{
};

// The row's name becomes part of the test name, so names have to be unique and made of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Camera, CameraKinds, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<CameraKind>& info) { return info.param.name; });

// Perspective rows worked out by hand: h = cot(fov / 2), w = h / aspect, depth to [0, 1].
D3DXMATRIX Perspective(float fovDegrees, float aspect, float zn, float zf)
{
    const float h = 1.0f / std::tan(Radians(fovDegrees) / 2.0f);
    // Depth z maps to (z·q − zn·q) / z, which is 0 at zn and 1 at zf. For planes 1 and 100, q is
    // 100 / 99 ≈ 1.0101.
    const float q = zf / (zf - zn);
    return D3DXMATRIX(h / aspect, 0, 0, 0, 0, h, 0, 0, 0, 0, q, 1, 0, 0, -zn * q, 0);
}

bool AllFinite(const D3DXMATRIX& m)
{
    for (const auto& row : m.m)
        for (float value : row)
            if (!std::isfinite(value))
                return false;
    return true;
}
} // namespace

TEST_P(CameraKinds, NullSourceGivesInitialValuesAndBothMatricesAreBuiltOnFirstUse)
{
    const auto camera = GetParam().make(nullptr);
    EXPECT_EQ(camera->GetMode(), GetParam().mode);
    EXPECT_EQ(camera->navigator, nullptr);
    EXPECT_EQ(camera->fieldOfView, 60.0f);
    EXPECT_EQ(camera->nearPlane, 1.0f);
    EXPECT_EQ(camera->farPlane, 100.0f);
    EXPECT_EQ(camera->viewport.X, 0u);
    EXPECT_EQ(camera->viewport.Y, 0u);
    EXPECT_EQ(camera->viewport.Width, 640u);
    EXPECT_EQ(camera->viewport.Height, 480u);
    EXPECT_EQ(camera->viewport.MinZ, 0.0f);
    EXPECT_EQ(camera->viewport.MaxZ, 1.0f);
    EXPECT_EQ(camera->position, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(camera->up, D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(camera->look, D3DXVECTOR3(0, 0, 1));
    EXPECT_EQ(camera->right, D3DXVECTOR3(1, 0, 0));
    // Both flags start set, so the first call of each getter has to build its matrix instead of
    // returning one that was never computed.
    EXPECT_TRUE(camera->viewDirty);
    EXPECT_TRUE(camera->projectionDirty);

    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // The eye is at the origin and its axes are the world's, so the view changes nothing.
    ExpectMatrixNear(camera->GetViewMatrix(), identity);
    ExpectMatrixNear(camera->GetProjectionMatrix(), Perspective(60, 640.0f / 480.0f, 1, 100));
    EXPECT_FALSE(camera->viewDirty);
    EXPECT_FALSE(camera->projectionDirty);
}

TEST_P(CameraKinds, CopyFromTakesFrameLensAndViewportButKeepsNavigatorAndMatrices)
{
    auto source = GetParam().make(nullptr);
    // Two different navigators, so that a copied navigator pointer would show up in the receiver.
    Navigator sourceNavigator, receiverNavigator;
    source->AttachNavigator(&sourceNavigator);
    source->position = D3DXVECTOR3(1, 2, 3);
    source->look = D3DXVECTOR3(1, 0, 0);
    source->up = D3DXVECTOR3(0, 0, 1);
    source->right = D3DXVECTOR3(0, 1, 0);
    source->fieldOfView = 45;
    source->SetViewport(5, 6, 800, 600, 0.5f, 900.0f);

    const auto receiver = GetParam().make(nullptr);
    receiver->AttachNavigator(&receiverNavigator);
    // The getters fill the receiver's matrices and clear its flags. Only then can the checks below
    // show that CopyFrom raises the flags again and leaves the stored matrices alone.
    const D3DXMATRIX viewBefore = receiver->GetViewMatrix();
    const D3DXMATRIX projectionBefore = receiver->GetProjectionMatrix();
    receiver->CopyFrom(source.get());

    EXPECT_EQ(receiver->navigator, &receiverNavigator);
    EXPECT_EQ(receiver->position, source->position);
    EXPECT_EQ(receiver->look, source->look);
    EXPECT_EQ(receiver->up, source->up);
    EXPECT_EQ(receiver->right, source->right);
    EXPECT_EQ(receiver->fieldOfView, 45.0f);
    EXPECT_EQ(receiver->nearPlane, 0.5f);
    EXPECT_EQ(receiver->farPlane, 900.0f);
    EXPECT_EQ(receiver->viewport.X, 5u);
    EXPECT_EQ(receiver->viewport.Height, 600u);
    EXPECT_TRUE(receiver->viewDirty);
    EXPECT_TRUE(receiver->projectionDirty);
    // Read from the fields, because the getters would rebuild both matrices now that the flags are
    // set.
    EXPECT_EQ(receiver->viewMatrix, viewBefore);
    EXPECT_EQ(receiver->projectionMatrix, projectionBefore);

    // A camera built from a source copies the same way, so it belongs to no navigator yet.
    const auto built = GetParam().make(source.get());
    EXPECT_EQ(built->navigator, nullptr);
    EXPECT_EQ(built->position, source->position);
    EXPECT_EQ(built->fieldOfView, 45.0f);
    EXPECT_EQ(built->viewport.Width, 800u);
}

TEST_P(CameraKinds, CopyFromNullChangesNothing)
{
    const auto camera = GetParam().make(nullptr);
    camera->SetPosition(D3DXVECTOR3(4, 5, 6));
    // Clears the flag raised by SetPosition, so that the last check would notice CopyFrom raising
    // it again.
    camera->GetViewMatrix();
    camera->CopyFrom(nullptr);
    EXPECT_EQ(camera->position, D3DXVECTOR3(4, 5, 6));
    EXPECT_FALSE(camera->viewDirty);
}

TEST_P(CameraKinds, SetPositionMarksTheViewAndOnlyTheFirstPersonCameraMoves)
{
    const auto camera = GetParam().make(nullptr);
    camera->SetPosition(D3DXVECTOR3(1, 1, 1));
    EXPECT_TRUE(camera->viewDirty);
    // Clears the flag once more, so that what follows tests Move alone.
    camera->GetViewMatrix();
    camera->Move(D3DXVECTOR3(1, 2, 3));
    if (GetParam().mode == CameraMode::FirstPerson)
    {
        EXPECT_EQ(camera->position, D3DXVECTOR3(2, 3, 4));
        EXPECT_TRUE(camera->viewDirty);
    }
    else
    {
        EXPECT_EQ(camera->position, D3DXVECTOR3(1, 1, 1));
        EXPECT_FALSE(camera->viewDirty);
    }
}

TEST_P(CameraKinds, NullDeviceIsIgnored)
{
    const auto camera = GetParam().make(nullptr);
    // The viewport is stored even when there is no device to hand it to.
    camera->SetViewport(0, 0, 320, 200, 1, 10, nullptr);
    camera->ApplyView(nullptr);
    camera->ApplyProjection(nullptr);
    EXPECT_EQ(camera->viewport.Width, 320u);
}

TEST(Camera, ViewMatrixFollowsTheLookAtDefinitionAndNormalizesTheFrame)
{
    FirstPersonCamera camera(nullptr);
    // Eye at (1, 2, 3) looking along +x with unnormalized axes: right = up × look = (0, 0, −1),
    // so a point one unit ahead lands on (0, 0, 1) in view space.
    camera.SetPosition(D3DXVECTOR3(1, 2, 3));
    // The right axis is left at (1, 0, 0), which does not fit this look; the getter has to derive
    // it from up and look and write all three axes back.
    camera.look = D3DXVECTOR3(5, 0, 0);
    camera.up = D3DXVECTOR3(0, 2, 0);
    // The columns are right, up and look. The last row holds the negated dot products of the eye
    // with them: −(3 · −1) = 3, −2 and −1.
    const D3DXMATRIX expected(0, 0, 1, 0,  //
                              0, 1, 0, 0,  //
                              -1, 0, 0, 0, //
                              3, -2, -1, 1);
    ExpectMatrixNear(camera.GetViewMatrix(), expected);
    ExpectVectorNear(camera.look, D3DXVECTOR3(1, 0, 0));
    ExpectVectorNear(camera.right, D3DXVECTOR3(0, 0, -1));
    ExpectVectorNear(camera.up, D3DXVECTOR3(0, 1, 0));

    D3DXVECTOR3 ahead(2, 2, 3), inView;
    D3DXVec3TransformCoord(&inView, &ahead, &camera.GetViewMatrix());
    ExpectVectorNear(inView, D3DXVECTOR3(0, 0, 1));
}

TEST(Camera, MatricesAreRebuiltOnlyWhenMarked)
{
    FirstPersonCamera camera(nullptr);
    // Kept by value, because the getters return references; a reference to the camera's own matrix
    // would follow a rebuild and hide it.
    const D3DXMATRIX view = camera.GetViewMatrix();
    const D3DXMATRIX projection = camera.GetProjectionMatrix();

    camera.position = D3DXVECTOR3(7, 0, 0); // written without marking
    camera.fieldOfView = 90;
    EXPECT_EQ(camera.GetViewMatrix(), view);
    EXPECT_EQ(camera.GetProjectionMatrix(), projection);

    camera.viewDirty = true;
    camera.projectionDirty = true;
    // The first entry of the last row is the negated dot product of the eye (7, 0, 0) with the
    // right axis (1, 0, 0).
    EXPECT_FLOAT_EQ(camera.GetViewMatrix()._41, -7.0f);
    ExpectMatrixNear(camera.GetProjectionMatrix(), Perspective(90, 640.0f / 480.0f, 1, 100));
}

TEST(Camera, SetViewportStoresTheRectangleAndPlanesAndRebuildsTheProjection)
{
    OrbitCamera camera(nullptr);
    // Clears the initial flag, so that the check further down shows SetViewport raising it.
    camera.GetProjectionMatrix();
    camera.SetViewport(10, 20, 800, 400, 0.5f, 50.0f);
    EXPECT_EQ(camera.viewport.X, 10u);
    EXPECT_EQ(camera.viewport.Y, 20u);
    EXPECT_EQ(camera.viewport.Width, 800u);
    EXPECT_EQ(camera.viewport.Height, 400u);
    // The last two arguments are the camera's clipping planes; the depth range of the viewport
    // itself stays 0 to 1.
    EXPECT_EQ(camera.viewport.MinZ, 0.0f);
    EXPECT_EQ(camera.viewport.MaxZ, 1.0f);
    EXPECT_EQ(camera.nearPlane, 0.5f);
    EXPECT_EQ(camera.farPlane, 50.0f);
    EXPECT_TRUE(camera.projectionDirty);
    // The aspect ratio comes from the new rectangle: 800 / 400 = 2.
    ExpectMatrixNear(camera.GetProjectionMatrix(), Perspective(60, 2.0f, 0.5f, 50.0f));
}

TEST(Camera, ViewportWithoutAreaKeepsTheLastProjectionUntilItHasOneAgain)
{
    struct Case
    {
        DWORD width, height;
    };
    // Each size spoils the projection in its own way: 640 / 0 is an infinite aspect ratio, 0 / 480
    // is a zero one that the matrix would divide by, and 0 / 0 is not a number.
    for (const Case c : {Case{640, 0}, Case{0, 480}, Case{0, 0}})
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        FirstPersonCamera camera(nullptr);
        const D3DXMATRIX previous = camera.GetProjectionMatrix();
        camera.SetViewport(0, 0, c.width, c.height, 1, 100);
        const D3DXMATRIX& kept = camera.GetProjectionMatrix();
        EXPECT_TRUE(AllFinite(kept));
        EXPECT_EQ(kept, previous);

        // Written without marking. SetViewport marks the projection, so one rebuild picks up both
        // the new angle and the new ratio 300 / 100 = 3.
        camera.fieldOfView = 90;
        camera.SetViewport(0, 0, 300, 100, 1, 100);
        ExpectMatrixNear(camera.GetProjectionMatrix(), Perspective(90, 3.0f, 1, 100));
    }
}

TEST(Camera, ViewportWithoutAreaBeforeFirstUseGivesAFiniteProjection)
{
    OrbitCamera camera(nullptr);
    camera.SetViewport(0, 0, 640, 0, 1, 100);
    // No earlier projection exists to fall back on, so the test asks only for finite numbers and
    // not for particular ones.
    EXPECT_TRUE(AllFinite(camera.GetProjectionMatrix()));
}
