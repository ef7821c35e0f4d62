#pragma once

#include "framework/graph/ADspModule.h"
#include "modules/Filt.h"
#include "modules/Random31.h"

#include <memory>

class EnumParam;

// Adds a small positive noise of 0 to 2 steps and rounds to a 16-bit grid. "SHAPED" builds two
// high-pass filters for noise shaping and keeps them at the module's rate, but processes as
// "NORMAL" does.
class Dither
{
public:
    enum Type : int { off = 0, normal = 1, shaped = 2 };

    explicit Dither (float sampleRate);
    virtual ~Dither() = default;

    // 16 bits: scale 32768, step 1/32768, noise shift 14.
    void setResolution16();
    // Gives the stored rate to both filters (nothing happens when it is unchanged).
    void applySampleRate();

    // One sample of either channel: unchanged when off, else noise added, clamped to -1..1 and
    // rounded to the grid.
    float process (float x) noexcept;

    const Filt& filter (int channel) const { return channel == 0 ? *highPassL : *highPassR; }

    int32_t resolutionBits = 16;
    float scale = 32768.0f;
    float step = 1.0f / 32768.0f;
    int32_t noiseShift = -14;
    int32_t type = off;
    float sampleRate;
    Random31 random; // seed it for a repeatable sequence

private:
    std::unique_ptr<Filt> highPassL, highPassR;
};

class DitherModule : public ADspModule
{
public:
    static constexpr int32_t moduleId = 13;
    static constexpr int maxBlock = 64;

    DitherModule (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    ~DitherModule() override;

    void reset() override {}
    void updateParams (int) override;

    uint32_t process2 (float* left, float* right, int n, uint32_t latency, bool flag);

    Dither& dither() noexcept { return *owned; }

private:
    EnumParam* typeParam = nullptr;
    OutputPinS* out = nullptr;
    std::unique_ptr<Dither> owned;
    float outL[maxBlock] {}, outR[maxBlock] {};
};
