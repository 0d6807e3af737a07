// The mesh pipeline a loaded world mesh goes through, on a tessellated grid of 200 000 triangles in
// three attribute bands: stage, build, weld, vertex-cache optimise, make progressive, optimise the
// base level again. Each step is timed on its own, and meshoptimizer's vertex-cache optimiser runs
// directly on the welded index buffer of the same iteration, so the builder's cost and the cache
// quality it reaches (ACMR, cache of 16) can be read against the library it stands on. Measuring
// that quality is paused out of the benchmark's time and of every step; acmr_analysis_ms shows
// what one analysis costs.

#include "mesh/MeshBuilder.h"
#include "support/RecordingSetup.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace
{
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
constexpr DWORD kColumns = 400;
constexpr DWORD kRows = 250; // 400 × 250 quads = 200 000 triangles
constexpr DWORD kBands = 3;
constexpr unsigned kCacheSize = 16;

struct Vertex
{
    float x, y, z, nx, ny, nz, u, v;
};

// Every quad has four vertices of its own, as meshes from files often have, so welding has
// 300 000 duplicates to merge back into the 401 × 251 grid points.
struct Grid
{
    std::vector<Vertex> vertices;
    std::vector<DWORD> indices[kBands];
};

Grid MakeGrid()
{
    Grid grid;
    grid.vertices.reserve(std::size_t{kColumns} * kRows * 4);
    auto add = [&](DWORD x, DWORD y)
    {
        grid.vertices.push_back({float(x), float(y), 0, 0, 0, -1, float(x) / kColumns, float(y) / kRows});
        return DWORD(grid.vertices.size() - 1);
    };
    for (DWORD y = 0; y < kRows; ++y)
        for (DWORD x = 0; x < kColumns; ++x)
        {
            const DWORD a = add(x, y), b = add(x, y + 1), c = add(x + 1, y + 1), d = add(x + 1, y);
            grid.indices[y * kBands / kRows].insert(grid.indices[y * kBands / kRows].end(),
                                                    {a, b, c, a, c, d});
        }
    return grid;
}

class Stopwatch
{
public:
    // Seconds since the last call (or construction).
    double Lap()
    {
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - last).count();
        last = now;
        return seconds;
    }

private:
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
};

std::vector<DWORD> ReadIndices(ID3DXBaseMesh* mesh)
{
    std::vector<DWORD> indices(std::size_t{mesh->GetNumFaces()} * 3);
    void* data = nullptr;
    if (SUCCEEDED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &data)))
    {
        if (mesh->GetOptions() & D3DXMESH_32BIT)
            std::memcpy(indices.data(), data, indices.size() * 4);
        else
            for (std::size_t i = 0; i < indices.size(); ++i)
                indices[i] = static_cast<const WORD*>(data)[i];
        mesh->UnlockIndexBuffer();
    }
    return indices;
}

float Acmr(const std::vector<DWORD>& indices, DWORD vertexCount)
{
    return meshopt_analyzeVertexCache(indices.data(), indices.size(), vertexCount, kCacheSize, 0, 0).acmr;
}

enum Step
{
    Stage,
    Build,
    Weld,
    Optimise,
    Progressive,
    OptimiseBase,
    Direct,
    Analysis, // measuring the direct result's cache use: no part of the pipeline, shown for scale
    StepCount
};
const char* const kStepNames[StepCount] = {"stage_ms",          "build_ms",        "weld_ms",
                                           "optimise_ms",       "progressive_ms",  "optimise_base_ms",
                                           "direct_meshopt_ms", "acmr_analysis_ms"};

void BM_MeshPipeline(benchmark::State& state)
{
    const Grid grid = MakeGrid();
    RecordingSetup bench;
    if (!bench.device)
    {
        state.SkipWithError("no recording device");
        return;
    }
    double totals[StepCount] = {};
    float builderAcmr = 0, directAcmr = 0, weldedAcmr = 0;
    DWORD weldedVertices = 0;
    for (auto _ : state)
    {
        MeshBuilder builder;
        Stopwatch watch;
        builder.SetVertexFormat(kFvf, 4);
        builder.AddVertices(DWORD(grid.vertices.size()), grid.vertices.data());
        for (DWORD band = 0; band < kBands; ++band)
            builder.AddFaces(DWORD(grid.indices[band].size() / 3), grid.indices[band].data(), band);
        totals[Stage] += watch.Lap();
        HRESULT result = builder.CreateMesh(D3DXMESH_MANAGED, bench.device.Get(), true);
        totals[Build] += watch.Lap();
        if (SUCCEEDED(result))
            result = builder.WeldVertices(0, nullptr);
        totals[Weld] += watch.Lap();

        // The direct call works on a copy of the welded indices; copying them and analysing the
        // cache of either result belong to no step (nor to the benchmark's own time).
        state.PauseTiming();
        ID3DXMesh* welded = builder.GetMesh();
        std::vector<DWORD> weldedIndices = welded ? ReadIndices(welded) : std::vector<DWORD>{};
        weldedVertices = welded ? welded->GetNumVertices() : 0;
        SafeRelease(welded);
        weldedAcmr = Acmr(weldedIndices, weldedVertices);
        std::vector<DWORD> directIndices(weldedIndices.size());
        state.ResumeTiming();
        watch.Lap();
        meshopt_optimizeVertexCache(directIndices.data(), weldedIndices.data(), weldedIndices.size(),
                                    weldedVertices);
        totals[Direct] += watch.Lap();
        state.PauseTiming();
        directAcmr = Acmr(directIndices, weldedVertices);
        totals[Analysis] += watch.Lap();
        state.ResumeTiming();
        watch.Lap();

        if (SUCCEEDED(result))
            result = builder.Optimize(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr);
        totals[Optimise] += watch.Lap();
        if (SUCCEEDED(result))
            result = builder.GenerateProgressiveMesh(nullptr, nullptr, 1000, D3DXMESHSIMP_FACE, true);
        totals[Progressive] += watch.Lap();
        if (SUCCEEDED(result))
            result = builder.Optimize(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr);
        totals[OptimiseBase] += watch.Lap();
        if (FAILED(result))
        {
            state.SkipWithError("a pipeline step failed");
            return;
        }
        state.PauseTiming();
        ID3DXPMesh* progressive = builder.GetProgressiveMesh();
        builderAcmr = Acmr(ReadIndices(progressive), progressive->GetNumVertices());
        SafeRelease(progressive);
        bench.device->ClearCalls();
        state.ResumeTiming();
    }
    const double iterations = double(state.iterations());
    double pipeline = 0;
    for (int step = 0; step < StepCount; ++step)
    {
        state.counters[kStepNames[step]] = totals[step] * 1000.0 / iterations;
        if (step != Direct && step != Analysis)
            pipeline += totals[step];
    }
    state.counters["pipeline_ms"] = pipeline * 1000.0 / iterations;
    state.counters["pipeline_per_direct"] = pipeline / totals[Direct];
    state.counters["optimise_per_direct"] = totals[Optimise] / totals[Direct];
    state.counters["welded_vertices"] = weldedVertices;
    state.counters["acmr_welded"] = weldedAcmr;
    state.counters["acmr_builder"] = builderAcmr;
    state.counters["acmr_direct"] = directAcmr;
    state.counters["acmr_builder_per_direct"] = builderAcmr / directAcmr;
}
BENCHMARK(BM_MeshPipeline)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One adjacency rebuild of the welded grid: the builder's contract makes it after every weld and
// optimisation (and before the first), so it shows how much of the pipeline is adjacency.
void BM_AdjacencyOfWeldedGrid(benchmark::State& state)
{
    const Grid grid = MakeGrid();
    RecordingSetup bench;
    MeshBuilder builder;
    builder.SetVertexFormat(kFvf, 4);
    builder.AddVertices(DWORD(grid.vertices.size()), grid.vertices.data());
    for (DWORD band = 0; band < kBands; ++band)
        builder.AddFaces(DWORD(grid.indices[band].size() / 3), grid.indices[band].data(), band);
    if (!bench.device || FAILED(builder.CreateMesh(D3DXMESH_MANAGED, bench.device.Get(), true)) ||
        FAILED(builder.WeldVertices(0, nullptr)))
    {
        state.SkipWithError("the welded grid could not be made");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(builder.GenerateAdjacency(MeshBuilder::WeldEpsilon));
}
BENCHMARK(BM_AdjacencyOfWeldedGrid)->Unit(benchmark::kMillisecond);
} // namespace
