// Cost per 64-sample block at 48 kHz of the control oscillators, the noise generator and the
// sample-and-hold, each with its update. "budget%" is the share of the block's real-time budget
// (64 / 48000 s = 1.333 ms) that one block takes, in percent (the library prints it with an "s"):
// goal under 1 % for a steady block, under 20 % for a block whose update rebuilds a table.
// "allocs/block" counts heap allocations per block (goal 0).
#include "bench/CountedBlocks.h"
#include "framework/graph/CompoundModule.h"
#include "framework/graph/TypedParams.h"
#include "modules/DspModulator.h"
#include "modules/NoiseGenerator.h"
#include "modules/SampleAndHold.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr int blockSize = 64;
constexpr double sampleRate = 48000.0;

class Drain : public ADspModule
{
public:
    // Inside the class, plain sampleRate names the module's own member, unset until this returns.
    explicit Drain (CompoundModule* parent) : ADspModule (9991, "Drain", ::sampleRate, parent)
    {
        addInput (in = new InputPinM (this, "In", &Drain::process, false));
    }
    void reset() override {}
    void updateParams (int) override {}
    uint32_t process (float* block, int n, uint32_t latency, bool)
    {
        benchmark::DoNotOptimize (block[n - 1]);
        return latency;
    }
    InputPinM* in;
};

void setIndex (ADspModule& m, const char* name, int i)
{
    auto* p = static_cast<EnumParam*> (m.getParamByName (name));
    p->setVal (p->valueOfIndex (i), obsValueChanged);
}

// One block: the update (after `change`, when given), then the tick, or the input block for the
// sample-and-hold.
void run (benchmark::State& state, ADspModule& m, const std::function<void (int)>& change = {})
{
    CompoundModule root ("Pellaro", (int) sampleRate, nullptr, true);
    Drain drain (&root);
    m.monoOutputs[0]->connectTo (drain.in);
    std::vector<float> input (blockSize, 0.25f);
    m.updateParams (blockSize);
    runCountedBlocks (state, change, [&] {
        m.updateParams (blockSize);
        if (m.needsTick())
            m.tick (blockSize);
        else
            m.monoInputs[0]->processSample (input.data(), blockSize);
    });
}

struct Root
{
    CompoundModule root { "Pellaro", (int) sampleRate, nullptr, true };
};
} // namespace

static void BM_DspModulator (benchmark::State& state)
{
    Root r;
    DspModulator m (DspModulator::moduleId, "Oscillator", sampleRate, &r.root);
    run (state, m);
}

static void BM_TempoModulator (benchmark::State& state)
{
    Root r;
    TempoModulator m (TempoModulator::moduleId, "Oscillator", sampleRate, &r.root);
    run (state, m);
}

static void BM_DspModulator2Interpolating (benchmark::State& state)
{
    Root r;
    DspModulator2 m (DspModulator2::moduleId, "Oscillator", sampleRate, &r.root);
    setIndex (m, "Interpolate", 1);
    run (state, m);
}

static void BM_DspModulator2BandLimitedSaw (benchmark::State& state)
{
    Root r;
    DspModulator2 m (DspModulator2::moduleId, "Oscillator", sampleRate, &r.root);
    setIndex (m, "Type", 3);
    setIndex (m, "Bandlimited", 1);
    run (state, m);
}

static void BM_NoiseGenerator (benchmark::State& state)
{
    Root r;
    NoiseGenerator m (NoiseGenerator::moduleId, "Noise Generator", sampleRate, &r.root);
    run (state, m);
}

static void BM_SampleAndHold (benchmark::State& state)
{
    Root r;
    SampleAndHold m (SampleAndHold::moduleId, "Sample & Hold", sampleRate, &r.root);
    run (state, m);
}

// "Speed" moves every block: each update rebuilds the 8000-entry sine table.
static void BM_DspModulatorSpeedEveryBlock (benchmark::State& state)
{
    Root r;
    DspModulator m (DspModulator::moduleId, "Oscillator", sampleRate, &r.root);
    auto* speed = m.getParamByName ("Speed");
    run (state, m, [speed] (int i) { speed->setVal (i % 2 == 0 ? 2.0f : 2.5f, obsValueChanged); });
}

// "Pulsewidth" moves every block on "Triangle": each update rebuilds the 8000-entry bent triangle.
static void BM_DspModulator2PulsewidthEveryBlock (benchmark::State& state)
{
    Root r;
    DspModulator2 m (DspModulator2::moduleId, "Oscillator", sampleRate, &r.root);
    setIndex (m, "Type", 2);
    auto* pulseWidth = m.getParamByName ("Pulsewidth");
    run (state, m, [pulseWidth] (int i) { pulseWidth->setVal (i % 2 == 0 ? 0.3f : 0.7f, obsValueChanged); });
}

BENCHMARK (BM_DspModulator);
BENCHMARK (BM_TempoModulator);
BENCHMARK (BM_DspModulator2Interpolating);
BENCHMARK (BM_DspModulator2BandLimitedSaw);
BENCHMARK (BM_NoiseGenerator);
BENCHMARK (BM_SampleAndHold);
BENCHMARK (BM_DspModulatorSpeedEveryBlock);
BENCHMARK (BM_DspModulator2PulsewidthEveryBlock);
