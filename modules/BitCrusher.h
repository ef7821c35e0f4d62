#pragma once

#include "framework/graph/ADspModule.h"

// Lowers the amplitude resolution: every sample moves to the nearest multiple of 2^-(Bits - 1),
// halves away from zero, so -1..1 keeps 2^Bits + 1 levels. "Bits" applies from the next slow
// parameter pass, truncated to a whole number.
class BitCrusher : public ADspModule
{
public:
    static constexpr int32_t monoId = 134, stereoId = 135;
    static constexpr int maxBlock = 64;

    BitCrusher (int32_t id, const juce::String& name, bool stereo, double sampleRate, CompoundModule* parent);
    ~BitCrusher() override;

    void reset() override {}
    void updateParams (int) override;

    uint32_t process (float* block, int n, uint32_t latency, bool flag);
    uint32_t processS (float* left, float* right, int n, uint32_t latency, bool flag);

    int32_t bitsInUse() const noexcept { return bits; }

private:
    void crush (const float* in, float* out, int n) const noexcept;

    ADspParam* bitsParam = nullptr;
    OutputPinM* monoOut = nullptr;
    OutputPinS* stereoOut = nullptr;
    int32_t bits = 0;
    float scale = 1.0f;
    float invScale = 1.0f;
    float out[2][maxBlock] {};
};
