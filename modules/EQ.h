#pragma once

#include "framework/graph/ADspModule.h"

#include <cstdint>

// Shape of a one-band equaliser, fixed at construction.
enum EqType : int32_t
{
    eqLowShelf = 4,
    eqHighShelf = 5,
    eqPeak = 6,
};

// One-band equaliser: a low shelf, a high shelf (both with shelf slope 1) or a peaking filter, one
// biquad of the RBJ Audio EQ Cookbook in direct form I. Coefficients follow the parameters at the
// slow parameter-clock pass, without interpolation. A run-away output clears the history.
class EqFilter : public ADspModule
{
public:
    static constexpr int maxBlock = 64;

    EqFilter(int32_t id, const juce::String& name, float sampleRate, bool stereo, EqType type, CompoundModule* parent);
    ~EqFilter() override;

    uint32_t processShelfS(float* left, float* right, int n, uint32_t latency, bool flag);
    uint32_t processPeakS(float* left, float* right, int n, uint32_t latency, bool flag);
    uint32_t processShelfM(float* buffer, int n, uint32_t latency, bool flag);
    uint32_t processPeakM(float* buffer, int n, uint32_t latency, bool flag);

    void updateParams(int) override;
    void reset() override;
    void calcCoefficients();

    // Coefficients, each divided by a0.
    struct Coefficients
    {
        float a1 = 0.0f, a2 = 0.0f, b0 = 1.0f, b1 = 0.0f, b2 = 0.0f;
    };
    const Coefficients& coefficients() const { return coeffs; }

private:
    struct History
    {
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    uint32_t run(float* left, float* right, int n, uint32_t latency, bool flag, bool peak);
    void filter(const float* in, float* out, History& h, int n, bool peak);

    EqType type;
    ADspParam* freqParam;
    ADspParam* gainParam;
    ADspParam* qParam = nullptr;
    float frequency = 0.0f, gainDb = 0.0f, q = 1.0f;
    Coefficients coeffs;
    History history[2];
    OutputPinM* monoOut = nullptr;
    OutputPinS* stereoOut = nullptr;
    float out[2][maxBlock] {};
};
