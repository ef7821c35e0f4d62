// Cost at 48 kHz of the pitch detector and the melody sequencer, against the 1.333 ms budget of a
// 64-sample block: the block that holds an analysis (of a 4096-sample frame at this rate), the
// average block over the 2048 samples between analyses, and one 128-step melody generation.
// "per_block" is CPU seconds per block (or per generation); "load_48k" is the share of real time
// (100 % is the budget of one block; Google Benchmark prints 0.02 as 20m); "allocs_per_block"
// counts heap allocations while they run; "bytes_per_instance" is what building the detector took.
#include "CountingNew.h"

#include "framework/framework.h"
#include "modules/PitchDetector.h"
#include "modules/stepseq.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace
{
constexpr int kRate = 48000;
constexpr int kBlock = 64;
constexpr int kBlocksPerFrame = PitchDetector::kHop / kBlock;

struct Tuner
{
    Tuner()
    {
        bench_allocations::arm();
        detector = static_cast<PitchDetector*> (root.addModule (189));
        bench_allocations::disarm();
        bytes = bench_allocations::bytes.load();
        for (int b = 0; b < kBlocksPerFrame; ++b)
            for (int i = 0; i < kBlock; ++i)
                frame[b][i] = 0.5f * (float) std::sin (2.0 * 3.141592653589793 * 220.0 * (b * kBlock + i) / kRate);
    }

    void block (int b) { detector->process (frame[b % kBlocksPerFrame], kBlock, 0, false); }

    CompoundModule root { "Pellaro", kRate, nullptr, true };
    PitchDetector* detector;
    long bytes;
    float frame[kBlocksPerFrame][kBlock];
};

void report (benchmark::State& state, double perIteration, long bytes = -1)
{
    bench_allocations::disarm();
    const double n = (double) state.iterations();
    state.counters["per_block"] = benchmark::Counter (n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["load_48k"] = benchmark::Counter (n * perIteration * kBlock / kRate,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_block"] = (double) bench_allocations::count.load() / (n * perIteration);
    if (bytes >= 0)
        state.counters["bytes_per_instance"] = (double) bytes;
}

void startCounting()
{
    bench_allocations::arm();
}

// Only the block in which the frame is full and analysed is timed.
void TunerAnalysisBlock (benchmark::State& state)
{
    Tuner t;
    int b = 0;
    startCounting();
    for (auto _ : state)
    {
        state.PauseTiming();
        while (t.detector->bufCount != PitchDetector::kHop)
            t.block (b++);
        state.ResumeTiming();
        t.block (b++);
    }
    report (state, 1.0, t.bytes);
}

// A whole frame of 32 blocks per iteration: the average block.
void TunerAverageBlock (benchmark::State& state)
{
    Tuner t;
    startCounting();
    for (auto _ : state)
        for (int b = 0; b < kBlocksPerFrame; ++b)
            t.block (b);
    report (state, kBlocksPerFrame);
}

void MelodyGeneration (benchmark::State& state)
{
    CompoundModule root { "Pellaro", kRate, nullptr, true };
    auto* melody = static_cast<MelodySeq*> (root.addModule (181));
    melody->density->setVal (0.8f, obsValueChanged);
    melody->mainChance->setVal (30.0f, obsValueChanged);
    melody->rangeParam->setVal (36.0f, obsValueChanged);
    melody->updateParams (kBlock);
    startCounting();
    for (auto _ : state)
    {
        melody->generate();
        benchmark::DoNotOptimize (melody->stepPeriod.data());
    }
    report (state, 1.0);
}
} // namespace

BENCHMARK (TunerAnalysisBlock);
BENCHMARK (TunerAverageBlock);
BENCHMARK (MelodyGeneration);
