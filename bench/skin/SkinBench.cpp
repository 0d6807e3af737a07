// Skinned-mesh conversion against the mesh layer's own vertex-cache optimisation of the same mesh,
// measured in the same run: a 401 × 250 grid (100 250 vertices, 199 200 faces, three attribute
// bands) on the recording device, every vertex on four of 60 bones laid out in a 10 × 6 field.

#include "platform/d3dx/skin/D3DXSkin.h"
#include "support/RecordingSetup.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
constexpr DWORD kColumns = 400, kRows = 249; // quads; vertices are one more each way
constexpr DWORD kBands = 3;
constexpr DWORD kBonesAcross = 10, kBonesUp = 6;
// Both sides make a managed mesh with 32-bit indices (the grid has more than 65 535 vertices).
constexpr DWORD kOptions = D3DXMESH_MANAGED | D3DXMESH_32BIT;

struct Vertex
{
    float x, y, z, nx, ny, nz, u, v;
};

class Scene
{
public:
    Scene()
    {
        MakeMesh();
        MakeSkin();
    }
    ~Scene()
    {
        SafeRelease(skin);
        SafeRelease(mesh);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    ID3DXMesh* mesh = nullptr;
    ID3DXSkinInfo* skin = nullptr;

private:
    void MakeMesh()
    {
        const DWORD across = kColumns + 1, up = kRows + 1;
        const DWORD faces = kColumns * kRows * 2;
        D3DXCreateMeshFVF(faces, across * up, D3DXMESH_MANAGED | D3DXMESH_32BIT, kFvf, recording.device.Get(),
                          &mesh);
        Vertex* vertices = nullptr;
        mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices));
        for (DWORD y = 0; y < up; ++y)
            for (DWORD x = 0; x < across; ++x)
                vertices[y * across + x] = {float(x),        float(y), 0, 0, 0, -1, float(x) / kColumns,
                                            float(y) / kRows};
        mesh->UnlockVertexBuffer();
        DWORD* indices = nullptr;
        DWORD* ids = nullptr;
        mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&indices));
        mesh->LockAttributeBuffer(0, &ids);
        for (DWORD y = 0; y < kRows; ++y)
            for (DWORD x = 0; x < kColumns; ++x)
            {
                const DWORD a = y * across + x, b = a + across, c = b + 1, d = a + 1;
                const DWORD quad = y * kColumns + x;
                const DWORD corners[6] = {a, b, c, a, c, d};
                std::memcpy(indices + quad * 6, corners, sizeof(corners));
                ids[quad * 2] = ids[quad * 2 + 1] = y * kBands / kRows;
            }
        mesh->UnlockAttributeBuffer();
        mesh->UnlockIndexBuffer();
    }

    // Each vertex on the bone of its field cell and the three beyond it to the right and up.
    void MakeSkin()
    {
        const DWORD across = kColumns + 1, up = kRows + 1;
        D3DXCreateSkinInfoFVF(across * up, kFvf, kBonesAcross * kBonesUp, &skin);
        std::vector<std::vector<DWORD>> vertices(kBonesAcross * kBonesUp);
        std::vector<std::vector<float>> weights(kBonesAcross * kBonesUp);
        for (DWORD y = 0; y < up; ++y)
            for (DWORD x = 0; x < across; ++x)
            {
                const DWORD bx = x * (kBonesAcross - 1) / across, by = y * (kBonesUp - 1) / up;
                const DWORD bones[4] = {by * kBonesAcross + bx, by * kBonesAcross + bx + 1,
                                        (by + 1) * kBonesAcross + bx, (by + 1) * kBonesAcross + bx + 1};
                const float shares[4] = {0.4f, 0.3f, 0.2f, 0.1f};
                for (int k = 0; k < 4; ++k)
                {
                    vertices[bones[k]].push_back(y * across + x);
                    weights[bones[k]].push_back(shares[k]);
                }
            }
        for (DWORD b = 0; b < kBonesAcross * kBonesUp; ++b)
            skin->SetBoneInfluence(b, DWORD(vertices[b].size()), vertices[b].data(), weights[b].data());
    }

    RecordingSetup recording;
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

// The palette is the argument: 60 holds every bone (what a device with a 128-entry palette for
// meshes with normals gets), 24 makes the faces split into several palettes per band.
void BM_ConvertToIndexedBlendedMesh(benchmark::State& state)
{
    Scene& scene = TheScene();
    DWORD combinations = 0;
    for (auto _ : state)
    {
        ID3DXMesh* blended = nullptr;
        ID3DXBuffer* table = nullptr;
        DWORD influences = 0;
        if (FAILED(scene.skin->ConvertToIndexedBlendedMesh(
                scene.mesh, D3DXMESH_MANAGED, DWORD(state.range(0)), nullptr, nullptr, nullptr, nullptr,
                &influences, &combinations, &table, &blended)))
        {
            state.SkipWithError("conversion failed");
            break;
        }
        benchmark::DoNotOptimize(blended);
        table->Release();
        blended->Release();
    }
    state.counters["combinations"] = combinations;
    state.counters["vertices/s"] = benchmark::Counter(double(scene.mesh->GetNumVertices()),
                                                      benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ConvertToIndexedBlendedMesh)->Arg(60)->Arg(24)->Unit(benchmark::kMillisecond);

void BM_ConvertToBlendedMesh(benchmark::State& state)
{
    Scene& scene = TheScene();
    DWORD combinations = 0;
    for (auto _ : state)
    {
        ID3DXMesh* blended = nullptr;
        ID3DXBuffer* table = nullptr;
        DWORD influences = 0;
        if (FAILED(scene.skin->ConvertToBlendedMesh(scene.mesh, kOptions, nullptr, nullptr, nullptr, nullptr,
                                                    &influences, &combinations, &table, &blended)))
        {
            state.SkipWithError("conversion failed");
            break;
        }
        benchmark::DoNotOptimize(blended);
        table->Release();
        blended->Release();
    }
    state.counters["combinations"] = combinations;
}
BENCHMARK(BM_ConvertToBlendedMesh)->Unit(benchmark::kMillisecond);

// The yardstick: the mesh layer's vertex-cache optimisation into a new mesh, as Optimize makes it.
void BM_OptimizeVertexCache(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
    {
        ID3DXMesh* optimized = nullptr;
        if (FAILED(scene.mesh->Optimize(D3DXMESHOPT_VERTEXCACHE | kOptions, nullptr, nullptr, nullptr,
                                        nullptr, &optimized)))
        {
            state.SkipWithError("optimisation failed");
            break;
        }
        benchmark::DoNotOptimize(optimized);
        optimized->Release();
    }
}
BENCHMARK(BM_OptimizeVertexCache)->Unit(benchmark::kMillisecond);
} // namespace
