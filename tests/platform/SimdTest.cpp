#include "platform/Simd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

// The AVX forms run only where the processor has AVX, and "sse2" in PELLARO_SIMD keeps them off
// (the tests of the SSE2 forms run that way).
TEST (Simd, AvxFormsRunWhereTheProcessorHasThemUnlessSse2IsAsked)
{
    std::optional<std::string> before;
    if (const char* v = std::getenv ("PELLARO_SIMD"))
        before = v;
#if defined(__x86_64__) || defined(__i386__)
    const bool processorHasAvx = __builtin_cpu_supports ("avx") != 0;
#else
    const bool processorHasAvx = false;
#endif
    unsetenv ("PELLARO_SIMD");
    EXPECT_EQ (simd::avxAllowed(), processorHasAvx);
    setenv ("PELLARO_SIMD", "avx", 1);
    EXPECT_EQ (simd::avxAllowed(), processorHasAvx);
    setenv ("PELLARO_SIMD", "sse2", 1);
    EXPECT_FALSE (simd::avxAllowed());
    if (before)
        setenv ("PELLARO_SIMD", before->c_str(), 1);
    else
        unsetenv ("PELLARO_SIMD");
}
