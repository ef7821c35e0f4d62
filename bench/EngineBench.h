#pragma once
// The whole engine built from the embedded algorithm, every channel oscillating and following the
// audio (sound-to-light), driven with a stereo signal in 64-sample blocks at 48 kHz. Counters:
//   "realtime"     how many times faster than real time one block runs (goal: at least 200 at 16
//                  universes, i.e. under 0.5 % of a core);
//   "allocs/block" heap allocations per block on the audio path after one second of warm-up
//                  (goal: 0).
// The universe count belongs to the process (the channel arrays are process-wide), so each count is
// a program of its own that includes this header once.
#include "support/EngineHost.h"

#if __has_include("lighting/DmxUniverse.h")
#include "lighting/DmxUniverse.h"
#define PELLARO_BENCH_HAS_UNIVERSE 1
#else
#define PELLARO_BENCH_HAS_UNIVERSE 0
#endif

#include "bench/CountingNew.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace engine_bench
{
constexpr double sampleRate = 48000.0;
constexpr int block = EngineHost::kSubBlock;

// Every channel oscillates (sine) and follows one of the four sound-to-light bands.
inline void lightEveryChannel (EngineHost& host)
{
#if PELLARO_BENCH_HAS_UNIVERSE
    if (auto* universe = dynamic_cast<DmxUniverse*> (host.findModule (EngineHost::kUniverseId)))
        for (int i = 0; i < universe->numChannels(); ++i)
        {
            universe->setModType (i, 1);
            universe->changeFollower (i, [i] (StlFollower& f) {
                f.gain = 1.0f;
                f.band = i % 4;
            });
        }
#else
    (void) host;
#endif
}

inline void skip (benchmark::State& state, const std::string& why)
{
    static std::string message;
    message = why;
    state.SkipWithError (message.c_str());
    for (auto _ : state)
    {
    }
}

// The library calls the benchmark function several times; the engine is built once per program.
struct Engine
{
    explicit Engine (int universes) : host (universes)
    {
        loaded = host.load();
        if (! loaded)
            return;
        host.prepare (sampleRate);
        lightEveryChannel (host);
        signal.resize ((size_t) sampleRate);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] = 0.5f * (float) (std::sin (2.0 * M_PI * 80.0 * (double) i / sampleRate)
                                        + std::sin (2.0 * M_PI * 3000.0 * (double) i / sampleRate));
        for (int i = 0; i < (int) sampleRate / block; ++i) // one second of warm-up
            nextBlock();
        host.advanceMessageTime (1000);
    }

    // One second of signal holds a whole number of blocks, so a block never straddles its end.
    void nextBlock()
    {
        std::copy_n (signal.begin() + (std::ptrdiff_t) pos, block, left.begin());
        std::copy_n (signal.begin() + (std::ptrdiff_t) pos, block, right.begin());
        pos += block;
        if (pos + block > signal.size())
            pos = 0;
        host.process (left.data(), right.data(), block);
    }

    EngineHost host;
    bool loaded = false;
    std::vector<float> signal, left = std::vector<float> (block), right = std::vector<float> (block);
    size_t pos = 0;
};

// prepare, when given, runs once after the engine is built (on the thread that built it).
inline void runEngine (benchmark::State& state, int universes, void (*prepare)() = nullptr)
{
    const auto missing = EngineHost::missingModules (EngineHost::embeddedAlgorithm());
    if (! PELLARO_HAS_ALGORITHM_LOADER)
        return skip (state, "needs the algorithm loader");
    if (! missing.empty())
        return skip (state, "needs the modules " + EngineHost::describe (missing));
    static Engine engine (universes);
    if (! engine.loaded)
        return skip (state, engine.host.error());
    static const bool prepared = prepare != nullptr ? (prepare(), true) : false;
    (void) prepared;

    bench_allocations::arm();
    for (auto _ : state)
    {
        engine.nextBlock();
        benchmark::DoNotOptimize (engine.left.data());
    }
    bench_allocations::disarm();
    const auto allocated = bench_allocations::count.load();
    state.counters["realtime"] = benchmark::Counter (block / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["allocs/block"] = benchmark::Counter ((double) allocated / (double) state.iterations());
    state.counters["universes"] = universes;
}
} // namespace engine_bench
