#pragma once

#include "framework/graph/ADspModule.h"

#include <cstdint>

// Passes on the value "In" had at the last sampling instant and holds it until the next one. The
// instants lie "Hold Time" apart on a grid of the global sample clock, shifted by "Phase" (a share of
// the hold time); every update puts the count back in step with the clock. Before the first instant
// it outputs 0.
class SampleAndHold : public ADspModule
{
public:
    static constexpr int32_t moduleId = 65;
    static constexpr int kMaxBlock = 64;

    SampleAndHold (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    ~SampleAndHold() override;

    void reset() override;
    void updateParams (int) override;

    uint32_t process (float* block, int n, uint32_t latency, bool flag);

    uint32_t holdLength() const { return holdSamples; }

private:
    // The count since the last multiple of the hold length on the global clock.
    void alignToClock();

    ADspParam* holdTime;
    ADspParam* phase;
    OutputPinM* out;
    uint32_t counter = 0;
    uint32_t phaseOffset = 0;
    uint32_t holdSamples = 1000;
    float heldValue = 0.0f;
};
