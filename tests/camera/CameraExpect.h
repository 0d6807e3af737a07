/*
 * Compares vectors and matrices component by component within a tolerance, prints vectors readably
 * in failure messages and turns degrees into radians for the expected values.
 */
#pragma once
// Comparisons shared by the camera and navigator tests.

#include "platform/core/D3DXMath.h"

#include <gtest/gtest.h>

#include <ostream>

// Google Test finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of D3DXVECTOR3.
inline void PrintTo(const D3DXVECTOR3& v, std::ostream* out)
{
    *out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

inline constexpr float kTolerance = 1e-5f;

inline void ExpectVectorNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected,
                             float tolerance = kTolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << "x";
    EXPECT_NEAR(actual.y, expected.y, tolerance) << "y";
    EXPECT_NEAR(actual.z, expected.z, tolerance) << "z";
}

inline void ExpectMatrixNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected,
                             float tolerance = kTolerance)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << "row " << r << " column " << c;
}

inline float Radians(float degrees)
{
    return degrees * 3.14159265358979f / 180.0f;
}
