// Leaving out models that lie outside the view: one swaying tree of the default world on the
// recording device, seen from eyes placed so that its nearest vertex in the current pose sits just
// inside an edge, a corner or the near plane of the view (it must be drawn), or so that the whole
// tree lies beyond one (it is culled). The vertices are skinned here from the mesh, the skin and
// the frames, so the expected answer does not come from the bounds under test.

#include "SceneFixture.h"

#include "timer/FrameTimer.h"
#include "timer/ScriptedCounter.h"
#include "worldfile/KscEntityRecords.h"
#include "worldfile/KscSceneReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr float kFieldOfView = 70.0f * 0.017453292f;
constexpr float kAspect = 800.0f / 600.0f;
constexpr float kNear = 1.01f;

// Every vertex of the model's skinned containers as the current combined matrices place them.
std::vector<D3DXVECTOR3> PosedVertices(const HierarchyModel& model)
{
    std::vector<D3DXVECTOR3> posed;
    std::vector<ModelFrame*> pending{model.GetRootFrame()};
    while (!pending.empty())
    {
        ModelFrame* frame = pending.back();
        pending.pop_back();
        if (!frame)
            continue;
        pending.push_back(static_cast<ModelFrame*>(frame->pFrameSibling));
        pending.push_back(static_cast<ModelFrame*>(frame->pFrameFirstChild));
        for (D3DXMESHCONTAINER* each = frame->pMeshContainer; each; each = each->pNextMeshContainer)
        {
            auto* container = static_cast<ModelMeshContainer*>(each);
            ID3DXMesh* mesh = container->MeshData.pMesh;
            ID3DXSkinInfo* skin = container->pSkinInfo;
            if (!mesh || !skin)
                continue;
            const DWORD stride = mesh->GetNumBytesPerVertex();
            void* data = nullptr;
            if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data)))
                continue;
            std::vector<D3DXVECTOR3> skinned(mesh->GetNumVertices(), D3DXVECTOR3(0, 0, 0));
            for (DWORD bone = 0; bone < skin->GetNumBones(); ++bone)
            {
                const DWORD count = skin->GetNumBoneInfluences(bone);
                std::vector<DWORD> vertices(count);
                std::vector<float> weights(count);
                skin->GetBoneInfluence(bone, vertices.data(), weights.data());
                const D3DXMATRIX matrix = container->boneOffsets[bone] * *container->boneMatrixPointers[bone];
                for (DWORD i = 0; i < count; ++i)
                {
                    D3DXVECTOR3 rest, moved;
                    std::memcpy(&rest, static_cast<const BYTE*>(data) + std::size_t{vertices[i]} * stride,
                                sizeof rest);
                    D3DXVec3TransformCoord(&moved, &rest, &matrix);
                    skinned[vertices[i]] += moved * weights[i];
                }
            }
            mesh->UnlockVertexBuffer();
            posed.insert(posed.end(), skinned.begin(), skinned.end());
        }
    }
    return posed;
}

class WorldSceneCulling : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        // The default world's first tree alone, at its place, with its bark beside it.
        KscSceneReader reader;
        reader.Load("Data/Trees.ksc", 0);
        KscWriter writer;
        for (const auto& entity : reader.entities)
            if (entity->classId == KscTreeClass)
            {
                writer.WriteEntity(*entity);
                break;
            }
        std::filesystem::copy_file("Data/Bark.png", folder.Path() / "Bark.png");
        scene->SetObjectCulling(true);
        ASSERT_TRUE(Load(writer));
        ASSERT_EQ(scene->GetObjects().size(), 1u);
        tree = scene->GetObjects()[0].get();
        RefPtr<ID3DXAnimationController> sway =
            RefPtr<ID3DXAnimationController>::Adopt(tree->model->GetController());
        ASSERT_TRUE(sway) << "the tree sways, so its pose is not its rest pose";
        // A few seconds into the sway, so the branches lean away from where they grew.
        ScriptedCounter counter;
        FrameTimer timer(counter);
        counter.now += 64 * 3 + 17;
        timer.Tick(0.0f);
        scene->Update(timer);
        tree->model->SetWorldMatrix(&tree->world, true);
        vertices = PosedVertices(*tree->model);
        ASSERT_FALSE(vertices.empty());
        low = high = vertices[0];
        for (const D3DXVECTOR3& v : vertices)
        {
            low = D3DXVECTOR3(std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z));
            high = D3DXVECTOR3(std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z));
        }
        centre = (low + high) * 0.5f;
        const D3DXVECTOR3 diagonal = high - low;
        extent = D3DXVec3Length(&diagonal);
    }

    // Looks along +z from `eye` with the viewer's lens and the far plane `farPlane`.
    void Look(const D3DXVECTOR3& eye, float farPlane = 5000.0f)
    {
        const D3DXVECTOR3 at = eye + D3DXVECTOR3(0, 0, 1);
        const D3DXVECTOR3 up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, kFieldOfView, kAspect, kNear, farPlane);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
    }

    // How far the tree's nearest vertex lies out along the screen direction (dx, dy) from `eye`, in
    // normalised device units (1 is the edge): the least over the vertices of the larger of dx·x and
    // dy·y.
    float Reach(const D3DXVECTOR3& eye, float dx, float dy)
    {
        Look(eye);
        const D3DXMATRIX viewProjection = view * projection;
        float nearest = 1e30f;
        for (const D3DXVECTOR3& v : vertices)
        {
            D3DXVECTOR4 clip;
            D3DXVec3Transform(&clip, &v, &viewProjection);
            const float x = clip.x / clip.w, y = clip.y / clip.w;
            float out = -1e30f;
            if (dx != 0)
                out = std::max(out, dx * x);
            if (dy != 0)
                out = std::max(out, dy * y);
            nearest = std::min(nearest, out);
        }
        return nearest;
    }

    // The eye, moved across the view from straight in front of the tree away from the screen
    // direction (dx, dy), at which Reach is `target`.
    D3DXVECTOR3 EyeReaching(float dx, float dy, float target)
    {
        const D3DXVECTOR3 front(centre.x, centre.y, low.z - 2.0f * extent);
        const D3DXVECTOR3 away(-dx, -dy, 0);
        float inside = 0.0f, outside = 10.0f * extent;
        for (int step = 0; step < 60; ++step)
        {
            const float middle = 0.5f * (inside + outside);
            (Reach(front + away * middle, dx, dy) < target ? inside : outside) = middle;
        }
        return front + away * inside;
    }

    // Renders and answers whether the tree was drawn, checking the counts and the draws agree.
    bool Drawn()
    {
        device->ClearCalls();
        scene->Render(nullptr);
        const WorldScene::ObjectCounts counts = scene->GetObjectCounts();
        EXPECT_EQ(counts.drawn + counts.culled, 1u);
        EXPECT_EQ(device->CountCalls("DrawIndexedPrimitive") > 0, counts.drawn == 1);
        return counts.drawn == 1;
    }

    const SceneObject* tree = nullptr;
    std::vector<D3DXVECTOR3> vertices;
    D3DXVECTOR3 low, high, centre;
    float extent = 0;
    D3DXMATRIX view, projection;
};

TEST_F(WorldSceneCulling, ATreeTouchingTheViewAtAnEdgeOrCornerIsDrawnAndOneWhollyBeyondIsCulled)
{
    const struct
    {
        const char* where;
        float dx, dy;
    } edges[] = {
        {"right edge", 1, 0},           {"left edge", -1, 0},           {"top edge", 0, 1},
        {"bottom edge", 0, -1},         {"top right corner", 1, 1},     {"top left corner", -1, 1},
        {"bottom right corner", 1, -1}, {"bottom left corner", -1, -1},
    };
    for (const auto& edge : edges)
    {
        // A thousandth of the half-width inside: under half a pixel at 800 × 600.
        Look(EyeReaching(edge.dx, edge.dy, 1.0f - 1e-3f));
        EXPECT_TRUE(Drawn()) << edge.where << ": one vertex just inside";
        Look(EyeReaching(edge.dx, edge.dy, 3.0f));
        EXPECT_FALSE(Drawn()) << edge.where << ": every vertex a screen beyond";
    }
}

TEST_F(WorldSceneCulling, ATreeReachingPastTheNearPlaneIsDrawnAndOneBehindTheEyeOrPastTheFarPlaneIsCulled)
{
    // The vertex farthest along +z, a hair beyond the near plane in the middle of the view; the
    // rest of the tree lies behind the eye.
    const D3DXVECTOR3 farthest =
        *std::max_element(vertices.begin(), vertices.end(),
                          [](const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.z < b.z; });
    Look(farthest - D3DXVECTOR3(0, 0, kNear + 0.01f));
    EXPECT_TRUE(Drawn()) << "only the tip of the tree in front of the eye";

    Look(D3DXVECTOR3(centre.x, centre.y, high.z + 0.25f * extent));
    EXPECT_FALSE(Drawn()) << "the whole tree behind the eye";

    const D3DXVECTOR3 front(centre.x, centre.y, low.z - 2.0f * extent);
    Look(front, 1.5f * extent);
    EXPECT_FALSE(Drawn()) << "the whole tree beyond the far plane";
    Look(front, 2.0f * extent + 0.5f * (high.z - low.z));
    EXPECT_TRUE(Drawn()) << "the far plane through the tree";
}

TEST_F(WorldSceneCulling, WithCullingOffEveryObjectIsDrawnAndTheCountsStartAtZero)
{
    EXPECT_EQ(scene->GetObjectCounts().drawn, 0u);
    Look(D3DXVECTOR3(centre.x, centre.y, high.z + 0.25f * extent));
    scene->SetObjectCulling(false);
    EXPECT_TRUE(Drawn()) << "behind the eye, but not left out";
    scene->Release();
    EXPECT_EQ(scene->GetObjectCounts().drawn, 0u);
}

TEST_F(WorldSceneCulling, TheBoxOfTheCurrentPoseHoldsEveryVertexThroughTheSway)
{
    ScriptedCounter counter;
    FrameTimer timer(counter);
    for (int frame = 0; frame < 12; ++frame)
    {
        counter.now += 53;
        timer.Tick(0.0f);
        scene->Update(timer);
        tree->model->SetWorldMatrix(&tree->world, true);
        D3DXVECTOR3 boxLow, boxHigh;
        ASSERT_TRUE(tree->model->GetPoseBounds(&boxLow, &boxHigh));
        for (const D3DXVECTOR3& v : PosedVertices(*tree->model))
        {
            ASSERT_TRUE(v.x >= boxLow.x && v.y >= boxLow.y && v.z >= boxLow.z) << "frame " << frame;
            ASSERT_TRUE(v.x <= boxHigh.x && v.y <= boxHigh.y && v.z <= boxHigh.z) << "frame " << frame;
        }
    }
}
} // namespace
