#pragma once

#include <atomic>
#include <cstdint>

// A sample count with one writer (the audio thread) and readers on any thread. Loads and stores are
// relaxed atomics, plain moves on the targets we build for; it reads and assigns like an int64_t.
class SampleCount
{
public:
    constexpr SampleCount (int64_t v = 0) noexcept : value (v) {}
    SampleCount (const SampleCount& other) noexcept : value (other.load()) {}
    SampleCount& operator= (const SampleCount& other) noexcept { return *this = other.load(); }
    SampleCount& operator= (int64_t v) noexcept
    {
        value.store (v, std::memory_order_relaxed);
        return *this;
    }

    // Only for the single writer: a load and a store, not an atomic read-modify-write.
    SampleCount& operator+= (int64_t n) noexcept { return *this = load() + n; }

    int64_t load() const noexcept { return value.load (std::memory_order_relaxed); }
    operator int64_t() const noexcept { return load(); }

private:
    static_assert (std::atomic<int64_t>::is_always_lock_free);
    std::atomic<int64_t> value;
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
