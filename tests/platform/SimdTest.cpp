#include "platform/Simd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

// The vector forms run up to what the processor has, and PELLARO_SIMD caps them at "sse2" or "avx"
// (the tests of the narrower forms run that way); other values cap nothing.
TEST (Simd, FormsRunUpToWhatTheProcessorHasAndTheCapAllows)
{
    using simd::Level;
    std::optional<std::string> before;
    if (const char* v = std::getenv ("PELLARO_SIMD"))
        before = v;
    Level processor = Level::sse2;
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports ("avx"))
        processor = __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") ? Level::avx512 : Level::avx;
#endif
    const struct
    {
        const char* cap;
        Level expected;
    } cases[] = {
        { nullptr, processor },
        { "avx512", processor },
        { "avx", std::min (processor, Level::avx) },
        { "sse2", Level::sse2 },
    };
    for (const auto& c : cases)
    {
        if (c.cap != nullptr)
            setenv ("PELLARO_SIMD", c.cap, 1);
        else
            unsetenv ("PELLARO_SIMD");
        EXPECT_EQ (simd::allowedLevel(), c.expected) << (c.cap != nullptr ? c.cap : "no cap");
        EXPECT_EQ (simd::avxAllowed(), c.expected >= Level::avx);
    }
    if (before)
        setenv ("PELLARO_SIMD", before->c_str(), 1);
    else
        unsetenv ("PELLARO_SIMD");
}
