#pragma once
// The real-time budget of one 64-sample block at 48 kHz (1.333 ms), for benchmarks of audio
// modules. budget() is a counter that shows the share of that budget one iteration takes, in
// percent (the library prints it with an "s").

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace blockbudget
{
constexpr int blockSize = 64;
constexpr double sampleRate = 48000.0;

inline benchmark::Counter budget()
{
    return benchmark::Counter (blockSize / sampleRate / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One block of a sine on both channels.
struct Signal
{
    std::vector<float> l, r;
    explicit Signal (float amplitude = 1.0f) : l (blockSize), r (blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
            l[(size_t) i] = r[(size_t) i] = amplitude * (float) std::sin (0.05 * i);
    }
};
} // namespace blockbudget
