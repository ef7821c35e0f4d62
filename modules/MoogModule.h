#pragma once

#include "framework/graph/ADspModule.h"

// A resonant four-stage ladder low-pass: each one-pole stage mixes its new and previous input, the
// input has the last stage fed back scaled by r, and the last stage passes a cubic soft clipper.
// The cutoff is normalised by 20000 Hz, not by the sample rate, so the same "Freq" gives the same
// coefficients at every rate. A channel whose output runs away (not finite, or beyond +-65536)
// has its state cleared and gives a block of zeros.
class MoogModule : public ADspModule
{
public:
    static constexpr int32_t monoId = 175, stereoId = 176;
    static constexpr int maxBlock = 64;
    static constexpr float runAwayLimit = 65536.0f;

    struct Coefficients
    {
        float k, p, r;
    };

    // One channel: the previous feedback-corrected input and the four stage outputs.
    struct State
    {
        float x = 0, y1 = 0, y2 = 0, y3 = 0, y4 = 0;
    };

    MoogModule (int32_t id, const juce::String& name, double sampleRate, bool stereo, CompoundModule* parent);
    ~MoogModule() override;

    void reset() override {}
    void updateParams (int) override;

    uint32_t process (float* block, int n, uint32_t latency, bool flag);
    uint32_t process2 (float* left, float* right, int n, uint32_t latency, bool flag);

    static Coefficients coefficientsFor (float freq, float q) noexcept;

    const Coefficients& coefficients() const noexcept { return c; }
    const State& state (int channel) const noexcept { return channels[channel]; }

private:
    // Filters n samples of one channel into dst; a run-away clears the state and zeroes dst.
    void filter (State& s, const float* in, float* dst, int n) const noexcept;

    ADspParam* freq = nullptr;
    ADspParam* q = nullptr;
    float lastFreq = -1.0f, lastQ = -1.0f;
    OutputPinM* monoOut = nullptr;
    OutputPinS* stereoOut = nullptr;
    Coefficients c {};
    State channels[2];
    float out[2][maxBlock] {};
};
