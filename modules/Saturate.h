#pragma once

#include "framework/graph/ADspModule.h"

#include <memory>

namespace juce::dsp
{
template <typename SampleType> class Oversampling;
}

class EnumParam;
class IntegerParam;

// Waveshaping saturator with two soft-clipping curves whose strength follows "Amount". The mono form
// (id 28) can shape at four times the rate, with a "Skew" offset before the curve and up to four
// passes of it ("Stages"); the stereo form (id 40) shapes each channel once at the plain rate.
// Reports no latency of its own.
class Saturate : public ADspModule
{
public:
    static constexpr int kOversamplingFactor = 4;

    Saturate (int32_t id, const juce::String& name, double sampleRate, bool stereo, CompoundModule* parent);
    ~Saturate() override;

    // The filters keep their memory.
    void reset() override {}
    void updateParams (int n) override;

    uint32_t process (float* block, int n, uint32_t latency, bool flag);
    uint32_t process2 (float* left, float* right, int n, uint32_t latency, bool flag);

    // Curve "A" (type 0): (1 + k) x / (1 + k |x|); curve "B" (other types): x (1 + k |x|) / (1 + k x^2).
    static float shape (int type, float x, float k) noexcept;

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    ADspParam* amountParam;
    ADspParam* skewParam;
    EnumParam* typeParam;
    EnumParam* oversampleParam;
    IntegerParam* stagesParam;
    OutputPinM* outM = nullptr;
    OutputPinS* outS = nullptr;
    float drive = 0.0f;
    float skewValue = 0.0f;
    bool oversampleOn = false;
    int32_t stageCount = 1;

private:
    int currentType();
    void shapeOversampled (float* block, int n, int type);
};
