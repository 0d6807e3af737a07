// A skinned, animated .x file loaded into a model and drawn on the GL device at two times: the
// quad on the moving bone is where the bone's keys put it, the quad on the still bone stays.
// Identity view and projection, so positions are clip coordinates; lighting off, so every drawn
// pixel is white on the black clear.

#include "model/HierarchyModel.h"
#include "support/GLTestDevice.h"
#include "support/TemporaryFile.h"
#include "support/XFileWriter.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kSize = 64;
const std::vector<float> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Two quads at z 0.5: "Still" carries x -0.8..-0.2, "Mover" x 0.2..0.8, both y -0.3..0.1. The
// mover rises by 0.5 over 100 ticks at 100 ticks a second.
std::string SkinnedFile(XWriteForm form)
{
    XFileWriter w(form);
    w.Begin("AnimTicksPerSecond").Dwords({100}).End();
    w.Begin("Frame", "Root");
    w.Begin("Frame", "Still").Begin("FrameTransformMatrix").Floats(kIdentity).End().End();
    w.Begin("Frame", "Mover").Begin("FrameTransformMatrix").Floats(kIdentity).End().End();
    w.Begin("Mesh", "Quads").Dwords({8});
    w.Floats({-0.8f, -0.3f, 0.5f, -0.8f, 0.1f, 0.5f, -0.2f, 0.1f, 0.5f, -0.2f, -0.3f, 0.5f,
              0.2f,  -0.3f, 0.5f, 0.2f,  0.1f, 0.5f, 0.8f,  0.1f, 0.5f, 0.8f,  -0.3f, 0.5f});
    w.Dwords({2, 4, 0, 1, 2, 3, 4, 4, 5, 6, 7});
    w.Begin("XSkinMeshHeader").Dwords({1, 1, 2}).End();
    w.Begin("SkinWeights")
        .String("Still")
        .Dwords({4, 0, 1, 2, 3})
        .Floats({1, 1, 1, 1})
        .Floats(kIdentity)
        .End();
    w.Begin("SkinWeights")
        .String("Mover")
        .Dwords({4, 4, 5, 6, 7})
        .Floats({1, 1, 1, 1})
        .Floats(kIdentity)
        .End();
    w.End();
    w.End();
    w.Begin("AnimationSet", "Rise").Begin("Animation").Reference("Mover");
    w.Begin("AnimationKey")
        .Dwords({2, 2, 0, 3})
        .Floats({0, 0, 0})
        .Dwords({100, 3})
        .Floats({0, 0.5f, 0})
        .End();
    w.End().End();
    return w.Finish();
}

// The pixel of clip coordinates (x, y).
bool Lit(const Image& image, float x, float y)
{
    const UINT px = UINT((x + 1) / 2 * kSize), py = UINT((1 - y) / 2 * kSize);
    return image.Color(px, py) == 0xFFFFFFFFu;
}

TEST(XFileModelPixel, TheQuadOnTheMovingBoneMovesWithIt)
{
    GLTestDevice gl(kSize, kSize);
    ASSERT_TRUE(gl.Ready()) << "no GL 3.3 core context on this machine";
    ASSERT_EQ(gl.CreateDevice(), S_OK);
    IDirect3DDevice9* device = gl.Device();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    for (const XWriteForm form : {XWriteForm::Text, XWriteForm::CompressedBinary})
    {
        SCOPED_TRACE(XWriteFormName(form));
        const std::string path = WriteTemporary("skinned.x", SkinnedFile(form));
        HierarchyModel model;
        ASSERT_EQ(model.LoadFromFile(path.c_str(), D3DXMESH_MANAGED, device, true), S_OK);

        auto drawAt = [&](double seconds)
        {
            model.ResetTime(false);
            model.AdvanceTime(seconds, true, nullptr);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
            device->BeginScene();
            model.Draw();
            device->EndScene();
            return gl.ReadBack();
        };

        const Image rest = drawAt(0.0);
        ASSERT_EQ(rest.width, UINT(kSize));
        EXPECT_TRUE(Lit(rest, -0.5f, -0.1f));
        EXPECT_TRUE(Lit(rest, 0.5f, -0.2f));
        EXPECT_FALSE(Lit(rest, 0.5f, 0.25f));

        // Half way: the mover's quad spans y -0.05..0.35.
        const Image moved = drawAt(0.5);
        EXPECT_TRUE(Lit(moved, -0.5f, -0.1f)) << "the still bone's quad stays";
        EXPECT_TRUE(Lit(moved, -0.5f, -0.25f));
        EXPECT_FALSE(Lit(moved, 0.5f, -0.2f));
        EXPECT_TRUE(Lit(moved, 0.5f, 0.25f));
        EXPECT_FALSE(Lit(moved, 0.5f, 0.4f));
        model.Release();
    }
}
} // namespace
