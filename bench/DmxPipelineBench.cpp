// Time per driver pass spent under the engine lock (the lock the audio thread's engine tick shares):
// copying the values of 16 universes and running the output pipeline with every channel modified
// and 1,000 soft patches. Goal: under 100 us.
#include "lighting/DmxFramePipeline.h"

#include <benchmark/benchmark.h>

namespace
{
void setUp (DmxChannelArrays& arrays, bool skewed)
{
    for (int i = 0; i < arrays.numChannels(); ++i)
    {
        arrays.values[(size_t) i] = (uint8_t) (i * 31);
        DmxChMod m;
        m.minVal = 5;
        m.maxVal = 250;
        m.scale = 0.9;
        m.shift = 0.02;
        if (skewed)
            m.range.skew = 1.7;                     // the power function runs for every channel
        m.updateModified();
        arrays.setChMod (i, m);
        arrays.blackout[(size_t) i] = i % 3 == 0 ? 10 : -1;
    }
    for (int p = 0; p < 1000; ++p)
        arrays.patches.push_back ({ 1 + (p * 37) % arrays.numChannels(), 1 + (p * 53 + 11) % arrays.numChannels() });
}

// changing: every channel's value moves every pass. reloaded: every record is stored again before
// each pass (a profile activation), so every channel's transfer table starts empty.
void pass (benchmark::State& state, bool skewed, float grandMaster, bool changing, bool reloaded = false)
{
    DmxChannelArrays arrays (16);
    setUp (arrays, skewed);
    arrays.grandMaster = grandMaster;
    std::vector<uint8_t> frame ((size_t) arrays.numChannels());
    dmxframe::PipelineState scratch;

    for (auto _ : state)
    {
        if (changing)
        {
            state.PauseTiming();
            for (auto& v : arrays.values)
                ++v;
            state.ResumeTiming();
        }
        if (reloaded)
        {
            state.PauseTiming();
            for (int i = 0; i < arrays.numChannels(); ++i)
                arrays.setChMod (i, DmxChMod (arrays.chMod (i)));
            state.ResumeTiming();
        }
        const MeteredLock::ScopedHold sl (arrays.engineLock);
        std::copy (arrays.values.begin(), arrays.values.end(), frame.begin());
        dmxframe::applyOutputPipeline (frame.data(), arrays, arrays.grandMaster.load(), scratch);
        benchmark::DoNotOptimize (frame.data());
    }
}
} // namespace

BENCHMARK_CAPTURE (pass, all_modified_skewed_gm_0_5, true, 0.5f, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (pass, all_modified_gm_0_5, false, 0.5f, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (pass, all_modified_skewed_blackout, true, 0.0f, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (pass, all_values_moving_skewed_gm_0_5, true, 0.5f, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (pass, all_values_moving_gm_0_5, false, 0.5f, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (pass, first_pass_after_profile_change_skewed, true, 0.5f, false, true)->Unit (benchmark::kMicrosecond);
