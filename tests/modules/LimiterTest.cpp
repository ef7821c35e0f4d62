#include "modules/limit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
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

namespace
{
// The limiter written plainly, sample by sample, on the block layout the limiter under test reports
// (the tests above check that layout).
struct PlainLimiter
{
    PlainLimiter (const Limiter& lim, double thresholdDb, double release, double lookahead, double rate)
        : block (lim.getBlockSize()), lookahead (lim.getLookaheadSamples()), blocks (lim.getLookaheadBlocks()),
          ring (lim.getRingSize()), threshold (std::pow (10.0, thresholdDb * 0.05)), makeup (lim.getMakeupGain()),
          line ((size_t) ring, 0.0f), steps ((size_t) ring, 1.0)
    {
        const int raw = std::max (2, (int) (lookahead * rate));
        releaseStep = 1.0 / std::max (std::trunc (std::max (release, lookahead) * rate), (double) raw);
    }

    int64_t wrap (int64_t p) const { return p >= ring ? p - ring : p; }

    void offer (int entry, double increment)
    {
        auto& s = steps[(size_t) wrap (gainPos + entry)];
        s = std::min (s, increment);
    }

    void detect (int64_t start, int count)
    {
        double peak = 0.0;
        for (int k = 0; k < count; ++k)
        {
            const double v = line[(size_t) wrap (start + k)];
            if (std::abs (v) > peak)
                peak = std::abs (v);
        }
        const double d = (peak > threshold ? threshold / peak : 1.0) - gain;
        if (d >= 0.0)
            for (int b = 0; b < blocks; ++b)
                offer (b, d * releaseStep);
        else if (blocks == 2)
            for (int b = 0; b < 2; ++b)
                offer (b, 0.5 * d / block);
        else
            for (int b = 0; b < 4; ++b)
                offer (b, (b == 0 ? 0.5 : b == 1 ? 0.25 : 0.125) * d / block);
    }

    void process (const float* const* in, float* const* out, float* gainOut, int n, int channels)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto write = wrap (readPos + channels * (block + lookahead));
            for (int c = 0; c < channels; ++c)
                line[(size_t) wrap (write + c)] = in[c][i];
            if (countdown == 0)
            {
                detect (wrap (readPos + channels * lookahead), channels * block);
                countdown = block;
            }
            gain = std::max (gain + steps[(size_t) gainPos], 0.0);
            gainOut[i] = (float) gain;
            gain += 1e-20;
            for (int c = 0; c < channels; ++c)
                out[c][i] = std::clamp ((float) (line[(size_t) wrap (readPos + c)] * gain * makeup), -1.0f, 1.0f);
            readPos = wrap (readPos + channels);
            if (--countdown == 0)
            {
                steps[(size_t) gainPos] = 1.0;
                gainPos = wrap (gainPos + 1);
            }
        }
    }

    int block, lookahead, blocks, ring;
    double threshold, releaseStep = 0.0, makeup;
    std::vector<float> line;
    std::vector<double> steps;
    double gain = 1.0;
    int64_t readPos = 0, gainPos = 0, countdown = 0;
};
} // namespace

// Noise that is quiet, loud and, for a while, so loud that the gain falls near zero, in blocks of
// uneven lengths: the limiter gives the samples and gains of the plain one, for several look-aheads
// (an odd one among them), releases, make-up settings and both forms.
TEST_P (LimiterForms, RunsLikeThePlainLimiter)
{
    constexpr double rate = 48000.0, thresholdDb = -6.0;
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::uniform_int_distribution<int> length (1, 64);
    const int channels = stereo ? 2 : 1;
    for (double lookahead : { 0.0001, 0.003, 0.0031 })
        for (double release : { 0.0005, 0.1 })
            for (bool autoGain : { false, true })
            {
                Limiter lim (rate, release, lookahead);
                lim.setThresholdDb (thresholdDb);
                lim.setAutoGain (autoGain);
                PlainLimiter plain (lim, thresholdDb, release, lookahead, rate);
                // Long enough for the shortest look-ahead to reuse its queue of gain steps.
                for (int start = 0, n = 0; start < 40000; start += n)
                {
                    n = length (rng);
                    const float level = start < 10000 ? 0.2f : start < 20000 ? 4.0f : start < 22000 ? 2000.0f : 0.05f;
                    float in[2][64], got[2][64], want[2][64], gotGain[64], wantGain[64];
                    for (int i = 0; i < n; ++i)
                        for (int c = 0; c < channels; ++c)
                            in[c][i] = level * noise (rng);
                    if (stereo)
                        lim.processStereo (in[0], in[1], got[0], got[1], gotGain, n);
                    else
                        lim.processMono (in[0], got[0], gotGain, n);
                    const float* ins[2] = { in[0], in[1] };
                    float* outs[2] = { want[0], want[1] };
                    plain.process (ins, outs, wantGain, n, channels);
                    for (int i = 0; i < n; ++i)
                    {
                        ASSERT_NEAR (gotGain[i], wantGain[i], 1e-9) << "sample " << start + i << ", look-ahead " << lookahead;
                        for (int c = 0; c < channels; ++c)
                            ASSERT_NEAR (got[c][i], want[c][i], 1e-6) << "sample " << start + i << ", look-ahead " << lookahead;
                    }
                }
            }
}

// Blocks of up to 200 samples, longer than the module's 64, that meet the ends of the delay line at
// every offset, while the gain holds, rises, falls, sits near zero and stalls just below 1 at the
// end of a release, with and without make-up: the limiter gives the plain one's samples and gains
// to the bit.
TEST_P (LimiterForms, GivesThePlainLimitersBits)
{
    constexpr double rate = 44100.0, thresholdDb = -3.0;
    std::mt19937 rng (9);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::uniform_int_distribution<int> length (1, 200);
    const int channels = stereo ? 2 : 1;
    // Quiet, loud, very loud, then long enough at a low level for the release to stall.
    const auto levelAt = [] (int sample) {
        const int t = sample % 50000;
        return t < 5000 ? 0.3f : t < 10000 ? 3.0f : t < 15000 ? 5000.0f : 0.01f;
    };
    for (double lookahead : { 0.002, 0.0047 })
    {
        const bool autoGain = lookahead > 0.003;
        const double release = autoGain ? 0.05 : 0.0005;
        Limiter lim (rate, release, lookahead);
        lim.setThresholdDb (thresholdDb);
        lim.setAutoGain (autoGain);
        PlainLimiter plain (lim, thresholdDb, release, lookahead, rate);
        for (int start = 0, n = 0; start < 100000; start += n)
        {
            n = length (rng);
            const float level = levelAt (start);
            std::vector<float> in[2], got[2], want[2], gotGain ((size_t) n), wantGain ((size_t) n);
            for (int c = 0; c < 2; ++c)
            {
                in[c].resize ((size_t) n);
                got[c].resize ((size_t) n);
                want[c].resize ((size_t) n);
                for (auto& v : in[c])
                    v = level * noise (rng);
            }
            if (stereo)
                lim.processStereo (in[0].data(), in[1].data(), got[0].data(), got[1].data(), gotGain.data(), n);
            else
                lim.processMono (in[0].data(), got[0].data(), gotGain.data(), n);
            const float* ins[2] = { in[0].data(), in[1].data() };
            float* outs[2] = { want[0].data(), want[1].data() };
            plain.process (ins, outs, wantGain.data(), n, channels);
            ASSERT_EQ (gotGain, wantGain) << "block at " << start << ", look-ahead " << lookahead;
            for (int c = 0; c < channels; ++c)
                ASSERT_EQ (got[c], want[c]) << "block at " << start << ", look-ahead " << lookahead;
        }
    }
}
