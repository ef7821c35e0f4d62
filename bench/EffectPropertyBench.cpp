// One frame of the effect properties of a 50-circle scene: every shape and modifier ticked with the
// frame's audio update, then every property evaluated, as a render pass does (goal under 1 ms, 0
// allocations, counted with bench/CountingNew.h). Also the heap one circle takes.
#include "bench/CountingNew.h"
#include "framework/graph/GlobalClock.h"
#include "lighting/DmxUniverse.h"
#include "video/FxCircle.h"
#include "video/FxLocks.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <vector>

namespace
{
constexpr int shapeCount = 50;

// Oscillators and triggers on a share of the properties, as a busy scene has them.
std::vector<std::unique_ptr<FxCircle>> scene()
{
    std::vector<std::unique_ptr<FxCircle>> shapes;
    for (int i = 0; i < shapeCount; ++i)
    {
        auto c = std::make_unique<FxCircle>();
        c->size->setOscType (1 + i % 5);
        c->shape->setOscSpeed ((float) (i % 21));
        c->colour.hueA->setOscType (2);
        c->tree.setProperty ("opacity-satype", 1 + i % 4, nullptr);
        shapes.push_back (std::move (c));
    }
    return shapes;
}

template <class Visit>
void everyProperty (FxShape& s, Visit&& visit)
{
    for (const FxAudioTracker* t : std::initializer_list<const FxAudioTracker*> { &s, &s.rotator, &s.scroller, &s.trails,
                                                                                 &s.colour })
        for (const auto& p : t->properties())
            visit (*p);
}
} // namespace

static void BM_EffectPropertiesFrame (benchmark::State& state)
{
    auto shapes = scene();
    const float levels[4] = { 0.2f, 0.7f, 0.4f, 0.1f };
    long allocations = 0;
    float sum = 0.0f;
    for (auto _ : state)
    {
        bench_allocations::arm();
        {
            const juce::ScopedLock sl (loadingCritSect);
            clockInst->advance (1764);
            for (auto& s : shapes)
            {
                tickShape (*s, levels, 40.0f);
                everyProperty (*s, [&sum] (const FxProperty& p) { sum += p.getValueWithMods(); });
            }
        }
        bench_allocations::disarm();
        allocations += bench_allocations::count;
    }
    benchmark::DoNotOptimize (sum);
    state.counters["allocs/frame"] = benchmark::Counter ((double) allocations, benchmark::Counter::kAvgIterations);
}

// Heap taken by one circle with its modifiers and its 25 properties.
static void BM_EffectCircleBytes (benchmark::State& state)
{
    double bytes = 0.0;
    for (auto _ : state)
    {
        const auto before = mallinfo2().uordblks;
        auto c = std::make_unique<FxCircle>();
        bytes = (double) (mallinfo2().uordblks - before);
        benchmark::DoNotOptimize (c.get());
    }
    state.counters["bytes_per_shape"] = bytes;
}

BENCHMARK (BM_EffectPropertiesFrame)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EffectCircleBytes);
