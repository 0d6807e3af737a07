/*
 * Provides vector, matrix and quaternion arithmetic for row vectors, so in a product a·b the
 * transform a acts first. Nothing is kept between calls; data moves only through the pointers
 * passed in. Larger operations are assembled from smaller ones: the view matrix from subtraction,
 * cross and dot products, decomposition from row lengths and the matrix-to-quaternion conversion,
 * and composition from scaling, rotation and multiplication. Where an output may also be an input,
 * the result is finished in a temporary before it is stored. Degenerate input is caught at exactly
 * zero: lengths give zero vectors, singular matrices a null pointer, zero scales an error code.
 */
#include "platform/core/D3DXMath.h"

#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

D3DXMATRIX::D3DXMATRIX(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
                       float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44)
    : D3DMATRIX{}
{
    _11 = m11, _12 = m12, _13 = m13, _14 = m14;
    _21 = m21, _22 = m22, _23 = m23, _24 = m24;
    _31 = m31, _32 = m32, _33 = m33, _34 = m34;
    _41 = m41, _42 = m42, _43 = m43, _44 = m44;
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& other) const
{
    D3DXMATRIX result;
    D3DXMatrixMultiply(&result, this, &other);
    return result;
}

D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& other)
{
    // The left operand is also the destination, which works because D3DXMatrixMultiply computes
    // the whole product before it stores any of it.
    D3DXMatrixMultiply(this, this, &other);
    return *this;
}

// Compares exactly, with no tolerance: a rounding difference in one element makes the matrices
// unequal, and a matrix holding a NaN is not even equal to itself.
bool D3DXMATRIX::operator==(const D3DXMATRIX& other) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m[r][c] != other.m[r][c])
                return false;
    return true;
}

float D3DXVec3Length(const D3DXVECTOR3* v)
{
    return std::sqrt(D3DXVec3LengthSq(v));
}

float D3DXVec3LengthSq(const D3DXVECTOR3* v)
{
    return v->x * v->x + v->y * v->y + v->z * v->z;
}

float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

// Order matters: swapping a and b negates the result. With a = (1,0,0) and b = (0,1,0) it gives
// (0,0,1).
D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    const D3DXVECTOR3 result(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
    *out = result;
    return out;
}

D3DXVECTOR3* D3DXVec3Add(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    *out = D3DXVECTOR3(a->x + b->x, a->y + b->y, a->z + b->z);
    return out;
}

D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    *out = D3DXVECTOR3(a->x - b->x, a->y - b->y, a->z - b->z);
    return out;
}

D3DXVECTOR3* D3DXVec3Scale(D3DXVECTOR3* out, const D3DXVECTOR3* v, float s)
{
    *out = D3DXVECTOR3(v->x * s, v->y * s, v->z * s);
    return out;
}

// The factor s is not clamped, so values outside 0 to 1 extrapolate along the line. Going from 2
// to 6 with s = 0.25 gives 2 + 0.25·4 = 3.
D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, float s)
{
    *out = D3DXVECTOR3(a->x + s * (b->x - a->x), a->y + s * (b->y - a->y), a->z + s * (b->z - a->z));
    return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v)
{
    const float length = D3DXVec3Length(v);
    // Dividing by a zero length would give NaN, which would spread into the rotations and view
    // matrices built on this. Otherwise (3,0,4) has length 5 and becomes (0.6,0,0.8).
    if (length == 0.0f)
        *out = D3DXVECTOR3(0, 0, 0);
    else
        *out = D3DXVECTOR3(v->x / length, v->y / length, v->z / length);
    return out;
}

D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    // Each component is the dot product of (x, y, z, 1) with one column of the matrix, so row 4 is
    // added in full.
    const D3DXVECTOR4 result(v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + m->_41,
                             v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + m->_42,
                             v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + m->_43,
                             v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + m->_44);
    *out = result;
    return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    D3DXVECTOR4 h;
    D3DXVec3Transform(&h, v, m);
    // An affine matrix gives w = 1 and the divide changes nothing. A perspective matrix puts the
    // view depth in w, so a point in the camera's own plane has w = 0 and is returned undivided.
    if (h.w == 0.0f)
        *out = D3DXVECTOR3(h.x, h.y, h.z);
    else
        *out = D3DXVECTOR3(h.x / h.w, h.y / h.w, h.z / h.w);
    return out;
}

// The result is not renormalised: a matrix that scales by 2 doubles the length. The matrix is used
// as given, not as its inverse transpose, so under a non-uniform scale a surface normal does not
// stay perpendicular to its surface.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    const D3DXVECTOR3 result(v->x * m->_11 + v->y * m->_21 + v->z * m->_31,
                             v->x * m->_12 + v->y * m->_22 + v->z * m->_32,
                             v->x * m->_13 + v->y * m->_23 + v->z * m->_33);
    *out = result;
    return out;
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out)
{
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

// The comparison is exact, so a matrix multiplied by its computed inverse may be reported as not
// the identity because of rounding.
bool D3DXMatrixIsIdentity(const D3DXMATRIX* m)
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    return *m == identity;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b)
{
#if defined(__SSE__)
    // A row of the product is the rows of b weighted by that row of a, added in the same order as
    // the scalar sum below, so both give the same bits; every row is made before any is stored,
    // since `out` may be `a` or `b`.
    const __m128 b0 = _mm_loadu_ps(b->m[0]);
    // The unaligned load is needed because the matrix type promises only the alignment of a float,
    // not the 16 bytes an aligned load demands.
    const __m128 b1 = _mm_loadu_ps(b->m[1]);
    const __m128 b2 = _mm_loadu_ps(b->m[2]);
    const __m128 b3 = _mm_loadu_ps(b->m[3]);
    __m128 rows[4];
    for (int r = 0; r < 4; ++r)
    {
        // One element of a is spread over four lanes and scales a whole row of b, so the four
        // columns of result row r are built together.
        __m128 sum = _mm_mul_ps(_mm_set1_ps(a->m[r][0]), b0);
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(a->m[r][1]), b1));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(a->m[r][2]), b2));
        rows[r] = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(a->m[r][3]), b3));
    }
    for (int r = 0; r < 4; ++r)
        _mm_storeu_ps(out->m[r], rows[r]);
#else
    // The sums read whole rows of a and columns of b, so writing straight into an aliased `out`
    // would feed finished elements into later ones.
    D3DXMATRIX result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result.m[r][c] = a->m[r][0] * b->m[0][c] + a->m[r][1] * b->m[1][c] + a->m[r][2] * b->m[2][c] +
                             a->m[r][3] * b->m[3][c];
    *out = result;
#endif
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m)
{
    // Transposing in place this way would read elements that had already been overwritten, so the
    // copy is completed first.
    D3DXMATRIX result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result.m[r][c] = m->m[c][r];
    *out = result;
    return out;
}

namespace
{
// Cofactor expansion of the 4×4 inverse; `adjugate` receives the transposed cofactors.
float Adjugate(const D3DXMATRIX& a, D3DXMATRIX& adjugate)
{
    // Both matrices are addressed as 16 floats in row order, with index = row·4 + column counted
    // from zero: m[6] is row 1, column 2, which is _23.
    const float* m = &a.m[0][0];
    float* inv = &adjugate.m[0][0];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    // inv[4] is the cofactor of m[1]: the determinant left when row 0 and column 1 are struck out,
    // negated because 0 + 1 is odd. It is stored at the mirrored position, row 1, column 0, which
    // is the transposition the inverse needs.
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    // Every product in inv[3], inv[7] and inv[11] contains an element of column 4 of the input
    // (m[3], m[7] or m[11]). These are zero in an affine matrix, so its inverse is affine too.
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands along the first row: row 0 of the input times column 0 of the adjugate. The input
    // times its adjugate is the determinant times the identity, so this one element is the
    // determinant.
    return m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
}
} // namespace

float D3DXMatrixDeterminant(const D3DXMATRIX* m)
{
    // The whole adjugate is computed and dropped; the determinant itself uses just four of its
    // entries.
    D3DXMATRIX adjugate;
    return Adjugate(*m, adjugate);
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m)
{
    D3DXMATRIX adjugate;
    const float det = Adjugate(*m, adjugate);
    // The determinant is reported before the singularity test, so the caller receives it even when
    // the function returns null.
    if (determinant)
        *determinant = det;
    // Only an exact zero counts as singular; a nearly singular matrix still gets an inverse, with
    // very large elements. An infinite or NaN determinant is refused because its reciprocal would
    // give zeros or NaN.
    if (det == 0.0f || !std::isfinite(det))
        return nullptr;
    const float scale = 1.0f / det;
    // The adjugate is separate storage, so `out` may be `m`. For a uniform scale of 2 the
    // determinant is 8, the first adjugate entry is 4, and 4 · 1/8 gives 0.5.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out->m[r][c] = adjugate.m[r][c] * scale;
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z)
{
    D3DXMatrixIdentity(out);
    out->_41 = x, out->_42 = y, out->_43 = z;
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float x, float y, float z)
{
    D3DXMatrixIdentity(out);
    out->_11 = x, out->_22 = y, out->_33 = z;
    return out;
}

// A positive angle turns +y towards +z: at 90 degrees (0,1,0) picks out row 2, which is (0,0,1).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return out;
}

// A positive angle turns +z towards +x, which is why the minus sign sits in row 1 here and not in
// row 3.
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return out;
}

// A positive angle turns +x towards +y: at 90 degrees row 1 is (0,1,0).
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle)
{
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, axis);
    // The terms in t keep the part of a vector along the axis, those in c the part across it, and
    // those in s turn it. With n = (0,0,1) the rows reduce to D3DXMatrixRotationZ. The axis must
    // not be zero: n would be zero too, leaving cos(angle) times the identity in the upper 3×3.
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    *out = D3DXMATRIX(t * n.x * n.x + c, t * n.x * n.y + s * n.z, t * n.x * n.z - s * n.y, 0, //
                      t * n.x * n.y - s * n.z, t * n.y * n.y + c, t * n.y * n.z + s * n.x, 0, //
                      t * n.x * n.z + s * n.y, t * n.y * n.z - s * n.x, t * n.z * n.z + c, 0, //
                      0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll)
{
    D3DXMATRIX z, x, y;
    D3DXMatrixRotationZ(&z, roll);
    D3DXMatrixRotationX(&x, pitch);
    D3DXMatrixRotationY(&y, yaw);
    D3DXMatrixMultiply(out, &z, &x);
    // Roll acts first, then pitch, then yaw. Matrix products do not commute, so changing the order
    // of these two calls changes the orientation.
    return D3DXMatrixMultiply(out, out, &y);
}

// The formula holds for a unit quaternion; another length does not give a pure rotation. For (0,
// 0, 0.7071, 0.7071) z·w is 0.5, so row 1 becomes (0,1,0), a quarter turn about z.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q)
{
    const float x = q->x, y = q->y, z = q->z, w = q->w;
    *out = D3DXMATRIX(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0, //
                      2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0, //
                      2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0, //
                      0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up)
{
    D3DXVECTOR3 zAxis, xAxis, yAxis;
    const D3DXVECTOR3 forward = *at - *eye;
    D3DXVec3Normalize(&zAxis, &forward);
    // The order up × forward gives a right-pointing x axis in left-handed space: (0,1,0) × (0,0,1)
    // = (1,0,0). `up` must not be parallel to the view direction, and `eye` must differ from `at`,
    // or this axis becomes zero and the matrix flattens space.
    D3DXVec3Cross(&xAxis, up, &zAxis);
    D3DXVec3Normalize(&xAxis, &xAxis);
    // No normalisation is needed here, since the cross product of two perpendicular unit vectors
    // already has length 1.
    D3DXVec3Cross(&yAxis, &zAxis, &xAxis);
    *out = D3DXMATRIX(xAxis.x, yAxis.x, zAxis.x, 0, //
                      xAxis.y, yAxis.y, zAxis.y, 0, //
                      xAxis.z, yAxis.z, zAxis.z, 0, //
                      -D3DXVec3Dot(&xAxis, eye), -D3DXVec3Dot(&yAxis, eye), -D3DXVec3Dot(&zAxis, eye), 1);
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zNear, float zFar)
{
    const float h = 1.0f / std::tan(fovY / 2.0f);
    const float w = h / aspect;
    // The 1 in _34 copies view z into w, and the later divide by w gives the depth. With near 1
    // and far 101, depth is 1.01: z = 1 gives 0, and z = 101 gives (102.01 − 1.01) / 101 = 1. The
    // two planes must differ.
    const float depth = zFar / (zFar - zNear);
    *out = D3DXMATRIX(w, 0, 0, 0, 0, h, 0, 0, 0, 0, depth, 1, 0, 0, -zNear * depth, 0);
    return out;
}

D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float width, float height, float zNear, float zFar)
{
    // Here w stays 1, so depth is linear: with near 1 and far 101, z = 51 gives 0.51 − 0.01 = 0.5.
    // The width and height are full extents centred on the axis.
    const float depth = 1.0f / (zFar - zNear);
    *out = D3DXMATRIX(2 / width, 0, 0, 0, 0, 2 / height, 0, 0, 0, 0, depth, 0, 0, 0, -zNear * depth, 1);
    return out;
}

HRESULT D3DXMatrixDecompose(D3DXVECTOR3* scale, D3DXQUATERNION* rotation, D3DXVECTOR3* translation,
                            const D3DXMATRIX* m)
{
    D3DXVECTOR3 rows[3] = {{m->_11, m->_12, m->_13}, {m->_21, m->_22, m->_23}, {m->_31, m->_32, m->_33}};
    // In S·R each row is a unit row of R times one scale factor, so the row lengths are the
    // scales. The rows are taken to be perpendicular; shear is not detected.
    D3DXVECTOR3 s(D3DXVec3Length(&rows[0]), D3DXVec3Length(&rows[1]), D3DXVec3Length(&rows[2]));
    // Tested before any output is written, so all three outputs are untouched on failure, and the
    // division by the factors below cannot be by zero.
    if (s.x == 0 || s.y == 0 || s.z == 0)
        return D3DERR_INVALIDCALL;
    D3DXVECTOR3 cross;
    D3DXVec3Cross(&cross, &rows[0], &rows[1]);
    // A negative triple product means a mirrored basis, which no quaternion can express. Which
    // axis was mirrored cannot be recovered: a scale of (2,3,−4) comes back as (−2,3,4) with a
    // half turn about y, which rebuilds the same matrix.
    if (D3DXVec3Dot(&cross, &rows[2]) < 0)
        s.x = -s.x; // a mirrored basis: fold the reflection into the first scale
    if (scale)
        *scale = s;
    if (translation)
        *translation = D3DXVECTOR3(m->_41, m->_42, m->_43);
    if (rotation)
    {
        D3DXMATRIX pure;
        D3DXMatrixIdentity(&pure);
        const float factors[3] = {s.x, s.y, s.z};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                pure.m[r][c] = m->m[r][c] / factors[r];
        D3DXQuaternionRotationMatrix(rotation, &pure);
    }
    return S_OK;
}

D3DXMATRIX* D3DXMatrixTransformation(D3DXMATRIX* out, const D3DXVECTOR3* scale,
                                     const D3DXQUATERNION* rotation, const D3DXVECTOR3* translation)
{
    // A null part counts as the identity. Building in `result` keeps `out` unchanged until the
    // whole transform is ready.
    D3DXMATRIX result, part;
    D3DXMatrixIdentity(&result);
    if (scale)
        D3DXMatrixScaling(&result, scale->x, scale->y, scale->z);
    if (rotation)
        D3DXMatrixMultiply(&result, &result, D3DXMatrixRotationQuaternion(&part, rotation));
    if (translation)
    {
        // Translation comes last in S·R·T, and S·R has a zero row 4 apart from its final 1, so
        // writing the offsets directly equals a full multiplication.
        result._41 = translation->x;
        result._42 = translation->y;
        result._43 = translation->z;
    }
    *out = result;
    return out;
}

D3DXQUATERNION* D3DXQuaternionIdentity(D3DXQUATERNION* out)
{
    *out = D3DXQUATERNION(0, 0, 0, 1);
    return out;
}

float D3DXQuaternionDot(const D3DXQUATERNION* a, const D3DXQUATERNION* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}

float D3DXQuaternionLength(const D3DXQUATERNION* q)
{
    return std::sqrt(D3DXQuaternionDot(q, q));
}

D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* out, const D3DXQUATERNION* q)
{
    const float length = D3DXQuaternionLength(q);
    // A zero quaternion stays zero instead of becoming NaN, and D3DXMatrixRotationQuaternion turns
    // that zero into the identity matrix.
    if (length == 0.0f)
        *out = D3DXQUATERNION(0, 0, 0, 0);
    else
        *out = D3DXQUATERNION(q->x / length, q->y / length, q->z / length, q->w / length);
    return out;
}

// For a unit quaternion this equals the inverse without the division that D3DXQuaternionInverse
// makes.
D3DXQUATERNION* D3DXQuaternionConjugate(D3DXQUATERNION* out, const D3DXQUATERNION* q)
{
    *out = D3DXQUATERNION(-q->x, -q->y, -q->z, q->w);
    return out;
}

D3DXQUATERNION* D3DXQuaternionInverse(D3DXQUATERNION* out, const D3DXQUATERNION* q)
{
    // This is the squared length, by which the conjugate must be divided: (0,0,0,2) has norm 4 and
    // inverse (0,0,0,0.5).
    const float norm = D3DXQuaternionDot(q, q);
    if (norm == 0.0f)
    {
        *out = D3DXQUATERNION(0, 0, 0, 0);
        return out;
    }
    *out = D3DXQUATERNION(-q->x / norm, -q->y / norm, -q->z / norm, q->w / norm);
    return out;
}

D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis, float angle)
{
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, axis);
    // The half angle is used because a quaternion acts on a vector from both sides. A quarter turn
    // about z gives (0, 0, 0.7071, 0.7071), and a full turn gives w = −1, the same rotation as w =
    // 1.
    const float s = std::sin(angle / 2.0f);
    *out = D3DXQUATERNION(n.x * s, n.y * s, n.z * s, std::cos(angle / 2.0f));
    return out;
}

D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* out, const D3DXMATRIX* m)
{
    // For a rotation the trace is 4w² − 1, so a positive trace means |w| is above 0.5 and can be
    // divided by. Otherwise the largest diagonal element picks the largest of x, y and z, keeping
    // s well away from zero. The upper 3×3 must be a pure rotation without scale.
    const float trace = m->_11 + m->_22 + m->_33;
    D3DXQUATERNION q;
    if (trace > 0.0f)
    {
        // The identity has trace 3, so s = 4 and w = 1. The differences of mirrored elements equal
        // 4xw, 4yw and 4zw, so dividing by 4w leaves x, y and z.
        const float s = std::sqrt(trace + 1.0f) * 2.0f; // 4w
        q.w = 0.25f * s;
        q.x = (m->_23 - m->_32) / s;
        q.y = (m->_31 - m->_13) / s;
        q.z = (m->_12 - m->_21) / s;
    }
    else if (m->_11 > m->_22 && m->_11 > m->_33)
    {
        // A half turn about x has the diagonal (1, −1, −1) and trace −1, so s = 4 and x = 1. The
        // sums of mirrored elements equal 4xy and 4xz here, while the difference still gives w.
        const float s = std::sqrt(1.0f + m->_11 - m->_22 - m->_33) * 2.0f; // 4x
        q.x = 0.25f * s;
        q.w = (m->_23 - m->_32) / s;
        q.y = (m->_12 + m->_21) / s;
        q.z = (m->_31 + m->_13) / s;
    }
    else if (m->_22 > m->_33)
    {
        const float s = std::sqrt(1.0f + m->_22 - m->_11 - m->_33) * 2.0f; // 4y
        q.y = 0.25f * s;
        q.w = (m->_31 - m->_13) / s;
        q.x = (m->_12 + m->_21) / s;
        q.z = (m->_23 + m->_32) / s;
    }
    else
    {
        const float s = std::sqrt(1.0f + m->_33 - m->_11 - m->_22) * 2.0f; // 4z
        q.z = 0.25f * s;
        q.w = (m->_12 - m->_21) / s;
        q.x = (m->_31 + m->_13) / s;
        q.y = (m->_23 + m->_32) / s;
    }
    *out = q;
    return out;
}

// The order matters: a = (1,0,0,0) and b = (0,1,0,0) give (0,0,−1,0), and swapping them gives
// (0,0,1,0).
D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* a, const D3DXQUATERNION* b)
{
    // Hamilton product b·a.
    const D3DXQUATERNION result(b->w * a->x + b->x * a->w + b->y * a->z - b->z * a->y,
                                b->w * a->y - b->x * a->z + b->y * a->w + b->z * a->x,
                                b->w * a->z + b->x * a->y - b->y * a->x + b->z * a->w,
                                b->w * a->w - b->x * a->x - b->y * a->y - b->z * a->z);
    *out = result;
    return out;
}

D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* a, const D3DXQUATERNION* b,
                                    float t)
{
    float cosine = D3DXQuaternionDot(a, b);
    float sign = 1.0f;
    // A quaternion and its negative describe the same rotation, so a negative cosine means the
    // other sign of b is closer to a.
    if (cosine < 0.0f)
    {
        cosine = -cosine;
        sign = -1.0f;
    }
    float weightA = 1.0f - t;
    float weightB = t;
    // Near-parallel inputs have a sine close to zero, which would blow up the division. The limit
    // also keeps out of acos a cosine that rounding has pushed just above 1.
    if (cosine < 0.9999f)
    {
        const float angle = std::acos(cosine);
        const float inverseSine = 1.0f / std::sin(angle);
        weightA = std::sin((1.0f - t) * angle) * inverseSine;
        weightB = std::sin(t * angle) * inverseSine;
    }
    // The sign goes on b's weight, so t = 0 still returns a, while t = 1 may return b negated.
    weightB *= sign;
    D3DXQUATERNION result(weightA * a->x + weightB * b->x, weightA * a->y + weightB * b->y,
                          weightA * a->z + weightB * b->z, weightA * a->w + weightB * b->w);
    // A linear blend shortens the chord (to 0.999975 at a dot product of 0.9999), and animation
    // feeds the result straight into a rotation matrix.
    if (cosine >= 0.9999f)
        D3DXQuaternionNormalize(&result, &result);
    *out = result;
    return out;
}
