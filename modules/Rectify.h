#pragma once

#include "framework/graph/ADspModule.h"

// Threshold rectifier: a sample above "Threshold" passes, any other is mirrored upwards about it
// (2t - x). At threshold 0 it is a full-wave rectifier. Mono (id 145) and stereo (id 146) forms.
class Rectify : public ADspModule
{
public:
    Rectify (int32_t id, const juce::String& name, double sampleRate, bool stereo, CompoundModule* parent);
    ~Rectify() override;

    void reset() override {}
    void updateParams (int n) override;

    uint32_t process (float* block, int n, uint32_t latency, bool flag);
    uint32_t process2 (float* left, float* right, int n, uint32_t latency, bool flag);

    ADspParam* threshold;
    OutputPinM* outM = nullptr;
    OutputPinS* outS = nullptr;
    // Read by the first parameter update (after the graph has loaded); until then 0.
    float thresholdValue = 0.0f;
};
