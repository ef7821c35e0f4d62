// Cost of one 64-sample block at 48 kHz through the saturator (mono oversampled with four stages,
// mono plain, stereo), the tape stop while it stops, and the scope's capture.
// "per_block" is CPU seconds per block; "load_48k" is the share of real time one instance takes
// (the 1.333 ms budget of a block is 100 %; Google Benchmark prints 0.02 as 20m);
// "allocs_per_block" counts heap allocations while the blocks run; "bytes_per_instance" is what
// building one module allocates.
#include "CountingNew.h"

#include "framework/framework.h"
#include "modules/OscilloscopeModule.h"
#include "modules/Saturate.h"
#include "modules/TapeStop.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace
{
constexpr int kRate = 48000;
constexpr int kBlock = 64;

class Drain : public ADspModule
{
public:
    explicit Drain (CompoundModule* parent) : ADspModule (9991, "Drain", kRate, parent)
    {
        addInput (mono = new InputPinM (this, "In", &Drain::take, false));
        addInputS (stereo = new InputPinS (this, "St In", &Drain::take2, false));
    }
    void reset() override {}
    void updateParams (int) override {}
    uint32_t take (float* b, int n, uint32_t latency, bool)
    {
        benchmark::DoNotOptimize (b[n - 1]);
        return latency;
    }
    uint32_t take2 (float* l, float* r, int n, uint32_t latency, bool)
    {
        benchmark::DoNotOptimize (r[n - 1]);
        return take (l, n, latency, false);
    }
    InputPinM* mono;
    InputPinS* stereo;
};

// A module of id built into a root of its own, its outputs drained; bytes is what building it took.
struct Rig
{
    explicit Rig (DspId id)
    {
        bench_allocations::arm();
        module = root.addModule (id);
        bench_allocations::disarm();
        bytes = bench_allocations::bytes.load();
        for (auto* out : module->monoOutputs)
            out->connectTo (drain.mono);
        for (auto* out : module->stereoOutputs)
            out->connectTo (drain.stereo);
    }

    CompoundModule root { "Pellaro", kRate, nullptr, true };
    Drain drain { &root };
    ADspModule* module;
    long bytes;
};

struct Signal
{
    Signal() : left (kBlock), right (kBlock)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            left[(size_t) i] = 0.7f * (float) std::sin (0.13 * i);
            right[(size_t) i] = 0.5f * (float) std::cos (0.11 * i);
        }
    }
    std::vector<float> left, right;
};

void startCounting()
{
    bench_allocations::arm();
}

void report (benchmark::State& state, long bytes = -1)
{
    bench_allocations::disarm();
    const double blocks = (double) state.iterations();
    state.counters["per_block"] = benchmark::Counter (blocks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["load_48k"] = benchmark::Counter (blocks * kBlock / kRate,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_block"] = (double) bench_allocations::count.load() / blocks;
    if (bytes >= 0)
        state.counters["bytes_per_instance"] = (double) bytes;
}

void saturation (benchmark::State& state, bool stereo, bool oversample)
{
    Rig rig (stereo ? 40 : 28);
    auto* s = static_cast<Saturate*> (rig.module);
    s->amountParam->setVal (0.6f, obsValueChanged);
    s->oversampleParam->setEnumVal (oversample ? 1 : 0, obsValueChanged);
    s->stagesParam->setVal (4.0f, obsValueChanged);
    s->updateParams (kBlock);
    Signal in;

    startCounting();
    for (auto _ : state)
    {
        if (stereo)
            s->process2 (in.left.data(), in.right.data(), kBlock, 0, false);
        else
            s->process (in.left.data(), kBlock, 0, false);
    }
    report (state, rig.bytes);
}

void SaturateMonoOversampled (benchmark::State& state) { saturation (state, false, true); }
void SaturateMonoPlain (benchmark::State& state) { saturation (state, false, false); }
void SaturateStereo (benchmark::State& state) { saturation (state, true, false); }

void TapeStopStopping (benchmark::State& state)
{
    Rig rig (183);
    auto* t = static_cast<TapeStop*> (rig.module);
    t->stopFactorParam->setVal (0.995f, obsValueChanged);
    Signal in;

    startCounting();
    int blocks = 0;
    for (auto _ : state)
    {
        // A new stop every 500 blocks, so the playback keeps moving.
        if (blocks++ % 500 == 0)
        {
            t->power->setVal (0.0f, obsValueChanged);
            t->power->setVal (1.0f, obsValueChanged);
        }
        t->processS (in.left.data(), in.right.data(), kBlock, 0, false);
    }
    report (state, rig.bytes);
}

void ScopeCapture (benchmark::State& state)
{
    Rig rig (160);
    auto* scope = static_cast<OscilloscopeModule*> (rig.module);
    Signal in;

    startCounting();
    for (auto _ : state)
        scope->process2 (in.left.data(), in.right.data(), kBlock, 0, false);
    report (state, rig.bytes);
}
} // namespace

BENCHMARK (SaturateMonoOversampled);
BENCHMARK (SaturateMonoPlain);
BENCHMARK (SaturateStereo);
BENCHMARK (TapeStopStopping);
BENCHMARK (ScopeCapture);
