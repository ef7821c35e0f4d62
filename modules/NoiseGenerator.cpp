/*
 * Fills blocks with uniform noise by stepping the shared sequence once per sample and mapping each
 * state onto the range from min to max.
 */
#include "modules/NoiseGenerator.h"

#include "framework/graph/ADspParam.h"
#include "modules/FilterSupport.h"

NoiseGenerator::NoiseGenerator (int32_t moduleId, const juce::String& moduleName, double rate,
                                CompoundModule* parentModule)
    : ControlSource (moduleId, moduleName, rate, parentModule)
{
    addMinMax (-1000000.0f, 1000000.0f, -0.5f, 0.5f, true);
    minParam->setRange (-1.0f, 1.0f);
    maxParam->setRange (-1.0f, 1.0f);
    addOut();
    filtermodules::joinSlowClock (this);
    helpKey = "NoiseGenerator";
    minParam->helpKey = "NoiseGeneratorA";
    maxParam->helpKey = "NoiseGeneratorB";
}

void NoiseGenerator::render (float* block, int n, float min, float max)
{
    constexpr float toUnit = 1.0f / 4294967296.0f; // 2^-32
    // State 2^31 with -0.5 and 0.5 gives 0. The topmost states round up to 2^32 as floats, so max
    // itself can occur.
    const float scale = (max - min) * toUnit;
    // Separate load and store, not one atomic step: this relies on a single rendering thread.
    uint32_t s = sequence.load (std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
    {
        s = nextState (s);
        block[i] = scale * (float) s + min;
    }
    sequence.store (s, std::memory_order_relaxed);
}
