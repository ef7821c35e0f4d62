// Cost per 64-sample block at 48 kHz of the compressors and expanders while they compress, as the
// share of the block's real-time budget (64 / 48000 s = 1.333 ms) in percent (the library prints
// the "budget%" counter with an "s"). Also: the oversampler's own share, allocations per block over
// blocks with parameter passes, heap bytes per instance and the time of a curve rebuild.
#include "BlockBudget.h"
#include "CountingNew.h"
#include "InstanceBytes.h"

#include "framework/graph/CompoundModule.h"
#include "framework/graph/DspModuleFactory.h"
#include "framework/graph/TypedParams.h"
#include "modules/DynamicsModules.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using blockbudget::blockSize;
using blockbudget::budget;
using blockbudget::bytesPerInstance;
using blockbudget::sampleRate;

using blockbudget::Signal;

// Holds one module under a root compound of its own. The root is declared before the module, so it
// exists when the constructor passes its address to the factory and is destroyed only after the
// module is gone.
struct Bench
{
    CompoundModule root { "Pellaro", (int) sampleRate, nullptr, true };
    std::unique_ptr<ADspModule> m;
    Signal s { 0.9f };   // on both channels and the key: well above the threshold, the gain keeps moving

    // The id has to name a module with "Thresh" and "Attack" parameters, which are used without a
    // check. "Oversample" is optional: where the module lacks it, the flag has no effect.
    Bench (int32_t id, bool oversample)
    {
        m.reset (DspModuleFactory::createModule (&root, id, (unsigned) sampleRate));
        m->getParamByName ("Thresh")->setVal (-30.0f, obsValueChanged);
        m->getParamByName ("Attack")->setVal (5.0f, obsValueChanged);
        if (auto* p = m->getParamByName ("Oversample"))
            p->setVal (oversample ? 1.0f : 0.0f, obsValueChanged);
        // Done once here, outside the timed loops. runModule makes no parameter pass later, so its
        // figure covers audio blocks alone.
        m->updateParams (0);
        m->backgroundTasks();
    }

    // Decided by the inputs the module really has, not by its id, so block() serves the mono and
    // stereo forms alike.
    bool stereo() const { return ! m->stereoInputs.empty(); }

    void block()
    {
        if (stereo())
        {
            // A second input is the key. It gets its samples before the main input, so the key of
            // this same block has already been delivered when the main one is called.
            if (m->stereoInputs.size() > 1)
                m->stereoInputs[1]->processSample (s.l.data(), s.r.data(), blockSize);
            m->stereoInputs[0]->processSample (s.l.data(), s.r.data(), blockSize);
        }
        else
        {
            if (m->monoInputs.size() > 1)
                m->monoInputs[1]->processSample (s.l.data(), blockSize);
            m->monoInputs[0]->processSample (s.l.data(), blockSize);
        }
    }
};

void runModule (benchmark::State& state, int32_t id, bool oversample)
{
    Bench b (id, oversample);
    for (auto _ : state)
    {
        b.block();
        benchmark::DoNotOptimize (b.s.l.data());
    }
    state.counters["budget%"] = budget();
}

// Blocks with a parameter pass before each, the threshold moving every time.
void allocationsPerBlock (benchmark::State& state, int32_t id, bool oversample)
{
    // Built before counting is armed, so the allocations of creating the module stay out of the
    // figure.
    Bench b (id, oversample);
    auto* thresh = b.m->getParamByName ("Thresh");
    float t = -30.0f;
    bench_allocations::arm();
    for (auto _ : state)
    {
        // Alternates between two values that a float holds exactly, so the comparison is reliable.
        // The constructor left -30, so the first pass sets -31, the next -30 again, and no pass
        // repeats the value before it.
        thresh->setVal (t = t == -30.0f ? -31.0f : -30.0f, obsValueChanged);
        b.m->updateParams (0);
        b.block();
    }
    // Disarmed before the result is stored, because adding an entry to the counters can allocate
    // too.
    bench_allocations::disarm();
    state.counters["allocs_per_block"] = (double) bench_allocations::count.load() / (double) state.iterations();
}

// Measures only the trip up and back down, with no processing between the two.
void oversamplerAlone (benchmark::State& state, int channels)
{
    juce::dsp::Oversampling<float> os ((size_t) channels);
    // Drops whatever the constructor set up, so that just the two stages added below remain.
    os.clearOversamplingStages();
    // Each half-band stage doubles the rate, so two of them give 2 x 2 = 4 times: a block of 64
    // samples becomes 256.
    for (int stage = 0; stage < 2; ++stage)
        os.addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, 0.05f, -90.0f, 0.05f, -90.0f);
    os.initProcessing (blockSize);
    Signal s;
    float* ch[] = { s.l.data(), s.r.data() };
    // A view, not a copy: it points into the buffers of s, which must outlive it. With one channel
    // only the left pointer is used.
    juce::dsp::AudioBlock<float> block (ch, (size_t) channels, (size_t) blockSize);
    for (auto _ : state)
    {
        auto up = os.processSamplesUp (block);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        // Reads the raised samples from the oversampler's own buffer and writes the result back
        // over the input block.
        os.processSamplesDown (block);
    }
    state.counters["budget%"] = budget();
}

// The object is made once and only its table is rebuilt per iteration. The two curves differ in
// the last constructor argument alone.
void rebuild (benchmark::State& state, bool expander)
{
    Compressor c ((float) sampleRate, 0.1f, 0.25f, 5.0f, 100.0f, 6.0f, false, expander);
    for (auto _ : state)
        benchmark::DoNotOptimize (c.initDbTable());
}
} // namespace

// Defines and registers two benchmarks per module kind, both without oversampling. DYNAMICS_FORMS
// (Compressor, 27, 37) yields BM_CompressorMono running id 27 and BM_CompressorStereo running id
// 37.
#define DYNAMICS_FORMS(name, mono, stereo)                                                                              \
    static void BM_##name##Mono (benchmark::State& s) { runModule (s, mono, false); }                                   \
    static void BM_##name##Stereo (benchmark::State& s) { runModule (s, stereo, false); }                               \
    BENCHMARK (BM_##name##Mono);                                                                                         \
    BENCHMARK (BM_##name##Stereo);

DYNAMICS_FORMS (Compressor, 27, 37)
DYNAMICS_FORMS (ScCompressor, 92, 93)
DYNAMICS_FORMS (Expander, 51, 52)
DYNAMICS_FORMS (ScExpander, 156, 157)

static void BM_CompressorMonoOversampled (benchmark::State& s) { runModule (s, 27, true); }
static void BM_CompressorStereoOversampled (benchmark::State& s) { runModule (s, 37, true); }
static void BM_OversamplerAloneMono (benchmark::State& s) { oversamplerAlone (s, 1); }
static void BM_OversamplerAloneStereo (benchmark::State& s) { oversamplerAlone (s, 2); }
BENCHMARK (BM_CompressorMonoOversampled);
BENCHMARK (BM_CompressorStereoOversampled);
BENCHMARK (BM_OversamplerAloneMono);
BENCHMARK (BM_OversamplerAloneStereo);

static void BM_Allocations (benchmark::State& s) { allocationsPerBlock (s, (int32_t) s.range (0), s.range (1) != 0); }
// The first argument is the module id, the second the oversampling flag. The product gives eight
// runs without oversampling, and the two Args add ids 27 and 37 with it: ten runs.
BENCHMARK (BM_Allocations)->ArgsProduct ({ { 27, 37, 92, 93, 51, 52, 156, 157 }, { 0 } })->Args ({ 27, 1 })->Args ({ 37, 1 });

static void BM_BytesPerInstance (benchmark::State& s) { bytesPerInstance (s, (int32_t) s.range (0)); }
BENCHMARK (BM_BytesPerInstance)->Arg (27)->Arg (37)->Arg (92)->Arg (93)->Arg (51)->Arg (52)->Arg (156)->Arg (157)->Iterations (3);

static void BM_RebuildCompressorCurve (benchmark::State& s) { rebuild (s, false); }
static void BM_RebuildExpanderCurve (benchmark::State& s) { rebuild (s, true); }
BENCHMARK (BM_RebuildCompressorCurve)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RebuildExpanderCurve)->Unit (benchmark::kMicrosecond);
