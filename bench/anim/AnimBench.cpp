// Sampling one long track forward a frame at a time: the wrapper's resumed search against the
// keyframed set's binary search over the same keys, and the allocations of a controller's
// steady-state AdvanceTime.

#include "model/AnimationSetWrapper.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr double kTicksPerSecond = 4800.0;
constexpr float kTicksPerKey = 160.0f; // 30 keys a second
constexpr double kFrameSeconds = 1.0 / 60.0;

// One animation with `keyCount` scale, rotation and translation keys.
ID3DXKeyframedAnimationSet* MakeLongTrack(int keyCount)
{
    ID3DXKeyframedAnimationSet* set = nullptr;
    D3DXCreateKeyframedAnimationSet("Long", kTicksPerSecond, D3DXPLAY_LOOP, 1, 0, nullptr, &set);
    std::vector<D3DXKEY_VECTOR3> scales(keyCount), translations(keyCount);
    std::vector<D3DXKEY_QUATERNION> rotations(keyCount);
    const D3DXVECTOR3 axis(0.3f, 1.0f, 0.2f);
    for (int i = 0; i < keyCount; ++i)
    {
        const float time = float(i) * kTicksPerKey;
        scales[i] = {time, {1.0f + 0.01f * float(i % 10), 1.0f, 1.0f}};
        translations[i] = {time, {float(i % 17), 0.5f * float(i % 5), 0.0f}};
        D3DXQUATERNION q;
        D3DXQuaternionRotationAxis(&q, &axis, 0.05f * float(i % 40));
        rotations[i] = {time, {-q.x, -q.y, -q.z, q.w}};
    }
    set->RegisterAnimationSRTKeys("Bone", keyCount, keyCount, keyCount, scales.data(), rotations.data(),
                                  translations.data(), nullptr);
    return set;
}

// One sample per iteration (so the time column is the cost of one sample), moving a frame
// forward and looping at the period's end. The position stays within one period so that fmod
// of an ever larger position does not hide the cost of the search.
void SampleForward(benchmark::State& state, ID3DXAnimationSet* set)
{
    const double period = set->GetPeriod();
    double position = 0.0;
    D3DXVECTOR3 scale, translation;
    D3DXQUATERNION rotation;
    for (auto _ : state)
    {
        position += kFrameSeconds;
        if (position >= period)
            position -= period;
        set->GetSRT(set->GetPeriodicPosition(position), 0, &scale, &rotation, &translation);
        benchmark::DoNotOptimize(rotation);
    }
    state.counters["keys"] = double(state.range(0));
}

void BM_WrapperForward(benchmark::State& state)
{
    ID3DXKeyframedAnimationSet* source = MakeLongTrack(int(state.range(0)));
    AnimationSetWrapper* wrapper = nullptr;
    AnimationSetWrapper::Create(source, &wrapper);
    SampleForward(state, wrapper);
    wrapper->Release();
    source->Release();
}

void BM_BinarySearchForward(benchmark::State& state)
{
    ID3DXKeyframedAnimationSet* set = MakeLongTrack(int(state.range(0)));
    SampleForward(state, set);
    set->Release();
}

// A sway-sized controller: 200 frames of one wrapped set, advanced a frame at a time.
void BM_ControllerAdvance(benchmark::State& state)
{
    constexpr int kFrames = 200;
    ID3DXAnimationController* controller = nullptr;
    D3DXCreateAnimationController(kFrames, 1, 2, 30, &controller);
    ID3DXKeyframedAnimationSet* source = nullptr;
    D3DXCreateKeyframedAnimationSet("SwaySet", 60.0, D3DXPLAY_LOOP, kFrames, 0, nullptr, &source);
    std::vector<D3DXMATRIX> matrices(kFrames);
    std::vector<D3DXKEY_QUATERNION> rotations(20);
    for (int i = 0; i < 20; ++i)
        rotations[i] = {float(i) * 31.578947f, {0.01f * float(i % 19), 0.0f, 0.0f, 1.0f}};
    const D3DXKEY_VECTOR3 translations[] = {{0, {0, 1, 0}}, {600, {0, 1, 0}}};
    for (int f = 0; f < kFrames; ++f)
    {
        const std::string name = "Branch_" + std::to_string(f);
        controller->RegisterAnimationOutput(name.c_str(), &matrices[f], nullptr, nullptr, nullptr);
        source->RegisterAnimationSRTKeys(name.c_str(), 0, 20, 2, nullptr, rotations.data(), translations,
                                         nullptr);
    }
    AnimationSetWrapper* wrapper = nullptr;
    AnimationSetWrapper::Create(source, &wrapper);
    controller->RegisterAnimationSet(wrapper);
    controller->SetTrackAnimationSet(0, wrapper);
    controller->AdvanceTime(0.0, nullptr); // binds the outputs

    const AllocationCounter allocations;
    for (auto _ : state)
        controller->AdvanceTime(kFrameSeconds, nullptr);
    state.counters["allocations_per_advance"] =
        double(allocations.Count()) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["frames"] = kFrames;

    wrapper->Release();
    source->Release();
    controller->Release();
}
} // namespace

BENCHMARK(BM_WrapperForward)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_BinarySearchForward)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_ControllerAdvance);
