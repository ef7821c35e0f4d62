/*
 * Checks that the generator spreads its values evenly over 31 bits and that a seed fixes the
 * sequence.
 */
#include "modules/Random31.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
// Advances the caller's generator, so a second call carries on where the first ended.
std::vector<int32_t> draw (Random31& r, int n)
{
    std::vector<int32_t> v ((size_t) n);
    for (auto& x : v)
        x = r.next();
    return v;
}
} // namespace

TEST (Random31, CoversTheWholeRangeEvenly)
{
    Random31 r (12345);
    constexpr int n = 1000000;
    std::array<int, 31> bitCounts {};
    int32_t lowest = Random31::max, highest = 0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const int32_t x = r.next();
        ASSERT_GE (x, 0);
        lowest = std::min (lowest, x);
        highest = std::max (highest, x);
        sum += x;
        for (int b = 0; b < 31; ++b)
            bitCounts[(size_t) b] += (x >> b) & 1;
    }
    // About 30 of a million even draws fall below 65536, so missing that zone by chance is
    // practically ruled out; the same holds at the top.
    EXPECT_LT (lowest, 1 << 16);
    EXPECT_GT (highest, Random31::max - (1 << 16));
    EXPECT_NEAR (sum / n / Random31::max, 0.5, 0.002);
    for (int b = 0; b < 31; ++b)
        EXPECT_NEAR (bitCounts[(size_t) b] / (double) n, 0.5, 0.005) << "bit " << b;
}

TEST (Random31, SeededGeneratorsRepeatAndUnseededOnesDiffer)
{
    Random31 a (7), b (7), c (8);
    const auto first = draw (a, 100);
    EXPECT_EQ (first, draw (b, 100));
    EXPECT_NE (first, draw (c, 100));
    // The generator has moved on by 100 draws; seeding must bring it back to the start.
    a.seed (7);
    EXPECT_EQ (first, draw (a, 100));

    Random31 u, v;
    EXPECT_NE (draw (u, 100), draw (v, 100));
}
