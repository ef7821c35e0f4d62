#pragma once

#include <atomic>
#include <cstdint>

// Whole random numbers from 0 to 2^31 - 1, as the C library's rand() gives them, without its lock:
// every generator keeps its own 64-bit state (a permuted congruential generator), so the audio
// thread may draw from it freely. A generator made without a seed takes one of its own, different
// for every generator of the process; a seeded one repeats its sequence.
class Random31
{
public:
    static constexpr int32_t max = 0x7fffffff;

    Random31() noexcept : Random31 (nextSeed()) {}
    explicit Random31 (uint64_t seedValue) noexcept { seed (seedValue); }

    void seed (uint64_t seedValue) noexcept
    {
        state = 0;
        step();
        state += seedValue;
        step();
    }

    int32_t next() noexcept
    {
        const uint64_t old = state;
        step();
        const auto mixed = (uint32_t) (((old >> 18) ^ old) >> 27);
        const auto rot = (uint32_t) (old >> 59);
        const uint32_t out = (mixed >> rot) | (mixed << ((32u - rot) & 31u));
        return (int32_t) (out >> 1);
    }

private:
    void step() noexcept { state = state * 6364136223846793005ull + 1442695040888963407ull; }

    // Seeds a splitmix64 sequence apart, so that generators made one after the other differ.
    static uint64_t nextSeed() noexcept
    {
        static std::atomic<uint64_t> counter { 0x853c49e6748fea9bull };
        uint64_t z = counter.fetch_add (0x9e3779b97f4a7c15ull, std::memory_order_relaxed);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    uint64_t state = 0;
};
