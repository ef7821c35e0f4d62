#pragma once

#include "framework/graph/ADspModule.h"

class ADspParam;
class IntegerParam;

// Turns its input into +1 and -1: with "Divide by" 1 the sign of the input against "Threshold"
// (below gives -1; a NaN gives +1), otherwise a square signal that changes sign after every
// "Divide by" crossings of the threshold, rising and falling ones alike. A sample equal to the
// threshold never crosses it.
class Comparator : public ADspModule
{
public:
    Comparator (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    ~Comparator() override;

    // Until the next update the threshold is 0 and every crossing flips the output.
    void reset() override;
    void updateParams (int) override;

    uint32_t process (float* block, int n, uint32_t latency, bool flag);

    InputPinM* in;
    OutputPinM* out;
    ADspParam* threshold;
    IntegerParam* divide;

    float thresholdNow = 0.0f;
    int32_t divideBy = 0;
    int32_t crossingCount = 0;
    float outLevel = 1.0f;
    bool inputHigh = false;
};
