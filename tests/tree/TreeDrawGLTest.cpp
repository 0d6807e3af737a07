// Trees drawn for real on the GL device (offscreen): at rest the skinned hierarchy covers the same
// pixels as the branch meshes drawn unskinned through their branch bases, and at a key time of the
// sway the trunk's rings sit where the keys' angles, worked out here, put them.

#include "TreeTestSupport.h"

#include "mesh/MeshBuilder.h"
#include "support/GLTestDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kSize = 128;
// World units shown across the target, and the world point at its centre.
constexpr float kSpan = 10.0f, kCentreX = 0.0f, kCentreY = 4.5f;
constexpr D3DCOLOR kBlack = 0xFF000000;
const D3DXVECTOR3 kUp(0, 1, 0);

struct Pixel
{
    int x, y;
};

Pixel ToScreen(const D3DXVECTOR3& p)
{
    return {static_cast<int>(std::lround((p.x - kCentreX) / kSpan * kSize + kSize * 0.5f - 0.5f)),
            static_cast<int>(std::lround((kCentreY - p.y) / kSpan * kSize + kSize * 0.5f - 0.5f))};
}

bool IsLit(const Image& image, Pixel p)
{
    return image.Color(p.x, p.y) != kBlack;
}

class TreeDrawGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.Ready());
        ASSERT_EQ(gl.CreateDevice(D3DFMT_UNKNOWN, D3DCREATE_MIXED_VERTEXPROCESSING), S_OK);
        device = gl.Device();
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        D3DXMATRIX view, projection;
        D3DXMatrixTranslation(&view, -kCentreX, -kCentreY, 0);
        D3DXMatrixOrthoLH(&projection, kSpan, kSpan, -20.0f, 20.0f);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
    }

    void TearDown() override { tree.Release(); }

    void Grow(const TreeGrowthParams& params, const D3DXVECTOR3& size, DWORD seed)
    {
        tree.SetGrowthParams(params);
        ASSERT_EQ(tree.Build(D3DXMESH_MANAGED, device, &size, &kUp, seed), S_OK);
        nodes = NodesById(tree.rootNode);
    }

    template <class Draw> Image Frame(Draw draw)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
        device->BeginScene();
        draw();
        device->EndScene();
        return gl.ReadBack();
    }

    // Each branch staged again and drawn without skinning, its world matrix the branch basis.
    Image DrawUnskinned()
    {
        return Frame(
            [&]
            {
                for (SkeletonNode* node : nodes)
                {
                    if (node->type != BranchStart)
                        continue;
                    MeshBuilder builder;
                    builder.SetVertexFormat(kTreeVertexFormat, 2);
                    ASSERT_EQ(tree.AddBranchGeometry(node, &builder), S_OK);
                    ASSERT_EQ(builder.CreateMesh(D3DXMESH_MANAGED, device, true), S_OK);
                    D3DXMATRIX basis;
                    GetNodeBasis(&basis, node);
                    device->SetTransform(D3DTS_WORLD, &basis);
                    RefPtr<ID3DXMesh> mesh = RefPtr<ID3DXMesh>::Adopt(builder.GetMesh());
                    mesh->DrawSubset(0);
                }
                D3DXMATRIX identity;
                D3DXMatrixIdentity(&identity);
                device->SetTransform(D3DTS_WORLD, &identity);
            });
    }

    Image DrawModel()
    {
        return Frame([&] { tree.Draw(); });
    }

    GLTestDevice gl{kSize, kSize};
    IDirect3DDevice9* device = nullptr;
    TreeModel tree;
    std::vector<SkeletonNode*> nodes;
};

TEST_F(TreeDrawGLTest, AtRestTheSkinnedTreeCoversTheUnskinnedPixels)
{
    TreeGrowthParams params;
    params.maxDepth = 8;
    params.splitMinRadius = 0;
    params.split2Chance = 45;
    params.segmentsPerFrame = 2;
    Grow(params, D3DXVECTOR3(0.8f, 0.8f, 1.0f), 8);
    int branches = 0;
    for (SkeletonNode* node : nodes)
        branches += node->type == BranchStart;
    ASSERT_GT(branches, 2);

    const Image unskinned = DrawUnskinned();
    tree.SetWorldMatrix(nullptr, true);
    const Image skinned = DrawModel();
    ASSERT_EQ(skinned.width, UINT(kSize));
    int lit = 0, differing = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            lit += IsLit(unskinned, {x, y});
            differing += IsLit(unskinned, {x, y}) != IsLit(skinned, {x, y});
        }
    EXPECT_GT(lit, 400);
    // Blended and plain transforms round differently only where a pixel centre grazes an edge.
    EXPECT_LE(differing, lit / 100) << lit << " lit pixels";
}

// The ring centres of a straight trunk at key 7, when the frame at node 4 leans furthest: each frame
// turns by its key's angle about the world axis across the wind, (0, 0, -1) for a wind along +x,
// pivoting on its node; a ring follows every frame at or below the one it belongs to.
TEST_F(TreeDrawGLTest, AtAKeyTimeTheRingsSitWhereTheKeysTurnThem)
{
    TreeGrowthParams params = StraightParams(8);
    params.segmentsPerFrame = 4;
    Grow(params, D3DXVECTOR3(1.6f, 1.6f, 1.0f), 7);
    const float swayAngle = 90;
    ASSERT_EQ(tree.CreateSwayAnimation(D3DXVECTOR3(1, 0, 0), swayAngle, true), S_OK);
    const int key = 7;
    tree.AdvanceTime(key * 10.0 / 19.0, true, nullptr);
    const Image swayed = DrawModel();
    std::vector<SkeletonNode*> chain;
    for (SkeletonNode* node = tree.rootNode; node; node = node->firstChild)
        chain.push_back(node);
    const D3DXVECTOR3 axis(0, 0, -1);
    int checked = 0, moved = 0;
    for (std::size_t n = 0; n < chain.size(); ++n)
    {
        // The root ring lies on the picture's pixel edge; thin rings cover too few pixels.
        if (n == 0 || chain[n]->type == Tip || chain[n]->radiusX < 0.3f)
            continue;
        D3DXVECTOR3 point = chain[n]->position;
        for (std::size_t k = n + 1; k-- > 0;)
        {
            const SkeletonNode* frame = chain[k];
            if (!frame->hasFrame)
                continue;
            const double f = frame->parentDepth / 8.0;
            const double share = (std::cos(2 * M_PI * (key / 19.0 - f)) + 1) / 2 - 0.25;
            D3DXMATRIX turn;
            D3DXMatrixRotationAxis(&turn, &axis, static_cast<float>(share * f * swayAngle * M_PI / 180));
            D3DXVECTOR3 arm = point - frame->position;
            D3DXVec3TransformNormal(&arm, &arm, &turn);
            point = frame->position + arm;
        }
        SCOPED_TRACE(chain[n]->id);
        const Pixel expected = ToScreen(point), rest = ToScreen(chain[n]->position);
        EXPECT_TRUE(IsLit(swayed, expected)) << expected.x << "," << expected.y;
        ++checked;
        // Once a ring has moved further than the trunk is wide there, its rest place is bare.
        if (std::abs(expected.x - rest.x) > chain[n]->radiusX / kSpan * kSize + 2)
        {
            EXPECT_FALSE(IsLit(swayed, rest)) << "the ring has left its rest place";
            ++moved;
        }
    }
    EXPECT_GE(checked, 5);
    EXPECT_GE(moved, 1);
}
} // namespace
