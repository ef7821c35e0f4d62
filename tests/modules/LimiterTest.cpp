#include "modules/limit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
struct Run
{
    std::vector<float> left, right, gain;
};

// Pushes a signal through the limiter in blocks of up to 64 samples, as the module graph does. The
// stereo form gets the signal on the left and its negation on the right.
Run run (Limiter& lim, const std::vector<float>& in, bool stereo)
{
    Run r;
    r.left.resize (in.size());
    r.right.resize (in.size());
    r.gain.resize (in.size());
    std::vector<float> negated (in.size());
    std::transform (in.begin(), in.end(), negated.begin(), [] (float x) { return -x; });
    for (size_t start = 0; start < in.size(); start += 64)
    {
        const int n = (int) std::min<size_t> (64, in.size() - start);
        if (stereo)
            lim.processStereo (&in[start], &negated[start], &r.left[start], &r.right[start], &r.gain[start], n);
        else
            lim.processMono (&in[start], &r.left[start], &r.gain[start], n);
    }
    return r;
}

size_t firstNonZero (const std::vector<float>& v)
{
    return (size_t) (std::find_if (v.begin(), v.end(), [] (float x) { return x != 0.0f; }) - v.begin());
}

class LimiterForms : public ::testing::TestWithParam<bool>
{
protected:
    bool stereo = GetParam();
};

TEST_P (LimiterForms, DelayEqualsTheReportedLatency)
{
    struct Case { double lookahead; int block, lookaheadSamples, blocks, latency; };
    for (auto c : { Case { 0.003, 66, 132, 2, 198 }, Case { 0.0023, 50, 150, 3, 200 } })
    {
        Limiter lim (44100.0, 0.1, c.lookahead);
        EXPECT_EQ (lim.getBlockSize(), c.block);
        EXPECT_EQ (lim.getLookaheadSamples(), c.lookaheadSamples);
        EXPECT_EQ (lim.getLookaheadBlocks(), c.blocks);
        EXPECT_EQ (lim.latencySamples(), c.latency);

        std::vector<float> impulse (1000, 0.0f);
        impulse[37] = 0.5f;
        const auto r = run (lim, impulse, stereo);
        EXPECT_EQ (firstNonZero (r.left), 37u + (size_t) c.latency);
        EXPECT_FLOAT_EQ (r.left[37 + (size_t) c.latency], 0.5f);
        if (stereo)
            EXPECT_FLOAT_EQ (r.right[37 + (size_t) c.latency], -0.5f);
    }
    EXPECT_EQ (Limiter (44100.0, 0.1, 0.003).getRingSize(), 16912);
}

TEST_P (LimiterForms, LoudStepNeverPassesTheCeiling)
{
    Limiter lim (44100.0, 0.1, 0.003);
    std::vector<float> in (40000, 0.0f);
    std::fill (in.begin() + 1000, in.end(), 2.0f);
    const auto r = run (lim, in, stereo);

    for (size_t i = 0; i < in.size(); ++i)
    {
        ASSERT_LE (r.left[i], 1.0f) << i;
        ASSERT_GE (r.right[i], -1.0f) << i;
        ASSERT_GE (r.gain[i], 0.0f);
        ASSERT_LE (r.gain[i], 1.0f);
    }
    // The fall is complete when the first loud sample leaves, then overshoots to 0.375 before releasing.
    const size_t leaves = 1000 + 198;
    EXPECT_LE (r.gain[leaves], 0.5f + 1e-6f);
    EXPECT_GT (r.gain[leaves - 198], 0.999f);
    const float lowest = *std::min_element (r.gain.begin(), r.gain.end());
    EXPECT_NEAR (lowest, 0.375f, 1e-3);
    EXPECT_NEAR (r.gain.back(), 0.5f, 1e-3f);
    EXPECT_NEAR (r.left.back(), 1.0f, 2e-3f);
}

INSTANTIATE_TEST_SUITE_P (MonoAndStereo, LimiterForms, ::testing::Bool(),
                          [] (const auto& info) { return info.param ? "Stereo" : "Mono"; });

TEST (LimiterTest, LimitersWithDifferentLookaheadsKeepTheirOwnTiming)
{
    Limiter longer (44100.0, 0.1, 0.010);
    Limiter shorter (44100.0, 0.1, 0.001);
    Limiter standard (44100.0, 0.1, 0.003); // recalculated last
    EXPECT_EQ (longer.latencySamples(), 220 + 660); // B = 220, L = 441 rounded up to three blocks
    EXPECT_EQ (shorter.latencySamples(), 22 + 44);

    std::vector<float> in (4000, 0.0f);
    in[10] = 0.5f;
    std::fill (in.begin() + 2000, in.end(), 3.0f);
    for (auto* lim : { &longer, &shorter })
    {
        const auto r = run (*lim, in, false);
        EXPECT_EQ (firstNonZero (r.left), 10u + (size_t) lim->latencySamples());
        EXPECT_LE (*std::max_element (r.left.begin(), r.left.end()), 1.0f);
        // Two blocks of look-ahead: the gain is fully down when the loud passage leaves; three: at
        // least seven eighths of the way down, the last eighth landing in the block it leaves in.
        const double target = 1.0 / 3.0, rest = lim->getLookaheadBlocks() == 3 ? (1.0 - target) / 8 : 0.0;
        EXPECT_LE (r.gain[2000 + (size_t) lim->latencySamples()], target + rest + 1e-6);
    }
}

TEST (LimiterTest, LookaheadUnderTwoSamplesStillLimits)
{
    for (double rate : { 8000.0, 0.0 })
    {
        Limiter lim (rate, 0.0001, 0.0001);
        EXPECT_EQ (lim.getBlockSize(), 1);
        EXPECT_EQ (lim.latencySamples(), 3);
        std::vector<float> in (500, 0.0f);
        std::fill (in.begin() + 100, in.end(), 4.0f);
        const auto r = run (lim, in, true);
        for (size_t i = 0; i < in.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (r.gain[i])) << i;
            ASSERT_LE (r.left[i], 1.0f) << i;
        }
        EXPECT_LT (r.gain.back(), 0.3f);
    }
}

TEST (LimiterTest, AutoGainBringsTheThresholdUpToFullScale)
{
    Limiter lim (44100.0, 0.005, 0.003);
    lim.setThresholdDb (-6.0);
    lim.setAutoGain (true);
    EXPECT_NEAR (lim.getMakeupGain(), std::pow (10.0, 0.3), 1e-12);

    std::vector<float> in (4000, 0.9f);
    const auto r = run (lim, in, false);
    EXPECT_LE (*std::max_element (r.left.begin(), r.left.end()), 1.0f);
    EXPECT_NEAR (r.left.back(), 1.0f, 1e-4);
    EXPECT_NEAR (r.gain.back(), std::pow (10.0, -0.3) / 0.9, 1e-4);

    lim.setAutoGain (false);
    EXPECT_EQ (lim.getMakeupGain(), 1.0);
}

TEST (LimiterTest, ResetForgetsTheDelayLineAndQueuedFalls)
{
    Limiter lim (44100.0, 0.1, 0.003);
    std::vector<float> loud (300, 5.0f);
    run (lim, loud, false);
    lim.reset();
    EXPECT_EQ (lim.getGain(), 1.0);
    const auto r = run (lim, std::vector<float> (400, 0.25f), false);
    EXPECT_EQ (firstNonZero (r.left), 198u);
    EXPECT_FLOAT_EQ (r.left[300], 0.25f);
}
} // namespace
