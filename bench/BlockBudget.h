#pragma once
// The block loop of the module benchmarks: each iteration runs `change` (when given) outside the
// allocation count, then `block` (the module's update and one block) inside it. Reports "budget%",
// the share of the block's real-time budget one block takes, in percent (the library prints it with
// an "s"), and "allocs/block". Include it in one file of a benchmark program (it brings CountingNew.h).
#include "bench/CountingNew.h"

#include <benchmark/benchmark.h>

#include <functional>

inline void runCountedBlocks (benchmark::State& state, int blockSize, double sampleRate,
                              const std::function<void (int)>& change, const std::function<void()>& block)
{
    long allocations = 0;
    int i = 0;
    for (auto _ : state)
    {
        if (change)
            change (i++);
        bench_allocations::count = 0;
        bench_allocations::counting = true;
        block();
        bench_allocations::counting = false;
        allocations += bench_allocations::count;
    }
    state.counters["budget%"] = benchmark::Counter (blockSize / sampleRate / 100.0,
                                                    benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs/block"] = benchmark::Counter ((double) allocations, benchmark::Counter::kAvgIterations);
}
