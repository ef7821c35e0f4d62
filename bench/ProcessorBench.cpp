// Cost per 64-sample block at 48 kHz of the dither, ladder low-pass, bit crusher and FFT analysis
// modules, as the share of the block's real-time budget (64 / 48000 s = 1.333 ms) in percent (the
// library prints the "budget%" counter with an "s"). The FFT is measured twice: the block that
// completes a frame (transform and magnitudes) alone, and the mean over all blocks of a frame.
// Also: allocations per block over blocks with parameter passes, frame blocks included, and heap
// bytes per FFT instance.
#include "BlockBudget.h"
#include "CountingNew.h"
#include "InstanceBytes.h"

#include "framework/graph/CompoundModule.h"
#include "framework/graph/DspModuleFactory.h"
#include "framework/graph/TypedParams.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <time.h>

namespace
{
using blockbudget::blockSize;
using blockbudget::budget;
using blockbudget::bytesPerInstance;
using blockbudget::sampleRate;

using blockbudget::Signal;

constexpr int32_t ditherId = 13, ladderStereoId = 176, crusherStereoId = 135, fftMonoId = 158;

struct Bench
{
    CompoundModule root { "Pellaro", (int) sampleRate, nullptr, true };
    std::unique_ptr<ADspModule> m;
    Signal s { 0.7f };

    explicit Bench (int32_t id, int fftSize = 1024)
    {
        m.reset (DspModuleFactory::createModule (&root, id, (unsigned) sampleRate));
        if (auto* type = dynamic_cast<EnumParam*> (m->getParamByName ("Type")))
            type->setVal (type->valueOfIndex (1), obsValueChanged); // dither "NORMAL"
        if (auto* q = m->getParamByName ("Q"))
            q->setVal (2.0f, obsValueChanged);
        if (auto* size = dynamic_cast<EnumParam*> (m->getParamByName ("Sample Size")))
            size->setVal (size->valueOfIndex ((int) std::log2 (fftSize) - 5), obsValueChanged);
        m->updateParams (0);
    }

    void block()
    {
        if (! m->stereoInputs.empty())
            m->stereoInputs[0]->processSample (s.l.data(), s.r.data(), blockSize);
        else
            m->monoInputs[0]->processSample (s.l.data(), blockSize);
    }
};

void runModule (benchmark::State& state, int32_t id, int fftSize = 1024)
{
    Bench b (id, fftSize);
    for (auto _ : state)
    {
        b.block();
        benchmark::DoNotOptimize (b.s.l.data());
    }
    state.counters["budget%"] = budget();
}

// The processor time of the calling thread, in seconds: unlike the wall clock, other work on a busy
// machine does not count.
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

// Only the block that completes each frame is timed.
void fftFrameBlock (benchmark::State& state, int fftSize)
{
    Bench b (fftMonoId, fftSize);
    for (auto _ : state)
    {
        for (int i = 0; i < fftSize / blockSize - 1; ++i)
            b.block();
        const double start = threadSeconds();
        b.block();
        state.SetIterationTime (threadSeconds() - start);
    }
    state.counters["budget%"] = budget();
}

// Blocks with a parameter pass before each, over several frames of the FFT.
void allocationsPerBlock (benchmark::State& state, int32_t id)
{
    Bench b (id, 64);
    bench_allocations::arm();
    for (auto _ : state)
    {
        b.m->updateParams (0);
        b.block();
    }
    bench_allocations::disarm();
    state.counters["allocs_per_block"] = (double) bench_allocations::count.load() / (double) state.iterations();
}
} // namespace

static void BM_DitherStereo (benchmark::State& s) { runModule (s, ditherId); }
static void BM_LadderStereo (benchmark::State& s) { runModule (s, ladderStereoId); }
static void BM_BitCrusherStereo (benchmark::State& s) { runModule (s, crusherStereoId); }
BENCHMARK (BM_DitherStereo);
BENCHMARK (BM_LadderStereo);
BENCHMARK (BM_BitCrusherStereo);

static void BM_FFTMonoMeanOverFrame (benchmark::State& s) { runModule (s, fftMonoId, (int) s.range (0)); }
static void BM_FFTMonoFrameBlock (benchmark::State& s) { fftFrameBlock (s, (int) s.range (0)); }
BENCHMARK (BM_FFTMonoMeanOverFrame)->Arg (1024)->Arg (8192);
BENCHMARK (BM_FFTMonoFrameBlock)->Arg (1024)->Arg (8192)->UseManualTime();

static void BM_Allocations (benchmark::State& s) { allocationsPerBlock (s, (int32_t) s.range (0)); }
BENCHMARK (BM_Allocations)->Arg (ditherId)->Arg (175)->Arg (ladderStereoId)->Arg (134)->Arg (crusherStereoId)->Arg (fftMonoId)->Arg (159);

static void BM_BytesPerFFTInstance (benchmark::State& s) { bytesPerInstance (s, (int32_t) s.range (0)); }
BENCHMARK (BM_BytesPerFFTInstance)->Arg (fftMonoId)->Arg (159)->Iterations (3);
