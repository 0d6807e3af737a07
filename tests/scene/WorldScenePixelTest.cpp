// The scene drawn on the GL device offscreen at 800 × 600 and read back: a hand-made world whose
// expected colours follow from the lighting definition, and the default world from the viewer's
// start pose.

#include "ScenePixelFixture.h"
#include "platform/gl/render/FixedFunctionRenderer.h"

#include "timer/FrameTimer.h"
#include "timer/ScriptedCounter.h"
#include "tree/TreeModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using namespace scene_worlds;

// The default world from the viewer's start pose.
class DefaultWorldPixel : public WorldScenePixel
{
protected:
    void SetUp() override
    {
        WorldScenePixel::SetUp();
        ASSERT_TRUE(Load("Data\\Trees.ksc"));
        Look(D3DXVECTOR3(10.8373f, 0.469376f, 39.0946f), -4.3333f, 199.0f);
    }

    // Where `point` shows on the 800 × 600 picture, and how far it lies ahead of the eye.
    D3DXVECTOR3 Project(const D3DXVECTOR3& point)
    {
        const D3DXMATRIX viewProjection = camera->GetViewMatrix() * camera->GetProjectionMatrix();
        D3DXVECTOR4 clip;
        D3DXVec3Transform(&clip, &point, &viewProjection);
        return D3DXVECTOR3((clip.x / clip.w + 1.0f) * 0.5f * kWidth,
                           (1.0f - clip.y / clip.w) * 0.5f * kHeight, clip.w);
    }

    // The middle of the nearest tree's lowest trunk segment, in world space, with the trunk's
    // radius; found from the grown skeleton and the object's world matrix.
    bool NearestTrunk(D3DXVECTOR3* middle, float* radius)
    {
        float nearest = 1e30f;
        for (const auto& object : scene->GetObjects())
        {
            const auto* tree = dynamic_cast<const TreeModel*>(object->model);
            if (!tree || !tree->rootNode)
                continue;
            const SkeletonNode& root = *tree->rootNode;
            const D3DXVECTOR3 local = root.position + root.direction * (root.length * 0.5f);
            D3DXVECTOR3 world;
            D3DXVec3TransformCoord(&world, &local, &object->world);
            const D3DXVECTOR3 onScreen = Project(world);
            if (onScreen.z > 0 && onScreen.z < nearest && onScreen.x > 10 && onScreen.x < kWidth - 10 &&
                onScreen.y > 10 && onScreen.y < kHeight - 10)
            {
                nearest = onScreen.z;
                *middle = world;
                *radius = root.radiusX;
            }
        }
        return nearest < 1e30f;
    }
};

bool Bark(const BYTE* pixel)
{
    return pixel[0] > pixel[1] && pixel[1] >= pixel[2];
}

bool Near(const BYTE* pixel, int r, int g, int b, int tolerance = 2)
{
    return std::abs(pixel[0] - r) <= tolerance && std::abs(pixel[1] - g) <= tolerance &&
           std::abs(pixel[2] - b) <= tolerance;
}

::testing::AssertionResult PixelIs(const Image& image, UINT x, UINT y, int r, int g, int b)
{
    const BYTE* pixel = image.Pixel(x, y);
    if (pixel && Near(pixel, r, g, b))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << (pixel ? int(pixel[0]) : -1) << ", "
           << (pixel ? int(pixel[1]) : -1) << ", " << (pixel ? int(pixel[2]) : -1) << "; expected " << r
           << ", " << g << ", " << b;
}

TEST_F(WorldScenePixel, SkyBoxFollowsTheEyeUnlitAndBehindEverythingDrawnAfterIt)
{
    // Faces +z and −z in two colours; a square far beyond the 10-unit cube, lit by the defaults.
    folder.Write("front.bmp", SolidBmp(0xC04020));
    folder.Write("back.bmp", SolidBmp(0x2040C0));
    KscWriter writer;
    const KscMaterial materials[] = {Material(1.0f, 0.5f, 0.25f)};
    writer.WriteMaterials(materials);
    const D3DXVECTOR3 eye(100.0f, 0.0f, 100.0f);
    WriteMesh(writer, Surfaces(Square(eye.x - 2, eye.y - 2, eye.x + 2, eye.y + 2, eye.z + 30, -1, 0)));
    WriteEntity(writer, KscSkyBoxClass, SkyBoxData({"front.bmp", "back.bmp", "", "", "", ""}));
    const std::string path = folder.Write("world.ksc", writer.Finish());
    ASSERT_TRUE(Load(path.c_str()));
    ASSERT_EQ(scene->GetLightCount(), 4u);
    Look(eye, 0.0f, 0.0f);

    const Image ahead = Frame();
    // Face +z at its texel colour (no lighting, white vertices), around the square.
    EXPECT_TRUE(PixelIs(ahead, 40, 300, 0xC0, 0x40, 0x20));
    EXPECT_TRUE(PixelIs(ahead, 400, 120, 0xC0, 0x40, 0x20));
    // The square facing the eye: only the fourth default light (0.6 white, from below behind the
    // eye) reaches it, at 45 degrees.
    const double lit = 0.6 * 0.707107;
    EXPECT_TRUE(PixelIs(ahead, 400, 300, int(std::lround(255 * 1.0 * lit)), int(std::lround(255 * 0.5 * lit)),
                        int(std::lround(255 * 0.25 * lit))));

    Look(eye, 0.0f, 180.0f);
    const Image behind = Frame();
    EXPECT_TRUE(PixelIs(behind, 400, 300, 0x20, 0x40, 0xC0));
}

TEST_F(WorldScenePixel, DefaultWorldFromTheStartPoseShowsSkyAboveAndMeadowBelow)
{
    ASSERT_TRUE(Load("Data\\Trees.ksc"));
    Look(D3DXVECTOR3(10.8373f, 0.469376f, 39.0946f), -4.3333f, 199.0f);
    const Image image = Frame();
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    UINT sky = 0, meadow = 0;
    for (UINT x = 0; x < kWidth; ++x)
    {
        for (UINT y = 0; y < 20; ++y)
        {
            const BYTE* top = image.Pixel(x, y);
            const BYTE* bottom = image.Pixel(x, kHeight - 1 - y);
            sky += top[2] > top[1] && top[1] > top[0];
            meadow += bottom[1] > bottom[0] && bottom[1] > bottom[2];
        }
    }
    EXPECT_EQ(sky, kWidth * 20);
    EXPECT_EQ(meadow, kWidth * 20);
}

// The start frame is the same whichever way the per-draw uniforms reach GL: rewritten in place,
// through the ring, through a ring so small that one frame goes round it many times, and in place
// again after the ring; the ring's second frame, which reuses what the first wrote, too.
TEST_F(DefaultWorldPixel, TheStartFrameIsTheSameWhicheverWayUniformsReachGL)
{
    const UniformUpload before = FixedFunctionRenderer::GetUniformUpload();
    const struct
    {
        const char* name;
        UniformUpload upload;
    } ways[] = {
        {"in place", {false, UniformUpload::kDefaultRingBytes}},
        {"ring", {true, UniformUpload::kDefaultRingBytes}},
        {"ring, second frame", {true, UniformUpload::kDefaultRingBytes}},
        {"small ring", {true, 64 * 1024}},
        {"in place after the ring", {false, UniformUpload::kDefaultRingBytes}},
    };
    FixedFunctionRenderer::SetUniformUpload(ways[0].upload);
    const Image first = Frame();
    ASSERT_EQ(first.width, kWidth);
    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.name);
        FixedFunctionRenderer::SetUniformUpload(way.upload);
        const Image image = Frame();
        ASSERT_EQ(image.width, first.width);
        ASSERT_EQ(image.height, first.height);
        UINT differ = 0;
        for (UINT y = 0; y < image.height; ++y)
        {
            for (UINT x = 0; x < image.width; ++x)
                differ += image.Color(x, y) != first.Color(x, y);
        }
        EXPECT_EQ(differ, 0u);
    }
    FixedFunctionRenderer::SetUniformUpload(before);
}

TEST_F(DefaultWorldPixel, NearestTreesTrunkIsBarkColouredWhereItsSkeletonProjects)
{
    D3DXVECTOR3 trunk;
    float radius = 0;
    ASSERT_TRUE(NearestTrunk(&trunk, &radius));
    const D3DXVECTOR3 at = Project(trunk);
    const Image image = Frame();
    // The trunk is several pixels wide there: the pixel it projects to and its neighbours across.
    UINT bark = 0;
    for (int dx = -1; dx <= 1; ++dx)
        bark += Bark(image.Pixel(UINT(at.x) + dx, UINT(at.y)));
    EXPECT_EQ(bark, 3u) << "trunk at (" << at.x << ", " << at.y << "), " << at.z << " ahead, radius "
                        << radius;
}

TEST_F(DefaultWorldPixel, DebugInformationAddsRedBlueAndGreenSkeletonLines)
{
    const Image plain = Frame(false);
    const Image debug = Frame(true);
    UINT red = 0, blue = 0, green = 0, changed = 0;
    for (UINT y = 0; y < kHeight; ++y)
    {
        for (UINT x = 0; x < kWidth; ++x)
        {
            if (plain.Color(x, y) == debug.Color(x, y))
                continue;
            const BYTE* p = debug.Pixel(x, y);
            red += p[0] > 200 && p[1] < 60 && p[2] < 60;
            blue += p[2] > 200 && p[0] < 60 && p[1] < 60;
            green += p[1] > 200 && p[0] < 60 && p[2] < 60;
            ++changed;
        }
    }
    // Bone lines red, marker spokes blue, rims green, in their own colours over everything.
    EXPECT_GT(red, 50u);
    EXPECT_GT(blue, 50u);
    EXPECT_GT(green, 50u);
    EXPECT_EQ(red + blue + green, changed) << "only the lines change";
}

TEST_F(DefaultWorldPixel, TwoSecondsLaterTheSwayingTreesHaveMovedAndTheGroundHasNot)
{
    ScriptedCounter counter;
    FrameTimer timer(counter);
    const Image before = Frame();
    // Eight frames of a quarter second: two seconds of sway.
    for (int frame = 0; frame < 8; ++frame)
    {
        counter.now += 16;
        timer.Tick(0.0f);
        scene->Update(timer);
    }
    const Image after = Frame();
    UINT moved = 0;
    for (UINT y = 0; y < kHeight; ++y)
    {
        for (UINT x = 0; x < kWidth; ++x)
            moved += before.Color(x, y) != after.Color(x, y);
    }
    EXPECT_GT(moved, 1000u);
    // Nothing moves in the near meadow at the bottom or in the sky at the top.
    UINT still = 0;
    for (UINT x = 0; x < kWidth; ++x)
    {
        for (UINT y : {2u, 5u, kHeight - 3, kHeight - 30})
            still += before.Color(x, y) == after.Color(x, y);
    }
    EXPECT_EQ(still, 4 * kWidth);
}
} // namespace
