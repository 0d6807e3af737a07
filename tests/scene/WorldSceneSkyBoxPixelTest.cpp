// The sky box drawn on the GL device offscreen and read back, looking towards each of its six faces
// in turn. Every face has a picture of its own whose four quarters differ, so a pixel tells which
// face it shows and which way up and round that face's picture lies. The colour each pixel must
// have follows from casting its ray from the eye to the 20-unit cube, centred 1.3 units above the
// eye, and reading the face's (u, v) off the corners the sky box is made of.

#include "ScenePixelFixture.h"

#include <array>
#include <cmath>
#include <string>

namespace
{
using namespace scene_worlds;

constexpr float kHalfSize = 10.0f;
constexpr float kLift = 1.3f;

// Face k's quarter q (0 top left, 1 top right, 2 bottom left, 3 bottom right of its picture).
std::array<int, 3> QuarterColour(int face, int quarter)
{
    return {40 + 30 * face, 50 + 50 * quarter, 220 - 25 * face - 10 * quarter};
}

// A 16 × 16 24-bit BMP, stored bottom row first as the format has it, of the face's four quarters.
std::vector<uint8_t> QuarteredBmp(int face)
{
    constexpr int kSide = 16;
    std::vector<uint8_t> bytes = SolidBmp(0, kSide, kSide);
    constexpr size_t kPixels = 54;
    for (int row = 0; row < kSide; ++row) // row 0 is the picture's top
        for (int column = 0; column < kSide; ++column)
        {
            const int quarter = (row < kSide / 2 ? 0 : 2) + (column < kSide / 2 ? 0 : 1);
            const std::array<int, 3> rgb = QuarterColour(face, quarter);
            uint8_t* texel = &bytes[kPixels + size_t((kSide - 1 - row) * kSide + column) * 3];
            texel[0] = uint8_t(rgb[2]), texel[1] = uint8_t(rgb[1]), texel[2] = uint8_t(rgb[0]);
        }
    return bytes;
}

// The corners of each face with (u, v) = (0, 0), (1, 0) and (0, 1), in the cube's own space.
struct FaceCorners
{
    D3DXVECTOR3 origin, uEnd, vEnd;
};
const FaceCorners kFaces[6] = {
    {{-10, 10, 10}, {10, 10, 10}, {-10, -10, 10}},    // z = +10
    {{10, 10, -10}, {-10, 10, -10}, {10, -10, -10}},  // z = −10
    {{-10, 10, -10}, {-10, 10, 10}, {-10, -10, -10}}, // x = −10
    {{10, 10, 10}, {10, 10, -10}, {10, -10, 10}},     // x = +10
    {{-10, 10, -10}, {10, 10, -10}, {-10, 10, 10}},   // y = +10
    {{-10, -10, 10}, {10, -10, 10}, {-10, -10, -10}}, // y = −10
};

// Which face a ray from `origin` (inside the cube, in its space) along `direction` leaves through.
int FaceLeftThrough(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, D3DXVECTOR3* exit)
{
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {direction.x, direction.y, direction.z};
    // Faces by axis and sign: x −/+, y +/−, z +/−.
    const int faceOf[3][2] = {{2, 3}, {5, 4}, {1, 0}};
    float nearest = INFINITY;
    int face = -1;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (d[axis] == 0.0f)
            continue;
        const bool positive = d[axis] > 0.0f;
        const float t = ((positive ? kHalfSize : -kHalfSize) - o[axis]) / d[axis];
        if (t < nearest)
        {
            nearest = t;
            face = faceOf[axis][positive ? 1 : 0];
        }
    }
    *exit = origin + direction * nearest;
    return face;
}

class WorldSceneSkyBoxPixel : public WorldScenePixel
{
protected:
    // The ray through the middle of pixel (x, y), from the near plane, in the sky box's space.
    void Ray(UINT x, UINT y, D3DXVECTOR3* origin, D3DXVECTOR3* direction)
    {
        const D3DXMATRIX viewProjection = camera->GetViewMatrix() * camera->GetProjectionMatrix();
        D3DXMATRIX inverse;
        D3DXMatrixInverse(&inverse, nullptr, &viewProjection);
        const float ndcX = (float(x) + 0.5f) / kWidth * 2.0f - 1.0f;
        const float ndcY = 1.0f - (float(y) + 0.5f) / kHeight * 2.0f;
        D3DXVECTOR3 nearPoint, farPoint;
        const D3DXVECTOR3 nearNdc(ndcX, ndcY, 0.0f), farNdc(ndcX, ndcY, 1.0f);
        D3DXVec3TransformCoord(&nearPoint, &nearNdc, &inverse);
        D3DXVec3TransformCoord(&farPoint, &farNdc, &inverse);
        const D3DXVECTOR3 centre = camera->position + D3DXVECTOR3(0.0f, kLift, 0.0f);
        *origin = nearPoint - centre;
        *direction = farPoint - nearPoint;
    }
};

TEST_F(WorldSceneSkyBoxPixel, EveryFaceShowsItsOwnPictureTheRightWayRound)
{
    std::vector<std::string> names;
    for (int face = 0; face < 6; ++face)
    {
        names.push_back("face" + std::to_string(face) + ".bmp");
        folder.Write(names.back(), QuarteredBmp(face));
    }
    KscWriter writer;
    WriteEntity(writer, KscSkyBoxClass, SkyBoxData(names));
    const std::string path = folder.Write("sky.ksc", writer.Finish());
    ASSERT_TRUE(Load(path.c_str()));
    ASSERT_EQ(scene->GetSkyBox().GetFaceCount(), 12u);

    // Ahead, to both sides, behind, up and down.
    const float views[][2] = {{0, 0}, {0, 90}, {0, 180}, {0, 270}, {-89, 0}, {89, 0}};
    bool seen[6][4] = {};
    const D3DXVECTOR3 eye(40.0f, 3.0f, -25.0f);
    float pitch = 0.0f, yaw = 0.0f; // the navigator turns by what it is given
    for (const auto& view : views)
    {
        Look(eye, view[0] - pitch, view[1] - yaw);
        pitch = view[0], yaw = view[1];
        const Image image = Frame();
        ASSERT_EQ(image.width, kWidth);
        for (UINT y = 30; y < kHeight; y += 60)
            for (UINT x = 40; x < kWidth; x += 80)
            {
                D3DXVECTOR3 origin, direction, exit;
                Ray(x, y, &origin, &direction);
                const int face = FaceLeftThrough(origin, direction, &exit);
                const FaceCorners& corners = kFaces[face];
                const D3DXVECTOR3 uAxis = corners.uEnd - corners.origin,
                                  vAxis = corners.vEnd - corners.origin;
                const D3DXVECTOR3 offset = exit - corners.origin;
                const float u = D3DXVec3Dot(&offset, &uAxis) / D3DXVec3LengthSq(&uAxis);
                const float v = D3DXVec3Dot(&offset, &vAxis) / D3DXVec3LengthSq(&vAxis);
                // Away from the quarters' borders and the cube's edges, where filtering mixes.
                const auto clear = [](float t)
                { return std::abs(t - 0.5f) > 0.06f && t > 0.04f && t < 0.96f; };
                if (!clear(u) || !clear(v))
                    continue;
                const int quarter = (v < 0.5f ? 0 : 2) + (u < 0.5f ? 0 : 1);
                const std::array<int, 3> rgb = QuarterColour(face, quarter);
                const BYTE* pixel = image.Pixel(x, y);
                ASSERT_NE(pixel, nullptr);
                EXPECT_TRUE(std::abs(pixel[0] - rgb[0]) <= 2 && std::abs(pixel[1] - rgb[1]) <= 2 &&
                            std::abs(pixel[2] - rgb[2]) <= 2)
                    << "view (" << view[0] << ", " << view[1] << ") pixel (" << x << ", " << y << ") is "
                    << int(pixel[0]) << ", " << int(pixel[1]) << ", " << int(pixel[2]) << "; face " << face
                    << " quarter " << quarter << " is " << rgb[0] << ", " << rgb[1] << ", " << rgb[2];
                seen[face][quarter] = true;
            }
    }
    for (int face = 0; face < 6; ++face)
        for (int quarter = 0; quarter < 4; ++quarter)
            EXPECT_TRUE(seen[face][quarter])
                << "face " << face << " quarter " << quarter << " was not looked at";
}
} // namespace
