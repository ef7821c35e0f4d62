// Cost of one 64-sample block through the look-ahead limiter at 48 kHz (3 ms look-ahead, 100 ms
// release, threshold -6 dB), stereo and mono, with a signal that stays below the threshold and with
// one that keeps the limiter working (a loud burst every 100 ms). "budget%" is the share of the
// block's real-time budget (64 / 48000 s) that one block takes, in percent (printed with an "s").
#include "modules/limit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int blockSize = 64;
constexpr double sampleRate = 48000.0;

void runLimiter(benchmark::State& state, bool stereo, bool loud)
{
    Limiter limiter(sampleRate, 0.1, 0.003);
    limiter.setThresholdDb(-6.0);
    // 100 ms of signal: a 440 Hz tone, its first 20 ms at +6 dB when loud, else at -12 dB.
    const int period = int(sampleRate / 10);
    std::vector<float> l((size_t) period), r((size_t) period);
    for (int i = 0; i < period; ++i)
    {
        const double level = loud && i < period / 5 ? 2.0 : 0.25;
        l[size_t(i)] = float(level * std::sin(2.0 * M_PI * 440.0 * i / sampleRate));
        r[size_t(i)] = -l[size_t(i)];
    }
    float outL[blockSize], outR[blockSize], gains[blockSize];
    int pos = 0;
    for (auto _ : state)
    {
        if (stereo)
            limiter.processStereo(&l[size_t(pos)], &r[size_t(pos)], outL, outR, gains, blockSize);
        else
            limiter.processMono(&l[size_t(pos)], outL, gains, blockSize);
        benchmark::DoNotOptimize(outL);
        pos += blockSize;
        if (pos + blockSize > period)
            pos = 0;
    }
    state.counters["budget%"] = benchmark::Counter(blockSize / sampleRate / 100.0,
                                                   benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

static void BM_LimiterStereoQuiet(benchmark::State& s) { runLimiter(s, true, false); }
static void BM_LimiterStereoLimiting(benchmark::State& s) { runLimiter(s, true, true); }
static void BM_LimiterMonoLimiting(benchmark::State& s) { runLimiter(s, false, true); }
BENCHMARK(BM_LimiterStereoQuiet);
BENCHMARK(BM_LimiterStereoLimiting);
BENCHMARK(BM_LimiterMonoLimiting);
