// The pixel mapper at 16 universes: 2730 RGB heads (8190 channels) sampled from the lights image and
// handed to the universe (8192 channels). Goal: a pass under 0.5 ms with no allocation.
#include "bench/CountingNew.h"
#include "lighting/DmxModules.h"
#include "video/FxFrames.h"
#include "video/FxPixelMapper.h"
#include "video/SpaceFx.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_PixelMapperPass (benchmark::State& state)
{
    CompoundModule root ("Pellaro", 44100, nullptr, true);
    DmxChannelArrays arrays (16);
    SpaceFx engine;
    DmxUniverse universe (DmxUniverse::kModuleId, "DMX Univ", 44100.0, &root, DmxUniverseServices { &arrays, nullptr, &engine });
    universe.fixtures.resize (2730);
    for (int k = 0; k < 2730; ++k)
    {
        auto& head = universe.fixtures[(size_t) k].heads.emplace_back (3 * k + 1);
        head.redCh = universe.channels[(size_t) (3 * k)];
        head.greenCh = universe.channels[(size_t) (3 * k + 1)];
        head.blueCh = universe.channels[(size_t) (3 * k + 2)];
        head.xpos = (float) (k % 52) / 52.0f;
        head.ypos = (float) (k / 52) / 53.0f;
        head.sz = 0.01f;
    }
    juce::Image lights (juce::Image::ARGB, 320, 240, true, juce::SoftwareImageType());
    {
        juce::Graphics g (lights);
        g.setGradientFill (juce::ColourGradient (juce::Colours::red, 0, 0, juce::Colours::blue, 320, 240, false));
        g.fillAll();
    }
    publishFrame (0, lights);
    FxPixelMapper mapper (engine);
    mapper.mapPass();

    bench_allocations::count = 0;
    bench_allocations::counting = true;
    for (auto _ : state)
        mapper.mapPass();
    bench_allocations::counting = false;
    state.counters["allocs/pass"] = benchmark::Counter ((double) bench_allocations::count.load() / (double) state.iterations());
    clearFrames();
}
BENCHMARK (BM_PixelMapperPass)->Unit (benchmark::kMicrosecond);
} // namespace
