// What the display layer costs: the whole enumeration the application runs at start-up and on
// every device change (on the GL Direct3D object of this machine, and for comparison on the
// recording object's one plausible adapter, which answers its queries from memory), and an empty
// scene's frame rate and processor use when presenting at once and when presenting once per
// refresh. Run the second under Xvfb (xvfb-run build/release/bench/display/bench_display) for a
// real window; without a display SDL's offscreen driver is used.

#include "display/AppDeviceEnumerator.h"
#include "platform/d3d9/RecordingDirect3D.h"
#include "support/GLTestDevice.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>

namespace
{
void BM_EnumerateGLDirect3D(benchmark::State& state)
{
    GLTestDevice gl(800, 600);
    if (!gl.Ready())
    {
        state.SkipWithError("no GL Direct3D object");
        return;
    }
    for (auto _ : state)
    {
        AppDeviceEnumerator enumerator;
        benchmark::DoNotOptimize(enumerator.Enumerate(gl.Direct3D()));
    }
}
BENCHMARK(BM_EnumerateGLDirect3D)->Unit(benchmark::kMicrosecond);

void BM_EnumerateRecordingDirect3D(benchmark::State& state)
{
    RefPtr<RecordingDirect3D> direct3D = RefPtr<RecordingDirect3D>::Adopt(RecordingDirect3D::Create());
    for (auto _ : state)
    {
        AppDeviceEnumerator enumerator;
        benchmark::DoNotOptimize(enumerator.Enumerate(direct3D.Get()));
    }
}
BENCHMARK(BM_EnumerateRecordingDirect3D)->Unit(benchmark::kMicrosecond);

double ProcessorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// One iteration is one frame of an empty scene: clear, an empty scene, present. Reports the frames
// per second of wall time and the processor time the whole process used per second of wall time
// (1 = one core busy), the GL driver's own threads included.
void BM_EmptySceneFrame(benchmark::State& state)
{
    const UINT interval = state.range(0) ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
    GLTestDevice gl(800, 600);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(0, 0);
    parameters.PresentationInterval = interval;
    if (!gl.Ready() || FAILED(gl.CreateDevice(parameters, D3DCREATE_MIXED_VERTEXPROCESSING)))
    {
        state.SkipWithError("no GL device");
        return;
    }
    IDirect3DDevice9* device = gl.Device();
    auto frame = [device]
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x0079D3FF, 1.0f, 0);
        device->BeginScene();
        device->EndScene();
        return device->Present(nullptr, nullptr, nullptr, nullptr);
    };
    for (int warmUp = 0; warmUp < 10; ++warmUp)
        frame();

    const double processorStart = ProcessorSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(frame());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double processor = ProcessorSeconds() - processorStart;

    D3DDISPLAYMODE desktop{};
    gl.Direct3D()->GetAdapterDisplayMode(0, &desktop);
    state.counters["fps"] = double(state.iterations()) / wall;
    state.counters["cores"] = processor / wall;
    state.counters["refreshHz"] = double(desktop.RefreshRate);
}
BENCHMARK(BM_EmptySceneFrame)->ArgName("vsync")->Arg(0)->Arg(1)->Iterations(300)->UseRealTime();
} // namespace
