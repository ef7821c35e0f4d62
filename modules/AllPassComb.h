#pragma once

#include "modules/DelayModule.h"

#include <array>

// The reverberator building blocks: all-pass lines and damped feedback combs, alone or as banks of
// four, each in a mono and a stereo form. They add no latency.

// The left and right lines of one all-pass or comb stage and the position they share. `length` is
// the wrap point in use (0 acts as 1); the lines hold at least that many samples.
struct DelayStage
{
    delays::Line left, right;
    uint32_t pos = 0;
    uint32_t length = 0;
    float storeL = 0.0f, storeR = 0.0f; // the comb's low-pass state per channel

    // Lines of `samples` each (the right one only in stereo), cleared. Not on the audio thread.
    void allocate (size_t samples, bool stereo);
    // Clears the first `count` samples of both lines and the low-pass state; back to position 0.
    void clear (size_t count);

    // One all-pass step per sample: w[n] = x[n] + g·w[n−L], y[n] = w[n−L] − x[n]. Works in place;
    // inR and outR are null in mono.
    void allPass (const float* inL, const float* inR, float* outL, float* outR, int n, float g);
    // One comb step per sample: y[n] = w[n−L], w[n] = f·lowpass(y)[n] + x[n]. The output is written,
    // or added to it with `accumulate`.
    void comb (const float* inL, const float* inR, float* outL, float* outR, int n, float f, float damp,
               float dampInv, bool accumulate);
};

// One all-pass line. "Length" is given in samples at 44100 Hz and scaled to the running rate; a
// length that comes out under one sample is held at one.
class AllPass : public DelayModule
{
public:
    static constexpr int32_t monoId = 18, stereoId = 116;

    AllPass (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent, bool stereo);

    void setSampleRate (long rate) override;
    void reset() override;
    void updateParams (int) override;

    uint32_t lineLength() const { return stage.length; }

protected:
    void render (const float* left, const float* right, int n) override;

private:
    ADspParam* lengthParam;
    ADspParam* feedbackParam;
    DelayStage stage;
    float feedback = 0.0f;
    double rateFactor;
};

// Four all-pass lines in series with one feedback. "Scale" multiplies every stage length (up to twice
// 2000 samples at 44100 Hz). A change of any computed length clears all four stages.
class AllPassBank : public DelayModule
{
public:
    static constexpr int32_t monoId = 140, stereoId = 141;
    static constexpr int kStages = 4;

    // The stage count is kept for the factory's signature; every bank has four stages.
    AllPassBank (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent, bool stereo,
                 int stages = kStages);

    void setSampleRate (long rate) override;
    void reset() override;
    void updateParams (int) override;

    uint32_t lineLength (int stageIndex) const { return stages[(size_t) stageIndex].length; }

protected:
    void render (const float* left, const float* right, int n) override;

private:
    void allocateLines (double rate);

    std::array<ADspParam*, kStages> lengthParams {};
    ADspParam* feedbackParam;
    ADspParam* scaleParam;
    std::array<DelayStage, kStages> stages;
    float feedback = 0.0f;
    float lengthScale = 1.0f;
    double rateFactor;
};

// One feedback comb with a one-pole low-pass ("Damp") in its loop. "Length" is in samples at the
// running rate, up to 2000; a change moves only the wrap point.
class Comb : public DelayModule
{
public:
    static constexpr int32_t monoId = 19, stereoId = 117;
    static constexpr uint32_t kLineSamples = 2000;

    Comb (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent, bool stereo);

    void reset() override;
    void updateParams (int) override;

protected:
    void render (const float* left, const float* right, int n) override;

private:
    ADspParam* lengthParam;
    ADspParam* feedbackParam;
    ADspParam* dampParam;
    DelayStage stage;
    float feedback = 0.0f;
    float damp = 0.5f, dampInv = 0.5f; // the default damping until the first update
};

// Four combs in parallel, fed the same input, their outputs summed unscaled; one feedback and one
// damping for all.
class CombBank : public DelayModule
{
public:
    static constexpr int32_t monoId = 142, stereoId = 143;
    static constexpr int kStages = 4;

    CombBank (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent, bool stereo,
              int stages = kStages);

    void reset() override;
    void updateParams (int) override;

protected:
    void render (const float* left, const float* right, int n) override;

private:
    std::array<ADspParam*, kStages> lengthParams {};
    ADspParam* feedbackParam;
    ADspParam* dampParam;
    std::array<DelayStage, kStages> stages;
    float feedback = 0.0f;
    float damp = 0.5f, dampInv = 0.5f;
};
