#pragma once

#include "framework/graph/ADspModule.h"

// Base of the ticked control sources (oscillators, noise): "Min", "Max" and the mono output "Out".
// Every tick fills one block with values between "Min" and "Max" (both read at the start of the
// block) and pushes it with latency 0 to every input and parameter connected to "Out".
class ControlSource : public ADspModule
{
public:
    static constexpr int kMaxBlock = 64;

    ~ControlSource() override;

    bool needsTick() override { return true; }
    void tick (int n) override;

    OutputPinM* out = nullptr;

protected:
    ControlSource (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);

    // "Min" and "Max" over lo .. hi, added in that order.
    void addMinMax (float lo, float hi, float defaultMin, float defaultMax, bool smoothed);
    void addOut();
    // Fills n samples, 1 to 64.
    virtual void render (float* block, int n, float min, float max) = 0;

    ADspParam* minParam = nullptr;
    ADspParam* maxParam = nullptr;
};
