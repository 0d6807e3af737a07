// Forests of the default world's trees repeated on a grid: the CPU of one steady frame (Update and
// Render) per tree at 12, 200 and 1 000 trees, on the recording device (recording off: the scene's
// and the models' own work) and on the GL device at 800 × 600 (with the driver's share on this
// thread), seen from the viewer's start pose, with the objects drawn and culled and the heap
// allocations per frame.

#include "camera/Navigator.h"
#include "scene/WorldScene.h"
#include "support/CountedFrames.h"
#include "support/GLTestDevice.h"
#include "support/RecordingSetup.h"
#include "support/SteadyCounter.h"
#include "timer/FrameTimer.h"
#include "worldfile/KscEntityRecords.h"
#include "worldfile/KscSceneReader.h"
#include "worldfile/KscWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

namespace
{
constexpr const char* kDefaultWorld = "Data/Trees.ksc";
// The default world's trees lie within about 96 × 74 units; each copy of them takes a square of
// this side, so copies do not overlap.
constexpr float kTileSide = 110.0f;

// The default world with its trees repeated, `trees` in all, tile by tile on a square grid
// around the original (which stays where it was, in front of the start pose).
class ForestWorlds
{
public:
    ForestWorlds()
    {
        folder =
            std::filesystem::temp_directory_path() / ("verdaloom_forest_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        for (const auto& entry : std::filesystem::directory_iterator("Data"))
            std::filesystem::copy_file(entry.path(), folder / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    ~ForestWorlds()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string Path(int trees)
    {
        auto known = paths.find(trees);
        if (known != paths.end())
            return known->second;
        KscSceneReader reader;
        reader.Load(kDefaultWorld, 0);
        KscWriter writer;
        std::vector<KscMaterial> materials;
        for (const auto& material : reader.materials)
            materials.push_back(*material);
        std::vector<KscTexture> textures;
        for (const auto& texture : reader.textures)
            textures.push_back(*texture);
        writer.WriteMaterials(materials);
        writer.WriteTextures(textures);
        for (const auto& mesh : reader.meshes)
            writer.WriteMesh(*mesh);
        std::vector<const KscEntity*> originals;
        for (const auto& entity : reader.entities)
        {
            if (entity->classId == KscTreeClass)
                originals.push_back(entity.get());
            else
                writer.WriteEntity(*entity);
        }
        const int tiles = (trees + int(originals.size()) - 1) / int(originals.size());
        const int side = int(std::ceil(std::sqrt(double(tiles))));
        int written = 0;
        for (int tile = 0; tile < tiles; ++tile)
        {
            // Tile 0 is the original place; the others spiral out row by row.
            const int column = tile % side - side / 2;
            const int row = tile / side - side / 2;
            const float dx = float(column) * kTileSide;
            const float dz = float(row) * kTileSide;
            for (const KscEntity* original : originals)
            {
                if (written == trees)
                    break;
                KscEntity copy = *original;
                copy.matrix[12] += dx;
                copy.matrix[14] += dz;
                writer.WriteEntity(copy);
                ++written;
            }
        }
        const std::string path = (folder / ("forest_" + std::to_string(trees) + ".ksc")).string();
        KscWriter::SaveBytes(path.c_str(), writer.Finish());
        paths[trees] = path;
        return path;
    }

private:
    std::filesystem::path folder;
    std::map<int, std::string> paths;
};

ForestWorlds& Worlds()
{
    static ForestWorlds worlds;
    return worlds;
}

// The viewer's start pose and lens on `device`, as the application sets them up.
void LookFromTheStartPose(Navigator& navigator, IDirect3DDevice9* device)
{
    navigator.SetCameraMode(CameraMode::FirstPerson);
    Camera* camera = navigator.GetCamera();
    camera->fieldOfView = 70.0f;
    camera->projectionDirty = true;
    camera->SetViewport(0, 0, 800, 600, 1.01f, 5000.0f, nullptr);
    const D3DXVECTOR3 eye(10.8373f, 0.469376f, 39.0946f);
    navigator.Translate(eye - navigator.position, false);
    navigator.Rotate(-4.3333f, 199.0f, 0.0f);
    camera->ApplyView(device);
    camera->ApplyProjection(device);
}

void ReportPerTree(benchmark::State& state, const WorldScene& scene, int trees)
{
    // Seconds per tree and frame, from the benchmark's own time per frame.
    state.counters["per_tree"] = benchmark::Counter(
        double(trees), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["trees"] = double(trees);
    const WorldScene::ObjectCounts& counts = scene.GetObjectCounts();
    state.counters["drawn"] = double(counts.drawn);
    state.counters["culled"] = double(counts.culled);
}

// One steady frame on the recording device with recording off.
void BM_ForestFrameOnRecordingDevice(benchmark::State& state)
{
    const int trees = int(state.range(0));
    const std::string path = Worlds().Path(trees);
    RecordingSetup setup;
    WorldScene scene;
    scene.SetDevice(setup.device.Get());
    scene.SetTextureFormat(D3DFMT_X8R8G8B8);
    if (!scene.LoadWorldFile(path.c_str(), 8, 0))
    {
        state.SkipWithError("the forest did not load");
        return;
    }
    Navigator navigator;
    LookFromTheStartPose(navigator, setup.device.Get());
    setup.device->SetRecording(false);
    const SteadyCounter counter;
    FrameTimer timer(counter);
    Camera* camera = navigator.GetCamera();
    auto frame = [&]
    {
        timer.Tick(0.0f);
        scene.Update(timer);
        setup.device->BeginScene();
        scene.Render(camera);
        setup.device->EndScene();
    };
    RunCountedFrames(state, frame);
    ReportPerTree(state, scene, trees);
    setup.device->SetStreamSource(0, nullptr, 0, 0);
    setup.device->SetIndices(nullptr);
    setup.device->SetTexture(0, nullptr);
    scene.Release();
}
BENCHMARK(BM_ForestFrameOnRecordingDevice)
    ->ArgName("trees")
    ->Arg(12)
    ->Arg(200)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

// One frame on the GL device: Update and Render, then the present, so the driver's queue does not
// grow from frame to frame; the time is this thread's CPU, the rasteriser's threads left out.
void BM_ForestFrameOnGL(benchmark::State& state)
{
    const int trees = int(state.range(0));
    const std::string path = Worlds().Path(trees);
    GLTestDevice gl(800, 600);
    if (!gl.Ready() || FAILED(gl.CreateDevice()))
    {
        state.SkipWithError("no GL device");
        return;
    }
    IDirect3DDevice9* device = gl.Device();
    {
        WorldScene scene;
        scene.SetDevice(device);
        scene.SetTextureFormat(D3DFMT_X8R8G8B8);
        if (!scene.LoadWorldFile(path.c_str(), 8, 0))
        {
            state.SkipWithError("the forest did not load");
            return;
        }
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        Navigator navigator;
        LookFromTheStartPose(navigator, device);
        const SteadyCounter counter;
        FrameTimer timer(counter);
        Camera* camera = navigator.GetCamera();
        auto frame = [&]
        {
            timer.Tick(0.0f);
            scene.Update(timer);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x0079D3FF, 1.0f, 0);
            device->BeginScene();
            scene.Render(camera);
            device->EndScene();
            device->Present(nullptr, nullptr, nullptr, nullptr);
        };
        RunCountedFrames(state, frame);
        ReportPerTree(state, scene, trees);
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
        device->SetTexture(0, nullptr);
    }
}
BENCHMARK(BM_ForestFrameOnGL)->ArgName("trees")->Arg(12)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);
} // namespace
