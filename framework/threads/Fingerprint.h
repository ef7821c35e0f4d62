#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Fingerprints: cheap, order-sensitive hashes of settings, so that whoever keeps a copy of
// something costly to write knows when it changed. Not for anything an attacker chooses.
inline uint64_t fingerprintMix (uint64_t h, uint64_t v) noexcept
{
    v *= 0x9e3779b97f4a7c15ULL;
    v ^= v >> 29;
    return (h ^ v) * 0x100000001b3ULL + 0x632be59bd9b4e019ULL;
}

// The bytes of n values, eight at a time.
template <typename T>
uint64_t fingerprintBytes (uint64_t h, const T* values, size_t n) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (values);
    const size_t size = n * sizeof (T);
    size_t i = 0;
    for (; i + 8 <= size; i += 8)
    {
        uint64_t word;
        std::memcpy (&word, bytes + i, 8);
        h = fingerprintMix (h, word);
    }
    uint64_t rest = 0;
    std::memcpy (&rest, bytes + i, size - i);
    return fingerprintMix (h, rest ^ size);
}
