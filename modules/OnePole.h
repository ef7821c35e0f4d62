#pragma once

#include <cmath>

// The coefficient of a one-pole smoother for a time constant in milliseconds, exp(-1000 / (t x
// rate)), computed in double precision; a time of 0 (or less) gives 0: no smoothing.
inline float onePoleCoefficient (float ms, double sampleRate)
{
    return ms > 0.0f ? (float) std::exp (-1000.0 / ((double) ms * sampleRate)) : 0.0f;
}

// That coefficient, recomputed only when the time differs from the one last applied (a NaN counts
// as unchanged), so the exponential stays off the per-block path.
struct OnePoleTime
{
    // Until the next update applies whatever time it is given.
    void forget() noexcept { lastMs = -1.0f; }

    void update (float ms, double sampleRate) noexcept
    {
        if (std::isnan (ms) || ms == lastMs)
            return;
        lastMs = ms;
        coef = onePoleCoefficient (ms, sampleRate);
    }

    float lastMs = -1.0f;
    float coef = 0.0f;
};
