#pragma once

#include "framework/graph/ADspModule.h"
#include "modules/OnePole.h"

class PercentParam;
class TimeParam;

namespace Oru
{
// An attack-decay-sustain-release envelope driven by a gate input. The largest sample of a block
// is both the gate (open while above 0) and the peak the envelope attacks towards; a block whose
// largest sample differs from the previous block's retriggers the attack from the present level.
// Samples that are not finite numbers are left out of that largest sample.
//
// The attack turns to decay at 99 % of the peak; the decay snaps to "Sustain" x peak once a step
// lands at or below it; a closed gate releases towards 0. Since every step adds 1e-20, the release
// settles just above 0 and normally stays in Release until the next gate.
//
// The running envelope is kept in double precision. In single precision a step near the target
// rounds away once it is smaller than half a unit of the level, so a decay would stall visibly
// above the sustain level (by 0.5 % at the longest decay time); in double it comes to rest within
// a rounding step of it, in Sustain or in Decay.
class ADSR : public ADspModule
{
public:
    enum Stage : int32_t
    {
        idle,
        attacking,
        decaying,
        sustaining,
        releasing
    };

    ADSR (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    ~ADSR() override;

    void reset() override;
    void updateParams (int) override;

    uint32_t process (float* block, int n, uint32_t latency, bool flag);

    InputPinM* in;
    OutputPinM* out;
    TimeParam* attack;
    TimeParam* decay;
    PercentParam* sustain;
    TimeParam* release;

    OnePoleTime attackTime, decayTime, releaseTime;
    float sustainLevel = 0.0f;
    float lastGate = 0.0f; // the largest sample of the previous block
    double level = 0.0;
    double target = 0.0;
    double coef = 1.0;
    Stage stage = idle;
};
} // namespace Oru
