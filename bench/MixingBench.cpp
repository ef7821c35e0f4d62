// Cost of one 64-sample block through the 20-input stereo mixer and the stereo volume at 48 kHz.
// "per_block" is CPU seconds per block; "load_48k" is CPU seconds per second of audio, that is the
// share of real time one instance takes (Google Benchmark prints it with SI prefixes: 500u = 0.05 %).
#include "framework/framework.h"
#include "modules/Mixers.h"
#include "modules/VolumePan.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace
{
constexpr int kRate = 48000;
constexpr int kBlock = 64;

// A source with a single output pin, through which the benchmark pushes blocks into a mixer input.
class Feed : public ADspModule
{
public:
    explicit Feed (CompoundModule* parent) : ADspModule (9990, "Feed", kRate, parent)
    {
        out = new OutputPinS (this, "Out", false);
        addOutputS (out);
    }
    void reset() override {}
    void updateParams (int) override {}
    OutputPinS* out;
};

class Drain : public ADspModule
{
public:
    explicit Drain (CompoundModule* parent) : ADspModule (9991, "Drain", kRate, parent)
    {
        in = new InputPinS (this, "In", &Drain::process, false);
        addInputS (in);
    }
    void reset() override {}
    void updateParams (int) override {}
    uint32_t process (float* left, float*, int n, uint32_t latency, bool)
    {
        // Reading the last sample makes the result count as used, so the compiler has to keep the
        // work that produced it. n must be at least 1.
        benchmark::DoNotOptimize (left[n - 1]);
        return latency;
    }
    InputPinS* in;
};

void addCounters (benchmark::State& state)
{
    const double blocks = (double) state.iterations();
    // A rate divides by CPU time and kInvert turns the quotient over: 1,000,000 blocks in 0.5 s
    // give 0.5 us per block.
    state.counters["per_block"] = benchmark::Counter (blocks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The count is turned into seconds of audio: 1,000,000 * 64 / 48000 = 1333 s, so 0.5 s of CPU
    // time gives 375u. blocks is a double and comes first, since kBlock / kRate alone would be 0
    // in integers.
    state.counters["load_48k"] = benchmark::Counter (blocks * kBlock / kRate,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Mixer20SBlock (benchmark::State& state)
{
    // Declared first and so destroyed last, as the modules below take its address as their parent.
    CompoundModule root ("Pellaro", kRate, nullptr, true);
    std::vector<std::unique_ptr<Feed>> feeds;
    Drain drain (&root);
    Mixer20S mixer (165, "Mixer 20x", kRate, &root);
    mixer.stereoOutputs[0]->connectTo (drain.in);
    for (auto* pin : mixer.stereoInputs)
    {
        // The feeds are held by pointer because each one's pin is built with the address of its
        // feed, which must not change when the vector grows.
        feeds.push_back (std::make_unique<Feed> (&root));
        feeds.back()->out->connectTo (pin);
    }
    std::vector<float> left (kBlock, 0.25f), right (kBlock, -0.25f);

    // One iteration pushes the block into every input once, and addCounters counts that as one
    // block.
    for (auto _ : state)
        for (auto& f : feeds)
            f->out->push (left.data(), right.data(), kBlock, 0, false);
    addCounters (state);
}

void VolumeStBlock (benchmark::State& state)
{
    CompoundModule root ("Pellaro", kRate, nullptr, true);
    Drain drain (&root);
    VolumeSt vol (3, "Vol Stereo", kRate, &root);
    vol.out->connectTo (drain.in);
    vol.vol->setVal (-6.0f, obsValueChanged);
    // Level and update are done once before the loop, so only process is timed, at a level that
    // stays put.
    vol.updateParams (kBlock);
    std::vector<float> left (kBlock, 0.25f), right (kBlock, -0.25f);

    // process is called directly, without a Feed, so the cost of pushing through an input pin is
    // not in this figure.
    for (auto _ : state)
        vol.process (left.data(), right.data(), kBlock, 0, false);
    addCounters (state);
}
} // namespace

BENCHMARK (Mixer20SBlock);
BENCHMARK (VolumeStBlock);
