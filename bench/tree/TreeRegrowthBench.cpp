// The tree lab's regrowth on the GL device: an edit (the field table's check, the build on the
// worker, the copy onto the device and the swap) until the new tree is in the scene, for each named
// preset and for trees of about 100 000 and 500 000 vertices; and the longest frame the frame thread
// draws while a 500 000-vertex tree builds, with the frame that swaps it in apart.

#include "camera/FirstPersonCamera.h"
#include "scene/TreeRecord.h"
#include "scene/TreeRegrowth.h"
#include "scene/WorldScene.h"
#include "support/GLTestDevice.h"
#include "support/TempFolder.h"
#include "timer/FrameTimer.h"
#include "treelab/TreeFields.h"
#include "worldfile/KscWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

KscTreeRecord PresetRecord(const TreePreset& preset, int32_t seed)
{
    KscTreeRecord record;
    record.flags = KscTreeSways;
    record.barkTexture = "Bark.bmp";
    record.seed = seed;
    SetVector(record.windDirection, D3DXVECTOR3(1, 0, 0));
    record.swayAngle = 4.0f;
    ApplyTreePreset(record, preset);
    return record;
}

// The first preset grown deeper until its tree has about `vertices` vertices, its rings made a
// little finer for the rest: a tree of many branches, as a large tree is.
KscTreeRecord RecordOfAbout(std::size_t vertices)
{
    KscTreeRecord record = PresetRecord(TreePresets()[0], 5);
    for (int step = 0; step < 32 && GrowTrialSkeleton(record).vertices * 2 < vertices; ++step)
        record.maxDepth = uint16_t(record.maxDepth + 1);
    const std::size_t grown = std::max<std::size_t>(GrowTrialSkeleton(record).vertices, 1);
    const double scale = std::clamp(double(vertices) / double(grown), 1.0, 8.0);
    record.ringVertices = uint16_t(std::lround(record.ringVertices * scale));
    return record;
}

// A window and GL device with a scene of one tree, grown once so that its bark's id is known.
struct Lab
{
    Lab() : gl(320, 240)
    {
        if (!gl.Ready() || FAILED(gl.CreateDevice()))
            return;
        // A 2 × 2 BMP of one colour for the bark.
        const std::vector<uint8_t> bark = {
            0x42, 0x4D, 70,   0,    0,    0,    0, 0, 0,    0,    54,   0,    0,    0,    40, 0, 0,  0, 2, 0,
            0,    0,    2,    0,    0,    0,    1, 0, 24,   0,    0,    0,    0,    0,    0,  0, 16, 0, 0, 0,
            0,    0,    0,    0,    0,    0,    0, 0, 0,    0,    0,    0,    0,    0,    0,  0, 0,  0, 0, 0,
            0x40, 0x60, 0x80, 0x40, 0x60, 0x80, 0, 0, 0x40, 0x60, 0x80, 0x40, 0x60, 0x80, 0,  0};
        folder.Write("Bark.bmp", bark);
        KscWriter writer;
        float identity[16];
        KscSetIdentity(identity);
        writer.WriteEntity(KscTreeClass, "Tree", identity, PresetRecord(TreePresets()[0], 1).Encode().value(),
                           KscEditorAuthor);
        const std::string path = folder.Write("world.ksc", writer.Finish());
        scene.SetDevice(gl.Device());
        scene.SetTextureFormat(D3DFMT_X8R8G8B8);
        ready = scene.LoadWorldFile(path.c_str(), 8, 0) && scene.GetTrees().size() == 1;
        if (ready)
            SwapIn(PresetRecord(TreePresets()[0], 2));
    }

    // Regrows the tree until the build of this record is in the scene; a large tree is moved onto
    // the device over several polls, as over several frames.
    bool SwapIn(const KscTreeRecord& record)
    {
        regrowth.Request(scene, 0, record);
        while (regrowth.IsBuilding())
        {
            regrowth.WaitUntilIdle();
            const TreeRegrowth::Outcome outcome = regrowth.Poll(scene);
            if (outcome.kind == TreeRegrowth::Outcome::Swapped)
                return true;
            if (outcome.kind != TreeRegrowth::Outcome::Nothing)
                return false;
        }
        return false;
    }

    GLTestDevice gl;
    TempFolder folder;
    WorldScene scene;
    TreeRegrowth regrowth;
    bool ready = false;
};

Lab& TheLab()
{
    static Lab lab;
    return lab;
}

// One edit as the panel makes it: the preset through the field table's check, then the regrowth.
void EditToSwappedIn(benchmark::State& state, const KscTreeRecord& base, const TreePreset* preset)
{
    Lab& lab = TheLab();
    if (!lab.ready)
    {
        state.SkipWithError("no GL device or scene");
        return;
    }
    int32_t seed = 100;
    for (auto _ : state)
    {
        KscTreeRecord record = base;
        const Clock::time_point start = Clock::now();
        if (preset)
            ApplyTreePreset(record, *preset);
        record.seed = ++seed;
        if (!lab.SwapIn(record))
        {
            state.SkipWithError("the tree did not swap in");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.counters["vertices"] = double(GrowTrialSkeleton(base).vertices);
}

void PresetEdit(benchmark::State& state)
{
    const TreePreset& preset = TreePresets()[std::size_t(state.range(0))];
    state.SetLabel(preset.name);
    EditToSwappedIn(state, PresetRecord(preset, 1), &preset);
}
BENCHMARK(PresetEdit)->DenseRange(0, 8)->UseManualTime()->Unit(benchmark::kMillisecond);

void LargeTreeEdit(benchmark::State& state)
{
    EditToSwappedIn(state, RecordOfAbout(std::size_t(state.range(0))), nullptr);
}
BENCHMARK(LargeTreeEdit)
    ->Arg(100'000)
    ->Arg(500'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Frames of the scene (update, draw, present) while a 500 000-vertex tree builds on the worker and
// is moved onto the device, until it is swapped in: the longest frame before the swap, the frame
// that swaps it in, and the frame after it, which only draws it.
void FramesDuringLargeBuild(benchmark::State& state)
{
    Lab& lab = TheLab();
    if (!lab.ready)
    {
        state.SkipWithError("no GL device or scene");
        return;
    }
    const KscTreeRecord base = RecordOfAbout(500'000);
    IDirect3DDevice9* device = lab.gl.Device();
    FrameTimer timer;
    FirstPersonCamera camera(nullptr);
    double longest = 0, swapFrame = 0, afterFrame = 0, frames = 0;
    int32_t seed = 200;
    for (auto _ : state)
    {
        // A small tree first, so that the frames measured draw little of their own and show what
        // the build costs the frame thread; the frame that swaps the large tree in draws it too.
        state.PauseTiming();
        if (!lab.SwapIn(PresetRecord(TreePresets()[0], ++seed)))
        {
            state.SkipWithError("the small tree did not swap in");
            return;
        }
        state.ResumeTiming();
        KscTreeRecord record = base;
        record.seed = ++seed;
        const Clock::time_point start = Clock::now();
        lab.regrowth.Request(lab.scene, 0, record);
        for (bool swapped = false; !swapped;)
        {
            const Clock::time_point frameStart = Clock::now();
            timer.Tick(0.0f);
            swapped = lab.regrowth.Poll(lab.scene).kind == TreeRegrowth::Outcome::Swapped;
            lab.scene.Update(timer);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x0079D3FF, 1.0f, 0);
            device->BeginScene();
            lab.scene.Render(&camera, false);
            device->EndScene();
            device->Present(nullptr, nullptr, nullptr, nullptr);
            const double took = Milliseconds(Clock::now() - frameStart);
            if (swapped)
                swapFrame = std::max(swapFrame, took);
            else
                longest = std::max(longest, took);
            ++frames;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // The frame after the swap draws the large tree with nothing to move: what the swap frame
        // costs beyond it is the swap's own.
        state.PauseTiming();
        const Clock::time_point afterStart = Clock::now();
        timer.Tick(0.0f);
        lab.regrowth.Poll(lab.scene);
        lab.scene.Update(timer);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x0079D3FF, 1.0f, 0);
        device->BeginScene();
        lab.scene.Render(&camera, false);
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
        afterFrame = std::max(afterFrame, Milliseconds(Clock::now() - afterStart));
        state.ResumeTiming();
    }
    state.counters["longest_frame_ms"] = longest;
    state.counters["swap_frame_ms"] = swapFrame;
    state.counters["frame_after_swap_ms"] = afterFrame;
    state.counters["frames"] = frames / double(state.iterations());
    state.counters["vertices"] = double(GrowTrialSkeleton(base).vertices);
}
BENCHMARK(FramesDuringLargeBuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
} // namespace
