// The sample store: loading and decoding a 60 s stereo 24-bit file, WAVE and AIFF, from disk (the
// message thread's work; goal under 100 ms each), and rendering one 64-frame block with
// Sample::data, plainly and during a loop crossfade. "budget%" is the block's share of its
// real-time budget (64 / 48000 s), printed with an "s"; "allocs/call" counts heap allocations per
// block (goal 0).
#include "bench/CountingNew.h"
#include "framework/graph/FilePool.h"
#include "modules/sampler/SampleStore.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace
{
constexpr int kRate = 44100;
constexpr int kSeconds = 60;

// A 60 s stereo 24-bit file written once per format into a folder removed at exit.
struct Files
{
    Files()
    {
        folder.createDirectory();
        juce::AudioBuffer<float> audio (2, kRate * kSeconds);
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            audio.setSample (0, i, 0.8f * (float) std::sin (0.031 * i));
            audio.setSample (1, i, 0.8f * (float) std::sin (0.017 * i));
        }
        write (std::make_unique<juce::WavAudioFormat>(), wave, audio);
        write (std::make_unique<juce::AiffAudioFormat>(), aiff, audio);
        std::string ignored;
        DiskImageStore::instance (ignored);
    }
    ~Files() { folder.deleteRecursively(); }

    static void write (std::unique_ptr<juce::AudioFormat> format, const juce::File& file, const juce::AudioBuffer<float>& audio)
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format->createWriterFor (new juce::FileOutputStream (file), kRate, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("pellaro-sample-bench", {}, false);
    juce::File wave = folder.getChildFile ("long.wav");
    juce::File aiff = folder.getChildFile ("long.aiff");
};

Files& files()
{
    static Files f;
    return f;
}

void load (benchmark::State& state, const juce::File& file)
{
    FilePool pool;
    const auto path = file.getFullPathName().toStdString();
    for (auto _ : state)
    {
        Sample sample (&pool, path, 0.0f, 0, 127, loadFromDisk, -1, -1);
        if (! sample.hasData() || sample.sampleData->length != (int64_t) kRate * kSeconds)
            state.SkipWithError ("the file did not load");
        benchmark::DoNotOptimize (sample.sampleData.get());
    }
}

void loadWave (benchmark::State& state) { load (state, files().wave); }
void loadAiff (benchmark::State& state) { load (state, files().aiff); }
BENCHMARK (loadWave)->Unit (benchmark::kMillisecond);
BENCHMARK (loadAiff)->Unit (benchmark::kMillisecond);

// One 64-frame block; with crossfade, every block but one lies in the loop's crossfade: the first
// block ends at the crossfade point, the following ones play on from the loop start as a voice that
// has looped does, and when the crossfade ends the voice is put back before the crossfade point.
void render (benchmark::State& state)
{
    const bool crossfading = state.range (0) != 0;
    FilePool pool;
    Sample sample (&pool, files().wave.getFullPathName().toStdString(), 0.0f, 0, 127, loadFromDisk, -1, -1);
    sample.pan = 0.3f;
    const int loopStart = kRate, fade = kRate * 20;
    if (crossfading)
        sample.setLoop ((uint32_t) loopStart, kRate * 50, fade);
    float left[64], right[64];
    const int crossfadePoint = kRate * 30 - 64;
    int position = crossfading ? crossfadePoint : 0;
    LoopPass pass = crossfading ? LoopPass::firstPass : LoopPass::once;
    bench_allocations::arm();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (sample.data (position, left, right, 64, pass));
        if (crossfading)
        {
            position = position == crossfadePoint ? loopStart : position + 64;
            pass = LoopPass::looped;
            if (position + 64 > loopStart + fade)
            {
                position = crossfadePoint;
                pass = LoopPass::firstPass;
            }
        }
        else if ((position += 64) > kRate * 50)
            position = 0;
        benchmark::ClobberMemory();
    }
    bench_allocations::disarm();
    state.counters["allocs/call"] = (double) bench_allocations::count.load() / (double) state.iterations();
    state.counters["budget%"] = benchmark::Counter (64.0 / 48000.0 / 100.0,
                                                    benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (render)->Arg (0)->Arg (1)->ArgName ("crossfade");
} // namespace
