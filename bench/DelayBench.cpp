// Cost per 64-sample block at 48 kHz of the delay, all-pass and comb modules. "budget%" is the share of
// the block's real-time budget (64 / 48000 s = 1.333 ms) that one block takes, in percent (the library
// prints it with an "s"); goal: under 1 % each. "allocs/block" counts heap allocations per block,
// parameter updates included (goal 0). Also reported: the block that clears a 10-second ring, the
// heap one delay instance takes, and a block deep in a decaying echo tail against a steady one (goal:
// within 20 %).
#include "bench/CountedBlocks.h"
#include "framework/graph/CompoundModule.h"
#include "framework/graph/TypedParams.h"
#include "modules/AllPassComb.h"
#include "modules/delay.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr int blockSize = 64;
constexpr double sampleRate = 48000.0;

using blockbudget::Signal;

// A source whose mono output modulates a parameter.
class Modulation : public ADspModule
{
public:
    // Inside the class, plain sampleRate names the module's own member, unset until this returns.
    explicit Modulation (CompoundModule* parent) : ADspModule (9990, "Modulation", ::sampleRate, parent)
    {
        addOutput (out = new OutputPinM (this, "Out", false));
    }
    void reset() override {}
    void updateParams (int) override {}
    OutputPinM* out;
};

struct Bench
{
    CompoundModule root { "Pellaro", (int) sampleRate, nullptr, true };
    std::unique_ptr<ADspModule> module;
    Signal source; // copied into the blocks handed over: the echo writes into the blocks it is given
    std::vector<float> l = source.l, r = source.r;

    void set (const char* name, float v) { module->getParamByName (name)->setVal (v, obsValueChanged); }

    void block()
    {
        std::copy (source.l.begin(), source.l.end(), l.begin());
        std::copy (source.r.begin(), source.r.end(), r.begin());
        if (! module->stereoInputs.empty())
            module->stereoInputs[0]->processSample (l.data(), r.data(), blockSize);
        else
            module->monoInputs[0]->processSample (l.data(), blockSize);
        benchmark::DoNotOptimize (l.data());
    }
};

// Runs blocks; `change` (when given) runs before each block, outside the allocation count, and the
// module's update with the block, inside it.
void run (benchmark::State& state, Bench& b, const std::function<void (int)>& change = {})
{
    b.module->updateParams (blockSize);
    runCountedBlocks (state, change, [&b] {
        b.module->updateParams (blockSize);
        b.block();
    });
}

} // namespace

static void BM_AllPassBankStereo (benchmark::State& state)
{
    Bench b;
    b.module = std::make_unique<AllPassBank> (141, "Allpass Bank", sampleRate, &b.root, true);
    run (state, b);
}

// A stage length and "Scale" change every block: each clears the stages, none allocates.
static void BM_AllPassBankStereoChangingLengths (benchmark::State& state)
{
    Bench b;
    b.module = std::make_unique<AllPassBank> (141, "Allpass Bank", sampleRate, &b.root, true);
    run (state, b, [&] (int i) {
        b.set ("Length2", (float) (300 + i % 1000));
        b.set ("Scale", i % 2 == 0 ? 2.0f : 0.1f);
    });
}

static void BM_CombBankStereo (benchmark::State& state)
{
    Bench b;
    b.module = std::make_unique<CombBank> (143, "Comb Bank", sampleRate, &b.root, true);
    run (state, b, [&] (int i) { b.set ("Length1", (float) (1 + i % 2000)); });
}

static void BM_TempoDelStereo (benchmark::State& state)
{
    Bench b;
    b.module = std::make_unique<TempoDel> (56, "Tempo Delay", sampleRate, true, &b.root);
    run (state, b, [&] (int i) { b.set ("Delay L", (float) (1 + i % 32)); });
}

// "Delay" driven at audio rate (a 0.5 Hz sweep of 5 to 15 ms) and read between samples.
static void BM_ModDelaySInterpolatingModulated (benchmark::State& state)
{
    Bench b;
    b.module = std::make_unique<ModDelayS> (22, "Delay", sampleRate, false, &b.root);
    auto* interpolate = static_cast<EnumParam*> (b.module->getParamByName ("Interpolate"));
    interpolate->setVal (interpolate->valueOfIndex (1), obsValueChanged);
    Modulation lfo (&b.root);
    lfo.out->connectTo (b.module->getParamByName ("Delay"));
    b.set ("Delay", 10.0f);
    std::vector<float> sweep (blockSize);
    double phase = 0.0;
    run (state, b, [&] (int) {
        for (auto& v : sweep)
        {
            v = (float) (5.0 * std::sin (phase));
            phase += 2.0 * M_PI * 0.5 / sampleRate;
        }
        lfo.out->push (sweep.data(), blockSize, 0, false);
    });
}

static void BM_SimpleDelaySteady (benchmark::State& state)
{
    Bench b;
    b.module = std::make_unique<SimpleDelay> (180, "Simple Delay", sampleRate, &b.root);
    b.set ("Fb L", 0.9f);
    b.set ("Fb R", 0.9f);
    run (state, b);
}

// A delay change every block: every block cross-fades.
static void BM_SimpleDelayCrossFading (benchmark::State& state)
{
    Bench b;
    b.module = std::make_unique<SimpleDelay> (180, "Simple Delay", sampleRate, &b.root);
    b.set ("SoftMs", 100.0f);
    run (state, b, [&] (int i) { b.set ("Delay L", i % 2 == 0 ? 300.0f : 310.0f); });
}

// 30 s after a loud second into silence: the echoes have decayed into the line offset.
static void BM_SimpleDelayDecayedTail (benchmark::State& state)
{
    Bench b;
    b.module = std::make_unique<SimpleDelay> (180, "Simple Delay", sampleRate, &b.root);
    b.set ("Fb L", 0.9f);
    b.set ("Fb R", 0.9f);
    for (int i = 0; i < (int) sampleRate / blockSize; ++i)
        b.block();
    std::fill (b.source.l.begin(), b.source.l.end(), 0.0f);
    std::fill (b.source.r.begin(), b.source.r.end(), 0.0f);
    for (int i = 0; i < 30 * (int) sampleRate / blockSize; ++i)
        b.block();
    run (state, b);
}

// A block whose update clears the whole 10-second ring ("Clear" rising above 0.5 each time).
static void BM_ModDelayClearBlock (benchmark::State& state)
{
    Bench b;
    b.module = std::make_unique<ModDelay> (84, "Delay", sampleRate, true, &b.root);
    run (state, b, [&] (int i) { b.set ("Clear", i % 2 == 0 ? 1.0f : 0.9f); });
}

// Heap taken by one instance (mallinfo2 before and after construction).
static void BM_DelayInstanceBytes (benchmark::State& state)
{
    CompoundModule root ("Pellaro", (int) sampleRate, nullptr, true);
    double bytes = 0.0;
    for (auto _ : state)
    {
        const auto before = mallinfo2().uordblks;
        auto m = std::make_unique<ModDelay> (5, "Delay", sampleRate, false, &root);
        bytes = (double) (mallinfo2().uordblks - before);
        benchmark::DoNotOptimize (m.get());
    }
    state.counters["MB_per_10s_channel"] = bytes / 1e6;
}

BENCHMARK (BM_AllPassBankStereo);
BENCHMARK (BM_AllPassBankStereoChangingLengths);
BENCHMARK (BM_CombBankStereo);
BENCHMARK (BM_TempoDelStereo);
BENCHMARK (BM_ModDelaySInterpolatingModulated);
BENCHMARK (BM_SimpleDelaySteady);
BENCHMARK (BM_SimpleDelayCrossFading);
BENCHMARK (BM_SimpleDelayDecayedTail);
BENCHMARK (BM_ModDelayClearBlock);
BENCHMARK (BM_DelayInstanceBytes)->Iterations (3);
