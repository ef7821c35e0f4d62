#pragma once

#include "modules/ControlSource.h"

#include <atomic>
#include <cstdint>

// Uniform noise between "Min" and "Max", a new value every sample. Every noise generator of the
// process draws from one linear congruential sequence, in the order they are ticked, so no two of
// them play the same run.
class NoiseGenerator : public ControlSource
{
public:
    static constexpr int32_t moduleId = 10008;
    static constexpr uint32_t kFirstState = 2222;

    NoiseGenerator (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);

    void reset() override {}
    void updateParams (int) override {}

    // The state that follows s in the sequence (modulo 2^32).
    static constexpr uint32_t nextState (uint32_t s) { return s * 196314165u + 907633515u; }

    // The process-wide state: the audio thread alone steps it.
    static inline std::atomic<uint32_t> sequence { kFirstState };

protected:
    void render (float* block, int n, float min, float max) override;
};
