/*
 * Checks volume and pan modules sample by sample, mostly with constant input so that the sink's
 * record shows the gain directly. setVal changes a parameter, the next updateParams (called
 * directly or by the clock) takes it as the new target, and process moves the gain there in 20
 * equal steps. The stereo volume differs from the mono one: it applies its first update without a
 * ramp, and its reset ends a running ramp. A process call with no samples is a latency probe.
 */
#include "MixingFixtures.h"

#include "modules/VolumePan.h"

#include <cmath>

using namespace mixtest;

namespace
{
const float kMinus6 = static_cast<float> (std::pow (10.0, -6.0 * 0.05)); // 0.5011872

// The gains a 20-sample ramp from `from` to `to` passes through, sample by sample, in single
// precision as the module steps.
std::vector<float> rampGains (float from, float to)
{
    std::vector<float> g;
    const float step = (to - from) * 0.05f;
    float v = from;
    // Adding the step repeatedly also repeats the rounding, so the last gain may differ slightly
    // from `to`. Computing from + i * step instead could break the exact comparisons below.
    for (int i = 0; i < 20; ++i)
        g.push_back (v += step);
    return g;
}

struct VolumeTest : ::testing::Test
{
    // Must stand before vol, which is built with this graph's root and has to be destroyed before
    // it.
    Graph g;
    Volume vol { 2, "Vol Mono", kRate, &g.root };

    VolumeTest() { vol.out->connectTo (g.sink.mono); }

    std::vector<float> run (int n)
    {
        // With an input of 1 the output equals the gain; the sink keeps a mono signal in `left`.
        auto ones = std::vector<float> ((size_t) n, 1.0f);
        vol.process (ones.data(), n, 0, false);
        return g.sink.calls.back().left;
    }
};
} // namespace

TEST_F (VolumeTest, StartsAtUnityAndRampsToANewLevelOverTwentySamples)
{
    EXPECT_EQ (run (64), std::vector<float> (64, 1.0f));

    vol.vol->setVal (-6.0f, obsValueChanged);
    g.root.paramClock->tick (64); // the first tick updates the slow list
    const auto out = run (64);
    const auto expected = rampGains (1.0f, kMinus6);
    EXPECT_FLOAT_EQ (out[0], 1.0f + (kMinus6 - 1.0f) * 0.05f);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (out[(size_t) i], expected[(size_t) i]) << i;
    // The rest of the ramp's block keeps the accumulated value; the exact target applies from the
    // following block, as the last check shows.
    for (int i = 20; i < 64; ++i)
        EXPECT_EQ (out[(size_t) i], expected.back()) << i;

    EXPECT_EQ (run (64), std::vector<float> (64, kMinus6));
}

TEST_F (VolumeTest, RampStartedInAShortBlockCarriesOnInTheNext)
{
    vol.vol->setVal (-6.0f, obsValueChanged);
    vol.updateParams (64);
    const auto expected = rampGains (1.0f, kMinus6);
    auto first = run (8);
    auto second = run (64);
    // 8 samples from the short block and 12 from the next make up the 20 of the ramp.
    first.insert (first.end(), second.begin(), second.begin() + 12);
    EXPECT_EQ (first, expected);
    EXPECT_EQ (second[12], expected.back());
}

TEST_F (VolumeTest, UnchangedLevelStartsNoRamp)
{
    vol.vol->setVal (-6.0f, obsValueChanged);
    vol.updateParams (64);
    // Lets the first ramp finish, so that the second update meets a gain already at its target.
    run (64);
    vol.updateParams (64);
    EXPECT_EQ (run (64), std::vector<float> (64, kMinus6));
}

TEST_F (VolumeTest, ResetLeavesARunningRampAlone)
{
    vol.vol->setVal (-6.0f, obsValueChanged);
    vol.updateParams (64);
    vol.reset();
    // Still the first step of the ramp, 1 + (0.5011872 - 1) * 0.05, about 0.975, and not the
    // target.
    EXPECT_EQ (run (1)[0], rampGains (1.0f, kMinus6)[0]);
}

TEST_F (VolumeTest, UserRangeIsThirtyDbEitherWay)
{
    vol.vol->setVal (-100.0f, obsValueChanged);
    // -100 is clamped to the lower end of the range.
    EXPECT_EQ (vol.vol->value, -30.0f);
    EXPECT_EQ (vol.helpKey, "Volume");
    EXPECT_EQ (vol.vol->helpKey, "VolumeA");
}

TEST (VolumeStTest, PlaysAtTheDefaultLevelBeforeItsFirstUpdate)
{
    Graph g;
    VolumeSt vol (3, "Vol Stereo", kRate, &g.root);
    vol.out->connectTo (g.sink.stereo);
    auto l = ramp (64, 0.5f, 0.01f), r = ramp (64, -0.5f, 0.01f);

    // No updateParams has run yet, so the signal must pass unchanged, bit for bit.
    vol.process (l.data(), r.data(), 64, 0, false);
    EXPECT_EQ (g.sink.calls.back().left, l);
    EXPECT_EQ (g.sink.calls.back().right, r);
}

TEST (VolumeStTest, LevelSetBeforeTheFirstUpdateAppliesWithoutRamp)
{
    Graph g;
    VolumeSt vol (3, "Vol Stereo", kRate, &g.root);
    vol.out->connectTo (g.sink.stereo);
    vol.vol->setVal (-6.0f, obsValueChanged);
    // The clock's first tick reaches the slow list and brings the module its first update.
    g.root.paramClock->tick (64);

    auto ones = std::vector<float> (64, 1.0f);
    vol.process (ones.data(), ones.data(), 64, 0, false);
    EXPECT_EQ (g.sink.calls.back().left, std::vector<float> (64, kMinus6));
    EXPECT_EQ (g.sink.calls.back().right, std::vector<float> (64, kMinus6));
}

TEST (VolumeStTest, ResetEndsARunningRampAtTheTarget)
{
    Graph g;
    VolumeSt vol (3, "Vol Stereo", kRate, &g.root);
    vol.out->connectTo (g.sink.stereo);
    // Uses up the first update, which applies without a ramp; otherwise the -6 dB below would be
    // reached at once and reset would have no ramp to end.
    vol.updateParams (64); // 0 dB
    vol.vol->setVal (-6.0f, obsValueChanged);
    vol.updateParams (64);
    vol.reset();

    auto ones = std::vector<float> (4, 1.0f);
    vol.process (ones.data(), ones.data(), 4, 0, false);
    EXPECT_EQ (g.sink.calls.back().left, std::vector<float> (4, kMinus6));
}

TEST (PannerTest, LinearLawAcrossPositions)
{
    struct Case
    {
        float position, left, right;
    };
    // The left gain is 1 - position and the right gain is position, so the centre gives 0.5 on
    // both sides.
    for (auto c : { Case { 0.0f, 1.0f, 0.0f }, Case { 1.0f, 0.0f, 1.0f }, Case { 0.5f, 0.5f, 0.5f } })
    {
        Graph g;
        // A sink of its own for the stereo panner keeps its calls apart from those of the mono
        // one.
        Sink stereoSink (&g.root);
        Panner mono (11, "Panner", kRate, &g.root);
        PannerS stereo (139, "Panner", kRate, &g.root);
        mono.out->connectTo (g.sink.stereo);
        stereo.out->connectTo (stereoSink.stereo);
        mono.position->setVal (c.position, obsValueChanged);
        stereo.position->setVal (c.position, obsValueChanged);
        // A new position ramps over 20 samples: run one block past the ramp first.
        auto warm = std::vector<float> (64, 0.0f);
        mono.updateParams (64);
        stereo.updateParams (64);
        mono.process (warm.data(), 64, 0, false);
        stereo.process (warm.data(), warm.data(), 64, 0, false);

        auto in = std::vector<float> (64, 2.0f);
        mono.process (in.data(), 64, 0, false);
        EXPECT_EQ (g.sink.calls.back().left, std::vector<float> (64, 2.0f * c.left)) << c.position;
        EXPECT_EQ (g.sink.calls.back().right, std::vector<float> (64, 2.0f * c.right)) << c.position;
        // A right input that differs from the left shows that the stereo panner scales the
        // channels separately: at position 1 the right output is 4 and nothing of the left input's
        // 2 is mixed in.
        auto inR = std::vector<float> (64, 4.0f);
        stereo.process (in.data(), inR.data(), 64, 0, false);
        EXPECT_EQ (stereoSink.calls.back().left, std::vector<float> (64, 2.0f * c.left)) << c.position;
        EXPECT_EQ (stereoSink.calls.back().right, std::vector<float> (64, 4.0f * c.right)) << c.position;
    }
}

TEST (PannerTest, MovingThePositionRampsTheLeftGainAndItsComplement)
{
    Graph g;
    Panner pan (11, "Panner", kRate, &g.root);
    pan.out->connectTo (g.sink.stereo);
    pan.position->setVal (1.0f, obsValueChanged);
    pan.updateParams (64);

    auto ones = std::vector<float> (64, 1.0f);
    pan.process (ones.data(), 64, 0, false);
    const auto& out = g.sink.calls.back();
    // The left gain starts from the centre's 0.5 and falls by 0.025 per sample, so the first
    // sample has 0.475 left and 0.525 right. Unlike the stereo volume, the panner ramps on its
    // first update.
    const auto left = rampGains (0.5f, 0.0f);
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ (out.left[(size_t) i], left[(size_t) i]);
        EXPECT_FLOAT_EQ (out.right[(size_t) i], 1.0f - left[(size_t) i]);
    }
}

TEST (VolumeProbeTest, ProbeReturnsTheSmallestDownstreamLatencyBelowAMillion)
{
    struct Case
    {
        std::vector<uint32_t> answers;
        uint32_t expected;
    };
    // Without a sink there is no answer to pass on. 1000000 is not below the limit and counts as
    // none, while 200 wins over kNoLatency.
    const Case cases[] = {
        { {}, kNoLatency },
        { { kNoLatency, 200 }, 200 },
        { { 128, 64 }, 64 },
        { { 1000000, kNoLatency }, kNoLatency },
    };
    for (const auto& c : cases)
    {
        Graph g;
        Volume vol (2, "Vol Mono", kRate, &g.root);
        // Held by pointer so that a sink keeps its address, to which the output is connected, when
        // the vector grows.
        std::vector<std::unique_ptr<Sink>> sinks;
        for (auto a : c.answers)
        {
            sinks.push_back (std::make_unique<Sink> (&g.root));
            sinks.back()->answer = a;
            vol.out->connectTo (sinks.back()->mono);
        }
        // The 7 passed in is not added to the result: the answers 128 and 64 give 64, not 71.
        EXPECT_EQ (vol.process (nullptr, 0, 7, false), c.expected);
        for (auto& s : sinks)
            ASSERT_EQ (s->probes(), 1);
    }
}
