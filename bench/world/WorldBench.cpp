// What opening the default world costs, step by step, on the GL device the viewer draws with:
// reading Trees.ksc, growing and building its twelve trees with their sway, loading the windmill
// model, and loading the nine textures the world and the windmill name as the scene loads them.
// Each step is timed alone, one pass over the whole world per iteration, so the steps' times add
// up to these pieces' share of the start-up. The ground mesh, which the scene welds and
// optimises, is not among them.

#include "defaultworld/DefaultWorld.h"
#include "model/HierarchyModel.h"
#include "model/MaterialResolver.h"
#include "platform/d3dx/texture/D3DXTexture.h"
#include "support/GLTestDevice.h"
#include "tree/TreeModel.h"
#include "worldfile/KscSceneReader.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
const std::filesystem::path kDataFolder = VERDALOOM_DATA_DIR;

IDirect3DDevice9* SharedDevice()
{
    static GLTestDevice gl(800, 600);
    static const bool created = gl.Ready() && SUCCEEDED(gl.CreateDevice());
    return created ? gl.Device() : nullptr;
}

// Every model resolves its materials to attribute 0 and loads nothing, so the model steps time
// the models alone; the textures are a step of their own.
struct ResolveToZero final : MaterialResolver
{
    DWORD ResolveMaterial(const char*, const D3DMATERIAL9*, const D3DXEFFECTINSTANCE*) override { return 0; }
};
ResolveToZero resolveToZero;

void BM_ReadDefaultWorldFile(benchmark::State& state)
{
    const std::string path = (kDataFolder / kDefaultWorldFileName).string();
    for (auto _ : state)
    {
        KscSceneReader reader;
        reader.Load(path.c_str(), 0);
        benchmark::DoNotOptimize(reader.entities.size());
    }
}
BENCHMARK(BM_ReadDefaultWorldFile)->Unit(benchmark::kMillisecond);

// Build (growth, geometry, skinning, bones) and, for the trees that sway, CreateSwayAnimation.
void BM_BuildDefaultWorldTrees(benchmark::State& state)
{
    IDirect3DDevice9* device = SharedDevice();
    if (!device)
        return state.SkipWithError("no GL device");
    const std::vector<DefaultWorldTree> trees = DefaultWorldTrees();
    size_t vertices = 0;
    for (auto _ : state)
    {
        vertices = 0;
        for (const DefaultWorldTree& planted : trees)
        {
            TreeModel tree;
            tree.SetMaterialResolver(&resolveToZero);
            tree.SetBarkMaterial(kBarkTextureName, nullptr);
            tree.SetGrowthParams(planted.params);
            if (FAILED(tree.Build(D3DXMESH_MANAGED, device, &planted.baseSize, &planted.growDirection,
                                  DWORD(planted.seed))) ||
                ((planted.flags & KscTreeSways) &&
                 FAILED(tree.CreateSwayAnimation(planted.windDirection, planted.swayAngle, true))))
                return state.SkipWithError("a tree failed to build");
            VisitSkeleton(tree.rootNode, [&](SkeletonNode*) { vertices += planted.params.ringVertices + 1; });
        }
    }
    state.counters["trees"] = double(trees.size());
    state.counters["ring vertices"] = double(vertices);
}
BENCHMARK(BM_BuildDefaultWorldTrees)->Unit(benchmark::kMillisecond);

void BM_LoadWindmillModel(benchmark::State& state)
{
    IDirect3DDevice9* device = SharedDevice();
    if (!device)
        return state.SkipWithError("no GL device");
    const std::string path = (kDataFolder / kWindmillFileName).string();
    for (auto _ : state)
    {
        HierarchyModel model;
        model.SetMaterialResolver(&resolveToZero);
        if (FAILED(model.LoadFromFile(path.c_str(), D3DXMESH_MANAGED, device, true)))
            return state.SkipWithError("the windmill failed to load");
    }
}
BENCHMARK(BM_LoadWindmillModel)->Unit(benchmark::kMillisecond);

// As the scene's texture cache loads them: the file's size, three levels, DXT3, managed.
void BM_LoadDefaultWorldTextures(benchmark::State& state)
{
    IDirect3DDevice9* device = SharedDevice();
    if (!device)
        return state.SkipWithError("no GL device");
    std::vector<std::string> paths;
    for (const char* name : {kGroundTextureName, kBarkTextureName, kWindmillTextureName})
        paths.push_back((kDataFolder / name).string());
    for (const char* name : kSkyTextureNames)
        paths.push_back((kDataFolder / name).string());
    for (auto _ : state)
    {
        for (const std::string& path : paths)
        {
            IDirect3DTexture9* texture = nullptr;
            if (FAILED(D3DXCreateTextureFromFileExA(device, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 3, 0,
                                                    D3DFMT_DXT3, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT,
                                                    0, nullptr, nullptr, &texture)))
                return state.SkipWithError("a texture failed to load");
            texture->Release();
        }
    }
    state.counters["textures"] = double(paths.size());
}
BENCHMARK(BM_LoadDefaultWorldTextures)->Unit(benchmark::kMillisecond);
} // namespace
