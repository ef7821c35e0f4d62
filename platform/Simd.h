#pragma once

#include <cstdlib>
#include <cstring>

namespace simd
{
// The vector instruction sets the loops have forms for; AVX-512 means its foundation and its
// 256-bit forms (F and VL).
enum class Level { sse2, avx, avx512 };

// The widest set the loops may use: what the processor has, capped by the environment variable
// PELLARO_SIMD when it names a narrower one ("sse2" or "avx"), so that the tests can compare the
// forms on any processor. Usable before the run-time library's own initialisation has run; each
// call looks again.
inline Level allowedLevel() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    Level level = Level::sse2;
    if (__builtin_cpu_supports("avx"))
        level = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") ? Level::avx512 : Level::avx;
    const char* cap = std::getenv("PELLARO_SIMD");
    if (cap != nullptr && std::strcmp(cap, "sse2") == 0)
        return Level::sse2;
    if (cap != nullptr && std::strcmp(cap, "avx") == 0 && level > Level::avx)
        return Level::avx;
    return level;
#else
    return Level::sse2;
#endif
}

inline bool avxAllowed() noexcept
{
    return allowedLevel() >= Level::avx;
}
} // namespace simd
