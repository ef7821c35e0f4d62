/*
 * Checks a module that records its stereo input and plays it back at a speed that a stop factor
 * multiplies once every 46 samples until playback halts. The fixture wires the module to a
 * recording sink, and run() feeds a ramp whose left samples equal their own index, so an output
 * value reads directly as a tape position. start() sets factor and power first; a power change is
 * taken over by the next block.
 */
#include "MixingFixtures.h"

#include "modules/TapeStop.h"

#include <cmath>

using namespace mixtest;

namespace
{
struct TapeStopTest : ::testing::Test
{
    TapeStopTest()
    {
        tape = dynamic_cast<TapeStop*> (g.root.addModule (183));
        tape->out->connectTo (g.sink.stereo);
    }

    void start (float factor)
    {
        tape->stopFactorParam->setVal (factor, obsValueChanged);
        tape->power->setVal (1.0f, obsValueChanged);
    }

    // Runs n samples of the input signal (left: sample index, right: its negative) in blocks of at
    // most 64 and returns the left output.
    std::vector<float> run (int n, int block = 64)
    {
        std::vector<float> out;
        for (int done = 0; done < n;)
        {
            const int m = std::min (block, n - done);
            auto l = ramp (m, (float) (fed + done)), r = ramp (m, -(float) (fed + done), -1.0f);
            feed (tape->stereoInputs[0], l.data(), r.data(), m);
            const auto& c = g.sink.calls.back();
            out.insert (out.end(), c.left.begin(), c.left.end());
            done += m;
        }
        fed += n;
        return out;
    }

    Graph g;
    TapeStop* tape;
    // Samples fed by earlier run() calls, so that a later run continues the ramp where the last
    // one ended.
    int fed = 0;
};
} // namespace

TEST_F (TapeStopTest, PowerOffPassesBitExactProbeIncluded)
{
    g.sink.answer = 7;
    std::vector<float> l { 0.1f, -0.0f, 1e30f, -2.5f }, r { 3.0f, 4.0f, 5.0f, 6.0f };
    EXPECT_EQ (feed (tape->stereoInputs[0], l.data(), r.data(), 4, 11), 7u);
    EXPECT_EQ (g.sink.calls.back().left, l);
    EXPECT_EQ (g.sink.calls.back().right, r);
    EXPECT_EQ (g.sink.calls.back().latency, 11u);
    // A null block of zero samples is a latency probe: it too must reach the sink and bring back
    // its answer.
    EXPECT_EQ (feed (tape->stereoInputs[0], nullptr, nullptr, 0, 11), 7u);
    EXPECT_EQ (g.sink.calls.back().latency, 11u);

    start (0.5f);
    run (300);
    tape->power->setVal (0.0f, obsValueChanged);
    // 300 samples went in before, so plain passing starts at 300, with nothing left of the slowed
    // playback.
    EXPECT_EQ (run (64), ramp (64, 300.0f));
}

TEST_F (TapeStopTest, FactorZeroHoldsTheSampleWhereItHalted)
{
    start (0.0f);
    const auto out = run (512);
    // Samples 0 to 45 play at speed 1; the first multiplication then makes the speed 0 with the
    // read position at 46.
    for (int i = 0; i < 46; ++i)
        ASSERT_EQ (out[(size_t) i], (float) i);
    for (int i = 46; i < 512; ++i)
        ASSERT_EQ (out[(size_t) i], 46.0f) << i;
    EXPECT_EQ (g.sink.calls.back().right.back(), -46.0f);
}

TEST_F (TapeStopTest, FactorHalfHaltsAfterThirtyFourMultiplications)
{
    start (0.5f);
    run (34 * 46 - 1, 37); // blocks of odd sizes: the rhythm is per sample
    // 33 multiplications leave 0.5^33, about 1.2e-10, which still counts as moving; the 34th gives
    // about 5.8e-11 and the speed becomes exactly 0.
    EXPECT_GT (tape->speed, 0.0f);
    run (1);
    EXPECT_EQ (tape->speed, 0.0f);
    // The distance is 46 * (1 + 1/2 + 1/4 + ...), which approaches 92 from below.
    EXPECT_LT (tape->readPosition, 92.0f);
    const auto held = run (128);
    EXPECT_EQ (held, std::vector<float> (128, held[0]));
}

TEST_F (TapeStopTest, FactorNearOneTravelsAboutAHundredSteps)
{
    start (0.99f);
    run (2400 * 46);
    EXPECT_EQ (tape->speed, 0.0f);
    // The steps add up to 46 / (1 - 0.99) = 4600 samples; the tolerance covers the cut-off tail
    // and rounding.
    EXPECT_NEAR (tape->readPosition, 4600.0f, 5.0f);
}

TEST_F (TapeStopTest, FactorOneFollowsTheInputUntilTheRecordingEndsThenSilence)
{
    start (1.0f);
    const int n = (int) TapeStop::kLength + 200;
    const auto out = run (n);
    for (int i = 0; i < (int) TapeStop::kLength; ++i)
        ASSERT_EQ (out[(size_t) i], (float) i) << i;
    for (int i = (int) TapeStop::kLength; i < n; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f) << i;
}

TEST_F (TapeStopTest, SwitchingOnAgainMidStopRestartsWithAnEmptyRecording)
{
    start (0.5f);
    run (200);
    // Multiplications fall after 46, 92, 138 and 184 samples: 0.5^4 = 0.0625.
    EXPECT_EQ (tape->speed, 0.0625f);

    // Off and on again between two blocks: the requests are taken over by the next block.
    tape->power->setVal (0.0f, obsValueChanged);
    tape->power->setVal (1.0f, obsValueChanged);
    EXPECT_EQ (tape->speed, 0.0625f);
    const auto out = run (8);
    EXPECT_EQ (out, ramp (8, 200.0f)); // the new recording, at speed 1
    EXPECT_EQ (tape->recordCount, 8u);

    // A factor change applies from the next multiplication on.
    tape->stopFactorParam->setVal (0.0f, obsValueChanged);
    // Eight samples of the new recording have passed, so its first multiplication falls 38 samples
    // into this run.
    run (46);
    EXPECT_EQ (tape->speed, 0.0f);
}
