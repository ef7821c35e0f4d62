#pragma once

#include "framework/graph/ADspModule.h"

class ADspParam;

// Equal-power crossfade of two inputs: "In 1" weighted by sqrt(Balance), "In 2" by sqrt(1 - Balance).
// Each block is weighted and added into a sum; the sum is pushed once every connected input has
// delivered a block. Each input forwards one latency probe per latency calculation.
class CrossfaderBase : public ADspModule
{
public:
    ~CrossfaderBase() override;

    void resetLatencyCalc() override { probed1 = probed2 = false; }
    void updateParams (int n) override;

    ADspParam* balance = nullptr;
    float gain1 = 0.0f;
    float gain2 = 0.0f;
    int32_t arrivals = 0;
    int32_t connected = 0;
    bool probed1 = false;
    bool probed2 = false;

protected:
    CrossfaderBase (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    // Creates "Balance" after the pins, sets the gains, resets, joins the clock, sets help keys.
    void addBalance (const juce::String& helpKeyBase);
    // Counts the inputs that have a source.
    template <class Pins>
    void recount (const Pins& inputs)
    {
        connected = 0;
        for (auto* pin : inputs)
            connected += pin->source != nullptr ? 1 : 0;
    }
    // True when an arrival closes the cycle; the count then starts again.
    bool closesCycle();
};

class CrossfaderM : public CrossfaderBase
{
public:
    CrossfaderM (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);

    void monoInputConnected (InputPinM*) override { recount (monoInputs); }
    void monoInputDisconnected (InputPinM*) override { recount (monoInputs); }
    void reset() override;

    uint32_t process1 (float* in, int n, uint32_t latency, bool flag);
    uint32_t process2 (float* in, int n, uint32_t latency, bool flag);

    OutputPinM* out;
    float accum[64];

private:
    uint32_t arrive (float* in, float gain, bool& probed, int n, uint32_t latency, bool flag);
};

class CrossfaderS : public CrossfaderBase
{
public:
    CrossfaderS (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);

    void stereoInputConnected (InputPinS*) override { recount (stereoInputs); }
    void stereoInputDisconnected (InputPinS*) override { recount (stereoInputs); }
    void reset() override;

    uint32_t process1 (float* left, float* right, int n, uint32_t latency, bool flag);
    uint32_t process2 (float* left, float* right, int n, uint32_t latency, bool flag);

    OutputPinS* out;
    float accumL[64];
    float accumR[64];

private:
    uint32_t arrive (float* left, float* right, float gain, bool& probed, int n, uint32_t latency, bool flag);
};
