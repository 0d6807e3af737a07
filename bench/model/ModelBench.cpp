// One frame of a skinned hierarchy model on the recording device (recording off, so the device
// keeps no copies): AdvanceTime of its wrapped sway-like animation, UpdateFrameMatrices and Draw
// of every skinned container. Hierarchies of 50 to 400 frames, each frame a bone with a small mesh
// of its own bent by 1 to 8 bones, show how the cost grows with frames and with bones; the heap
// allocations of a steady frame are counted.

#include "model/FrameAllocator.h"
#include "model/HierarchyModel.h"
#include "support/CountedFrames.h"
#include "support/RecordingSetup.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr double kTicksPerSecond = 4800.0;
constexpr int kKeys = 20;
constexpr float kPeriodTicks = 10.0f * 4800.0f;
constexpr double kFrameSeconds = 1.0 / 60.0;

struct Vertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// A model built in code the way a tree is: frame i hangs below frame (i - 1) / 2, one unit up
// and turned, and carries a strip that its bone and its nearest ancestors' bones bend.
class BenchModel : public HierarchyModel
{
public:
    // Bones the containers use, counted over all containers.
    int boneCount = 0;

    HRESULT Build(IDirect3DDevice9* target, int frameCount, int bonesPerMesh)
    {
        boneCount = 0;
        Release();
        device = RefPtr<IDirect3DDevice9>::Share(target);
        meshOptions = D3DXMESH_MANAGED;
        FrameAllocator allocator(this);
        std::vector<ModelFrame*> frames;
        for (int i = 0; i < frameCount; ++i)
        {
            D3DXFRAME* made = nullptr;
            const std::string name = "Bone_" + std::to_string(i);
            HRESULT result = allocator.CreateFrame(name.c_str(), &made);
            if (FAILED(result))
                return result;
            auto* frame = static_cast<ModelFrame*>(made);
            D3DXMATRIX turn, lift;
            D3DXMatrixRotationZ(&turn, 0.1f * float(i % 7));
            D3DXMatrixTranslation(&lift, 0.0f, i == 0 ? 0.0f : 1.0f, 0.0f);
            frame->TransformationMatrix = turn * lift;
            if (i == 0)
                rootFrame = frame;
            else
            {
                ModelFrame* parent = frames[(i - 1) / 2];
                frame->pFrameSibling = parent->pFrameFirstChild;
                parent->pFrameFirstChild = frame;
            }
            frames.push_back(frame);
            result = AddSkinnedMesh(allocator, frame, i, bonesPerMesh);
            if (FAILED(result))
                return result;
        }
        HRESULT result = SetupBoneMatrixPointers(rootFrame);
        if (FAILED(result))
            return result;
        result = AddSway(frameCount);
        if (FAILED(result))
            return result;
        return WrapAnimationSets();
    }

private:
    // A strip of one quad per bone, rows 0..n, bent by frame `index` and its n - 1 nearest
    // ancestors: the end rows follow one bone, each inner row the two bones it joins.
    HRESULT AddSkinnedMesh(FrameAllocator& allocator, ModelFrame* frame, int index, int bonesPerMesh)
    {
        std::vector<int> chain;
        for (int bone = index; int(chain.size()) < bonesPerMesh; bone = (bone - 1) / 2)
        {
            chain.push_back(bone);
            if (bone == 0)
                break;
        }
        const DWORD bones = DWORD(chain.size());
        const DWORD rows = bones + 1;
        RefPtr<ID3DXMesh> mesh;
        HRESULT result =
            D3DXCreateMeshFVF(bones * 2, rows * 2, D3DXMESH_MANAGED, kFvf, device.Get(), mesh.Receive());
        if (FAILED(result))
            return result;
        Vertex* vertices = nullptr;
        mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices));
        for (DWORD v = 0; v < rows * 2; ++v)
            vertices[v] = {float(v % 2), float(v / 2) * 0.5f,       0.0f, 0, 0, -1,
                           float(v % 2), float(v / 2) / float(rows)};
        mesh->UnlockVertexBuffer();
        WORD* indices = nullptr;
        mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&indices));
        for (DWORD quad = 0; quad < bones; ++quad)
        {
            const WORD low = WORD(quad * 2);
            const WORD faces[6] = {low, WORD(low + 2), WORD(low + 3), low, WORD(low + 3), WORD(low + 1)};
            std::memcpy(indices + quad * 6, faces, sizeof faces);
        }
        mesh->UnlockIndexBuffer();

        RefPtr<ID3DXSkinInfo> skin;
        result = D3DXCreateSkinInfoFVF(rows * 2, kFvf, bones, skin.Receive());
        if (FAILED(result))
            return result;
        for (DWORD bone = 0; bone < bones; ++bone)
        {
            const std::string name = "Bone_" + std::to_string(chain[bone]);
            skin->SetBoneName(bone, name.c_str());
            // Rows `bone` and `bone + 1`, shared with the neighbouring bones where there are any.
            std::vector<DWORD> influenced;
            std::vector<float> weights;
            for (DWORD row = bone; row <= bone + 1; ++row)
            {
                const bool shared = row > 0 && row < bones;
                for (DWORD side = 0; side < 2; ++side)
                {
                    influenced.push_back(row * 2 + side);
                    weights.push_back(shared ? 0.5f : 1.0f);
                }
            }
            skin->SetBoneInfluence(bone, DWORD(influenced.size()), influenced.data(), weights.data());
        }
        D3DXMATERIAL material{};
        material.MatD3D.Diffuse = {0.5f, 0.4f, 0.3f, 1.0f};
        D3DXMESHDATA data{};
        data.Type = D3DXMESHTYPE_MESH;
        data.pMesh = mesh.Get();
        boneCount += bones;
        return allocator.CreateMeshContainer("Mesh", &data, &material, nullptr, 1, nullptr, skin.Get(),
                                             &frame->pMeshContainer);
    }

    // Twenty rotation keys per frame over ten seconds, as the sway of a tree.
    HRESULT AddSway(int frameCount)
    {
        HRESULT result = D3DXCreateAnimationController(frameCount, 1, 2, 30, controller.Receive());
        if (FAILED(result))
            return result;
        result = D3DXFrameRegisterNamedMatrices(rootFrame, controller.Get());
        if (FAILED(result))
            return result;
        RefPtr<ID3DXKeyframedAnimationSet> set;
        result = D3DXCreateKeyframedAnimationSet("SwaySet", kTicksPerSecond, D3DXPLAY_LOOP, frameCount, 0,
                                                 nullptr, set.Receive());
        if (FAILED(result))
            return result;
        std::vector<D3DXKEY_QUATERNION> keys(kKeys);
        const D3DXVECTOR3 axis(1, 0, 0);
        for (int i = 0; i < frameCount; ++i)
        {
            for (int k = 0; k < kKeys; ++k)
            {
                D3DXQUATERNION q;
                D3DXQuaternionRotationAxis(&q, &axis, 0.05f * float((k + i) % 5));
                keys[k] = {kPeriodTicks * float(k) / float(kKeys - 1), {-q.x, -q.y, -q.z, q.w}};
            }
            const std::string name = "Bone_" + std::to_string(i);
            result = set->RegisterAnimationSRTKeys(name.c_str(), 0, kKeys, 0, nullptr, keys.data(), nullptr,
                                                   nullptr);
            if (FAILED(result))
                return result;
        }
        result = controller->RegisterAnimationSet(set.Get());
        if (FAILED(result))
            return result;
        return controller->SetTrackAnimationSet(0, set.Get());
    }
};

void AdvanceUpdateDraw(BenchModel& model)
{
    model.AdvanceTime(kFrameSeconds, true, nullptr);
    model.Draw();
}

void BM_SkinnedModelFrame(benchmark::State& state)
{
    RecordingSetup setup;
    if (!setup.device)
    {
        state.SkipWithError("no recording device");
        return;
    }
    BenchModel model;
    const int frames = int(state.range(0));
    if (FAILED(model.Build(setup.device.Get(), frames, int(state.range(1)))))
    {
        state.SkipWithError("the model could not be built");
        return;
    }
    setup.device->SetRecording(false);
    RunCountedFrames(state, [&] { AdvanceUpdateDraw(model); });
    state.counters["frames"] = frames;
    state.counters["bones"] = model.boneCount;
    // Time per model frame and per bone the containers use, from the same run.
    const auto invariant = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
    state.counters["per_frame"] = benchmark::Counter(double(frames), invariant);
    state.counters["per_bone"] = benchmark::Counter(double(model.boneCount), invariant);
    model.Release();
}
// Frames at two bones a mesh, then the 200-frame model with more bones a mesh.
BENCHMARK(BM_SkinnedModelFrame)
    ->ArgNames({"frames", "bones_per_mesh"})
    ->Args({50, 2})
    ->Args({100, 2})
    ->Args({200, 2})
    ->Args({400, 2})
    ->Args({200, 1})
    ->Args({200, 4})
    ->Args({200, 8})
    ->Unit(benchmark::kMicrosecond);
} // namespace
