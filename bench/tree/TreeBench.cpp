// Growth and staging speed of trees: the default parameters over seeds 1..1000, and large trees
// of many short branches, to show that staging costs the same per vertex whatever the tree's size.

#include "StageTree.h"
#include "mesh/MeshBuilder.h"
#include "tree/TreeModel.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
const D3DXVECTOR3 kBaseSize(1, 1, 3);
const D3DXVECTOR3 kUp(0, 1, 0);
constexpr DWORD kSeedCount = 1000;

// maxDepth 40 with high split chances; `trunks` copies of its make-up from one point.
TreeGrowthParams LargeTreeParams(WORD trunks = 1)
{
    TreeGrowthParams params;
    params.trunkCount = trunks;
    params.maxDepth = 40;
    params.maxSplitDepth = 38;
    params.splitMinRadius = 0;
    params.split2Chance = 50;
    params.split3Chance = 18;
    params.split4Chance = 8;
    params.splitEndChance = 1;
    return params;
}

std::unique_ptr<TreeModel> GrowTree(const TreeGrowthParams& params, DWORD seed)
{
    auto tree = std::make_unique<TreeModel>();
    tree->SetGrowthParams(params);
    tree->GrowSkeleton(&kBaseSize, &kUp, seed);
    return tree;
}

std::size_t CountNodes(TreeModel& tree)
{
    std::size_t count = 0;
    VisitSkeleton(tree.rootNode, [&](SkeletonNode*) { ++count; });
    return count;
}

// The frame hierarchy's order: a node, then its split siblings with the builder it received, then
// its first child with the builder in use; a branch start brings a builder of its own.
void StageInBuildOrder(TreeModel& tree, SkeletonNode* node, MeshBuilder* received, std::size_t& vertices)
{
    std::unique_ptr<MeshBuilder> own;
    MeshBuilder* builder = received;
    if (node->type == BranchStart)
    {
        own = std::make_unique<MeshBuilder>();
        own->SetVertexFormat(kTreeVertexFormat, 2);
        builder = own.get();
    }
    tree.AddSegmentGeometry(node, builder);
    if (node->nextSibling)
        StageInBuildOrder(tree, node->nextSibling, received, vertices);
    if (node->firstChild)
        StageInBuildOrder(tree, node->firstChild, builder, vertices);
    if (own)
    {
        benchmark::DoNotOptimize(own->GetVertexArray());
        vertices += own->GetVertexCount();
    }
}

// Stages the tree node by node through AddSegmentGeometry, as the frame hierarchy will.
std::size_t StageTreeNodeByNode(TreeModel& tree)
{
    std::size_t vertices = 0;
    if (tree.rootNode)
        StageInBuildOrder(tree, tree.rootNode, nullptr, vertices);
    return vertices;
}

void SetRates(benchmark::State& state, std::size_t nodes, std::size_t vertices)
{
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
    if (vertices)
        state.counters["vertices/s"] =
            benchmark::Counter(static_cast<double>(vertices), benchmark::Counter::kIsRate);
}

// Node counts of the default trees of seeds 1..kSeedCount, so that the timed loops only grow.
const std::vector<std::size_t>& DefaultNodeCounts()
{
    static const std::vector<std::size_t> counts = []
    {
        std::vector<std::size_t> result;
        for (DWORD seed = 1; seed <= kSeedCount; ++seed)
            result.push_back(CountNodes(*GrowTree(TreeGrowthParams(), seed)));
        return result;
    }();
    return counts;
}

void BM_GrowDefaultTrees(benchmark::State& state)
{
    const TreeGrowthParams params;
    const std::vector<std::size_t>& nodeCounts = DefaultNodeCounts();
    std::size_t nodes = 0, next = 0;
    for (auto _ : state)
    {
        const std::size_t index = next++ % kSeedCount;
        benchmark::DoNotOptimize(GrowTree(params, static_cast<DWORD>(index + 1)).get());
        nodes += nodeCounts[index];
    }
    SetRates(state, nodes, 0);
}
BENCHMARK(BM_GrowDefaultTrees);

void BM_StageDefaultTrees(benchmark::State& state)
{
    const TreeGrowthParams params;
    std::vector<std::unique_ptr<TreeModel>> trees;
    std::vector<std::size_t> nodeCounts;
    for (DWORD seed = 1; seed <= kSeedCount; ++seed)
    {
        trees.push_back(GrowTree(params, seed));
        nodeCounts.push_back(CountNodes(*trees.back()));
    }
    std::size_t vertices = 0, nodes = 0, next = 0;
    for (auto _ : state)
    {
        const std::size_t index = next++ % kSeedCount;
        vertices += StageTree(*trees[index]);
        nodes += nodeCounts[index];
    }
    SetRates(state, nodes, vertices);
}
BENCHMARK(BM_StageDefaultTrees);

void BM_GrowAndStageDefaultTrees(benchmark::State& state)
{
    const TreeGrowthParams params;
    const std::vector<std::size_t>& nodeCounts = DefaultNodeCounts();
    std::size_t vertices = 0, nodes = 0, next = 0;
    for (auto _ : state)
    {
        const std::size_t index = next++ % kSeedCount;
        vertices += StageTree(*GrowTree(params, static_cast<DWORD>(index + 1)));
        nodes += nodeCounts[index];
    }
    SetRates(state, nodes, vertices);
}
BENCHMARK(BM_GrowAndStageDefaultTrees);

void BM_GrowLargeTree(benchmark::State& state)
{
    const TreeGrowthParams params = LargeTreeParams(static_cast<WORD>(state.range(0)));
    const std::size_t treeNodes = CountNodes(*GrowTree(params, 1));
    std::size_t nodes = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(GrowTree(params, 1).get());
        nodes += treeNodes;
    }
    SetRates(state, nodes, 0);
}
BENCHMARK(BM_GrowLargeTree)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// Growth and staging of one branchy tree, the same work BM_GrowAndStageDefaultTrees does per
// default tree: seed 15 of the large make-up has about 360 000 vertices, seed 1 about 590 000.
void BM_GrowAndStageLargeTree(benchmark::State& state)
{
    const TreeGrowthParams params = LargeTreeParams();
    const DWORD seed = static_cast<DWORD>(state.range(0));
    const std::size_t treeNodes = CountNodes(*GrowTree(params, seed));
    std::size_t vertices = 0, nodes = 0;
    for (auto _ : state)
    {
        vertices += StageTree(*GrowTree(params, seed));
        nodes += treeNodes;
    }
    state.counters["tree vertices"] = static_cast<double>(StageTree(*GrowTree(params, seed)));
    SetRates(state, nodes, vertices);
}
BENCHMARK(BM_GrowAndStageLargeTree)->Arg(15)->Arg(1)->Unit(benchmark::kMillisecond);

// The default trunk repeated: 1700 trunks make a tree of about 300 000 vertices of the same
// make-up as the default trees above, so its rate compares with theirs directly.
void BM_GrowAndStageManyTrunks(benchmark::State& state)
{
    TreeGrowthParams params;
    params.trunkCount = static_cast<WORD>(state.range(0));
    const std::size_t treeNodes = CountNodes(*GrowTree(params, 1));
    std::size_t vertices = 0, nodes = 0;
    for (auto _ : state)
    {
        vertices += StageTree(*GrowTree(params, 1));
        nodes += treeNodes;
    }
    state.counters["tree vertices"] = static_cast<double>(StageTree(*GrowTree(params, 1)));
    SetRates(state, nodes, vertices);
}
BENCHMARK(BM_GrowAndStageManyTrunks)->Arg(1)->Arg(1700)->Unit(benchmark::kMicrosecond);

// BM_GrowAndStageLargeTree regrowing one model, as a scene that releases and rebuilds its trees
// does: the model keeps the memory of its skeleton.
void BM_RegrowAndStageLargeTree(benchmark::State& state)
{
    const TreeGrowthParams params = LargeTreeParams();
    const DWORD seed = static_cast<DWORD>(state.range(0));
    std::unique_ptr<TreeModel> tree = GrowTree(params, seed);
    const std::size_t treeNodes = CountNodes(*tree);
    std::size_t vertices = 0, nodes = 0;
    for (auto _ : state)
    {
        tree->GrowSkeleton(&kBaseSize, &kUp, seed);
        vertices += StageTree(*tree);
        nodes += treeNodes;
    }
    SetRates(state, nodes, vertices);
}
BENCHMARK(BM_RegrowAndStageLargeTree)->Arg(15)->Arg(1)->Unit(benchmark::kMillisecond);

void StageOneTree(benchmark::State& state, const TreeGrowthParams& params,
                  std::size_t (*stage)(TreeModel&) = StageTree)
{
    auto tree = GrowTree(params, 1);
    const std::size_t treeNodes = CountNodes(*tree);
    std::size_t vertices = 0, nodes = 0;
    for (auto _ : state)
    {
        vertices += stage(*tree);
        nodes += treeNodes;
    }
    state.counters["tree vertices"] = static_cast<double>(stage(*tree));
    SetRates(state, nodes, vertices);
}

void BM_StageLargeTree(benchmark::State& state)
{
    StageOneTree(state, LargeTreeParams(static_cast<WORD>(state.range(0))));
}
// One trunk of about 600 000 vertices, and three of about 4 200 000: the same rate shows that
// staging is linear in size for this make-up of many short branches too.
BENCHMARK(BM_StageLargeTree)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_StageLargeTreeNodeByNode(benchmark::State& state)
{
    StageOneTree(state, LargeTreeParams(static_cast<WORD>(state.range(0))), StageTreeNodeByNode);
}
BENCHMARK(BM_StageLargeTreeNodeByNode)->Arg(1)->Unit(benchmark::kMillisecond);

// The same default trunk repeated: the tree's make-up stays the same while its size grows from
// about 170 to about 500 000 vertices, so the rate shows whether staging is linear in size.
void BM_StageManyTrunks(benchmark::State& state)
{
    TreeGrowthParams params;
    params.trunkCount = static_cast<WORD>(state.range(0));
    StageOneTree(state, params);
}
BENCHMARK(BM_StageManyTrunks)->Arg(1)->Arg(30)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_StageManyTrunksNodeByNode(benchmark::State& state)
{
    TreeGrowthParams params;
    params.trunkCount = static_cast<WORD>(state.range(0));
    StageOneTree(state, params, StageTreeNodeByNode);
}
BENCHMARK(BM_StageManyTrunksNodeByNode)->Arg(1)->Arg(2000)->Unit(benchmark::kMicrosecond);
} // namespace
