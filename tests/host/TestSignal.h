/*
 * Sine input for host tests, computed from channel and sample index alone, so consecutive blocks
 * join without a jump.
 */
#pragma once

#include <cmath>

namespace hosttest
{
constexpr double kSampleRate = 44100.0;
constexpr int kBlock = 512;

inline float testSignal (int channel, int sample)
{
    // Channel 0 steps 0.01 radians a sample, about 70 Hz at kSampleRate; channel 1 runs at twice
    // that.
    return 0.5f * std::sin (0.01f * (float) sample * (float) (channel + 1));
}

inline void fill (float* const* channels, int numChannels, int start, int n)
{
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < n; ++i)
            channels[c][i] = testSignal (c, start + i);
}
} // namespace hosttest
