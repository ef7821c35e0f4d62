// processBlock of the whole plug-in, the way a host calls it: the processor built from the
// embedded algorithm and preferences, stereo audio with a controller message per block, at host
// block sizes 32 to 4096 and 48 kHz. Counters:
//   "rt_factor"        seconds of audio per second of processing;
//   "allocs_per_call"  heap allocations per call after the first (goal: 0).
#include <juce_audio_processors/juce_audio_processors.h>

#include "bench/CountingNew.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

static void pluginProcessBlock (benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    const int n = (int) state.range (0);
    PluginAudioProcessor processor;
    if (processor.getRootModule() == nullptr)
    {
        state.SkipWithError ("the embedded algorithm did not load");
        return;
    }
    processor.prepareToPlay (sampleRate, n);

    juce::AudioBuffer<float> buffer (2, n);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    int position = 0;
    const auto fill = [&] {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, 0.5f * std::sin (0.0523f * (float) (position + i)));
        position += n;
    };

    fill();
    processor.processBlock (buffer, midi); // the first call starts the FIFO
    bench_allocations::count = 0;
    bench_allocations::counting = true;
    for (auto _ : state)
    {
        fill();
        const uint8_t cc[] = { 0xB0, 7, 64 };
        midi.addEvent (cc, 3, 0);
        processor.processBlock (buffer, midi);
        benchmark::ClobberMemory();
    }
    bench_allocations::counting = false;
    processor.releaseResources();
    state.counters["rt_factor"] = benchmark::Counter ((double) state.iterations() * n / sampleRate, benchmark::Counter::kIsRate);
    state.counters["allocs_per_call"] = (double) bench_allocations::count.load() / (double) state.iterations();
}
BENCHMARK (pluginProcessBlock)->RangeMultiplier (2)->Range (32, 4096);

int main (int argc, char** argv)
{
    // The settings and the public folder of a scratch home: the benchmark reads and writes nothing
    // of the user's.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("pellaro-bench-" + juce::Uuid().toString());
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("PELLARO_PUBLIC_DIR", home.getChildFile ("public").getFullPathName().toRawUTF8(), 1);
    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize (&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    home.deleteRecursively();
    return 0;
}
