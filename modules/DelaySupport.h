#pragma once

#include "modules/FilterSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// What the delay, all-pass and comb modules share.
namespace delays
{
constexpr int kMaxBlock = 64;

// Added to every value a recursion reads back from a line, so that decaying tails never turn into
// denormal numbers.
constexpr float kTiny = 1e-20f;

using filtermodules::joinSlowClock;
using filtermodules::leaveClock;

// What a sample writes into a line that feeds back: a non-finite sample enters as 0, so that one bad
// sample cannot circulate for good.
inline float lineInput (float x)
{
    return std::isfinite (x) ? x : 0.0f;
}

// d truncated toward zero and held within 0 .. limit; NaN gives 0.
inline uint32_t samplesWithin (double d, uint32_t limit)
{
    if (! (d > 0.0))
        return 0;
    return d >= (double) limit ? limit : (uint32_t) d;
}

// The rate divided by 44100: how much longer a length given at 44100 Hz is at this rate.
inline double rateFactorOf (double sampleRate)
{
    return sampleRate / 44100.0;
}

// Samples in `seconds` at the rate, truncated, at least 1: how long a delay module makes its ring.
inline uint32_t secondsToSamples (double sampleRate, double seconds)
{
    return std::max<uint32_t> (1, samplesWithin (sampleRate * seconds, 0x7fffffffu));
}

// Storage of one channel's delay line. It is sized away from the audio thread (construction, a new
// sample rate) for the longest delay that rate allows; the audio thread only reads, writes and clears.
class Line
{
public:
    void allocate (size_t samples) { data.assign (samples, 0.0f); }
    void release() { std::vector<float>().swap (data); }
    void clear (size_t count) { std::fill_n (data.begin(), std::min (count, data.size()), 0.0f); }
    void clear() { clear (data.size()); }

    float* samples() { return data.data(); }
    size_t capacity() const { return data.size(); }
    size_t bytes() const { return data.capacity() * sizeof (float); }

private:
    std::vector<float> data;
};
} // namespace delays
