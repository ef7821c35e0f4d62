// The audio callback's stages (transport, 64-sample audio pass, MIDI stage) over a root graph whose
// input end feeds its output end, at host block sizes 32 to 4096. Reports the real-time factor
// (seconds of audio per second of processing) and the allocations per call, and the cost of the
// check for non-finite samples that ends each pass as a share of a 64-sample block.
#include "bench/CountingNew.h"
#include "framework/graph/CompoundModule.h"
#include "framework/graph/HostInfo.h"
#include "framework/graph/Terminator.h"
#include "services/AudioPass.h"
#include "services/MidiStage.h"

#include <benchmark/benchmark.h>

#include <cmath>

static void processBlock (benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    const int n = (int) state.range (0);
    CompoundModule root ("Pellaro", 44100, nullptr, true);
    auto* in = static_cast<TerminatorS*> (root.addModule (0));
    auto* out = static_cast<TerminatorS*> (root.addModule (1));
    in->outPin->connectTo (out->inPin);

    AudioPass pass;
    MidiStage midiStage;
    const MidiSettings settings;
    pass.prepare (root, sampleRate, n);
    juce::AudioBuffer<float> buffer (2, n);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    juce::AudioPlayHead::PositionInfo position;
    position.setBpm (120.0);
    position.setIsPlaying (true);

    // The first call starts the FIFO; count from the second.
    pass.process (root, buffer.getArrayOfWritePointers(), 2, n);
    bench_allocations::arm();
    for (auto _ : state)
    {
        const uint8_t cc[] = { 0xB0, 7, 64 };
        midi.addEvent (cc, 3, 0);
        applyTransport (*root.hostInfo, position, sampleRate);
        pass.process (root, buffer.getArrayOfWritePointers(), 2, n);
        midiStage.process (root, midi, n, false, settings);
        benchmark::ClobberMemory();
    }
    bench_allocations::disarm();
    state.counters["rt_factor"] = benchmark::Counter ((double) state.iterations() * n / sampleRate, benchmark::Counter::kIsRate);
    state.counters["allocs_per_call"] = (double) bench_allocations::count.load() / (double) state.iterations();
}
BENCHMARK (processBlock)->RangeMultiplier (2)->Range (32, 4096);

// The check for NaN and infinity that ends every audio pass, on a 64-sample stereo block. Reports its
// share of that block's real time at 48 kHz (64 / 48000 s) in percent (the library prints it with an
// "s" and a prefix: 5.2ms is 0.0052 %): the goal is below 1 %.
static void nonFiniteCheck (benchmark::State& state)
{
    constexpr int n = 64;
    constexpr double blockSeconds = n / 48000.0;
    float left[n], right[n];
    for (int i = 0; i < n; ++i)
        left[i] = right[i] = 0.25f * (float) std::sin (0.1 * i);
    const float* channels[] = { left, right };
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (channels);
        bool found = AudioPass::holdsNonFinite (channels, 2, n);
        benchmark::DoNotOptimize (found);
    }
    state.counters["budget_percent"] = benchmark::Counter ((double) state.iterations() * blockSeconds / 100.0,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (nonFiniteCheck);
