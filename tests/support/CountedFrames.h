#pragma once
// The steady-frame benchmark loop the scene, model and tree benchmarks share. Link
// vl_test_allocations: the count comes from its replaced allocation functions.

#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

// Runs `frame` three times first, so walk stacks and wrapped tracks reach their size, then once
// per iteration, and reports the heap allocations of the timed frames per frame as
// "allocations_per_frame".
template <class Frame> void RunCountedFrames(benchmark::State& state, Frame&& frame)
{
    for (int i = 0; i < 3; ++i)
        frame();
    const AllocationCounter allocations;
    for (auto _ : state)
    {
        frame();
        benchmark::ClobberMemory();
    }
    state.counters["allocations_per_frame"] = double(allocations.Count()) / double(state.iterations());
}
