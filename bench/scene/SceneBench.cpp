// The default world in the scene: start-up (reading the file, loading it onto the recording device
// and onto the GL device up to the first frame) with the steps the load is made of, each as a
// world of its own holding only that step's content; and one steady frame of Update and Render on
// the recording device (recording off, so the device keeps no copies), with its heap allocations.

#include "camera/Navigator.h"
#include "scene/WorldScene.h"
#include "support/CountedFrames.h"
#include "support/GLTestDevice.h"
#include "support/RecordingSetup.h"
#include "support/SteadyCounter.h"
#include "timer/FrameCounter.h"
#include "timer/FrameTimer.h"
#include "worldfile/KscEntityRecords.h"
#include "worldfile/KscSceneReader.h"
#include "worldfile/KscWriter.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
constexpr const char* kDefaultWorld = "Data/Trees.ksc";

// Unbinds what the scene left bound, so its buffers and textures are released with the scene.
struct SceneRecordingSetup : RecordingSetup
{
    ~SceneRecordingSetup()
    {
        if (device)
        {
            device->SetStreamSource(0, nullptr, 0, 0);
            device->SetIndices(nullptr);
            device->SetTexture(0, nullptr);
        }
    }
};

// The parts of the default world, each written as a world of its own beside a copy of the files
// the world refers to. Their names differ from Trees.ksc in more than letter case, since world
// files open whatever the case of their names.
enum class Part
{
    Whole,
    GroundAndTextures, // materials, textures and the ground mesh
    SkyAndLight,       // the entities that are neither trees nor mesh files
    Trees,
    MeshFiles,
};

class WorldParts
{
public:
    WorldParts()
    {
        folder =
            std::filesystem::temp_directory_path() / ("verdaloom_scene_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        for (const auto& entry : std::filesystem::directory_iterator("Data"))
            std::filesystem::copy_file(entry.path(), folder / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
        KscSceneReader reader;
        reader.Load(kDefaultWorld, 0);
        Write(reader, Part::GroundAndTextures, "part_ground.ksc");
        Write(reader, Part::SkyAndLight, "part_sky.ksc");
        Write(reader, Part::Trees, "part_trees.ksc");
        Write(reader, Part::MeshFiles, "part_meshes.ksc");
    }
    ~WorldParts()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string Path(Part part) const
    {
        switch (part)
        {
        case Part::Whole:
            return (folder / "Trees.ksc").string();
        case Part::GroundAndTextures:
            return (folder / "part_ground.ksc").string();
        case Part::SkyAndLight:
            return (folder / "part_sky.ksc").string();
        case Part::Trees:
            return (folder / "part_trees.ksc").string();
        case Part::MeshFiles:
            return (folder / "part_meshes.ksc").string();
        }
        return {};
    }

private:
    void Write(const KscSceneReader& reader, Part part, const char* name)
    {
        KscWriter writer;
        if (part == Part::GroundAndTextures)
        {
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
        }
        for (const auto& entity : reader.entities)
        {
            const bool tree = entity->classId == KscTreeClass;
            const bool meshFile = entity->classId == KscMeshReferenceClass;
            if ((part == Part::Trees && tree) || (part == Part::MeshFiles && meshFile) ||
                (part == Part::SkyAndLight && !tree && !meshFile))
                writer.WriteEntity(*entity);
        }
        KscWriter::SaveBytes((folder / name).c_str(), writer.Finish());
    }

    std::filesystem::path folder;
};

const WorldParts& Parts()
{
    static const WorldParts parts;
    return parts;
}

void BM_ReadDefaultWorldFile(benchmark::State& state)
{
    for (auto _ : state)
    {
        KscSceneReader reader;
        reader.Load(kDefaultWorld, 0);
        benchmark::DoNotOptimize(reader.entities.size());
    }
}
BENCHMARK(BM_ReadDefaultWorldFile)->Unit(benchmark::kMillisecond);

// Loading one part of the default world (or the whole) onto the recording device; the parts show
// each step's share of the whole.
void BM_LoadDefaultWorldPart(benchmark::State& state)
{
    const Part part = Part(state.range(0));
    const std::string path = Parts().Path(part);
    SceneRecordingSetup setup;
    WorldScene scene;
    for (auto _ : state)
    {
        scene.Release();
        scene.SetDevice(setup.device.Get());
        scene.SetTextureFormat(D3DFMT_X8R8G8B8);
        if (!scene.LoadWorldFile(path.c_str(), 8, 0))
        {
            state.SkipWithError("the world did not load");
            break;
        }
    }
    state.counters["objects"] = double(scene.GetObjects().size());
    state.counters["attributes"] = scene.GetAttributeCount();
    scene.Release();
}
BENCHMARK(BM_LoadDefaultWorldPart)
    ->ArgName("part")
    ->Arg(int(Part::Whole))
    ->Arg(int(Part::GroundAndTextures))
    ->Arg(int(Part::SkyAndLight))
    ->Arg(int(Part::Trees))
    ->Arg(int(Part::MeshFiles))
    ->Unit(benchmark::kMillisecond);

// Start-up to the first frame on the GL device at 800 × 600: the load with its texture uploads,
// then one frame drawn, presented and waited for by reading the back buffer.
void BM_DefaultWorldToFirstFrameOnGL(benchmark::State& state)
{
    GLTestDevice gl(800, 600);
    if (!gl.Ready() || FAILED(gl.CreateDevice()))
    {
        state.SkipWithError("no GL device");
        return;
    }
    IDirect3DDevice9* device = gl.Device();
    FrameTimer timer;
    for (auto _ : state)
    {
        WorldScene scene;
        scene.SetDevice(device);
        scene.SetTextureFormat(D3DFMT_X8R8G8B8);
        if (!scene.LoadWorldFile(kDefaultWorld, 8, 0))
        {
            state.SkipWithError("the world did not load");
            break;
        }
        scene.Update(timer);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x0079D3FF, 1.0f, 0);
        device->BeginScene();
        scene.Render(nullptr);
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(gl.ReadBack().width);
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
        device->SetTexture(0, nullptr);
    }
}
BENCHMARK(BM_DefaultWorldToFirstFrameOnGL)->Unit(benchmark::kMillisecond)->Iterations(5);

// One steady frame: Update with a sixtieth of a second, then Render with debug drawing off.
void BM_DefaultWorldFrameOnRecordingDevice(benchmark::State& state)
{
    SceneRecordingSetup setup;
    WorldScene scene;
    scene.SetDevice(setup.device.Get());
    scene.SetTextureFormat(D3DFMT_X8R8G8B8);
    if (!scene.LoadWorldFile(kDefaultWorld, 8, 0))
    {
        state.SkipWithError("the world did not load");
        return;
    }
    setup.device->SetRecording(false);
    const SteadyCounter counter;
    FrameTimer timer(counter);
    auto frame = [&]
    {
        timer.Tick(0.0f);
        scene.Update(timer);
        setup.device->BeginScene();
        scene.Render(nullptr);
        setup.device->EndScene();
    };
    RunCountedFrames(state, frame);
    state.counters["objects"] = double(scene.GetObjects().size());
    state.counters["attributes"] = scene.GetAttributeCount();
    scene.Release();
}
BENCHMARK(BM_DefaultWorldFrameOnRecordingDevice)->Unit(benchmark::kMicrosecond);
} // namespace

namespace
{
// The default world's steady frame on the GL device at 800 × 600 from the viewer's start pose,
// with its leaves (foliage 1) or read as a reader that knows nothing of foliage reads it (0):
// Update, Render and the present, waited for by reading one pixel back, in real time, so the
// rasteriser's threads count. "fps" is the frame rate; compare the two rows of one run.
void BM_DefaultWorldFrameOnGLWithFoliage(benchmark::State& state)
{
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
        scene.SetTextureFormat(D3DFMT_A8R8G8B8);
        scene.SetReadsFoliage(state.range(0) != 0);
        if (!scene.LoadWorldFile(kDefaultWorld, 8, 0))
        {
            state.SkipWithError("the world did not load");
            return;
        }
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        Navigator navigator;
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
        const SteadyCounter counter;
        FrameTimer timer(counter);
        for (auto _ : state)
        {
            timer.Tick(0.0f);
            scene.Update(timer);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x0079D3FF, 1.0f, 0);
            device->BeginScene();
            scene.Render(camera);
            device->EndScene();
            device->Present(nullptr, nullptr, nullptr, nullptr);
            benchmark::DoNotOptimize(gl.ReadBack().width);
        }
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
        device->SetTexture(0, nullptr);
    }
}
BENCHMARK(BM_DefaultWorldFrameOnGLWithFoliage)
    ->ArgName("foliage")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
} // namespace
