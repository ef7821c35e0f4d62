#pragma once

#include <cstdint>

// The process-wide sample position: advanced by 64 per sub-block by the audio callback, or set from
// the host position while the host plays. Tempo-synced code reads it.
class GlobalClock
{
public:
    constexpr GlobalClock() = default;
    virtual ~GlobalClock() = default;

    void advance (int64_t samples) { samplePosition += samples; }

    int64_t samplePosition = 0;
};

// Always valid: the clock is a static object, so the audio thread never has to create it.
extern GlobalClock* const clockInst;
