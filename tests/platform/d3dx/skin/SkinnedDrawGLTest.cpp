// A skinned strip drawn for real on the GL device (offscreen) with its bones turned: the pixels
// inside and outside the bent strip are worked out here from the bone matrices and weights, and the
// same pose drawn through indexed blending, blending without indices, software vertex processing
// and software skinning gives the same picture. The device's blending caps are shown on screen.

#include "platform/d3dx/mesh/MeshShapes.h"
#include "platform/d3dx/skin/D3DXSkin.h"
#include "support/GLTestDevice.h"
#include "support/RefCount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace
{
constexpr int kSize = 96;
constexpr D3DCOLOR kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;
// World units shown across the target, and the world point at its centre.
constexpr float kSpan = 7.0f, kCentreX = 1.5f, kCentreY = 3.0f;
// Pixels this close to an edge of the bent strip may go either way.
constexpr float kEdgeMargin = 1.5f;

struct Weighted
{
    DWORD bone;
    float weight;
};

// A strip one unit wide and four high (MakeGrid(1, 4): vertex 2y + x at (x, y)) on three bones:
// the root, one turning at (0.5, 1.5) and one turning at (0.5, 3) on top of it. Some vertices
// follow two or three bones.
const std::vector<std::vector<Weighted>> kWeights = {
    {{0, 1.0f}},
    {{0, 1.0f}},
    {{0, 0.75f}, {1, 0.25f}},
    {{0, 0.75f}, {1, 0.25f}},
    {{0, 0.2f}, {1, 0.5f}, {2, 0.3f}},
    {{1, 1.0f}},
    {{1, 0.5f}, {2, 0.5f}},
    {{1, 0.5f}, {2, 0.5f}},
    {{2, 1.0f}},
    {{2, 1.0f}},
};

D3DXMATRIX Translation(float x, float y)
{
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, 0);
    return m;
}

D3DXMATRIX RotationZ(float angle)
{
    D3DXMATRIX m;
    D3DXMatrixRotationZ(&m, angle);
    return m;
}

D3DXMATRIX Inverse(const D3DXMATRIX& m)
{
    D3DXMATRIX inverse;
    D3DXMatrixInverse(&inverse, nullptr, &m);
    return inverse;
}

// The bones' matrices from the mesh to the world: offset (inverse bind pose) × pose, both chains.
struct Pose
{
    D3DXMATRIX offsets[3];
    D3DXMATRIX final[3];
};

Pose MakePose(float turn1, float turn2)
{
    const D3DXMATRIX bind[3] = {Translation(0, 0), Translation(0.5f, 1.5f), Translation(0.5f, 3.0f)};
    D3DXMATRIX combined[3];
    D3DXMatrixIdentity(&combined[0]);
    combined[1] = RotationZ(turn1) * Translation(0.5f, 1.5f) * combined[0];
    combined[2] = RotationZ(turn2) * Translation(0.0f, 1.5f) * combined[1];
    Pose pose;
    for (int b = 0; b < 3; ++b)
    {
        pose.offsets[b] = Inverse(bind[b]);
        pose.final[b] = pose.offsets[b] * combined[b];
    }
    return pose;
}

// Pixel coordinates (continuous, Direct3D's pixel centres at integers) of a world point.
struct Point
{
    float x, y;
};

Point ToScreen(float x, float y)
{
    return {(x - kCentreX) / kSpan * kSize + kSize * 0.5f - 0.5f,
            (kCentreY - y) / kSpan * kSize + kSize * 0.5f - 0.5f};
}

// Distance from p to the segment a-b.
float SegmentDistance(Point p, Point a, Point b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length2 = dx * dx + dy * dy;
    float t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

// Signed distance of p from triangle abc: negative inside.
float TriangleDistance(Point p, Point a, Point b, Point c)
{
    auto side = [&](Point u, Point v) { return (v.x - u.x) * (p.y - u.y) - (v.y - u.y) * (p.x - u.x); };
    const float s1 = side(a, b), s2 = side(b, c), s3 = side(c, a);
    const bool inside = (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
    const float edge =
        std::min({SegmentDistance(p, a, b), SegmentDistance(p, b, c), SegmentDistance(p, c, a)});
    return inside ? -edge : edge;
}

class SkinnedDrawGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.Ready());
        ASSERT_EQ(gl.CreateDevice(D3DFMT_UNKNOWN, D3DCREATE_MIXED_VERTEXPROCESSING), S_OK);
        device = gl.Device();
        ASSERT_EQ(device->GetDeviceCaps(&caps), S_OK);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        D3DXMATRIX identity, projection;
        D3DXMatrixIdentity(&identity);
        D3DXMatrixOrthoLH(&projection, kSpan, kSpan, -1.0f, 1.0f);
        const D3DXMATRIX view = Translation(-kCentreX, -kCentreY);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);

        strip = MakeGrid(1, 4, 1);
        mesh = MakeMesh(device, strip);
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(D3DXCreateSkinInfoFVF(mesh->GetNumVertices(), kShapeFvf, 3, &skin), S_OK);
        for (DWORD b = 0; b < 3; ++b)
        {
            std::vector<DWORD> vertices;
            std::vector<float> weights;
            for (DWORD v = 0; v < kWeights.size(); ++v)
                for (const Weighted& w : kWeights[v])
                    if (w.bone == b)
                    {
                        vertices.push_back(v);
                        weights.push_back(w.weight);
                    }
            ASSERT_EQ(skin->SetBoneInfluence(b, DWORD(vertices.size()), vertices.data(), weights.data()),
                      S_OK);
        }
    }

    void TearDown() override
    {
        SafeRelease(skin);
        SafeRelease(mesh);
        if (device)
        {
            EXPECT_EQ(RefCount(device), 1u) << "blended meshes hand back every reference to the device";
        }
    }

    // Where each source vertex goes under `pose`, worked out here.
    std::vector<Point> SkinnedCorners(const Pose& pose) const
    {
        std::vector<Point> corners;
        for (DWORD v = 0; v < strip.vertices.size(); ++v)
        {
            float x = 0, y = 0;
            for (const Weighted& w : kWeights[v])
            {
                const D3DXMATRIX& m = pose.final[w.bone];
                const float px = strip.vertices[v].x, py = strip.vertices[v].y;
                x += w.weight * (px * m._11 + py * m._21 + m._41);
                y += w.weight * (px * m._12 + py * m._22 + m._42);
            }
            corners.push_back(ToScreen(x, y));
        }
        return corners;
    }

    // Every pixel clearly inside the bent strip is white and every one clearly outside black.
    void ExpectBentStrip(const Image& image, const Pose& pose) const
    {
        ASSERT_EQ(image.width, UINT(kSize));
        const std::vector<Point> corners = SkinnedCorners(pose);
        int inside = 0, outside = 0, wrong = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                float nearest = 1e9f;
                for (std::size_t f = 0; f < strip.indices.size(); f += 3)
                    nearest =
                        std::min(nearest, TriangleDistance({float(x), float(y)}, corners[strip.indices[f]],
                                                           corners[strip.indices[f + 1]],
                                                           corners[strip.indices[f + 2]]));
                if (std::abs(nearest) < kEdgeMargin)
                    continue;
                const D3DCOLOR expected = nearest < 0 ? kWhite : kBlack;
                (nearest < 0 ? inside : outside) += 1;
                if (image.Color(x, y) != expected && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") should be "
                                  << (expected == kWhite ? "inside" : "outside");
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(inside, 250) << "the strip covers a fair part of the picture";
        EXPECT_GT(outside, 4000);
    }

    static int Differences(const Image& a, const Image& b)
    {
        int count = 0;
        for (UINT y = 0; y < a.height; ++y)
            for (UINT x = 0; x < a.width; ++x)
                count += a.Color(x, y) != b.Color(x, y);
        return count;
    }

    Image Picture(const std::function<void()>& draw)
    {
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0), S_OK);
        EXPECT_EQ(device->BeginScene(), S_OK);
        draw();
        EXPECT_EQ(device->EndScene(), S_OK);
        Image image;
        EXPECT_EQ(ReadBackBuffer(device, &image), S_OK);
        return image;
    }

    // Indexed blending as a model draws it: the palette of each combination, then its subset.
    Image DrawIndexed(const Pose& pose, DWORD palette, bool software)
    {
        const DWORD options = software ? D3DXMESH_SOFTWAREPROCESSING | D3DXMESH_SYSTEMMEM : D3DXMESH_MANAGED;
        ID3DXMesh* blended = nullptr;
        ID3DXBuffer* table = nullptr;
        DWORD influences = 0, count = 0;
        EXPECT_EQ(skin->ConvertToIndexedBlendedMesh(mesh, options | D3DXMESHOPT_VERTEXCACHE, palette, nullptr,
                                                    nullptr, nullptr, nullptr, &influences, &count, &table,
                                                    &blended),
                  S_OK);
        if (!blended)
            return {};
        EXPECT_EQ(influences, 3u);
        const auto* combinations = static_cast<const D3DXBONECOMBINATION*>(table->GetBufferPointer());
        const Image image = Picture(
            [&]
            {
                device->SetSoftwareVertexProcessing(software);
                device->SetRenderState(D3DRS_VERTEXBLEND, influences == 1 ? D3DVBF_0WEIGHTS : influences - 1);
                device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
                for (DWORD i = 0; i < count; ++i)
                {
                    for (DWORD p = 0; p < palette; ++p)
                        if (combinations[i].BoneId[p] != kUnusedBone)
                            device->SetTransform(D3DTS_WORLDMATRIX(p),
                                                 &pose.final[combinations[i].BoneId[p]]);
                    EXPECT_EQ(blended->DrawSubset(i), S_OK);
                }
                device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
                device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
                device->SetSoftwareVertexProcessing(FALSE);
            });
        table->Release();
        blended->Release();
        return image;
    }

    // Blending without indices: each combination's bones in the first world matrices.
    Image DrawNonIndexed(const Pose& pose)
    {
        ID3DXMesh* blended = nullptr;
        ID3DXBuffer* table = nullptr;
        DWORD influences = 0, count = 0;
        EXPECT_EQ(skin->ConvertToBlendedMesh(mesh, D3DXMESH_MANAGED, nullptr, nullptr, nullptr, nullptr,
                                             &influences, &count, &table, &blended),
                  S_OK);
        if (!blended)
            return {};
        EXPECT_LE(influences, caps.MaxVertexBlendMatrices);
        const auto* combinations = static_cast<const D3DXBONECOMBINATION*>(table->GetBufferPointer());
        const Image image = Picture(
            [&]
            {
                for (DWORD i = 0; i < count; ++i)
                {
                    DWORD last = 0;
                    for (DWORD k = 0; k < influences; ++k)
                        if (combinations[i].BoneId[k] != kUnusedBone)
                        {
                            device->SetTransform(D3DTS_WORLDMATRIX(k),
                                                 &pose.final[combinations[i].BoneId[k]]);
                            last = k;
                        }
                    device->SetRenderState(D3DRS_VERTEXBLEND, last);
                    EXPECT_EQ(blended->DrawSubset(i), S_OK);
                }
                device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
            });
        table->Release();
        blended->Release();
        return image;
    }

    // Software skinning into a copy of the mesh, drawn without blending.
    Image DrawSoftwareSkinned(const Pose& pose)
    {
        ID3DXMesh* copy = nullptr;
        EXPECT_EQ(mesh->CloneMeshFVF(D3DXMESH_MANAGED, kShapeFvf, device, &copy), S_OK);
        if (!copy)
            return {};
        void* source = nullptr;
        void* target = nullptr;
        mesh->LockVertexBuffer(D3DLOCK_READONLY, &source);
        copy->LockVertexBuffer(0, &target);
        EXPECT_EQ(skin->UpdateSkinnedMesh(pose.final, nullptr, source, target), S_OK);
        copy->UnlockVertexBuffer();
        mesh->UnlockVertexBuffer();
        const Image image = Picture([&] { DrawPlain(copy); });
        copy->Release();
        return image;
    }

    void DrawPlain(ID3DXMesh* drawn)
    {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        device->SetTransform(D3DTS_WORLD, &identity);
        EXPECT_EQ(drawn->DrawSubset(0), S_OK);
    }

    // The palette a model would ask of this device for a mesh with normals.
    DWORD HardwarePalette() const { return std::min<DWORD>((caps.MaxVertexBlendMatrixIndex + 1) / 2, 3); }

    GLTestDevice gl{kSize, kSize};
    IDirect3DDevice9* device = nullptr; // held by `gl`
    D3DCAPS9 caps = {};
    Shape strip;
    ID3DXMesh* mesh = nullptr;
    ID3DXSkinInfo* skin = nullptr;
};

TEST_F(SkinnedDrawGLTest, TurnedBonesBendTheStripAlikeOnEveryPath)
{
    const Pose pose = MakePose(-0.5f, -0.6f);
    const Image indexed = DrawIndexed(pose, HardwarePalette(), false);
    ExpectBentStrip(indexed, pose);
    const Image software = DrawIndexed(pose, 256, true);
    ExpectBentStrip(software, pose);
    const Image plain = DrawNonIndexed(pose);
    ExpectBentStrip(plain, pose);
    const Image skinned = DrawSoftwareSkinned(pose);
    ExpectBentStrip(skinned, pose);
    // Only pixels on the strip's outline may differ between the paths.
    EXPECT_LE(Differences(indexed, software), 8);
    EXPECT_LE(Differences(indexed, plain), 8);
    EXPECT_LE(Differences(indexed, skinned), 8);
}

TEST_F(SkinnedDrawGLTest, AtRestTheBlendedStripDrawsLikeTheUnskinnedOne)
{
    const Pose rest = MakePose(0.0f, 0.0f);
    const Image unskinned = Picture([&] { DrawPlain(mesh); });
    ExpectBentStrip(unskinned, rest);
    EXPECT_LE(Differences(unskinned, DrawIndexed(rest, HardwarePalette(), false)), 2);
    EXPECT_LE(Differences(unskinned, DrawNonIndexed(rest)), 2);
}

TEST_F(SkinnedDrawGLTest, TheCapsPaletteAndMatrixCountAreWhatTheDeviceBlends)
{
    // One point blended by as many matrices as the caps promise, through the last palette entry
    // they promise: XYZB4 | LASTBETA_UBYTE4 carries three weights and four indices.
    ASSERT_EQ(caps.MaxVertexBlendMatrices, 4u);
    ASSERT_EQ(caps.MaxVertexBlendMatrixIndex, 255u);
    struct BlendedPoint
    {
        float x, y, z;
        float weights[3];
        BYTE indices[4];
    };
    const BYTE last = BYTE(caps.MaxVertexBlendMatrixIndex);
    const BlendedPoint point = {kCentreX, kCentreY, 0, {0.25f, 0.25f, 0.25f}, {last, 7, 130, 1}};
    const D3DXMATRIX moves[4] = {Translation(2, 0), Translation(0, 2), Translation(-1, 0),
                                 Translation(0, -1)};
    const UINT entries[4] = {last, 7, 130, 1};
    for (int k = 0; k < 4; ++k)
        device->SetTransform(D3DTS_WORLDMATRIX(entries[k]), &moves[k]);
    const Image image = Picture(
        [&]
        {
            device->SetFVF(D3DFVF_XYZB4 | D3DFVF_LASTBETA_UBYTE4);
            device->SetRenderState(D3DRS_VERTEXBLEND, caps.MaxVertexBlendMatrices - 1);
            device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
            EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof(point)), S_OK);
            device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
            device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
        });
    // 0.25 of each move: (0.25, 0.25) world units from the centre.
    const Point expected = ToScreen(kCentreX + 0.25f, kCentreY + 0.25f);
    int lit = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (image.Color(x, y) != kBlack)
            {
                ++lit;
                EXPECT_LE(std::abs(x - expected.x), 1.0f);
                EXPECT_LE(std::abs(y - expected.y), 1.0f);
            }
    EXPECT_EQ(lit, 1);
}
} // namespace
