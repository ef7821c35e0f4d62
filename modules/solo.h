#pragma once

#include "framework/graph/ADspModule.h"

#include <array>

// A bank of twenty pass-through channels, each with a solo switch ("Solo 1" .. "Solo 20"). While no
// switch is on every channel passes; while any is on only the channels switched on pass, and the
// others push nothing and have their outputs announced asleep. The switches are read at the slow
// parameter update. Mono (id 12002) and stereo (id 12003) forms.
class Solo : public ADspModule
{
public:
    static constexpr int kChannels = 20;

    Solo (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent, bool stereo);
    ~Solo() override;

    void inputSleeping (ADspConnectable* input, bool sleeping) override;
    void reset() override {}
    void updateParams (int n) override;

    // Channel K's process functions: a muted mono channel answers 0, a muted stereo one the latency
    // it received.
    template <int K>
    uint32_t processm (float* block, int n, uint32_t latency, bool flag);
    template <int K>
    uint32_t processs (float* left, float* right, int n, uint32_t latency, bool flag);

    // Announces the state of all twenty outputs, changed or not.
    void sendSleepEvents();

    const bool stereo;
    bool anySolo = false;
    // All on until the first update, so that update announces every switch that is off.
    std::array<bool, kChannels> soloOn;
    std::array<bool, kChannels> inputAsleep {};
    std::array<ADspParam*, kChannels> switches {};

private:
    bool muted (int k) const { return anySolo && ! soloOn[(size_t) k]; }
    void announce (int k, bool asleep);
    ADspConnectable* inputOf (int k) const;
};
