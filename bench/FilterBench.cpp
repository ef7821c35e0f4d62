// Cost per 64-sample stereo block at 48 kHz. The "budget%" counter is the share of the block's
// real-time budget (64 / 48000 s = 1.333 ms) that one block takes, in percent.
#include "modules/Filt.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int blockSize = 64;
constexpr double sampleRate = 48000.0;

benchmark::Counter budget()
{
    return benchmark::Counter(blockSize / sampleRate / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct Signal
{
    std::vector<float> l, r;
    Signal() : l(blockSize), r(blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
            l[size_t(i)] = r[size_t(i)] = float(std::sin(0.05 * i));
    }
};

void runFilt(benchmark::State& state, FiltType type, FiltMode mode, bool retuneEveryBlock)
{
    Filt f(new FiltBuilder(float(sampleRate), 2, type, mode, 2));
    f.setFreq(500, 2500);
    f.setRipple(-1);
    Signal s;
    float edge = 2500;
    for (auto _ : state)
    {
        if (retuneEveryBlock)
            f.setFreq(500, edge = edge == 2500 ? 2600 : 2500);
        f.process2(s.l.data(), s.r.data(), blockSize);
        benchmark::DoNotOptimize(s.l.data());
    }
    state.counters["budget%"] = budget();
}
} // namespace

static void BM_FiltChebyshevLowPass(benchmark::State& s) { runFilt(s, FiltType::chebyshev1, FiltMode::lowPass, false); }
static void BM_FiltBesselBandPass(benchmark::State& s) { runFilt(s, FiltType::bessel, FiltMode::bandPass, false); }
static void BM_FiltChebyshevBandPassGliding(benchmark::State& s) { runFilt(s, FiltType::chebyshev1, FiltMode::bandPass, true); }
static void BM_FiltRbjLowPassGliding(benchmark::State& s) { runFilt(s, FiltType::rbj, FiltMode::lowPass, true); }
BENCHMARK(BM_FiltChebyshevLowPass);
BENCHMARK(BM_FiltBesselBandPass);
BENCHMARK(BM_FiltChebyshevBandPassGliding);
BENCHMARK(BM_FiltRbjLowPassGliding);
