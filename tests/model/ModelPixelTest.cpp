// Models drawn for real on the GL device offscreen, with the pixels read back: the skeleton
// markers where the bone frames put them.

#include "ModelTestSupport.h"

#include "support/GLTestDevice.h"

namespace
{
constexpr int kSize = 64;
constexpr D3DCOLOR kBackground = 0xFF000000;

// Clip-space x or y of the centre of pixel column or row `pixel` (rows count down from the top).
float ClipX(float pixel)
{
    return (pixel + 0.5f) / (kSize / 2.0f) - 1.0f;
}
float ClipY(float pixel)
{
    return 1.0f - (pixel + 0.5f) / (kSize / 2.0f);
}

class ModelPixelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.Ready()) << "no GL 3.3 core context on this machine";
        ASSERT_EQ(gl.CreateDevice(), S_OK);
        device = gl.Device();
        model.Begin(device, D3DXMESH_MANAGED);
    }
    void TearDown() override { model.Release(); }

    // Draws `draw` on a cleared back buffer and reads it back.
    template <class Draw> Image Render(Draw draw)
    {
        Image image;
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0), S_OK);
        EXPECT_EQ(device->BeginScene(), S_OK);
        draw();
        EXPECT_EQ(device->EndScene(), S_OK);
        EXPECT_EQ(ReadBackBuffer(device, &image), S_OK);
        return image;
    }

    GLTestDevice gl{kSize, kSize};
    IDirect3DDevice9* device = nullptr;
    TestModel model;
    FrameAllocator allocator{&model};
};

// Whether `colour` is found at (x, y) or one of its eight neighbours.
bool ColourNear(const Image& image, int x, int y, D3DCOLOR colour)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (image.Color(UINT(x + dx), UINT(y + dy)) == colour)
                return true;
    return false;
}

TEST_F(ModelPixelTest, ASkeletonMarkerLooksLikeItsSpokesAndRingWhenSeenAlongTheBone)
{
    // The bone runs straight into the screen from the centre of pixel (32, 32), so its marker's
    // four blue spokes meet there and its green ring is a diamond 0.7 across each way (11.2
    // pixels on this 64-pixel buffer, identity view and projection).
    const float x = ClipX(32), y = ClipY(32);
    ModelFrame* root = AddFrame(allocator, "Root", 0, 0, 0, nullptr);
    ModelFrame* bone = AddFrame(allocator, "Bone0", x, y, 0.2f, root);
    AddFrame(allocator, "Tip", 0, 0, 0.6f, bone);
    model.SetRoot(root);
    model.SetWorldMatrix(nullptr, true);
    FakeSkin* skin = FakeSkin::Create();
    skin->SetBones(1);
    skin->combinations = {{0, 0, 2, {0}}};
    ID3DXMesh* mesh = MakeQuadStrip(device, kPlainFvf, D3DXMESH_MANAGED, {0});
    D3DXMESHDATA data{};
    data.Type = D3DXMESHTYPE_MESH;
    data.pMesh = mesh;
    ASSERT_EQ(allocator.CreateMeshContainer("Mesh", &data, nullptr, nullptr, 0, nullptr, skin,
                                            &root->pMeshContainer),
              S_OK);
    mesh->Release();

    const Image image = Render([&] { model.DrawSkeleton(nullptr); });
    const float reach = 0.7f * kSize / 2.0f;
    const struct
    {
        float dx, dy; // from the centre, in pixels, y down
        D3DCOLOR colour;
    } samples[] = {
        {reach / 2, 0, 0xFF0000FF},          {-reach / 2, 0, 0xFF0000FF},          // spokes
        {0, reach / 2, 0xFF0000FF},          {0, -reach / 2, 0xFF0000FF},          //
        {reach / 2, reach / 2, 0xFF00FF00},  {-reach / 2, -reach / 2, 0xFF00FF00}, // ring
        {reach / 2, -reach / 2, 0xFF00FF00}, {-reach / 2, reach / 2, 0xFF00FF00},  //
        {reach / 4, reach / 2, kBackground}, {reach + 3, 0, kBackground},          // between, outside
    };
    for (const auto& s : samples)
    {
        const int px = int(std::lround(32 + s.dx)), py = int(std::lround(32 + s.dy));
        if (s.colour == kBackground)
            EXPECT_EQ(image.Color(UINT(px), UINT(py)), kBackground) << px << ", " << py;
        else
            EXPECT_TRUE(ColourNear(image, px, py, s.colour))
                << std::hex << s.colour << " expected near " << std::dec << px << ", " << py << ", found "
                << std::hex << image.Color(UINT(px), UINT(py));
    }
    skin->Release();
}
} // namespace
