#include "framework/graph/GlobalClock.h"
#include "lighting/DmxModules.h"
#include "tests/support/AllocationCounter.h"
#include "video/SpaceFx.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

// The universe's audio-thread work at 16 universes with every channel's oscillator and follower
// running. Goal: an engine tick under 200 us (under 1 % of its 25 ms period) and no allocation.
namespace
{
struct BusyEngine
{
    explicit BusyEngine (bool syncToClock = true)
    {
        oscillatorClock.useSyncToClock = syncToClock;
        universe = std::make_unique<DmxUniverse> (DmxUniverse::kModuleId, "DMX Univ", 44100.0, &root,
                                                  DmxUniverseServices { &arrays, nullptr, &fx });
        for (int i = 0; i < universe->numChannels(); ++i)
        {
            universe->setModType (i, 1 + i % 5);
            universe->changeFollower (i, [i] (StlFollower& f) {
                f.gain = 1.0f;
                f.band = i % 4;
            });
            universe->channels[(size_t) i]->setVal (0.5f, obsValueChanged);
        }
        for (int s = 0; s < 64; ++s)
            left[s] = right[s] = (float) std::sin (2.0 * std::numbers::pi * 60.0 * s / 44100.0);
    }

    CompoundModule root { "Pellaro", 44100, nullptr, true };
    DmxChannelArrays arrays { 16 };
    SpaceFx fx;
    std::unique_ptr<DmxUniverse> universe;
    float left[64], right[64];
};

// state.range (0): 1 = the oscillators are put in step with the global clock on every tick (the
// default setting), 0 = they run free.
void BM_EngineTick (benchmark::State& state)
{
    BusyEngine e (state.range (0) != 0);
    auto& u = *e.universe;
    int allocations = 0;
    for (auto _ : state)
    {
        // The timer takes the previous tick's changes first, as it does between two ticks.
        state.PauseTiming();
        for (int k = 0; k < 3; ++k)
            u.timerCallback();
        clockInst->advance (1102);
        u.tickAccumulator = u.tickInterval;   // the next module tick runs an engine tick
        state.ResumeTiming();
        allocation::Counter counter;
        u.tick (0);
        allocations += counter.allocations();
    }
    state.counters["allocations"] = allocations;
}
BENCHMARK (BM_EngineTick)->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond);

// The timer pass that hands one engine tick's changes (every channel's) on to the driver's values,
// on the message thread every 24 ms.
void BM_TimerPass (benchmark::State& state)
{
    BusyEngine e;
    auto& u = *e.universe;
    for (auto _ : state)
    {
        state.PauseTiming();
        clockInst->advance (1102);
        u.tickAccumulator = u.tickInterval;
        u.tick (0);
        state.ResumeTiming();
        for (int k = 0; k < 3; ++k)
            u.timerCallback();
    }
}
BENCHMARK (BM_TimerPass)->Unit (benchmark::kMicrosecond);

// One 64-sample sub-block as the root runs it: module tick, then the audio through the band
// filters; an engine tick falls on every 17th or 18th block.
void BM_SubBlock (benchmark::State& state)
{
    BusyEngine e;
    auto& u = *e.universe;
    int allocations = 0;
    for (auto _ : state)
    {
        clockInst->advance (64);
        allocation::Counter counter;
        u.tick (64);
        u.process2 (e.left, e.right, 64, 0, false);
        allocations += counter.allocations();
    }
    state.counters["allocations"] = allocations;
}
BENCHMARK (BM_SubBlock)->Unit (benchmark::kMicrosecond);
} // namespace
