// The per-frame arithmetic of the application spine: the matrix products and inverses every
// camera and bone update makes, and one tick of the frame timer, on the system clock and on a
// clock that costs nothing, so the timer's own work shows apart from reading the clock.

#include "platform/core/D3DXMath.h"
#include "support/SteadyCounter.h"
#include "timer/FrameTimer.h"

#include <benchmark/benchmark.h>

namespace
{
D3DXMATRIX SampleMatrix(float angle)
{
    D3DXMATRIX rotation, translation, product;
    D3DXMatrixRotationYawPitchRoll(&rotation, angle, angle * 0.5f, angle * 0.25f);
    D3DXMatrixTranslation(&translation, 1.5f, -2.0f, 3.25f);
    D3DXMatrixMultiply(&product, &rotation, &translation);
    return product;
}

void MatrixMultiply(benchmark::State& state)
{
    D3DXMATRIX a = SampleMatrix(0.3f);
    const D3DXMATRIX b = SampleMatrix(1.1f);
    for (auto _ : state)
    {
        D3DXMATRIX out;
        benchmark::DoNotOptimize(D3DXMatrixMultiply(&out, &a, &b));
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MatrixMultiply);

void MatrixInverse(benchmark::State& state)
{
    const D3DXMATRIX m = SampleMatrix(0.7f);
    for (auto _ : state)
    {
        D3DXMATRIX out;
        float determinant = 0.0f;
        benchmark::DoNotOptimize(D3DXMatrixInverse(&out, &determinant, &m));
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MatrixInverse);

void MatrixInverseSingular(benchmark::State& state)
{
    D3DXMATRIX m = SampleMatrix(0.7f);
    m._31 = m._21; // two equal rows of the upper part make the matrix singular
    m._32 = m._22;
    m._33 = m._23;
    m._34 = m._24;
    for (auto _ : state)
    {
        D3DXMATRIX out;
        benchmark::DoNotOptimize(D3DXMatrixInverse(&out, nullptr, &m));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MatrixInverseSingular);

void TimerTickSystemClock(benchmark::State& state)
{
    FrameTimer timer;
    for (auto _ : state)
    {
        timer.Tick(0.0f);
        benchmark::DoNotOptimize(timer.GetElapsedTime());
    }
}
BENCHMARK(TimerTickSystemClock);

void TimerTickFullAverage(benchmark::State& state)
{
    SteadyCounter counter;
    FrameTimer timer(counter);
    for (int frame = 0; frame < 60; ++frame)
        timer.Tick(0.0f);
    for (auto _ : state)
    {
        timer.Tick(0.0f);
        benchmark::DoNotOptimize(timer.GetElapsedTime());
    }
}
BENCHMARK(TimerTickFullAverage);
} // namespace
