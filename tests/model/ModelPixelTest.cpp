// Models drawn for real on the GL device offscreen, with the pixels read back: a skinned strip
// at rest as its unskinned mesh, the same strip bent by its bones where the test's own blend of
// the bone matrices puts it, alike through indexed, non-indexed and software-processed blending,
// and the skeleton markers where the bone frames put them.

#include "ModelTestSupport.h"

#include "platform/d3dx/skin/D3DXSkin.h"
#include "support/GLTestDevice.h"
#include "support/RecordingSetup.h"

#include <array>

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
        // Mixed processing, so that containers made for software processing can switch it on.
        ASSERT_EQ(gl.CreateDevice(D3DFMT_D24S8, D3DCREATE_MIXED_VERTEXPROCESSING), S_OK);
        device = gl.Device();
        model.Begin(device, D3DXMESH_MANAGED);
    }
    void TearDown() override { model.Release(); }

    // Draws `draw` on a cleared back buffer and reads it back.
    template <class Draw> Image Render(Draw draw)
    {
        Image image;
        // Unlit and uncut: the strip shows white wherever it lies.
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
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

// A vertical strip of three quads on rows y = -0.7, -0.25, 0.2, 0.65 (x = ±0.15, z = 0.5, clip
// coordinates under identity view and projection), skinned by three bones whose frames sit at the
// first three rows at rest: Root, Joint below it, Tip below Joint.
constexpr float kRows[4] = {-0.7f, -0.25f, 0.2f, 0.65f};
constexpr float kHalfWidth = 0.15f;
constexpr float kDepth = 0.5f;
constexpr float kBend = 0.6f; // radians Joint turns about z when posed
constexpr int kBones = 3;
const char* const kBoneNames[kBones] = {"Root", "Joint", "Tip"};
// Weights per row and bone: the middle rows have two and three influences.
constexpr float kWeights[4][kBones] = {{1, 0, 0}, {0.5f, 0.5f, 0}, {0.2f, 0.5f, 0.3f}, {0, 0, 1}};

D3DXMATRIX Translation(float x, float y, float z)
{
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

// The bones' combined matrices, worked out here: Root at the bottom row, Joint 0.45 above it
// (turned by `bend`), Tip 0.45 above Joint.
std::array<D3DXMATRIX, kBones> BoneMatrices(float bend)
{
    D3DXMATRIX turn;
    D3DXMatrixRotationZ(&turn, bend);
    std::array<D3DXMATRIX, kBones> combined;
    combined[0] = Translation(0, kRows[0], 0);
    combined[1] = turn * Translation(0, kRows[1] - kRows[0], 0) * combined[0];
    combined[2] = Translation(0, kRows[2] - kRows[1], 0) * combined[1];
    return combined;
}

// Where the strip's vertex (row, side) lands: Σ weight · (vertex × offset × combined), the offset
// being the inverse of the bone's rest matrix.
D3DXVECTOR3 Blended(int row, int side, float bend)
{
    const std::array<D3DXMATRIX, kBones> rest = BoneMatrices(0), posed = BoneMatrices(bend);
    const D3DXVECTOR3 vertex(side ? kHalfWidth : -kHalfWidth, kRows[row], kDepth);
    D3DXVECTOR3 sum(0, 0, 0);
    for (int b = 0; b < kBones; ++b)
    {
        D3DXMATRIX offset, bone;
        D3DXMatrixInverse(&offset, nullptr, &rest[b]);
        bone = offset * posed[b];
        D3DXVECTOR3 moved;
        D3DXVec3TransformCoord(&moved, &vertex, &bone);
        sum += kWeights[row][b] * moved;
    }
    return sum;
}

// Pixel column and row of a clip-space point.
float PixelX(float x)
{
    return (x + 1.0f) * kSize / 2.0f - 0.5f;
}
float PixelY(float y)
{
    return (1.0f - y) * kSize / 2.0f - 0.5f;
}

// Whether clip point p lies inside the quad a b c d (in order around it, convex).
bool InsideQuad(const D3DXVECTOR3& p, const D3DXVECTOR3 (&q)[4])
{
    int sign = 0;
    for (int i = 0; i < 4; ++i)
    {
        const D3DXVECTOR3& a = q[i];
        const D3DXVECTOR3& b = q[(i + 1) % 4];
        const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        const int s = cross > 0 ? 1 : -1;
        if (sign != 0 && s != sign)
            return false;
        sign = s;
    }
    return true;
}

int DifferingPixels(const Image& a, const Image& b)
{
    int differing = 0;
    for (UINT y = 0; y < a.height; ++y)
        for (UINT x = 0; x < a.width; ++x)
            differing += a.Color(x, y) != b.Color(x, y) ? 1 : 0;
    return differing;
}

int LitPixels(const Image& image)
{
    int lit = 0;
    for (UINT y = 0; y < image.height; ++y)
        for (UINT x = 0; x < image.width; ++x)
            lit += image.Color(x, y) != kBackground ? 1 : 0;
    return lit;
}

// The strip's mesh on `device`: eight vertices in the common format, six clockwise faces.
ID3DXMesh* MakeStrip(IDirect3DDevice9* device)
{
    ID3DXMesh* mesh = nullptr;
    EXPECT_EQ(D3DXCreateMeshFVF(6, 8, D3DXMESH_MANAGED, kPlainFvf, device, &mesh), S_OK);
    PlainVertex* vertices = nullptr;
    mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices));
    for (int row = 0; row < 4; ++row)
        for (int side = 0; side < 2; ++side)
            vertices[row * 2 + side] = {side ? kHalfWidth : -kHalfWidth, kRows[row], kDepth, 0, 0, -1, 0, 0};
    mesh->UnlockVertexBuffer();
    WORD* indices = nullptr;
    mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&indices));
    for (WORD quad = 0; quad < 3; ++quad)
    {
        const WORD lowLeft = WORD(quad * 2), lowRight = WORD(lowLeft + 1), upLeft = WORD(lowLeft + 2),
                   upRight = WORD(lowLeft + 3);
        const WORD faces[6] = {lowLeft, upLeft, upRight, lowLeft, upRight, lowRight};
        std::memcpy(indices + quad * 6, faces, sizeof faces);
    }
    mesh->UnlockIndexBuffer();
    return mesh;
}

ID3DXSkinInfo* MakeStripSkin()
{
    ID3DXSkinInfo* skin = nullptr;
    EXPECT_EQ(D3DXCreateSkinInfoFVF(8, kPlainFvf, kBones, &skin), S_OK);
    const std::array<D3DXMATRIX, kBones> rest = BoneMatrices(0);
    for (int b = 0; b < kBones; ++b)
    {
        skin->SetBoneName(b, kBoneNames[b]);
        D3DXMATRIX offset;
        D3DXMatrixInverse(&offset, nullptr, &rest[b]);
        skin->SetBoneOffsetMatrix(b, &offset);
        std::vector<DWORD> vertices;
        std::vector<float> weights;
        for (int row = 0; row < 4; ++row)
            if (kWeights[row][b] > 0)
                for (int side = 0; side < 2; ++side)
                {
                    vertices.push_back(DWORD(row * 2 + side));
                    weights.push_back(kWeights[row][b]);
                }
        skin->SetBoneInfluence(b, DWORD(vertices.size()), vertices.data(), weights.data());
    }
    return skin;
}

// A recording device whose caps the allocator reads to choose how the strip is blended, while the
// strip itself, and everything made from it, lives on the GL device.
struct CapsChooser : RecordingSetup
{
    CapsChooser() : RecordingSetup(D3DCREATE_MIXED_VERTEXPROCESSING, WindowedParameters(kSize, kSize))
    {
        EXPECT_EQ(result, S_OK);
    }
};

enum class StripPath
{
    Indexed,         // the GL device's own caps
    NonIndexed,      // no palette, four blend matrices
    IndexedSoftware, // a palette of four entries, two with normals: fewer than three influences
    Unskinned,
};

class StripPixelTest : public ModelPixelTest
{
protected:
    // Builds the strip as the model's content, blended as `path` asks, and poses it.
    void BuildStrip(StripPath path, float bend)
    {
        CapsChooser chooser;
        if (path == StripPath::NonIndexed)
        {
            chooser.device->Caps().MaxVertexBlendMatrixIndex = 0;
            chooser.device->Caps().MaxVertexBlendMatrices = 4;
        }
        if (path == StripPath::IndexedSoftware)
            chooser.device->Caps().MaxVertexBlendMatrixIndex = 3;
        model.Release();
        model.Begin(path == StripPath::Indexed || path == StripPath::Unskinned ? device
                                                                               : chooser.device.Get(),
                    D3DXMESH_MANAGED);

        ModelFrame* frames[kBones];
        for (int b = 0; b < kBones; ++b)
        {
            frames[b] = AddFrame(allocator, kBoneNames[b], 0, 0, 0, b > 0 ? frames[b - 1] : nullptr);
            frames[b]->TransformationMatrix = Translation(0, kRows[b] - (b > 0 ? kRows[b - 1] : 0), 0);
        }
        D3DXMatrixRotationZ(&frames[1]->TransformationMatrix, bend);
        frames[1]->TransformationMatrix =
            frames[1]->TransformationMatrix * Translation(0, kRows[1] - kRows[0], 0);
        model.SetRoot(frames[0]);

        RefPtr<ID3DXMesh> mesh = RefPtr<ID3DXMesh>::Adopt(MakeStrip(device));
        RefPtr<ID3DXSkinInfo> skin;
        if (path != StripPath::Unskinned)
            skin = RefPtr<ID3DXSkinInfo>::Adopt(MakeStripSkin());
        D3DXMESHDATA data{};
        data.Type = D3DXMESHTYPE_MESH;
        data.pMesh = mesh.Get();
        // The unskinned strip hangs on a frame at the origin, so it is drawn where its vertices say.
        ModelFrame* holder = frames[0];
        if (path == StripPath::Unskinned)
        {
            holder = AddFrame(allocator, "Plain", 0, 0, 0, nullptr);
            frames[0]->pFrameSibling = holder;
        }
        ASSERT_EQ(allocator.CreateMeshContainer("Strip", &data, nullptr, nullptr, 0, nullptr, skin.Get(),
                                                &holder->pMeshContainer),
                  S_OK);
        auto* container = static_cast<ModelMeshContainer*>(holder->pMeshContainer);
        const DWORD expected[] = {IndexedBlending, NonIndexedBlending, IndexedBlending, NoSkinning};
        ASSERT_EQ(container->skinningMethod, expected[int(path)]);
        ASSERT_EQ(container->softwareVertexProcessing, path == StripPath::IndexedSoftware);
        ASSERT_EQ(model.SetupBoneMatrixPointers(frames[0]), S_OK);
        // Drawing goes to the GL device whichever device chose the blending.
        model.Begin(device, D3DXMESH_MANAGED);
        model.SetWorldMatrix(nullptr, true);
    }
};

TEST_F(StripPixelTest, ASkinnedStripAtRestDrawsLikeItsUnskinnedMesh)
{
    BuildStrip(StripPath::Unskinned, 0);
    const Image plain = Render([&] { model.DrawSubset(0); });
    BuildStrip(StripPath::Indexed, 0);
    const Image skinned = Render([&] { model.DrawSubset(0); });
    EXPECT_GT(LitPixels(plain), 100) << "the strip covers about 0.3 × 1.35 of the 2 × 2 clip square";
    EXPECT_LE(DifferingPixels(plain, skinned), 2);
}

TEST_F(StripPixelTest, ABentStripLiesWhereItsBoneMatricesPutItThroughEveryBlendingPath)
{
    // A point of the strip at rest that the bend moves away from: right of the top rows.
    const D3DXVECTOR3 restOnly(0.1f, 0.55f, kDepth);
    D3DXVECTOR3 quads[3][4];
    for (int quad = 0; quad < 3; ++quad)
    {
        quads[quad][0] = Blended(quad, 0, kBend);
        quads[quad][1] = Blended(quad + 1, 0, kBend);
        quads[quad][2] = Blended(quad + 1, 1, kBend);
        quads[quad][3] = Blended(quad, 1, kBend);
        ASSERT_FALSE(InsideQuad(restOnly, quads[quad])) << "the premise: the bent strip leaves that point";
    }

    Image first;
    for (StripPath path : {StripPath::Indexed, StripPath::NonIndexed, StripPath::IndexedSoftware})
    {
        SCOPED_TRACE(int(path));
        BuildStrip(path, kBend);
        const Image image = Render([&] { model.Draw(); });
        for (int quad = 0; quad < 3; ++quad)
        {
            D3DXVECTOR3 centre(0, 0, 0);
            for (const D3DXVECTOR3& corner : quads[quad])
                centre += 0.25f * corner;
            const UINT x = UINT(std::lround(PixelX(centre.x))), y = UINT(std::lround(PixelY(centre.y)));
            EXPECT_EQ(image.Color(x, y), 0xFFFFFFFFu) << "quad " << quad << " at " << x << ", " << y;
        }
        EXPECT_EQ(image.Color(UINT(std::lround(PixelX(restOnly.x))), UINT(std::lround(PixelY(restOnly.y)))),
                  kBackground);
        if (first.width == 0)
            first = image;
        else
            EXPECT_LE(DifferingPixels(first, image), 6) << "the paths agree within rasterisation";
    }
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
