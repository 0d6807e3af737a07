// One frame of 2 000 subsets on the GL device, each with its own world matrix, material and
// texture, drawn through DrawIndexedPrimitive as the scene draws its meshes. Two runs:
//  - GLDriver: the calls reach Mesa; CPU time of this thread includes the driver's share.
//  - OurCode: after a warm-up frame the calls stop at a counting table, so only the device and the
//    renderer are timed.
// Both count the GL calls of a frame through the renderer's function table.

#include "platform/gl/device/GLDevice.h"
#include "platform/gl/render/FixedFunctionRenderer.h"
#include "platform/gl/render/GLFunctions.h"
#include "support/AllocationCounter.h"
#include "support/GLTestDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// Builds one shared scene on first use, then draws it repeatedly and turns counter differences
// into figures per frame. Scene::Get makes the device and Fill puts the content and the fixed
// states on it, so DrawFrame only has to change what differs between subsets. RunFrames holds the
// order that matters: a warm-up frame, the choice of function table, the starting snapshots, the
// timed loop, then the closing snapshots. Both benchmarks share the scene and the process-wide
// active table and call counts.
constexpr int kSubsets = 2000;
constexpr int kTextures = 8;
constexpr int kMaterials = 16;

// The order follows the FVF given to SetFVF: position, normal, one texture coordinate pair. Its
// size is also the stream stride, so a new field needs both to change.
struct SceneVertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

// The device and scene content, made once for the process and never torn down (releasing the
// Direct3D object shuts SDL's video down).
struct Scene
{
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DTexture9* textures[kTextures] = {};
    D3DMATERIAL9 materials[kMaterials] = {};
    std::vector<D3DXMATRIX> worlds;

    // The local static runs Make once, and a null result is kept too: after a failed set-up each
    // later call returns null without trying again.
    static Scene* Get()
    {
        static Scene* scene = Make();
        return scene;
    }

    static Scene* Make();
    bool Fill();
};

Scene* Scene::Make()
{
    static GLTestDevice* gl = new GLTestDevice(64, 64);
    if (!gl->Ready() || FAILED(gl->CreateDevice()))
        return nullptr;
    auto* scene = new Scene;
    scene->device = gl->Device();
    if (!scene->Fill())
        return nullptr;
    return scene;
}

// 2 000 small quads in one vertex and index buffer, textures of 16 × 16 texels with their mip
// chains, materials and world matrices that all differ, and the states the program sets up.
bool Scene::Fill()
{
    // Four vertices and six indices per quad give 8 000 vertices and 12 000 indices; the highest
    // index, 7 999, fits the 16-bit format.
    if (FAILED(device->CreateVertexBuffer(kSubsets * 4 * sizeof(SceneVertex), 0,
                                          D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, D3DPOOL_MANAGED,
                                          &vertices, nullptr)) ||
        FAILED(device->CreateIndexBuffer(kSubsets * 6 * sizeof(WORD), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                         &indices, nullptr)))
        return false;
    SceneVertex* v = nullptr;
    WORD* index = nullptr;
    if (FAILED(vertices->Lock(0, 0, reinterpret_cast<void**>(&v), 0)) ||
        FAILED(indices->Lock(0, 0, reinterpret_cast<void**>(&index), 0)))
        return false;
    for (int i = 0; i < kSubsets; ++i)
    {
        // Lays the quads out 50 to a row, 40 rows, before the world matrix moves them. Subset 1
        // 999 falls in column 49, row 39, so x = 0.96 and y = 0.95, and its far corner at 0.99
        // stays below 1.
        const float x = float(i % 50) * 0.04f - 1.0f, y = float(i / 50) * 0.05f - 1.0f;
        const SceneVertex quad[4] = {{x, y + 0.04f, 0.5f, 0, 0, -1, 0, 0},
                                     {x + 0.03f, y + 0.04f, 0.5f, 0, 0, -1, 1, 0},
                                     {x, y, 0.5f, 0, 0, -1, 0, 1},
                                     {x + 0.03f, y, 0.5f, 0, 0, -1, 1, 1}};
        std::memcpy(v + 4 * i, quad, sizeof(quad));
        const WORD base = WORD(4 * i);
        // Indices count from the start of the whole vertex buffer, which is why DrawFrame passes a
        // base vertex of 0. Both triangles run clockwise as seen with y up, so D3DCULL_CCW keeps
        // them; the world matrices only turn about z and shift x, which leaves the winding alone.
        const WORD triangles[6] = {base,           WORD(base + 1), WORD(base + 2),
                                   WORD(base + 2), WORD(base + 1), WORD(base + 3)};
        std::memcpy(index + 6 * i, triangles, sizeof(triangles));
    }
    vertices->Unlock();
    indices->Unlock();

    for (int t = 0; t < kTextures; ++t)
    {
        // A level count of 0 asks for the full chain, five levels from 16 down to 1, so the loop
        // below fills as many as the texture reports.
        if (FAILED(
                device->CreateTexture(16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &textures[t], nullptr)))
            return false;
        for (DWORD level = 0; level < textures[t]->GetLevelCount(); ++level)
        {
            D3DLOCKED_RECT locked = {};
            D3DSURFACE_DESC desc = {};
            textures[t]->GetLevelDesc(level, &desc);
            if (FAILED(textures[t]->LockRect(level, &locked, nullptr, 0)))
                return false;
            // Pitch is in bytes and a texel takes four, hence the division. Red is 30 times the
            // texture number, up to 210, and a checkerboard of green and blue texels lies over it.
            for (UINT row = 0; row < desc.Height; ++row)
                for (UINT column = 0; column < desc.Width; ++column)
                    static_cast<D3DCOLOR*>(locked.pBits)[row * UINT(locked.Pitch) / 4 + column] =
                        0xFF000000u | (D3DCOLOR(t * 30) << 16) | ((row ^ column) & 1 ? 0xFF00u : 0x40u);
            textures[t]->UnlockRect(level);
        }
    }
    for (int m = 0; m < kMaterials; ++m)
    {
        const float k = float(m) / kMaterials;
        materials[m].Diffuse = {k, 1 - k, 0.5f, 1};
        materials[m].Ambient = {0.2f, 0.2f, k, 1};
        materials[m].Specular = {0.5f, 0.5f, 0.5f, 1};
        materials[m].Power = 8 + float(m);
    }
    for (int i = 0; i < kSubsets; ++i)
    {
        // The shift in x repeats every seven subsets, but the angle grows by 0.001 each time, so
        // no two matrices are equal.
        D3DXMATRIX world;
        D3DXMatrixRotationZ(&world, 0.001f * float(i));
        world._41 = 0.0005f * float(i % 7);
        worlds.push_back(world);
    }

    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Specular = {1, 1, 1, 1};
    light.Direction = {0.3f, -0.5f, 1};
    device->SetLight(0, &light);
    // The second light reuses the structure, so it keeps the colours set above; the direction left
    // in it has no effect on a point light. With only Attenuation0 set, its strength does not fall
    // with distance inside Range.
    light.Type = D3DLIGHT_POINT;
    light.Position = {0, 1, -1};
    light.Range = 10;
    light.Attenuation0 = 1;
    device->SetLight(1, &light);
    device->LightEnable(0, TRUE);
    device->LightEnable(1, TRUE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    device->SetRenderState(D3DRS_AMBIENT, 0x000D0D0D);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    device->SetStreamSource(0, vertices, 0, sizeof(SceneVertex));
    device->SetIndices(indices);
    return true;
}

// Relies on the buffers, vertex format, lights and render states that Fill left set. Neighbouring
// subsets differ in matrix, material and texture; as 8 divides 16, material m is always paired
// with texture m % 8.
void DrawFrame(Scene& scene)
{
    IDirect3DDevice9* device = scene.device;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF79D3FF, 1.0f, 0);
    device->BeginScene();
    for (int i = 0; i < kSubsets; ++i)
    {
        device->SetTransform(D3DTS_WORLD, &scene.worlds[std::size_t(i)]);
        device->SetMaterial(&scene.materials[i % kMaterials]);
        device->SetTexture(0, scene.textures[i % kTextures]);
        // Subset 3, for example, uses vertices 12 to 15 and indices 18 to 23 for its two
        // triangles.
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, UINT(4 * i), 4, UINT(6 * i), 2);
    }
    device->EndScene();
}

void RunFrames(benchmark::State& state, const GLFunctions& functions)
{
    Scene* scene = Scene::Get();
    if (!scene)
    {
        state.SkipWithError("no GL device");
        return;
    }
    // The warm-up goes through Counting even when the timed table is CountingOnly, since programs
    // and samplers have to be made while calls still reach GL.
    GLFunctions::SetActive(&GLFunctions::Counting());
    DrawFrame(*scene); // builds the programs and samplers the frame needs
    GLFunctions::SetActive(&functions);
    // Copies the statistics by value, so the frames drawn below cannot change the starting
    // figures.
    const GLRendererStats before = *static_cast<GLDevice*>(scene->device)->RendererStats();
    // Resetting after the warm-up keeps that frame's calls out of the averages. The allocation
    // counter likewise starts right before the loop and is read right after it.
    GLFunctions::Counts().Reset();
    const AllocationCounter allocations;
    for (auto _ : state)
        DrawFrame(*scene);
    const std::size_t allocated = allocations.Count();
    const GLRendererStats after = *static_cast<GLDevice*>(scene->device)->RendererStats();
    const GLCallCounts counts = GLFunctions::Counts();
    GLFunctions::SetActive(nullptr);

    const double frames = double(state.iterations());
    state.counters["subsets"] = kSubsets;
    state.counters["new_per_frame"] = double(allocated) / frames;
    state.counters["gl_calls_per_frame"] = double(counts.Total()) / frames;
    state.counters["gl_draws_per_frame"] =
        double(counts.calls[kGLDrawElementsBaseVertex] + counts.calls[kGLDrawArrays]) / frames;
    state.counters["uniform_writes_per_frame"] = double(counts.calls[kGLBufferSubData]) / frames;
    state.counters["texture_binds_per_frame"] = double(counts.calls[kGLBindTexture]) / frames;
    // A total for the whole run, not an average: anything above zero means the warm-up did not
    // build every program the frames needed.
    state.counters["programs_built_in_loop"] = double(after.programsBuilt - before.programsBuilt);
    // The rate divides by the measured seconds and kInvert turns it over, giving time per subset
    // in nanoseconds. One frame in 400 µs gives 0.000002 / 0.0004 = 0.005, inverted 200.
    state.counters["ns_per_subset"] = benchmark::Counter(
        double(kSubsets) * frames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FrameOf2000Subsets_GLDriver(benchmark::State& state)
{
    RunFrames(state, GLFunctions::Counting());
}

void BM_FrameOf2000Subsets_OurCode(benchmark::State& state)
{
    RunFrames(state, GLFunctions::CountingOnly());
}
} // namespace

BENCHMARK(BM_FrameOf2000Subsets_GLDriver)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameOf2000Subsets_OurCode)->Unit(benchmark::kMicrosecond);
