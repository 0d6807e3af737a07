// What the GL device costs: a cleared and presented frame, state setters (a redundant one should
// cost next to nothing, and add no GL work to the next draw), and buffer locks with the upload
// their unlock makes. Runs on SDL's offscreen driver when there is no display.
//
// GL runs behind the caller: a call returns once its work is queued. A benchmark named ...Submit
// times that hand-over, the cost to the calling thread; one named ...Finished waits with glFinish
// inside the timed region, so it includes the rendering itself (llvmpipe's threads on a machine
// without a GPU). Setters and locks hand GL nothing to render, so they are not split.

#include "platform/d3d9/D3D9.h"
#include "platform/gl/device/BackBufferImage.h"
#include "platform/gl/device/GLDevice.h"
#include "platform/gl/render/FixedFunctionRenderer.h"
#include "platform/gl/render/GL.h"
#include "support/GLTestDevice.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
struct ColorVertex
{
    float x, y, z;
    D3DCOLOR color;
};
constexpr DWORD kColorVertexFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// One window, Direct3D object and device for the whole run, with a back buffer of the size the
// viewer's window has.
IDirect3DDevice9* SharedDevice()
{
    static GLTestDevice gl(800, 600);
    static const HRESULT created =
        gl.Ready() ? gl.CreateDevice(D3DFMT_D24S8, D3DCREATE_MIXED_VERTEXPROCESSING) : D3DERR_NOTAVAILABLE;
    return SUCCEEDED(created) ? gl.Device() : nullptr;
}

IDirect3DDevice9* DeviceOrSkip(benchmark::State& state)
{
    IDirect3DDevice9* device = SharedDevice();
    if (!device)
        state.SkipWithError("no GL device");
    return device;
}

const GLRendererStats* StatsOf(IDirect3DDevice9* device)
{
    return static_cast<GLDevice*>(device)->RendererStats();
}

// A whole empty frame, rendered: clear, scene, present, and the wait for GL to finish it.
void BM_ClearPresentFinished(benchmark::State& state)
{
    IDirect3DDevice9* device = DeviceOrSkip(state);
    if (!device)
        return;
    for (auto _ : state)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x0079D3FF, 1.0f, 0);
        device->BeginScene();
        device->EndScene();
        benchmark::DoNotOptimize(device->Present(nullptr, nullptr, nullptr, nullptr));
        glFinish();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ClearPresentFinished)->Unit(benchmark::kMillisecond)->UseRealTime();

// The clear of colour and depth, the part of a frame the device itself drives: handed over, and
// done. The submit run waits for its queued clears after the timed loop.
void BM_ClearSubmit(benchmark::State& state)
{
    IDirect3DDevice9* device = DeviceOrSkip(state);
    if (!device)
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0));
    glFinish();
}
BENCHMARK(BM_ClearSubmit)->Unit(benchmark::kMicrosecond);

void BM_ClearFinished(benchmark::State& state)
{
    IDirect3DDevice9* device = DeviceOrSkip(state);
    if (!device)
        return;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0));
        glFinish();
    }
}
BENCHMARK(BM_ClearFinished)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Arg 0: the same value every time; 1: alternating values.
void BM_SetRenderState(benchmark::State& state)
{
    IDirect3DDevice9* device = DeviceOrSkip(state);
    if (!device)
        return;
    const bool alternate = state.range(0) != 0;
    DWORD value = D3DCULL_CCW;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(device->SetRenderState(D3DRS_CULLMODE, value));
        if (alternate)
            value = value == D3DCULL_CCW ? D3DCULL_CW : D3DCULL_CCW;
    }
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}
BENCHMARK(BM_SetRenderState)->ArgName("changing")->Arg(0)->Arg(1);

void BM_SetSamplerState(benchmark::State& state)
{
    IDirect3DDevice9* device = DeviceOrSkip(state);
    if (!device)
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR));
}
BENCHMARK(BM_SetSamplerState);

void BM_SetTransform(benchmark::State& state)
{
    IDirect3DDevice9* device = DeviceOrSkip(state);
    if (!device)
        return;
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 1.0f, 2.0f, 3.0f);
    for (auto _ : state)
        benchmark::DoNotOptimize(device->SetTransform(D3DTS_WORLD, &world));
}
BENCHMARK(BM_SetTransform);

// A state set before each of a run of small draws: with the same value the renderer issues no GL
// call for it; alternating cull modes costs a glCullFace or glFrontFace per draw. Counts the GL
// calls per draw. The submit run hands the draws over; the finished one waits for each.
template <bool kFinished> void BM_StateThenDraw(benchmark::State& state)
{
    IDirect3DDevice9* device = DeviceOrSkip(state);
    if (!device)
        return;
    const bool alternate = state.range(0) != 0;
    const ColorVertex vertices[3] = {
        {-1, 1, 0.5f, 0xFFFFFFFF}, {-0.99f, 1, 0.5f, 0xFFFFFFFF}, {-1, 0.99f, 0.5f, 0xFFFFFFFF}};
    RefPtr<IDirect3DVertexBuffer9> buffer;
    if (FAILED(device->CreateVertexBuffer(sizeof vertices, D3DUSAGE_WRITEONLY, kColorVertexFvf,
                                          D3DPOOL_MANAGED, buffer.Receive(), nullptr)))
    {
        state.SkipWithError("no vertex buffer");
        return;
    }
    void* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, vertices, sizeof vertices);
    buffer->Unlock();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetFVF(kColorVertexFvf);
    device->SetStreamSource(0, buffer.Get(), 0, sizeof(ColorVertex));
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
    glFinish();
    const UINT64 callsBefore = StatsOf(device) ? StatsOf(device)->glCalls : 0;
    DWORD value = D3DCULL_NONE;
    for (auto _ : state)
    {
        device->SetRenderState(D3DRS_CULLMODE, value);
        benchmark::DoNotOptimize(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));
        if (kFinished)
            glFinish();
        if (alternate)
            value = value == D3DCULL_NONE ? D3DCULL_CW : D3DCULL_NONE;
    }
    glFinish();
    if (StatsOf(device))
        state.counters["GL calls/draw"] =
            double(StatsOf(device)->glCalls - callsBefore) / double(std::max<int64_t>(state.iterations(), 1));
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->Present(nullptr, nullptr, nullptr, nullptr);
}
BENCHMARK(BM_StateThenDraw<false>)->Name("BM_StateThenDrawSubmit")->ArgName("changing")->Arg(0)->Arg(1);
BENCHMARK(BM_StateThenDraw<true>)
    ->Name("BM_StateThenDrawFinished")
    ->ArgName("changing")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime();

// Lock the whole buffer, write it, unlock (which uploads it). Arg: bytes.
void BM_VertexBufferLockUnlock(benchmark::State& state)
{
    IDirect3DDevice9* device = DeviceOrSkip(state);
    if (!device)
        return;
    const UINT size = UINT(state.range(0));
    IDirect3DVertexBuffer9* buffer = nullptr;
    device->CreateVertexBuffer(size, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &buffer,
                               nullptr);
    std::vector<BYTE> source(size, 0x5A);
    for (auto _ : state)
    {
        void* data = nullptr;
        buffer->Lock(0, 0, &data, D3DLOCK_DISCARD);
        std::memcpy(data, source.data(), size);
        buffer->Unlock();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    buffer->Release();
}
BENCHMARK(BM_VertexBufferLockUnlock)->Arg(64)->Arg(4 << 10)->Arg(256 << 10);

// A quarter of the buffer, in its middle, which uploads only that range.
void BM_VertexBufferPartialLock(benchmark::State& state)
{
    IDirect3DDevice9* device = DeviceOrSkip(state);
    if (!device)
        return;
    constexpr UINT kSize = 256 << 10;
    IDirect3DVertexBuffer9* buffer = nullptr;
    device->CreateVertexBuffer(kSize, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &buffer, nullptr);
    for (auto _ : state)
    {
        void* data = nullptr;
        buffer->Lock(kSize / 4, kSize / 4, &data, 0);
        std::memset(data, 0x5A, kSize / 4);
        buffer->Unlock();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (kSize / 4));
    buffer->Release();
}
BENCHMARK(BM_VertexBufferPartialLock);

// Index buffers also note the largest index written, so draws can be checked against it.
void BM_IndexBufferLockUnlock(benchmark::State& state)
{
    IDirect3DDevice9* device = DeviceOrSkip(state);
    if (!device)
        return;
    const UINT count = UINT(state.range(0));
    IDirect3DIndexBuffer9* buffer = nullptr;
    device->CreateIndexBuffer(count * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &buffer,
                              nullptr);
    std::vector<WORD> source(count);
    for (UINT i = 0; i < count; ++i)
        source[i] = WORD(i % 60000);
    for (auto _ : state)
    {
        void* data = nullptr;
        buffer->Lock(0, 0, &data, 0);
        std::memcpy(data, source.data(), count * 2);
        buffer->Unlock();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    buffer->Release();
}
BENCHMARK(BM_IndexBufferLockUnlock)->Arg(96)->Arg(6 << 10)->Arg(96 << 10);

// A read-only lock uploads nothing.
void BM_ReadOnlyLock(benchmark::State& state)
{
    IDirect3DDevice9* device = DeviceOrSkip(state);
    if (!device)
        return;
    IDirect3DVertexBuffer9* buffer = nullptr;
    device->CreateVertexBuffer(4 << 10, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr);
    for (auto _ : state)
    {
        void* data = nullptr;
        buffer->Lock(0, 0, &data, D3DLOCK_READONLY);
        benchmark::DoNotOptimize(data);
        buffer->Unlock();
    }
    buffer->Release();
}
BENCHMARK(BM_ReadOnlyLock);
} // namespace
