#include "lighting/DmxModules.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <memory>

// Construction time and resident memory of a 16-universe lighting engine. Goal: under 200 ms and
// under 100 MB.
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
    FxEngineState fx;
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
} // namespace
