// Trees as hierarchy models on the recording device (recording off): Build and
// CreateSwayAnimation of a default tree and of a tree of about 500 000 vertices, beside the
// staging of the same geometry alone, so the cost of frames, skins, mesh preparation and keys shows
// as a multiple of staging; and one frame of sway (AdvanceTime, frame update, Draw) of 50 default
// trees, with the heap allocations of a steady frame counted. A program of its own because it
// counts allocations.

#include "StageTree.h"
#include "defaultworld/DefaultWorld.h"
#include "defaultworld/TreePresets.h"
#include "mesh/MeshBuilder.h"
#include "support/CountedFrames.h"
#include "support/RecordingSetup.h"
#include "tree/TreeModel.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <string_view>
#include <vector>

namespace
{
const D3DXVECTOR3 kBaseSize(1, 1, 3);
const D3DXVECTOR3 kUp(0, 1, 0);
const D3DXVECTOR3 kWind(1, 0, 0.3f);
constexpr float kSwayAngle = 10.0f;
constexpr double kFrameSeconds = 1.0 / 60.0;

// A recording device that keeps no calls, so building trees on it measures the building alone.
struct QuietRecordingSetup : RecordingSetup
{
    QuietRecordingSetup()
    {
        if (device)
            device->SetRecording(false);
    }
};

// The default parameters; with `trunks` above 1, that many default trunks from one point. 1900
// trunks make about 500 000 vertices.
TreeGrowthParams Trunks(WORD trunks)
{
    TreeGrowthParams params;
    params.trunkCount = trunks;
    return params;
}

void SetVertexRate(benchmark::State& state, std::size_t vertices)
{
    state.counters["tree vertices"] = static_cast<double>(vertices);
    state.counters["vertices/s"] =
        benchmark::Counter(static_cast<double>(vertices) * state.iterations(), benchmark::Counter::kIsRate);
}

// What Build does besides the frames and meshes: growth and staging alone, for the comparison.
void BM_GrowAndStage(benchmark::State& state)
{
    const TreeGrowthParams params = Trunks(static_cast<WORD>(state.range(0)));
    TreeModel tree;
    tree.SetGrowthParams(params);
    std::size_t vertices = 0;
    for (auto _ : state)
    {
        tree.GrowSkeleton(&kBaseSize, &kUp, 1);
        vertices = StageTree(tree);
    }
    SetVertexRate(state, vertices);
}
BENCHMARK(BM_GrowAndStage)->Arg(1)->Arg(300)->Arg(1900)->Unit(benchmark::kMicrosecond);

void BM_BuildAndSway(benchmark::State& state)
{
    QuietRecordingSetup setup;
    if (!setup.device)
    {
        state.SkipWithError("no recording device");
        return;
    }
    TreeModel tree;
    tree.SetGrowthParams(Trunks(static_cast<WORD>(state.range(0))));
    for (auto _ : state)
    {
        if (FAILED(tree.Build(D3DXMESH_MANAGED, setup.device.Get(), &kBaseSize, &kUp, 1)) ||
            FAILED(tree.CreateSwayAnimation(kWind, kSwayAngle, true)))
        {
            state.SkipWithError("the tree could not be built");
            return;
        }
    }
    TreeModel staged;
    staged.SetGrowthParams(tree.params);
    staged.GrowSkeleton(&kBaseSize, &kUp, 1);
    SetVertexRate(state, StageTree(staged));
    state.counters["frames"] = D3DXFrameNumNamedMatrices(tree.GetRootFrame());
}
BENCHMARK(BM_BuildAndSway)->Arg(1)->Arg(300)->Arg(1900)->Unit(benchmark::kMicrosecond);

// Build alone (frames, skins, blended meshes, welding, vertex-cache order), without the sway.
void BM_Build(benchmark::State& state)
{
    QuietRecordingSetup setup;
    if (!setup.device)
    {
        state.SkipWithError("no recording device");
        return;
    }
    TreeModel tree;
    tree.SetGrowthParams(Trunks(static_cast<WORD>(state.range(0))));
    for (auto _ : state)
        if (FAILED(tree.Build(D3DXMESH_MANAGED, setup.device.Get(), &kBaseSize, &kUp, 1)))
        {
            state.SkipWithError("the tree could not be built");
            return;
        }
    TreeModel staged;
    staged.SetGrowthParams(tree.params);
    staged.GrowSkeleton(&kBaseSize, &kUp, 1);
    SetVertexRate(state, StageTree(staged));
}
BENCHMARK(BM_Build)->Arg(1)->Arg(300)->Arg(1900)->Unit(benchmark::kMicrosecond);

// CPU seconds `work` takes per call, over enough calls to last a tenth of a second.
template <class Work> double SecondsPerCall(const Work& work)
{
    std::size_t calls = 0;
    const std::clock_t start = std::clock();
    std::clock_t now = start;
    do
    {
        work();
        ++calls;
        now = std::clock();
    } while (now - start < CLOCKS_PER_SEC / 10);
    return double(now - start) / CLOCKS_PER_SEC / double(calls);
}

// One tree of each named kind, as the default world grows it: Build (growth included) is timed;
// growth and staging of the same tree are measured beside it, and "build/staging" is the ratio of
// Build's time to theirs, each as CPU time, so that the ratio shows what a build costs beyond
// growing and staging the geometry it starts from.
void BM_BuildKind(benchmark::State& state)
{
    const TreePreset& preset = TreePresets()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(preset.name);
    QuietRecordingSetup setup;
    if (!setup.device)
    {
        state.SkipWithError("no recording device");
        return;
    }
    constexpr DWORD kSeed = 42;
    TreeModel tree;
    tree.SetGrowthParams(preset.params);
    auto build = [&] {
        return tree.Build(D3DXMESH_MANAGED, setup.device.Get(), &preset.baseSize, &preset.growDirection,
                          kSeed);
    };
    for (auto _ : state)
        if (FAILED(build()))
        {
            state.SkipWithError("the tree could not be built");
            return;
        }
    TreeModel staged;
    staged.SetGrowthParams(preset.params);
    std::size_t vertices = 0;
    const double staging = SecondsPerCall(
        [&]
        {
            staged.GrowSkeleton(&preset.baseSize, &preset.growDirection, kSeed);
            vertices = StageTree(staged);
        });
    const double building = SecondsPerCall(build);
    SetVertexRate(state, vertices);
    state.counters["staging us"] = staging * 1e6;
    state.counters["build/staging"] = building / staging;
}
BENCHMARK(BM_BuildKind)->DenseRange(0, 8)->Unit(benchmark::kMicrosecond);

// The leafy kinds of the default world as it plants them, once each.
std::vector<DefaultWorldTree> LeafyKinds()
{
    std::vector<DefaultWorldTree> kinds;
    for (const DefaultWorldTree& tree : DefaultWorldTrees())
    {
        bool known = false;
        for (const DefaultWorldTree& kind : kinds)
            known = known || std::string_view(kind.preset) == tree.preset;
        if (tree.leafy && !known)
            kinds.push_back(tree);
    }
    return kinds;
}

// One leafy kind of the default world, built with its leaves (timed) and, beside it, without:
// "foliage share" is what the leaves add to the build as a share of the bare tree's build, each
// as CPU time; "leaves" counts them.
void BM_BuildKindWithFoliage(benchmark::State& state)
{
    const std::vector<DefaultWorldTree> kinds = LeafyKinds();
    if (static_cast<std::size_t>(state.range(0)) >= kinds.size())
    {
        state.SkipWithError("no such leafy kind");
        return;
    }
    const DefaultWorldTree& kind = kinds[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(kind.preset);
    QuietRecordingSetup setup;
    if (!setup.device)
    {
        state.SkipWithError("no recording device");
        return;
    }
    TreeModel tree;
    tree.SetGrowthParams(kind.params);
    auto build = [&](bool leaves)
    {
        tree.SetFoliage(leaves ? &kind.foliage : nullptr, "Leaves.png");
        return tree.Build(D3DXMESH_MANAGED, setup.device.Get(), &kind.baseSize, &kind.growDirection,
                          DWORD(kind.seed));
    };
    for (auto _ : state)
        if (FAILED(build(true)))
        {
            state.SkipWithError("the tree could not be built");
            return;
        }
    const double leafy = SecondsPerCall([&] { build(true); });
    const std::size_t leaves = tree.GetLeafCount();
    const double bare = SecondsPerCall([&] { build(false); });
    state.counters["leaves"] = static_cast<double>(leaves);
    state.counters["bare build us"] = bare * 1e6;
    state.counters["foliage share"] = (leafy - bare) / bare;
}
BENCHMARK(BM_BuildKindWithFoliage)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

// Placing the leaves of a grown oak of the default world, alone: leaves placed per second.
void BM_PlaceLeaves(benchmark::State& state)
{
    const std::vector<DefaultWorldTree> kinds = LeafyKinds();
    const DefaultWorldTree* oak = nullptr;
    for (const DefaultWorldTree& kind : kinds)
        if (std::string_view(kind.preset) == "oak")
            oak = &kind;
    if (!oak)
    {
        state.SkipWithError("no oak in the default world");
        return;
    }
    TreeModel tree;
    tree.SetGrowthParams(oak->params);
    tree.SetFoliage(&oak->foliage, "Leaves.png");
    tree.GrowSkeleton(&oak->baseSize, &oak->growDirection, DWORD(oak->seed));
    std::vector<PlacedLeaf> leaves;
    for (auto _ : state)
        if (FAILED(tree.PlaceFoliage(leaves)))
        {
            state.SkipWithError("the leaves could not be placed");
            return;
        }
    state.counters["leaves"] = static_cast<double>(leaves.size());
    state.counters["leaves/s"] = benchmark::Counter(static_cast<double>(leaves.size()) * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlaceLeaves)->Unit(benchmark::kMicrosecond);

// One frame of the viewer's tree work for 50 default trees of different seeds.
void BM_SwayFrameOfFiftyTrees(benchmark::State& state)
{
    QuietRecordingSetup setup;
    if (!setup.device)
    {
        state.SkipWithError("no recording device");
        return;
    }
    std::vector<std::unique_ptr<TreeModel>> trees;
    UINT frames = 0;
    for (DWORD seed = 1; seed <= 50; ++seed)
    {
        auto tree = std::make_unique<TreeModel>();
        if (FAILED(tree->Build(D3DXMESH_MANAGED, setup.device.Get(), &kBaseSize, &kUp, seed)) ||
            FAILED(tree->CreateSwayAnimation(kWind, kSwayAngle, true)))
        {
            state.SkipWithError("a tree could not be built");
            return;
        }
        frames += D3DXFrameNumNamedMatrices(tree->GetRootFrame());
        trees.push_back(std::move(tree));
    }
    auto frame = [&]
    {
        for (auto& tree : trees)
        {
            tree->AdvanceTime(kFrameSeconds, true, nullptr);
            tree->Draw();
        }
    };
    RunCountedFrames(state, frame);
    state.counters["frames"] = frames;
}
BENCHMARK(BM_SwayFrameOfFiftyTrees)->Unit(benchmark::kMicrosecond);
} // namespace
