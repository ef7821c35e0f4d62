#pragma once

#include "framework/framework.h"
#include "modules/Random31.h"

#include <array>

// Lights one of eight outputs after another, one step every "Speed" milliseconds, in the order
// "Type" chooses (OFF, Up, Down, PingPong, Random). The lit output carries 1.0, the others 0, as a
// constant block every tick, to switch or modulate whatever they are connected to.
class DmxSequencer : public ADspModule
{
public:
    static constexpr DspId kModuleId = 11003;
    static constexpr int stepCount = 8;

    // id is not used: the module id is always 11003.
    DmxSequencer (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    ~DmxSequencer() override;

    // Steps at most once per call (a remainder carries to the next), then sends every output.
    void tick (int n) override;
    bool needsTick() override { return true; }
    void reset() override {}
    // Takes a changed speed; a changed order restarts at step 0 on the next tick.
    void updateParams (int) override;
    // Steps follow the new rate.
    void setSampleRate (long rate) override;

    // Random order repeats its sequence after the same seed.
    void seedRandom (uint64_t seed) noexcept { random.seed (seed); }

    ADspParam* speedParam;
    EnumParam* typeParam;

    std::array<float, stepCount> stepValues {};   // 1.0 for the lit step
    int currentStep = 0;
    bool goingUp = true;                          // PingPong direction
    float lastSpeed = 0.0f;
    int mode = -1;                                // -1: no order chosen yet
    int stepLength = 1;                           // samples per step
    int sampleCount = 0;                          // samples counted towards the next step

private:
    void takeSpeed (float speed);
    void step();

    Random31 random;
};
