#pragma once
// Heap bytes one module of the factory takes when it is made (pins, parameters, buffers), as the
// "bytes" counter. Large blocks that the allocator maps on their own count too.

#include "BlockBudget.h"

#include "framework/graph/CompoundModule.h"
#include "framework/graph/DspModuleFactory.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <memory>

namespace blockbudget
{
inline size_t heapInUse()
{
    const auto m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

inline void bytesPerInstance (benchmark::State& state, int32_t id)
{
    CompoundModule root { "Pellaro", (int) sampleRate, nullptr, true };
    double bytes = 0.0;
    for (auto _ : state)
    {
        const auto before = heapInUse();
        std::unique_ptr<ADspModule> m (DspModuleFactory::createModule (&root, id, (unsigned) sampleRate));
        bytes = (double) (heapInUse() - before);
        benchmark::DoNotOptimize (m.get());
    }
    state.counters["bytes"] = bytes;
}
} // namespace blockbudget
