#pragma once

#include "framework/graph/ADspModule.h"
#include "modules/OnePole.h"

class ADspParam;
class TimeParam;

// Follows the magnitude of its input with separate attack and release times and scales the
// envelope by "Gain". A sample that is not a finite number counts as silence, so one bad sample
// cannot leave the envelope broken for good. The envelope never decays to exactly 0: every step adds
// 1e-20, which keeps it out of the denormal range.
class EnvFollower : public ADspModule
{
public:
    EnvFollower (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    ~EnvFollower() override;

    void reset() override;
    void updateParams (int) override;

    uint32_t process (float* block, int n, uint32_t latency, bool flag);

    InputPinM* in;
    OutputPinM* out;
    TimeParam* attack;
    TimeParam* release;
    ADspParam* gainParam;

    OnePoleTime attackTime, releaseTime;
    float gain = 1.0f;
    float envelope = 0.0f;
};
