// The pad sampler's tick with 16, 64 and 256 sounding voices: at rate 1 (frames copied), at rate
// 1.37 (interpolated) and filtered (rate 1, a low-pass per voice). "budget%" is one 64-sample
// block's share of its real-time budget at 44.1 kHz (1.45 ms), printed with an "s"; goal: 256
// unfiltered voices at rate 1.37 under 25 %. "allocs/block" counts heap allocations per block with
// bursts of note-ons (goal 0). SamplerInstanceBytes reports the heap one module takes.
#include "bench/CountingNew.h"
#include "framework/graph/CompoundModule.h"
#include "modules/sampler/MmSampler.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <malloc.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double kHostRate = 44100.0;

// Ten seconds of a stereo sine at the file rates the cases need, removed at exit.
struct Samples
{
    Samples()
    {
        folder.createDirectory();
        for (const int rate : { 44100, 60417 })
        {
            juce::AudioBuffer<float> audio (2, rate * 10);
            for (int i = 0; i < audio.getNumSamples(); ++i)
                for (int c = 0; c < 2; ++c)
                    audio.setSample (c, i, 0.3f * (float) std::sin (0.02 * i + c));
            const auto file = folder.getChildFile (juce::String (rate) + ".wav");
            std::unique_ptr<juce::AudioFormatWriter> writer (
                juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (file), rate, 2, 16, {}, 0));
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }
        std::string ignored;
        DiskImageStore::instance (ignored);
    }
    ~Samples() { folder.deleteRecursively(); }

    std::string path (int rate) const { return folder.getChildFile (juce::String (rate) + ".wav").getFullPathName().toStdString(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("pellaro-sampler-bench", {}, false);
};

const Samples& samples()
{
    static Samples s;
    return s;
}

// args: voices, case (0 rate 1, 1 rate 1.37, 2 filtered), note-on bursts (every 64 blocks, 8 notes:
// the voice count then climbs to the pool's size, where the oldest voices are taken over)
void tick (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    const int mode = (int) state.range (1);
    const bool bursts = state.range (2) != 0;
    CompoundModule root ("Pellaro", kHostRate, nullptr, true);
    auto* sampler = new MmSampler ("MmSampler", kHostRate, &root);
    root.registerModule (sampler);
    for (int p = 0; p < 16; ++p)
    {
        sampler->library->loadLibrarySample (loadFromDisk, p, samples().path (mode == 1 ? 60417 : 44100), 0, 127, -1, -1);
        auto& pad = *sampler->pads[(size_t) p];
        pad.layers.emplace_back();
        pad.note = p;   // in place of the pipe map's notes
        pad.trigger = MmPadParam::oneShot;
        pad.releaseMs = 0.0f;
        pad.filterModeIndex = mode == 2 ? 1 : 0;
        pad.cutoff = 2000.0f;
        pad.output = p;
    }
    int next = 0;
    auto fill = [&] {
        while (sampler->soundingVoices() + sampler->queuedVoices() < voices)
            sampler->processMidiMessage (0x90, (uint8_t) (next++ % 16), 100, 0, false);
    };
    fill();
    sampler->tick (64);
    long blocks = 0;
    bench_allocations::arm();
    for (auto _ : state)
    {
        if (bursts && ++blocks % 64 == 0)
            for (int k = 0; k < 8; ++k)   // a burst of note-ons, the oldest voices taken over
                sampler->processMidiMessage (0x90, (uint8_t) (k % 16), 100, (uint32_t) k, false);
        fill();
        sampler->tick (64);
    }
    bench_allocations::disarm();
    state.counters["allocs/block"] = (double) bench_allocations::count.load() / (double) state.iterations();
    state.counters["budget%"] = benchmark::Counter (64.0 / kHostRate / 100.0,
                                                    benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel ((juce::String (mode == 0 ? "rate 1" : mode == 1 ? "rate 1.37" : "filtered") + (bursts ? ", bursts" : "")).toStdString());
}
BENCHMARK (tick)->ArgsProduct ({ { 16, 64, 256 }, { 0, 1, 2 }, { 0 } })->ArgNames ({ "voices", "case", "bursts" });
BENCHMARK (tick)->Args ({ 256, 1, 1 })->ArgNames ({ "voices", "case", "bursts" });

void samplerInstanceBytes (benchmark::State& state)
{
    CompoundModule root ("Pellaro", kHostRate, nullptr, true);
    double bytes = 0.0;
    for (auto _ : state)
    {
        const auto before = mallinfo2().uordblks;
        auto sampler = std::make_unique<MmSampler> ("MmSampler", kHostRate, &root);
        bytes = (double) (mallinfo2().uordblks - before);
        benchmark::DoNotOptimize (sampler.get());
    }
    state.counters["bytes"] = bytes;
}
BENCHMARK (samplerInstanceBytes)->Iterations (3);
} // namespace
