// Forests of the forest generator: the CPU of one steady frame (Update and Render) per tree at 12,
// 200, 1 000 and 5 000 trees, on the recording device (recording off: the scene's
// and the models' own work) and on the GL device at 800 × 600 (with the driver's share on this
// thread), seen from the viewer's start pose, with object culling off and on, the objects drawn and culled
// and the heap allocations per frame; and the viewer's whole frame on them, as its message loop runs it.

#include "app/Application.h"
#include "camera/Navigator.h"
#include "defaultworld/ForestWorld.h"
#include "platform/gl/device/GLDevice.h"
#include "platform/gl/render/FixedFunctionRenderer.h"
#include "platform/win/MessageBox.h"
#include "platform/win/MessageQueue.h"
#include "scene/ViewVolume.h"
#include "scene/WorldScene.h"
#include "support/CountedFrames.h"
#include "support/GLTestDevice.h"
#include "support/RecordingSetup.h"
#include "support/ResidentBytes.h"
#include "support/SteadyCounter.h"
#include "timer/FrameTimer.h"
#include "tree/TreeModel.h"
#include "worldfile/KscWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

namespace
{
// Forests as `worldgen --forest N` writes them (seed 1, the default area), beside a copy of the
// default world's textures, which they share.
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
        const std::string path = (folder / ("forest_" + std::to_string(trees) + ".ksc")).string();
        KscWriter::SaveBytes(path.c_str(), BuildForestWorld({trees, 1, 0.0f}));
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

// With tree detail: frames until no tree waits for its low build, so the timed frames are steady;
// then the trees drawn low, the seconds and frames those builds took and the memory they hold per
// tree drawn low, and the faces the
// frame draws (trees inside the view, each at its chosen detail) against the full trees' faces.
template <class Frame> void SettleTreeDetail(benchmark::State& state, WorldScene& scene, Frame&& frame)
{
    const double before = ResidentBytes();
    const auto begin = std::chrono::steady_clock::now();
    int frames = 0;
    do
    {
        frame();
        ++frames;
    } while (scene.GetTreeDetail() && scene.GetObjectCounts().lowDetailWaiting != 0 && frames < 10000);
    if (!scene.GetTreeDetail())
        return;
    state.counters["settle_seconds"] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    state.counters["settle_frames"] = frames;
    const double low = double(std::max<DWORD>(scene.GetObjectCounts().lowDetail, 1));
    state.counters["low_KiB_per_low_tree"] = (ResidentBytes() - before) / low / 1024.0;
}

void ReportDetail(benchmark::State& state, WorldScene& scene, IDirect3DDevice9* device)
{
    ViewVolume view;
    view.Read(device);
    double faces = 0, fullFaces = 0;
    for (std::size_t i = 0; i < scene.GetTrees().size(); ++i)
    {
        TreeModel* tree = scene.GetTreeModel(i);
        D3DXVECTOR3 low, high;
        if (tree->GetPoseBounds(&low, &high) && view.Excludes(low, high))
            continue;
        faces += double(tree->GetDrawnFaceCount());
        const bool wasLow = tree->IsLowDetail();
        tree->SetLowDetail(false);
        fullFaces += double(tree->GetDrawnFaceCount());
        tree->SetLowDetail(wasLow);
    }
    state.counters["faces"] = faces;
    state.counters["full_faces"] = fullFaces;
    state.counters["low"] = double(scene.GetObjectCounts().lowDetail);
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
    scene.SetObjectCulling(state.range(1) != 0);
    scene.SetBatchedDrawing(state.range(2) != 0);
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
    ->ArgNames({"trees", "culling", "batched"})
    ->ArgsProduct({{12, 200, 1000, 5000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// One frame on the GL device: Update and Render, then the present, so the driver's queue does not
// grow from frame to frame; the time is this thread's CPU, the rasteriser's threads left out.
// The uniform upload a benchmark's argument `index` names, for the time it runs: 1 the ring, 0 the
// earlier glBufferSubData into buffers in use.
class ChosenUpload
{
public:
    ChosenUpload(const benchmark::State& state, int index) : before(FixedFunctionRenderer::GetUniformUpload())
    {
        UniformUpload upload = before;
        upload.ring = state.range(index) != 0;
        FixedFunctionRenderer::SetUniformUpload(upload);
    }
    ~ChosenUpload() { FixedFunctionRenderer::SetUniformUpload(before); }
    ChosenUpload(const ChosenUpload&) = delete;
    ChosenUpload& operator=(const ChosenUpload&) = delete;

private:
    UniformUpload before;
};

void BM_ForestFrameOnGL(benchmark::State& state)
{
    const int trees = int(state.range(0));
    const ChosenUpload upload(state, 2);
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
        scene.SetObjectCulling(state.range(1) != 0);
        scene.SetBatchedDrawing(state.range(3) != 0);
        scene.SetTreeDetail(state.range(4) != 0);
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
        SettleTreeDetail(state, scene, frame);
        RunCountedFrames(state, frame);
        ReportPerTree(state, scene, trees);
        ReportDetail(state, scene, device);
        const UINT64 drawsBefore = static_cast<GLDevice*>(device)->RendererStats()->draws;
        frame();
        state.counters["draws"] =
            double(static_cast<GLDevice*>(device)->RendererStats()->draws - drawsBefore);
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
        device->SetTexture(0, nullptr);
    }
}
// Per forest: the earlier upload without culling, the ring without culling, both, and both with
// the models' blended subsets batched ("draws" counts the GL draws of one frame), and all of
// these with tree detail.
void ForestFrameArguments(benchmark::internal::Benchmark* benchmark)
{
    for (const int trees : {12, 200, 1000, 5000})
    {
        benchmark->Args({trees, 0, 0, 0, 0});
        benchmark->Args({trees, 0, 1, 0, 0});
        benchmark->Args({trees, 1, 1, 0, 0});
        benchmark->Args({trees, 1, 1, 1, 0});
        benchmark->Args({trees, 1, 1, 1, 1});
    }
}
BENCHMARK(BM_ForestFrameOnGL)
    ->ArgNames({"trees", "culling", "ring", "batched", "detail"})
    ->Apply(ForestFrameArguments)
    ->Unit(benchmark::kMillisecond);

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// The viewer on a forest: the application started on the GL device with the forest as its start
// file (800 x 620 window, 800 x 600 below the menu bar, its own render states and start pose), then
// whole frames as its message loop runs them, present and menu bar included; "fps" is frames per
// second of real time, the frame rate the title shows. Then frames of the same steps with Update
// and Render timed on this thread's CPU clock ("update_render_per_tree", the driver's share on
// this thread included; llvmpipe rasterises on threads of its own).
void BM_ViewerForestFrame(benchmark::State& state)
{
    const int trees = int(state.range(0));
    const ChosenUpload upload(state, 1);
    const std::string path = Worlds().Path(trees);
    SetMessageBoxRecording(true);
    {
        Application application;
        application.treeDetail = state.range(2) != 0;
        if (!application.Initialize(path.c_str()))
        {
            state.SkipWithError(("the viewer did not start: " + application.startProblem).c_str());
            SetMessageBoxRecording(false);
            return;
        }
        SettleTreeDetail(state, application.scene, [&] { application.AdvanceFrame(); });
        for (int frame = 0; frame < 3; ++frame)
            application.AdvanceFrame();
        for (auto _ : state)
            application.AdvanceFrame();
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);

        // At least three frames and half a second.
        IDirect3DDevice9* device = application.device;
        double updateRender = 0.0;
        int timedFrames = 0;
        for (const auto begin = std::chrono::steady_clock::now();
             timedFrames < 3 || std::chrono::steady_clock::now() - begin < std::chrono::milliseconds(500);
             ++timedFrames)
        {
            application.timer.Tick(0.0f);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x0079D3FF, 1.0f, 0);
            const double start = ThreadSeconds();
            application.scene.Update(application.timer);
            device->BeginScene();
            application.scene.Render(application.camera, false);
            device->EndScene();
            updateRender += ThreadSeconds() - start;
            device->Present(nullptr, nullptr, nullptr, nullptr);
        }
        state.counters["update_render_per_tree"] = updateRender / timedFrames / trees;
        state.counters["trees"] = double(trees);
        const WorldScene::ObjectCounts& counts = application.scene.GetObjectCounts();
        state.counters["drawn"] = double(counts.drawn);
        state.counters["culled"] = double(counts.culled);
        ReportDetail(state, application.scene, device);
    }
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    {
    }
    SetMessageBoxRecording(false);
}
// Per forest: the earlier upload, the ring, and the ring with tree detail.
void ViewerForestArguments(benchmark::internal::Benchmark* benchmark)
{
    for (const int trees : {12, 200, 1000, 5000})
    {
        benchmark->Args({trees, 0, 0});
        benchmark->Args({trees, 1, 0});
        benchmark->Args({trees, 1, 1});
    }
}
BENCHMARK(BM_ViewerForestFrame)
    ->ArgNames({"trees", "ring", "detail"})
    ->Apply(ViewerForestArguments)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
} // namespace
