#pragma once

#include "framework/graph/ADspModule.h"

class ADspParam;

// The number boxes of a graph: one user-editable parameter whose value, converted as each class
// says, goes out of "Out" at every parameter-clock update (about every 1024 samples, or every block
// once the parameter is modulated), whether or not it changed. They have no input and no state.
class UserControlBase : public ADspModule
{
public:
    ~UserControlBase() override;

    void tick (int) override {}
    bool needsTick() override { return true; }
    void reset() override {}
    void updateParams (int n) override;

    // What goes out for the parameter's value v.
    virtual float output (float v) const { return v; }

    ADspParam* value = nullptr;
    OutputPinM* out = nullptr;

protected:
    UserControlBase (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);

    struct Keys
    {
        const char* module = nullptr;
        const char* param = nullptr;
    };
    // Adds the parameter and "Out", sets the user range (when lo < hi), joins the parameter clock
    // and sets the help keys that are given.
    void build (ADspParam* param, float lo, float hi, Keys keys);
};

// "Val": any value, user range -1000..1000, default 2.
class UserControl : public UserControlBase
{
public:
    UserControl (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
};

// "Value": any value, user range 0..20000, default 0.
class UserControlFloat : public UserControlBase
{
public:
    UserControlFloat (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
};

// "Value": a whole number of ±2^31, given out truncated towards zero (in floating point, so the range
// ends come out whole).
class UserControlInt : public UserControlBase
{
public:
    UserControlInt (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    float output (float v) const override;
};

// "Value" in dB (user range -30..30, default 1 dB), given out as the linear factor 10^(v / 20).
class UserControlDb : public UserControlBase
{
public:
    UserControlDb (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    float output (float v) const override;
};

// "Value" in Hz, 20..20000, default 200.
class UserControlFrequency : public UserControlBase
{
public:
    UserControlFrequency (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
};
