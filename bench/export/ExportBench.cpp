// The world export against the load it starts from: loading a world on the export device, writing
// the loaded scene as binary glTF (again and again, and once after each load), and both as
// kscexport runs them, for the default world and for
// forests of 200 and 1 000 trees (as `worldgen --forest N` writes them). The goal: the export grows
// linearly with the world and takes at most twice the load's time.
//
// On a virtual machine, memory a process touches for the first time can cost tens of microseconds a
// page, which makes the times swing from run to run; each benchmark also counts the page faults of
// an iteration ("faults"), which grow with the memory it touches and not with the machine's mood.

#include "defaultworld/ForestWorld.h"
#include "export/ExportDevice.h"
#include "export/WorldExport.h"
#include "scene/WorldScene.h"
#include "worldfile/KscWriter.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
// The default world (argument 0) and forests beside a copy of its textures, which they share.
class Worlds
{
public:
    Worlds()
    {
        folder =
            std::filesystem::temp_directory_path() / ("verdaloom_export_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        for (const auto& entry : std::filesystem::directory_iterator("Data"))
            std::filesystem::copy_file(entry.path(), folder / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    ~Worlds()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string Path(int trees)
    {
        if (trees == 0)
            return (folder / "Trees.ksc").string();
        auto known = paths.find(trees);
        if (known != paths.end())
            return known->second;
        const std::string path = (folder / ("forest_" + std::to_string(trees) + ".ksc")).string();
        KscWriter::SaveBytes(path.c_str(), BuildForestWorld({trees, 1, 0.0f}));
        return paths[trees] = path;
    }
    std::string Out() const { return (folder / "out.glb").string(); }

private:
    std::filesystem::path folder;
    std::map<int, std::string> paths;
};

Worlds& TheWorlds()
{
    static Worlds worlds;
    return worlds;
}

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Page faults per iteration since `start`, as a counter.
void CountFaults(benchmark::State& state, long start)
{
    state.counters["faults"] =
        benchmark::Counter(double(MinorFaults() - start), benchmark::Counter::kAvgIterations);
}

bool Load(WorldScene& scene, ExportDevice& device, const std::string& path)
{
    scene.SetDevice(device.Get());
    scene.SetTextureFormat(D3DFMT_A8R8G8B8);
    return scene.LoadWorldFile(path.c_str(), WorldScene::kLightCapacity, 0);
}

void BM_LoadWorld(benchmark::State& state)
{
    const std::string path = TheWorlds().Path(int(state.range(0)));
    ExportDevice device;
    if (FAILED(device.Create()))
        return state.SkipWithError("no device");
    const long faults = MinorFaults();
    for (auto _ : state)
    {
        WorldScene scene;
        if (!Load(scene, device, path))
            return state.SkipWithError("the world does not load");
        scene.Release();
    }
    CountFaults(state, faults);
}

void BM_WriteLoadedWorld(benchmark::State& state)
{
    const std::string path = TheWorlds().Path(int(state.range(0)));
    ExportDevice device;
    WorldScene scene;
    if (FAILED(device.Create()) || !Load(scene, device, path))
        return state.SkipWithError("the world does not load");
    const long faults = MinorFaults();
    for (auto _ : state)
    {
        WorldExportMissing missing;
        std::string error;
        if (!WriteWorldGltf(scene, TheWorlds().Out(), {}, &missing, &error))
            return state.SkipWithError(error.c_str());
    }
    CountFaults(state, faults);
    state.counters["bytes"] = double(std::filesystem::file_size(TheWorlds().Out()));
    scene.Release();
}

// The write as kscexport and File > Export meet it: the first one after each load, on a heap the
// load has just left behind. Only the write is timed and counted.
void BM_WriteAfterLoad(benchmark::State& state)
{
    const std::string path = TheWorlds().Path(int(state.range(0)));
    ExportDevice device;
    if (FAILED(device.Create()))
        return state.SkipWithError("no device");
    long faults = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        WorldScene scene;
        if (!Load(scene, device, path))
            return state.SkipWithError("the world does not load");
        const long start = MinorFaults();
        state.ResumeTiming();
        WorldExportMissing missing;
        std::string error;
        const bool written = WriteWorldGltf(scene, TheWorlds().Out(), {}, &missing, &error);
        state.PauseTiming();
        faults += MinorFaults() - start;
        scene.Release();
        state.ResumeTiming();
        if (!written)
            return state.SkipWithError(error.c_str());
    }
    state.counters["faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
}

void BM_ExportWorldFile(benchmark::State& state)
{
    const std::string path = TheWorlds().Path(int(state.range(0)));
    const long faults = MinorFaults();
    for (auto _ : state)
    {
        WorldExportMissing missing;
        std::string error;
        if (!ExportWorldFile(path, TheWorlds().Out(), {}, &missing, &error))
            return state.SkipWithError(error.c_str());
    }
    CountFaults(state, faults);
}

BENCHMARK(BM_LoadWorld)->Arg(0)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_WriteLoadedWorld)->Arg(0)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_WriteAfterLoad)->Arg(0)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ExportWorldFile)->Arg(0)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
} // namespace
