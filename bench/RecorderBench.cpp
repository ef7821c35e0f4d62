// Sixteen stereo recorders, eight recording and eight playing, per 64-sample block at 44.1 kHz and
// playback speed 1 and 1.5: "budget%" is the share of the block's real time (64 / 44100 s) they take
// (goal: well under 100), "allocs/block" the heap allocations per block (goal 0).
// Then the "Seconds" exchange at 60, 600 and 3600 s stereo: the time the setting thread spends, the
// resident memory it leaves ("resident_MB": the buffers are zeroed lazily, so only what has been
// touched counts), and what the audio thread does in its next block: "audio_allocs" (goal 0); it
// only loads the new buffer pointer.
#include "CountingNew.h"

#include "framework/framework.h"
#include "modules/Recorder.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kRate = 44100;
constexpr int kBlock = 64;

double residentMegabytes()
{
    long pages = 0, resident = 0;
    std::ifstream statm ("/proc/self/statm");
    statm >> pages >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

void set (ADspParam* p, float v)
{
    p->setVal (v, obsValueChanged);
}

void SixteenStereoRecorders (benchmark::State& state)
{
    const float speed = (float) state.range (0) / 10.0f;
    CompoundModule root ("Pellaro", kRate, nullptr, true);
    std::vector<std::unique_ptr<Recorder>> recorders;
    for (int i = 0; i < 16; ++i)
    {
        auto r = std::make_unique<Recorder> (12006, "Recorder", (double) kRate, &root, true);
        set (r->secondsParam, 60.0f);
        set (r->directionParam, 1.0f);
        set (r->speedParam, speed);
        if (i % 2 == 0)
        {
            set (r->armParam, 1.0f);
            set (r->recordParam, 1.0f);
        }
        else
            set (r->playParam, 1.0f);
        recorders.push_back (std::move (r));
    }
    std::vector<float> left (kBlock, 0.25f), right (kBlock, -0.25f);
    const double turn = 0.9 * recorders.front()->bufferLength();

    long allocations = 0;
    for (auto _ : state)
    {
        bench_allocations::arm();
        for (auto& r : recorders)
        {
            r->process2 (left.data(), right.data(), kBlock, 0, false);
            r->tick (kBlock);
            if (r->playPosition() > turn)
            {
                set (r->rewindParam, 1.0f);
                set (r->rewindParam, 0.0f);
                set (r->playParam, 1.0f);
            }
        }
        bench_allocations::disarm();
        allocations += bench_allocations::count;
    }
    // The library prints the share with an "s": 2.5ms reads 2.5e-3 %.
    state.counters["budget%"] = benchmark::Counter ((double) kBlock / kRate / 100.0,
                                                    benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs/block"] = benchmark::Counter ((double) allocations, benchmark::Counter::kAvgIterations);
}

void SecondsExchange (benchmark::State& state)
{
    const auto seconds = (float) state.range (0);
    CompoundModule root ("Pellaro", kRate, nullptr, true);
    Recorder r (12006, "Recorder", (double) kRate, &root, true);
    set (r.directionParam, 1.0f);
    std::vector<float> left (kBlock, 0.25f), right (kBlock, -0.25f);
    double resident = 0.0;
    long audioAllocations = 0;
    for (auto _ : state)
    {
        set (r.secondsParam, seconds);
        state.PauseTiming();
        resident = std::max (resident, residentMegabytes());
        // The audio thread's next block: it plays from the new buffer.
        set (r.playParam, 1.0f);
        bench_allocations::arm();
        r.process2 (left.data(), right.data(), kBlock, 0, false);
        r.tick (kBlock);
        bench_allocations::disarm();
        audioAllocations += bench_allocations::count;
        set (r.playParam, 0.0f);
        set (r.secondsParam, 0.0f);
        Snapshot::collect();
        state.ResumeTiming();
    }
    state.counters["resident_MB"] = resident;
    state.counters["audio_allocs"] = benchmark::Counter ((double) audioAllocations, benchmark::Counter::kAvgIterations);
}
} // namespace

BENCHMARK (SixteenStereoRecorders)->Arg (10)->Arg (15);
BENCHMARK (SecondsExchange)->Arg (60)->Arg (600)->Arg (3600)->Unit (benchmark::kMillisecond);
