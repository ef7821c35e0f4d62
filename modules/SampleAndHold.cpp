/*
 * Counts samples against the global clock and copies one input sample into a held value each time
 * the count runs out. updateParams() derives the hold length and phase shift and realigns the
 * counter; process() only counts and copies.
 */
#include "modules/SampleAndHold.h"

#include "framework/graph/GlobalClock.h"
#include "framework/graph/TypedParams.h"
#include "modules/FilterSupport.h"

#include <algorithm>
#include <cmath>

SampleAndHold::SampleAndHold (int32_t moduleId, const juce::String& moduleName, double rate,
                              CompoundModule* parentModule)
    : ADspModule (moduleId, moduleName, rate, parentModule)
{
    addParam (holdTime = new TimeParam (this, "Hold Time", 0.01f, 10000.0f, 1.0f, true));
    addParam (phase = new PercentParam (this, "Phase", 0.0f));
    addInput (new InputPinM (this, "In", &SampleAndHold::process, false));
    addOutput (out = new OutputPinM (this, "Out", false));
    filtermodules::joinSlowClock (this);
    reset();
    helpKey = "SampleAndHold";
    holdTime->helpKey = "SampleAndHoldA";
    phase->helpKey = "SampleAndHoldB";
}

SampleAndHold::~SampleAndHold()
{
    filtermodules::leaveClock (this);
}

void SampleAndHold::alignToClock()
{
    // Leaves 0 to holdSamples - 1, which needs a hold length of at least 1.
    counter = (uint32_t) ((uint64_t) clockInst->samplePosition.load() % holdSamples);
}

void SampleAndHold::reset()
{
    counter = 0;
    alignToClock();
}

void SampleAndHold::updateParams (int)
{
    const float offset = (float) holdSamples * phase->getModulatedVal (0);
    phaseOffset = offset > 0.0f ? (uint32_t) offset : 0;
    // Milliseconds to samples: 1 ms at 48 kHz gives 48. The limits below keep the length between 1
    // and 1e9, so the modulo never divides by zero.
    const auto h = (float) ((double) holdTime->getModulatedVal (0) * 0.001 * sampleRate);
    if (h != (float) holdSamples) // under one sample (0.01 ms below 100 kHz) it holds one sample
        holdSamples = h >= 1.0f ? (uint32_t) std::min (h, 1.0e9f) : 1;
    alignToClock();
}

uint32_t SampleAndHold::process (float* block, int n, uint32_t latency, bool flag)
{
    n = std::clamp (n, 0, kMaxBlock);
    if (n == 0)
        return out->push (nullptr, 0, latency, flag);
    float held[kMaxBlock];
    for (int i = 0; i < n; ++i)
    {
        // The restart at phaseOffset keeps the period at holdSamples: with a hold of 48 and an
        // offset of 12 it samples at 60, then counts 48 more from 12.
        if (++counter >= holdSamples + phaseOffset)
        {
            heldValue = block[i];
            counter = phaseOffset;
        }
        held[i] = heldValue;
    }
    return out->push (held, n, latency, flag);
}
