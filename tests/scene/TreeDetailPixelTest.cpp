// Level of detail on the GL device, read back: a forest's trees (without the meadow, so every pixel
// that is not the clear colour is a tree's) seen from the viewer's start pose, drawn once in full
// and once with tree detail on. The low builds may change the picture only along the trees'
// outlines: every pixel the one picture covers and the other does not lies next to (within one
// pixel, diagonals included) a pixel the other covers. That is, no outline moves by more than a
// pixel.

#include "ScenePixelFixture.h"

#include "camera/StartPose.h"
#include "defaultworld/ForestWorld.h"
#include "scene/TreeDetail.h"
#include "timer/FrameTimer.h"
#include "timer/ScriptedCounter.h"
#include "tree/TreeModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using namespace scene_worlds;

using Mask = std::vector<bool>;

Mask Coverage(const Image& image)
{
    Mask mask(std::size_t{image.width} * image.height);
    for (UINT y = 0; y < image.height; ++y)
        for (UINT x = 0; x < image.width; ++x)
            mask[std::size_t{y} * image.width + x] =
                (image.Color(x, y) & 0xFFFFFF) != (kClearColor & 0xFFFFFF);
    return mask;
}

// How far (in pixels, diagonal steps counting one) pixel (x, y) lies from the nearest pixel `other`
// covers, at most `limit`; 0 for a pixel it covers.
int Distance(const Mask& other, int width, int height, int x, int y, int limit)
{
    for (int d = 0; d < limit; ++d)
        for (int v = std::max(0, y - d); v <= std::min(height - 1, y + d); ++v)
            for (int u = std::max(0, x - d); u <= std::min(width - 1, x + d); ++u)
                if (other[std::size_t(v) * std::size_t(width) + std::size_t(u)])
                    return d;
    return limit;
}

struct Displacement
{
    int farthest = 0;     // the largest distance of a pixel one mask covers from the other mask
    std::size_t over = 0; // pixels farther than one from the other mask
    std::size_t differing = 0;
};

Displacement Compare(const Mask& a, const Mask& b, int width, int height)
{
    Displacement result;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const std::size_t at = std::size_t(y) * std::size_t(width) + std::size_t(x);
            if (a[at] == b[at])
                continue;
            ++result.differing;
            const int d = Distance(a[at] ? b : a, width, height, x, y, 8);
            result.farthest = std::max(result.farthest, d);
            result.over += d > 1;
        }
    return result;
}

D3DXVECTOR3 StartEye()
{
    return D3DXVECTOR3(kStartEye[0], kStartEye[1], kStartEye[2]);
}

class TreeDetailPixel : public WorldScenePixel
{
protected:
    // The forest's trees alone (with the pictures they name) in the test's folder.
    std::string WriteForest(int trees)
    {
        const ForestOptions options{trees, 1, 0.0f};
        for (const WorldOutputFile& file : ForestWorldFiles(options))
            if (file.fileName != kForestWorldFileName)
                folder.Write(file.fileName, file.bytes);
        KscWriter writer;
        WriteTreeEntities(writer, ForestTrees(options));
        return folder.Write("Trees.ksc", writer.Finish());
    }

    // Frames with tree detail on until no tree waits for its low build, then the frame.
    Image DetailedFrame()
    {
        scene->SetTreeDetail(true);
        for (int i = 0; i < 1000; ++i)
        {
            Frame();
            if (scene->GetObjectCounts().lowDetailWaiting == 0)
                break;
        }
        return Frame();
    }
};

// Both pictures in the same pose of the sway; trees are drawn low up to the size at which the
// default sizes switch them back, which is the largest a tree is ever drawn low at.
TEST_F(TreeDetailPixel, LowBuildsMoveNoOutlineByMoreThanAPixel)
{
    ASSERT_TRUE(Load(WriteForest(300).c_str()));
    const float largest = TreeDetail::Sizes{}.fullAbove;
    scene->SetTreeDetailSizes({largest, largest});
    struct Pose
    {
        D3DXVECTOR3 eye;
        float pitch, yaw; // turned from the pose before
        int frames;       // of the sway before the pictures
    };
    const Pose poses[] = {
        {StartEye(), kStartPitch, kStartYaw, 5},  // the viewer's start pose
        {{18.0f, 12.0f, 75.0f}, 16.0f, 0.0f, 40}, // farther back, turned to look down into it
    };
    ScriptedCounter counter;
    FrameTimer timer(counter);
    for (const Pose& pose : poses)
    {
        SCOPED_TRACE(testing::Message() << "eye height " << pose.eye.y);
        Look(pose.eye, pose.pitch, pose.yaw);
        for (int frame = 0; frame < pose.frames; ++frame)
        {
            counter.now += 53;
            timer.Tick(0.0f);
            scene->Update(timer);
        }
        scene->SetTreeDetail(false);
        const Image full = Frame();
        const Image low = DetailedFrame();
        const WorldScene::ObjectCounts counts = scene->GetObjectCounts();
        // A good part of the forest is drawn low, or the comparison shows little.
        EXPECT_GT(counts.lowDetail, counts.drawn / 4) << "trees drawn " << counts.drawn;
        EXPECT_EQ(counts.lowDetailWaiting, 0u);

        const Mask a = Coverage(full), b = Coverage(low);
        const Displacement moved = Compare(a, b, int(kWidth), int(kHeight));
        const std::size_t covered = std::size_t(std::count(a.begin(), a.end(), true));
        EXPECT_GT(covered, std::size_t{kWidth} * kHeight / 20) << "the forest covers too little to compare";
        EXPECT_LE(moved.farthest, 1) << moved.over << " of " << moved.differing
                                     << " differing pixels lie farther";
        EXPECT_GT(moved.differing, 0u) << "the low builds drew the very same picture";

        // Off again, the picture is the full one, pixel for pixel.
        scene->SetTreeDetail(false);
        EXPECT_EQ(Frame().rgba, full.rgba);
    }
}

// The default world seen from the viewer's start pose shows no tree small enough to be drawn low:
// its start frame is the same with tree detail on.
TEST_F(TreeDetailPixel, TheDefaultWorldsStartFrameStaysTheSame)
{
    ASSERT_TRUE(Load("Data\\Trees.ksc"));
    Look(StartEye(), kStartPitch, kStartYaw);
    const Image full = Frame();
    const Image detailed = DetailedFrame();
    EXPECT_EQ(scene->GetObjectCounts().lowDetail, 0u);
    EXPECT_EQ(detailed.rgba, full.rgba);
}
} // namespace
