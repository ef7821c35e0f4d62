// Cost per 64-sample stereo block at 48 kHz of the band filter and of the filter, crossover and
// equaliser modules. The "budget%" counter is the share of the block's real-time budget
// (64 / 48000 s = 1.333 ms) that one block takes, in percent (the library prints it with an "s").
#include "framework/graph/CompoundModule.h"
#include "framework/graph/TypedParams.h"
#include "modules/EQ.h"
#include "modules/Filt.h"
#include "modules/FilterModules.h"
#include "modules/crossover.h"

#include "BlockBudget.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using blockbudget::blockSize;
using blockbudget::budget;
using blockbudget::sampleRate;

using blockbudget::Signal;

// Times one stereo Filt on blocks of blockSize samples. The filter and its signal are built before
// the loop, so their construction stays out of the figure; with retuneEveryBlock set, the setFreq
// call is timed together with the processing.
void runFilt(benchmark::State& state, FiltType type, FiltMode mode, bool retuneEveryBlock)
{
    Filt f(new FiltBuilder(float(sampleRate), 2, type, mode, 2));
    f.setFreq(500, 2500);
    f.setRipple(-1);
    Signal s;
    float edge = 2500;
    for (auto _ : state)
    {
        // The second frequency alternates, 2600 on the first block, 2500 on the second, 2600 on
        // the third, so no call repeats the value of the one before. Both numbers are exact in a
        // float, which keeps the equality test reliable.
        if (retuneEveryBlock)
            f.setFreq(500, edge = edge == 2500 ? 2600 : 2500);
        f.process2(s.l.data(), s.r.data(), blockSize);
        benchmark::DoNotOptimize(s.l.data());
    }
    state.counters["budget%"] = budget();
}

// A stereo module of the graph whose outputs feed nothing: the cost of its own processing.
template <class Make>
void runModule(benchmark::State& state, Make make)
{
    CompoundModule root { "Pellaro", int(sampleRate), nullptr, true };
    // The pointer from make is owned here. Declared after root, the module is destroyed before the
    // parent it was given.
    std::unique_ptr<ADspModule> m(make(&root));
    // Done once ahead of the timed loop, which then calls only processSample: parameter updates
    // and background work are not in the figure.
    m->updateParams(0);
    m->backgroundTasks();
    // Needs a module with at least one stereo input; the index is not checked.
    auto* in = m->stereoInputs[0];
    Signal s;
    for (auto _ : state)
    {
        in->processSample(s.l.data(), s.r.data(), blockSize);
        benchmark::DoNotOptimize(s.l.data());
    }
    state.counters["budget%"] = budget();
}

// Hands ownership to the caller. The slope is a position in the parameter's list, turned into its
// value by valueOfIndex, and is set before runModule calls updateParams.
ADspModule* crossover(CompoundModule* root, int slope)
{
    auto* x = new Crossover3Module(Crossover3Module::stereoId, "3-way", float(sampleRate), true, root);
    auto* p = static_cast<EnumParam*>(x->getParamByName("Slope"));
    p->setVal(p->valueOfIndex(slope), obsValueChanged);
    return x;
}
} // namespace

static void BM_FiltChebyshevLowPass(benchmark::State& s) { runFilt(s, FiltType::chebyshev1, FiltMode::lowPass, false); }
static void BM_FiltBesselBandPass(benchmark::State& s) { runFilt(s, FiltType::bessel, FiltMode::bandPass, false); }
// The gliding cases differ from the steady ones in type or mode too, so the gap between two
// figures is not the cost of retuning alone.
static void BM_FiltChebyshevBandPassGliding(benchmark::State& s) { runFilt(s, FiltType::chebyshev1, FiltMode::bandPass, true); }
static void BM_FiltRbjLowPassGliding(benchmark::State& s) { runFilt(s, FiltType::rbj, FiltMode::lowPass, true); }
BENCHMARK(BM_FiltChebyshevLowPass);
BENCHMARK(BM_FiltBesselBandPass);
BENCHMARK(BM_FiltChebyshevBandPassGliding);
BENCHMARK(BM_FiltRbjLowPassGliding);

static void BM_Crossover6dB(benchmark::State& s) { runModule(s, [](CompoundModule* r) { return crossover(r, 0); }); }
static void BM_Crossover12dB(benchmark::State& s) { runModule(s, [](CompoundModule* r) { return crossover(r, 1); }); }
// From here on no parameter is set after construction: the figures hold for the settings each
// constructor leaves.
static void BM_PeakEq(benchmark::State& s)
{
    runModule(s, [](CompoundModule* r) { return new EqFilter(62, "Peak filter", float(sampleRate), true, eqPeak, r); });
}
static void BM_LowPassModule(benchmark::State& s)
{
    runModule(s, [](CompoundModule* r) { return new LpModule(LpModule::stereoId, "Low Pass", float(sampleRate), true, r); });
}
static void BM_BandPassModule(benchmark::State& s)
{
    runModule(s, [](CompoundModule* r) { return new BpModule(BpModule::stereoId, "Band Pass", float(sampleRate), true, r); });
}
static void BM_MultimodeModule(benchmark::State& s)
{
    runModule(s, [](CompoundModule* r) { return new MultimodeModule(MultimodeModule::stereoId, "Multimode Filt", float(sampleRate), true, r); });
}
static void BM_DcFilter(benchmark::State& s)
{
    runModule(s, [](CompoundModule* r) { return new DcFilter(DcFilter::stereoId, "DC filter", float(sampleRate), true, r); });
}
// With no iteration count given, the library picks one and may call a function several times; each
// call builds a new root, module and signal.
BENCHMARK(BM_Crossover6dB);
BENCHMARK(BM_Crossover12dB);
BENCHMARK(BM_PeakEq);
BENCHMARK(BM_LowPassModule);
BENCHMARK(BM_BandPassModule);
BENCHMARK(BM_MultimodeModule);
BENCHMARK(BM_DcFilter);
