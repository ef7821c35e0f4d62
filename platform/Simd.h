#pragma once

#include <cstdlib>
#include <cstring>

namespace simd
{
// Whether the AVX forms of the vector loops may run: the processor has AVX and the environment
// variable PELLARO_SIMD is not "sse2" (which keeps every loop on its SSE2 form, so that the tests
// can compare the forms on any processor). Usable before the run-time library's own
// initialisation has run; each call looks again.
inline bool avxAllowed() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    const char* choice = std::getenv("PELLARO_SIMD");
    return __builtin_cpu_supports("avx") != 0 && (choice == nullptr || std::strcmp(choice, "sse2") != 0);
#else
    return false;
#endif
}
} // namespace simd
