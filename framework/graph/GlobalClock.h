#pragma once

#include "framework/threads/Relaxed.h"

#include <cstdint>

// A sample count with one writer (the audio thread) and readers on any thread.
class SampleCount : public Relaxed<int64_t>
{
public:
    using Relaxed::Relaxed;
    using Relaxed::operator=;

    // Only for the single writer: a load and a store, not an atomic read-modify-write.
    SampleCount& operator+= (int64_t n) noexcept
    {
        *this = load() + n;
        return *this;
    }
};

// The process-wide sample position: advanced by 64 per sub-block by the audio callback, or set from
// the host position while the host plays. Tempo-synced code reads it.
class GlobalClock
{
public:
    constexpr GlobalClock() = default;
    virtual ~GlobalClock() = default;

    void advance (int64_t samples) { samplePosition += samples; }

    SampleCount samplePosition;
};

// Always valid: the clock is a static object, so the audio thread never has to create it.
extern GlobalClock* const clockInst;

// How every oscillator of the engine runs against the global clock. The lighting engine sets both from
// its "Master Speed" and the "syncPlugin" setting, off the audio thread; oscillators read them on it.
struct OscillatorClock
{
    Relaxed<float> modClockSpeed = 1.0f; // oscillator clock speed from "Master Speed"
    Relaxed<bool> useSyncToClock = true; // oscillators follow the global clock's phase
    // Where the oscillators were last restarted together (a tap after a pause), on the global clock:
    // oscillators that follow the clock count their cycles from there, forwards after it and
    // backwards before it (the host plays from an earlier place), so their phase never steps where
    // the clock passes the origin.
    Relaxed<int64_t> origin = 0;

    // The clock position oscillators take their phase from: the global clock's distance from the
    // origin, negative before it.
    int64_t position (int64_t clock) const noexcept
    {
        return (int64_t) ((uint64_t) clock - (uint64_t) (int64_t) origin);
    }
};
extern OscillatorClock oscillatorClock;
