#pragma once

#include "framework/graph/ADspModule.h"

#include <limits>

class ADspParam;
class VolParam;

// A gain that moves to each new target in 20 equal steps, one per sample, so that a change of a
// volume or pan setting does not click.
struct GainRamp
{
    static constexpr float kUnset = std::numeric_limits<float>::max();
    static constexpr int kLength = 20;

    // Without ramp (or from an unset target) the new target applies at once; otherwise the ramp
    // starts from the previous target.
    void retarget (float newTarget, bool ramp);

    // The gain of the next sample inside a ramp (one step taken), or the reached value after it.
    float next()
    {
        if (count > 0)
        {
            value += step;
            --count;
        }
        return value;
    }

    bool ramping() const { return count > 0; }

    float target = kUnset;
    float value = kUnset;
    float step = 0.0f;
    int32_t count = 0;
};

// The level part of the volume modules: a "Vol" parameter in dB (user range -30..30) whose changes
// ramp the gain over 20 samples. The first level read applies at once.
class VolumeBase : public ADspModule
{
public:
    ~VolumeBase() override;

    void updateParams (int n) override;

    VolParam* vol = nullptr;
    float lastDb = GainRamp::kUnset;
    GainRamp gain;

protected:
    VolumeBase (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    // Creates "Vol", joins the parameter clock and sets the help keys (after the pins).
    void addLevel();
};

// Mono volume.
class Volume : public VolumeBase
{
public:
    Volume (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);

    void reset() override {}

    uint32_t process (float* in, int n, uint32_t latency, bool flag);

    InputPinM* in;
    OutputPinM* out;
};

// Stereo volume: both channels share one gain and one ramp. Until its first update it plays at the
// parameter's default level.
class VolumeSt : public VolumeBase
{
public:
    VolumeSt (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);

    // Ends a running ramp: the target gain applies at once.
    void reset() override { gain.count = 0; }

    uint32_t process (float* left, float* right, int n, uint32_t latency, bool flag);

    InputPinS* in;
    OutputPinS* out;
};

// Linear pan law: left gain 1 - Position, right gain Position. The left gain ramps; while it does the
// right gain is its complement.
class PannerBase : public ADspModule
{
public:
    ~PannerBase() override;

    void reset() override {}
    void updateParams (int n) override;

    ADspParam* position = nullptr;
    OutputPinS* out = nullptr;
    float lastPos = GainRamp::kUnset;
    GainRamp leftGain;

protected:
    PannerBase (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    // Creates "Out" and "Position", applies the position, joins the clock and sets the help keys.
    void addOutputAndPosition (const juce::String& helpKeyBase);
    // Pans left into the left and right into the right output channel, and pushes.
    uint32_t pan (const float* left, const float* right, int n, uint32_t latency, bool flag);
};

class Panner : public PannerBase
{
public:
    Panner (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);

    uint32_t process (float* in, int n, uint32_t latency, bool flag);
};

class PannerS : public PannerBase
{
public:
    PannerS (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);

    uint32_t process (float* left, float* right, int n, uint32_t latency, bool flag);
};
