/*
 * Checks the D3DX vector, matrix and quaternion functions in three ways: against values worked out
 * by hand, against a second route to the same result, and by undoing a transform. Matrices are
 * compared element by element through one helper with a small tolerance, while results that come
 * out exact in float are compared for equality. Vectors are rows multiplied from the left, so in a
 * product the leftmost matrix acts first, and the expected products depend on that order.
 */
#include "platform/core/D3DXMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The tolerance is absolute, not relative, so the default suits entries of about unit size. Each
// element gets its own expectation, which lets a failure name its row and column.
void ExpectMatrixNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float tolerance = 1e-5f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << "row " << r << " column " << c;
}

D3DXVECTOR3 Transform(const D3DXVECTOR3& v, const D3DXMATRIX& m)
{
    D3DXVECTOR3 out;
    // The function returns the address of out, so the value is copied to the caller before the
    // local goes away.
    return *D3DXVec3TransformCoord(&out, &v, &m);
}
} // namespace

TEST(D3DXMath, NormalizeOfZeroIsZeroAndMayWorkInPlace)
{
    D3DXVECTOR3 v(0, 0, 0);
    // Source and destination are one object, so the length has to be taken before a component is
    // written. A division by the zero length would leave NaN, which equals nothing and would fail
    // the comparison.
    D3DXVec3Normalize(&v, &v);
    EXPECT_EQ(v, D3DXVECTOR3(0, 0, 0));
    D3DXVECTOR3 w(3, 0, 4);
    D3DXVec3Normalize(&w, &w);
    EXPECT_FLOAT_EQ(w.x, 0.6f);
    EXPECT_FLOAT_EQ(w.z, 0.8f);
}

TEST(D3DXMath, TransformCoordDividesByWAndNormalIgnoresTranslation)
{
    // Scales by 2 with fourth row (4, 6, 8, 2). The fourth column is zero except for its last
    // entry, so w is 2 whatever the vector; the normal uses just the upper 3×3 part and stays
    // undivided.
    D3DXMATRIX m(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 4, 6, 8, 2);
    const D3DXVECTOR3 v(1, 1, 1);
    D3DXVECTOR3 coord, normal;
    D3DXVec3TransformCoord(&coord, &v, &m);
    D3DXVec3TransformNormal(&normal, &v, &m);
    EXPECT_EQ(coord, D3DXVECTOR3(3, 4, 5)); // (6, 8, 10) / 2
    EXPECT_EQ(normal, D3DXVECTOR3(2, 2, 2));
}

TEST(D3DXMath, RotationsFollowTheLeftHandedRowVectorConvention)
{
    D3DXMATRIX z, axis, ypr, expected;
    D3DXMatrixRotationZ(&z, D3DX_PI / 2);
    const D3DXVECTOR3 rotatedX = Transform(D3DXVECTOR3(1, 0, 0), z);
    EXPECT_NEAR(rotatedX.x, 0, 1e-6f);
    EXPECT_NEAR(rotatedX.y, 1, 1e-6f);

    // Rodrigues: v·cos + (n×v)·sin + n(n·v)(1−cos) with n = z, v = x, θ = 90°: (0, 1, 0).
    const D3DXVECTOR3 zAxis(0, 0, 5);
    // The axis has length 5, so agreement with the plain z rotation shows that it is normalised
    // before use.
    D3DXMatrixRotationAxis(&axis, &zAxis, D3DX_PI / 2);
    ExpectMatrixNear(axis, z);

    D3DXMATRIX x, y;
    D3DXMatrixRotationX(&x, 0.3f);
    D3DXMatrixRotationY(&y, 0.2f);
    D3DXMatrixRotationZ(&z, 0.1f);
    // The arguments come as yaw (y), pitch (x), roll (z), but the rotations apply in the order
    // roll, pitch, yaw, hence z * x * y below.
    D3DXMatrixRotationYawPitchRoll(&ypr, 0.2f, 0.3f, 0.1f);
    ExpectMatrixNear(ypr, z * x * y);
}

TEST(D3DXMath, InverseOfSingularMatrixIsNullAndLeavesOutputAlone)
{
    // The second row is twice the first, and with such small whole numbers the determinant comes
    // out as exactly 0. It is still written on failure: the variable starts at 1 to show that.
    D3DXMATRIX singular(1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    D3DXMATRIX out(7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7);
    const D3DXMATRIX before = out;
    float determinant = 1;
    EXPECT_EQ(D3DXMatrixInverse(&out, &determinant, &singular), nullptr);
    EXPECT_EQ(determinant, 0.0f);
    EXPECT_EQ(out, before);
}

TEST(D3DXMath, InverseUndoesAnAffineTransform)
{
    D3DXMATRIX rotation, translation, inverse, product, identity;
    D3DXMatrixRotationYawPitchRoll(&rotation, 1.0f, 0.5f, -0.25f);
    D3DXMatrixTranslation(&translation, 3, -2, 10);
    // Rotates first, then moves, so the inverse must also turn the negated translation back;
    // transposing the rotation alone would not give the identity. The determinant pointer is
    // optional and is null here.
    const D3DXMATRIX m = rotation * translation;
    ASSERT_NE(D3DXMatrixInverse(&inverse, nullptr, &m), nullptr);
    D3DXMatrixMultiply(&product, &m, &inverse);
    ExpectMatrixNear(product, *D3DXMatrixIdentity(&identity));
}

TEST(D3DXMath, LookAtAndPerspectiveMatchTheirDefinitions)
{
    // Eye at (0, 0, −5) looking at the origin: x = (1,0,0), y = (0,1,0), z = (0,0,1), row 4 (0, 0, 5).
    const D3DXVECTOR3 eye(0, 0, -5), at(0, 0, 0), up(0, 1, 0);
    D3DXMATRIX view, projection;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    ExpectMatrixNear(view, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1));

    // The depth terms map the near plane to 0 and the far plane to 1: at z = 1, 1.01 − 1.01 = 0;
    // at z = 101, (102.01 − 1.01) / 101 = 1.
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 2.0f, 1.0f, 101.0f);
    // h = cot(45°) = 1, w = 0.5, zf/(zf−zn) = 1.01, −zn·zf/(zf−zn) = −1.01.
    ExpectMatrixNear(projection, D3DXMATRIX(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0));
}

TEST(D3DXMath, QuaternionsMatchTheirMatrixForms)
{
    const D3DXVECTOR3 axis(1, 2, 3);
    D3DXQUATERNION q, back, ab;
    D3DXMATRIX fromQuaternion, fromAxis;
    D3DXQuaternionRotationAxis(&q, &axis, 0.7f);
    D3DXMatrixRotationQuaternion(&fromQuaternion, &q);
    D3DXMatrixRotationAxis(&fromAxis, &axis, 0.7f);
    ExpectMatrixNear(fromQuaternion, fromAxis);

    D3DXQuaternionRotationMatrix(&back, &fromQuaternion);
    // q and −q are the same rotation, and the conversion from a matrix may return either, so the
    // sign of the dot product is dropped.
    EXPECT_NEAR(std::fabs(D3DXQuaternionDot(&back, &q)), 1.0f, 1e-5f);

    // Multiply(a, b) is "a then b", matching the matrix product A·B.
    D3DXQUATERNION a, b;
    const D3DXVECTOR3 xAxis(1, 0, 0), yAxis(0, 1, 0);
    D3DXQuaternionRotationAxis(&a, &xAxis, 0.4f);
    D3DXQuaternionRotationAxis(&b, &yAxis, 1.1f);
    D3DXQuaternionMultiply(&ab, &a, &b);
    D3DXMATRIX ma, mb, mab;
    D3DXMatrixRotationQuaternion(&ma, &a);
    D3DXMatrixRotationQuaternion(&mb, &b);
    D3DXMatrixRotationQuaternion(&mab, &ab);
    ExpectMatrixNear(mab, ma * mb);
}

TEST(D3DXMath, SlerpTakesTheShorterArc)
{
    const D3DXQUATERNION identity(0, 0, 0, 1);
    // Both components are negated, so the dot product with the identity is about −0.707. Without a
    // sign flip the blend would go the long way round; with it, the half is w ≈ 0.924, z ≈ 0.383.
    const D3DXQUATERNION negatedQuarter(0, 0, -std::sin(D3DX_PI / 4), -std::cos(D3DX_PI / 4)); // 90° about z
    D3DXQUATERNION half;
    D3DXQuaternionSlerp(&half, &identity, &negatedQuarter, 0.5f);
    // Shorter arc: 45° about z, with w positive.
    EXPECT_NEAR(half.w, std::cos(D3DX_PI / 8), 1e-5f);
    EXPECT_NEAR(half.z, std::sin(D3DX_PI / 8), 1e-5f);
}

// Inputs at and around the dot product below which the blend turns linear: every result is a unit
// quaternion, and it lies between the inputs in the proportion t.
TEST(D3DXMath, SlerpOfNearlyParallelRotationsIsAUnitQuaternion)
{
    const D3DXVECTOR3 axis(0.48f, 0.6f, 0.64f);
    for (float dot : {0.9999f, 0.99995f, 0.999f, 0.99999f})
    {
        const float angle = 2.0f * std::acos(dot); // the angle between two rotations whose dot is `dot`
        D3DXQUATERNION a, b;
        D3DXQuaternionRotationAxis(&a, &axis, 0.3f);
        D3DXQuaternionRotationAxis(&b, &axis, 0.3f + angle);
        // Guards the setup: float rounding in acos and the two rotations must not push the pair
        // away from the dot product under test.
        ASSERT_NEAR(D3DXQuaternionDot(&a, &b), dot, 2e-6f);
        for (float t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f})
        {
            D3DXQUATERNION blended, expected;
            D3DXQuaternionSlerp(&blended, &a, &b, t);
            // A linear blend without renormalising fails here: for dot 0.999 at t = 0.5 its length
            // is sqrt(0.9995) ≈ 0.99975, far outside the tolerance.
            EXPECT_NEAR(D3DXQuaternionLength(&blended), 1.0f, 1e-6f) << "dot " << dot << " t " << t;
            D3DXQuaternionRotationAxis(&expected, &axis, 0.3f + t * angle);
            EXPECT_NEAR(std::fabs(D3DXQuaternionDot(&blended, &expected)), 1.0f, 1e-6f)
                << "dot " << dot << " t " << t;
        }
    }
}
