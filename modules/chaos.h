#pragma once

#include "framework/graph/ADspModule.h"
#include "modules/Random31.h"

class ADspParam;
class PercentParam;

// A randomiser: when "Trig" rises above "TrigLvl", every parameter that the compound holding this
// module publishes as its own, and whose chaos flag is set, gets a new random value within "Amount"
// of its present position (a share of its user range, in the position space of its curve). It fires
// at most once per block, and only after a block in which it saw the trigger at or below the level.
//
// The compound's list is read through its published copy, which the message thread replaces when it
// rebuilds its lists, so publishing or withdrawing a parameter never meets a walk on the audio thread.
class Chaos : public ADspModule
{
public:
    Chaos (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    ~Chaos() override;

    void reset() override;
    void updateParams (int) override;

    uint32_t process (float* block, int n, uint32_t latency, bool flag);

    // Gives every chaos-flagged parameter of the compound's published list its new value.
    void randomise();

    // The new value for a parameter at the present amount, drawing one random number.
    float newValue (const ADspParam& p);

    CompoundModule* parentCompound;
    InputPinM* trig;
    PercentParam* amount;
    ADspParam* trigLevel;
    bool triggerHigh = true;
    float amountNow = 1.0f;
    Random31 random; // seed it for a repeatable sequence
};
