// Loading forests of the forest generator onto the GL device at 800 × 600 and drawing their first
// frame, as the viewer starts: the load's milliseconds per tree (wall, this thread's CPU and the
// whole process's, which counts the threads that build trees), the time to the first frame read back, and the
// memory the loaded scene holds per tree (the growth of the process's resident set, allocator caches trimmed
// before each reading, so it counts the scene's heap and the driver's buffers alike).

#include "defaultworld/ForestWorld.h"
#include "scene/WorldScene.h"
#include "support/GLTestDevice.h"
#include "support/ResidentBytes.h"
#include "timer/FrameTimer.h"
#include "worldfile/KscWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A forest of `trees` (seed 1, the default area) beside a copy of the default world's files.
class ForestFolder
{
public:
    explicit ForestFolder(int trees)
    {
        folder = std::filesystem::temp_directory_path() /
                 ("verdaloom_forest_load_bench_" + std::to_string(getpid()) + "_" + std::to_string(trees));
        std::filesystem::create_directories(folder);
        for (const auto& entry : std::filesystem::directory_iterator("Data"))
            std::filesystem::copy_file(entry.path(), folder / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
        path = (folder / "forest.ksc").string();
        KscWriter::SaveBytes(path.c_str(), BuildForestWorld({trees, 1, 0.0f}));
    }
    ~ForestFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    std::string path;
};

void BM_ForestLoadAndFirstFrameOnGL(benchmark::State& state)
{
    const int trees = int(state.range(0));
    const auto threads = unsigned(state.range(1));
    const ForestFolder forest(trees);
    GLTestDevice gl(800, 600);
    if (!gl.Ready() || FAILED(gl.CreateDevice()))
    {
        state.SkipWithError("no GL device");
        return;
    }
    IDirect3DDevice9* device = gl.Device();
    FrameTimer timer;
    double loadWall = 0, loadCpu = 0, loadProcess = 0, firstFrame = 0, heldBytes = 0, byWorkers = 0;
    for (auto _ : state)
    {
        const double before = ResidentBytes();
        const double wallStart = WallSeconds(), cpuStart = ThreadSeconds(), processStart = ProcessSeconds();
        {
            WorldScene scene;
            scene.SetTreeBuildThreads(threads);
            scene.SetDevice(device);
            scene.SetTextureFormat(D3DFMT_X8R8G8B8);
            if (!scene.LoadWorldFile(forest.path.c_str(), 8, 0))
            {
                state.SkipWithError("the forest did not load");
                break;
            }
            loadWall += WallSeconds() - wallStart;
            loadCpu += ThreadSeconds() - cpuStart;
            loadProcess += ProcessSeconds() - processStart;
            byWorkers += double(scene.GetTreesBuiltByWorkers());
            scene.Update(timer);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x0079D3FF, 1.0f, 0);
            device->BeginScene();
            scene.Render(nullptr);
            device->EndScene();
            device->Present(nullptr, nullptr, nullptr, nullptr);
            benchmark::DoNotOptimize(gl.ReadBack().width);
            firstFrame += WallSeconds() - wallStart;
            state.PauseTiming();
            heldBytes += ResidentBytes() - before;
            state.ResumeTiming();
            device->SetStreamSource(0, nullptr, 0, 0);
            device->SetIndices(nullptr);
            device->SetTexture(0, nullptr);
        }
    }
    const double runs = double(state.iterations());
    state.counters["load_ms_per_tree"] = loadWall / runs / trees * 1e3;
    state.counters["load_cpu_ms_per_tree"] = loadCpu / runs / trees * 1e3;
    state.counters["load_process_cpu_ms_per_tree"] = loadProcess / runs / trees * 1e3;
    state.counters["trees_from_workers"] = byWorkers / runs;
    state.counters["first_frame_s"] = firstFrame / runs;
    state.counters["MiB_per_tree"] = heldBytes / runs / trees / (1024.0 * 1024.0);
}
// Each forest loaded on the load's thread alone and with four threads building trees beside it.
BENCHMARK(BM_ForestLoadAndFirstFrameOnGL)
    ->ArgNames({"trees", "threads"})
    ->ArgsProduct({{12, 1000}, {0, 4}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
} // namespace
