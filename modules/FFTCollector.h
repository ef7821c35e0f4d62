#pragma once

#include "framework/graph/ADspModule.h"

class EnumParam;

// A sink with a stereo and a mono "In": it keeps nothing of what arrives and answers with the
// latency it was given. "Windowing" is only stored.
class FFTCollector : public ADspModule
{
public:
    static constexpr int32_t moduleId = 161;

    FFTCollector (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    ~FFTCollector() override;

    void reset() override {}
    void updateParams (int) override {}

    uint32_t process (float*, int, uint32_t latency, bool) { return latency; }
    uint32_t process2 (float*, float*, int, uint32_t latency, bool) { return latency; }

private:
    EnumParam* windowing = nullptr;
};
