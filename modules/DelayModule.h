#pragma once

#include "framework/graph/ADspModule.h"
#include "modules/DelaySupport.h"

// Base of the delay-line modules that write into blocks of their own: "In" and "Out" of the mono
// or stereo form; every incoming block is rendered into the module's blocks, which are then pushed
// on with the incoming latency and flag. A latency probe renders nothing.
class DelayModule : public ADspModule
{
public:
    ~DelayModule() override;

    uint32_t process (float* block, int n, uint32_t latency, bool flag);
    uint32_t process2 (float* left, float* right, int n, uint32_t latency, bool flag);

    const bool stereo;

protected:
    DelayModule (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent, bool stereo);

    void createPins();
    // Fills work[0] (and work[1] in stereo, where right is the right input; null in mono) from n input
    // samples, 1 to 64.
    virtual void render (const float* left, const float* right, int n) = 0;
    // The latency a probe passes on.
    virtual uint32_t probeLatency (uint32_t latency) { return latency; }
    ADspParam* addPlainParam (const juce::String& name, float min, float max, float defaultValue, bool smoothed,
                              const char* help);

    float work[2][delays::kMaxBlock] {};

private:
    uint32_t run (const float* left, const float* right, int n, uint32_t latency, bool flag);

    OutputPinM* monoOut = nullptr;
    OutputPinS* stereoOut = nullptr;
};
