#pragma once

#include "framework/graph/ADspModule.h"
#include "modules/Filt.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class EnumParam;

// Splits a signal into low, mid and high bands at F1 and F2: a complementary split ("6dB": low =
// LP1(x), mid = LP2(x - low), high = the rest, so the bands add up to x), or cascaded RBJ biquad
// pairs ("12dB"). Frequency and slope changes are recorded by updateParams on the audio thread and
// applied by backgroundTasks on the message thread, which publishes the new tuning; the audio
// thread retunes its filters from it at the next block boundary, so no retune overlaps a run.
class Crossover3Module : public ADspModule
{
public:
    static constexpr int32_t monoId = 9;
    static constexpr int32_t stereoId = 39;
    static constexpr int maxBlock = 64;

    Crossover3Module(int32_t id, const juce::String& name, float sampleRate, bool stereo, CompoundModule* parent);
    ~Crossover3Module() override;

    uint32_t process(float* buffer, int n, uint32_t latency, bool flag);
    uint32_t process2(float* left, float* right, int n, uint32_t latency, bool flag);

    void updateParams(int) override;
    void backgroundTasks() override;
    void reset() override;

    bool twelveDbMode() const { return twelveDb.load(); }
    // Filter i (1..9) of the split.
    const Filt& filter(int i) const { return *filters[size_t(i - 1)]; }

private:
    uint32_t run(float* left, float* right, int n, uint32_t latency, bool flag);
    void applyPublishedTuning();

    int numChannels;
    ADspParam* f1;
    ADspParam* f2;
    EnumParam* slope;
    std::array<OutputPinM*, 3> monoOuts {};
    std::array<OutputPinS*, 3> stereoOuts {};
    std::array<std::unique_ptr<Filt>, 9> filters;

    // Audio thread -> message thread.
    std::atomic<int> slopeIndex { 0 };
    std::atomic<float> pendingF1 { 0.0f }, pendingF2 { 0.0f };
    std::atomic<bool> dirty { false };
    // Message thread -> audio thread.
    std::atomic<bool> twelveDb { false };
    std::atomic<float> appliedF1, appliedF2;  // start unset (NaN)
    std::atomic<uint64_t> publishedTuning;    // applied F1 and F2 packed; unset until the first retune
    uint64_t tuningInForce;                   // audio thread: what the filters are tuned to
};
