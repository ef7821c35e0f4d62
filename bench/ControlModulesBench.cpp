// Cost per 64-sample block at 48 kHz of the envelope follower, the ADSR and the comparator, and of
// one firing of the chaos module over a compound that publishes 1,000 flagged parameters.
// "budget%" is the share of the block's real-time budget (64 / 48000 s = 1.333 ms) in percent
// (the library prints it with an "s"); "allocs_per_block" counts heap allocations on the audio path.
#include "CountingNew.h"

#include "framework/graph/ADspParam.h"
#include "framework/graph/CompoundModule.h"
#include "modules/ADSR.h"
#include "modules/Comparator.h"
#include "modules/EnvFollower.h"
#include "modules/chaos.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kBlock = 64;
constexpr double kRate = 48000.0;

benchmark::Counter budget()
{
    return benchmark::Counter (kBlock / kRate / 100.0,
                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct Allocations
{
    Allocations()
    {
        bench_allocations::arm();
    }
    void report (benchmark::State& state)
    {
        bench_allocations::disarm();
        state.counters["allocs_per_block"] = (double) bench_allocations::count / (double) state.iterations();
    }
};

// Audio-like input: two partials whose block maxima change from block to block.
std::vector<float> signal()
{
    std::vector<float> s (4800);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = 0.5f * (float) (std::sin (2.0 * M_PI * 110.0 * (double) i / kRate)
                               + std::sin (2.0 * M_PI * 2500.0 * (double) i / kRate));
    return s;
}

template <class M>
void runModule (benchmark::State& state, DspId id)
{
    CompoundModule root ("Pellaro", (int) kRate, nullptr, true);
    M module (id, "Bench", kRate, &root);
    module.updateParams (kBlock);
    auto* in = module.monoInputs[0];
    const auto s = signal();
    std::vector<float> block (kBlock);
    size_t pos = 0;
    Allocations allocations;
    for (auto _ : state)
    {
        std::copy_n (s.begin() + (long) pos, kBlock, block.begin());
        pos = (pos + kBlock) % s.size();
        in->processSample (block.data(), kBlock);
        benchmark::DoNotOptimize (block.data());
    }
    allocations.report (state);
    state.counters["budget%"] = budget();
}

void BM_EnvFollowerBlock (benchmark::State& state)
{
    runModule<EnvFollower> (state, 10001);
}
BENCHMARK (BM_EnvFollowerBlock);

void BM_AdsrBlock (benchmark::State& state)
{
    runModule<Oru::ADSR> (state, 10009);
}
BENCHMARK (BM_AdsrBlock);

void BM_ComparatorBlock (benchmark::State& state)
{
    runModule<Comparator> (state, 155);
}
BENCHMARK (BM_ComparatorBlock);

// A module presenting many flagged parameters on a mix of curves.
class Knobs : public ADspModule
{
public:
    Knobs (CompoundModule* parent, int count) : ADspModule (9995, "Knobs", kRate, parent)
    {
        for (int i = 0; i < count; ++i)
        {
            auto* p = new ADspParam (this, "k" + juce::String (i), 0.0f, 100.0f, 50.0f, false, false);
            p->curve = i % 3;
            addParam (p);
        }
    }
    void reset() override {}
    void updateParams (int) override {}
};

// One iteration is a block that arms the trigger and a block that fires it.
void BM_ChaosFiringOverThousandParameters (benchmark::State& state)
{
    CompoundModule root ("Pellaro", (int) kRate, nullptr, true);
    auto* chaos = static_cast<Chaos*> (root.addModule (144));
    auto* knobs = new Knobs (&root, 1000);
    {
        const CompoundModule::DeferredRebuild once (root);
        root.registerModule (knobs);
        for (auto* p : knobs->params)
            root.paramTweaks[p]->setVisible (true);
    }
    chaos->updateParams (kBlock);
    std::vector<float> low (kBlock, 0.0f), high (kBlock, 1.0f);
    Allocations allocations;
    for (auto _ : state)
    {
        chaos->trig->processSample (low.data(), kBlock);
        chaos->trig->processSample (high.data(), kBlock);
    }
    allocations.report (state);
    state.counters["budget%"] = budget();
    state.counters["params"] = (double) root.params.size();
}
BENCHMARK (BM_ChaosFiringOverThousandParameters);
} // namespace
