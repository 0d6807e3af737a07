// Batched drawing leaves the picture as it is: the default world from the start pose and a forest
// into which it looks, each drawn with the models' blended subsets batched and one container at a
// time, are the same pixel for pixel, before and after the trees have swayed, while the batched
// frame makes far fewer GL draws.

#include "ScenePixelFixture.h"

#include "defaultworld/ForestWorld.h"
#include "platform/gl/device/GLDevice.h"
#include "platform/gl/render/FixedFunctionRenderer.h"
#include "scene/TreeDetail.h"
#include "timer/FrameTimer.h"
#include "timer/ScriptedCounter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace
{
using namespace scene_worlds;

class BatchedDrawingPixel : public WorldScenePixel
{
protected:
    UINT64 Draws() const { return static_cast<GLDevice*>(device)->RendererStats()->draws; }

    // The frame drawn one way, and the GL draws it took.
    Image FrameDrawn(bool batched, UINT64* draws)
    {
        scene->SetBatchedDrawing(batched);
        const UINT64 before = Draws();
        Image image = Frame();
        *draws = Draws() - before;
        return image;
    }

    std::string WriteForest(int trees)
    {
        for (const WorldOutputFile& file : ForestWorldFiles({trees, 3, 0.0f}))
        {
            std::ofstream out(folder.Path() / file.fileName, std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
        }
        return (folder.Path() / kForestWorldFileName).string();
    }

    void LookFromTheStartPose() { Look(D3DXVECTOR3(10.8373f, 0.469376f, 39.0946f), -4.3333f, 199.0f); }
    void ExpectBatchedFramesMatch();
};

UINT DifferingPixels(const Image& a, const Image& b)
{
    UINT differ = 0;
    for (UINT y = 0; y < a.height; ++y)
        for (UINT x = 0; x < a.width; ++x)
            differ += a.Color(x, y) != b.Color(x, y);
    return differ;
}

// From the start pose, at the start and after a second of sway: the batched frame is the
// unbatched one, also when drawn again from the batches the first made, with far fewer draws.
void BatchedDrawingPixel::ExpectBatchedFramesMatch()
{
    ScriptedCounter counter;
    FrameTimer timer(counter);
    for (const char* moment : {"at the start", "after a second of sway"})
    {
        SCOPED_TRACE(moment);
        UINT64 unbatchedDraws = 0;
        UINT64 batchedDraws = 0;
        UINT64 againDraws = 0;
        const Image unbatched = FrameDrawn(false, &unbatchedDraws);
        const Image batched = FrameDrawn(true, &batchedDraws);
        const Image again = FrameDrawn(true, &againDraws);
        ASSERT_EQ(batched.width, unbatched.width);
        ASSERT_EQ(batched.height, unbatched.height);
        EXPECT_EQ(DifferingPixels(batched, unbatched), 0u);
        EXPECT_EQ(DifferingPixels(again, unbatched), 0u);
        EXPECT_EQ(againDraws, batchedDraws);
        EXPECT_LT(batchedDraws * 4, unbatchedDraws);
        for (int frame = 0; frame < 4; ++frame)
        {
            counter.now += 16;
            timer.Tick(0.0f);
            scene->Update(timer);
        }
    }
}

TEST_F(BatchedDrawingPixel, TheDefaultWorldsStartFrameIsTheSameBatched)
{
    ASSERT_TRUE(Load("Data\\Trees.ksc"));
    LookFromTheStartPose();
    ExpectBatchedFramesMatch();
}

TEST_F(BatchedDrawingPixel, AForestFrameIsTheSameBatched)
{
    const std::string path = WriteForest(60);
    ASSERT_TRUE(Load(path.c_str()));
    LookFromTheStartPose();
    ExpectBatchedFramesMatch();
}
// With every tree drawn from its low-detail bark, which stands in for the full bark's meshes.
TEST_F(BatchedDrawingPixel, AForestFrameAtLowDetailIsTheSameBatched)
{
    const std::string path = WriteForest(60);
    ASSERT_TRUE(Load(path.c_str()));
    const float largest = TreeDetail::Sizes{}.fullAbove;
    scene->SetTreeDetailSizes({largest, largest});
    scene->SetTreeDetail(true);
    LookFromTheStartPose();
    for (int i = 0; i < 1000 && (i == 0 || scene->GetObjectCounts().lowDetailWaiting > 0); ++i)
        Frame();
    ASSERT_GT(scene->GetObjectCounts().lowDetail, 5u);
    ExpectBatchedFramesMatch();
}
} // namespace
