#include "lighting/DmxModules.h"
#include "video/SpaceFx.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

// Construction time and resident memory of a 16-universe lighting engine. Goal: under 200 ms and
// under 100 MB. Also the cost of the sound-to-light band filters per 64-sample stereo block at 48 kHz.
namespace
{
double residentMegabytes()
{
    long pages = 0, resident = 0;
    std::ifstream statm ("/proc/self/statm");
    statm >> pages >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

// The module on its own, as the tests build it.
void BM_DmxUniverseSixteenUniverses (benchmark::State& state)
{
    CompoundModule root ("Pellaro", 44100, nullptr, true);
    DmxChannelArrays arrays (16);
    SpaceFx fx;
    const double baseline = residentMegabytes();
    double resident = 0.0;
    for (auto _ : state)
    {
        auto universe = std::make_unique<DmxUniverse> (DmxUniverse::kModuleId, "DMX Univ", 44100.0, &root,
                                                       DmxUniverseServices { &arrays, nullptr, &fx });
        benchmark::DoNotOptimize (universe.get());
        state.PauseTiming();
        resident = std::max (resident, residentMegabytes());
        universe.reset();
        state.ResumeTiming();
    }
    state.counters["resident_MB"] = resident;
    state.counters["module_MB"] = resident - baseline;
}
BENCHMARK (BM_DmxUniverseSixteenUniverses)->Unit (benchmark::kMillisecond)->Iterations (5);

// The module as the algorithm loader makes it: through the module factory and registered with its
// compound, which keeps a layout record per parameter.
void BM_DmxUniverseThroughTheFactory (benchmark::State& state)
{
    DmxChannelArrays::configureUniverses (16);
    const double baseline = residentMegabytes();
    double resident = 0.0;
    for (auto _ : state)
    {
        CompoundModule root ("Pellaro", 44100, nullptr, true);
        benchmark::DoNotOptimize (root.addModule (DmxUniverse::kModuleId));
        state.PauseTiming();
        resident = std::max (resident, residentMegabytes());
        root.deleteAllModules();
        state.ResumeTiming();
    }
    state.counters["resident_MB"] = resident;
    state.counters["module_MB"] = resident - baseline;
}
BENCHMARK (BM_DmxUniverseThroughTheFactory)->Unit (benchmark::kMillisecond)->Iterations (5);

// The audio input of one universe with sound-to-light on: the four bands' filters and peaks.
// "budget%" is the share of the block's real-time budget (64 / 48000 s) in percent (printed with an "s").
void BM_DmxUniverseSoundToLightBlock (benchmark::State& state)
{
    constexpr int block = 64;
    constexpr double rate = 48000.0;
    CompoundModule root ("Pellaro", (int) rate, nullptr, true);
    DmxChannelArrays arrays (1);
    SpaceFx fx;
    DmxUniverse universe (DmxUniverse::kModuleId, "DMX Univ", rate, &root, DmxUniverseServices { &arrays, nullptr, &fx });
    universe.stlActive = true;
    std::vector<float> signal (4800);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = 0.5f * (float) (std::sin (2.0 * M_PI * 80.0 * (double) i / rate) + std::sin (2.0 * M_PI * 3000.0 * (double) i / rate));
    float left[block], right[block];
    size_t pos = 0;
    for (auto _ : state)
    {
        std::copy_n (signal.begin() + (long) pos, block, left);
        std::copy_n (signal.begin() + (long) pos, block, right);
        pos = (pos + block) % signal.size();
        universe.process2 (left, right, block, 0, false);
        benchmark::DoNotOptimize (universe.bandLevels);
    }
    state.counters["budget%"] = benchmark::Counter (block / rate / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_DmxUniverseSoundToLightBlock);
} // namespace
