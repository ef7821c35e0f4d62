#pragma once
// The block loop of the module benchmarks: each iteration runs `change` (when given) outside the
// allocation count, then `block` (the module's update and one block) inside it. Reports "budget%"
// (bench/BlockBudget.h) and "allocs/block". Include it in one file of a benchmark program (it brings
// CountingNew.h).
#include "bench/BlockBudget.h"
#include "bench/CountingNew.h"

#include <functional>

inline void runCountedBlocks (benchmark::State& state, const std::function<void (int)>& change,
                              const std::function<void()>& block)
{
    long allocations = 0;
    int i = 0;
    for (auto _ : state)
    {
        if (change)
            change (i++);
        bench_allocations::arm();
        block();
        bench_allocations::disarm();
        allocations += bench_allocations::count;
    }
    state.counters["budget%"] = blockbudget::budget();
    state.counters["allocs/block"] = benchmark::Counter ((double) allocations, benchmark::Counter::kAvgIterations);
}
