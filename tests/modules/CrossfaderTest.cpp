/*
 * Checks the mono and stereo crossfaders: their gains, when they push a mixed block and how they
 * answer latency probes. Which inputs have a source decides the timing, so the tests connect
 * sources first even though they call process1 and process2 by hand. With both inputs connected
 * the first block of a tick is scaled and held until the other arrives; with one connected, its
 * block goes straight out. The gains come from the balance parameter and change when the
 * parameters are updated.
 */
#include "MixingFixtures.h"

#include "modules/Crossfaders.h"

#include <cmath>

using namespace mixtest;

namespace
{
// A mono crossfader with a source on each input and the sink on its output.
struct MonoCrossfaderTest : ::testing::Test
{
    // Declared first because the other members take &g.root in their initializers; it is also
    // destroyed after them.
    Graph g;
    Source second { &g.root };
    CrossfaderM xf { 6, "Crossfader", kRate, &g.root };

    MonoCrossfaderTest()
    {
        g.source.mono->connectTo (xf.monoInputs[0]);
        second.mono->connectTo (xf.monoInputs[1]);
        xf.out->connectTo (g.sink.mono);
    }
};
} // namespace

TEST (CrossfaderTest, EqualPowerGainsAcrossBalances)
{
    Graph g;
    CrossfaderM xf (6, "Crossfader", kRate, &g.root);
    CrossfaderS xs (21, "Crossfader", kRate, &g.root);
    // Before any update both gains are sqrt(0.5), whose squares add up to 1.
    EXPECT_FLOAT_EQ (xf.gain1, 0.70710677f);
    EXPECT_FLOAT_EQ (xf.gain2, 0.70710677f);

    for (float b : { 0.0f, 0.1f, 0.25f, 0.5f, 0.8f, 0.999f, 1.0f })
    {
        xf.balance->setVal (b, obsValueChanged);
        xs.balance->setVal (b, obsValueChanged);
        // One tick of the root's clock updates both modules, which is why neither updateParams is
        // called here.
        g.root.paramClock->tick (1024); // a slow update
        EXPECT_NEAR (xf.gain1 * xf.gain1 + xf.gain2 * xf.gain2, 1.0f, 1e-6f) << b;
        EXPECT_EQ (xs.gain1, xf.gain1);
        EXPECT_EQ (xs.gain2, xf.gain2);
    }
    // The ends are compared exactly: a float cosine at pi/2 leaves about -4e-8, and the faded-out
    // input has to be fully silent.
    xf.balance->setVal (0.0f, obsValueChanged);
    xf.updateParams (64);
    EXPECT_EQ (xf.gain1, 0.0f);
    EXPECT_EQ (xf.gain2, 1.0f);
    xf.balance->setVal (1.0f, obsValueChanged);
    xf.updateParams (64);
    EXPECT_EQ (xf.gain1, 1.0f);
    EXPECT_EQ (xf.gain2, 0.0f);
}

TEST_F (MonoCrossfaderTest, PushesOncePerTickWhicheverInputArrivesLast)
{
    auto a = ramp (64, 1.0f), b = ramp (64, -5.0f, 0.5f);

    EXPECT_EQ (xf.process2 (b.data(), 64, 3, false), 3u);
    EXPECT_TRUE (g.sink.calls.empty());
    // The second arrival closes the cycle, and the block leaves with this call's latency and flag.
    EXPECT_EQ (xf.process1 (a.data(), 64, 4, true), 4u);
    ASSERT_EQ (g.sink.calls.size(), 1u);
    EXPECT_EQ (g.sink.calls[0].latency, 4u);
    EXPECT_TRUE (g.sink.calls[0].flag);
    for (size_t i = 0; i < 64; ++i)
        EXPECT_FLOAT_EQ (g.sink.calls[0].left[i], 0.70710677f * (a[i] + b[i]));

    // The arrival order is reversed here, yet the mix must come out the same.
    xf.process1 (a.data(), 64, 0, false);
    xf.process2 (b.data(), 64, 0, false);
    EXPECT_EQ (g.sink.calls.size(), 2u);
    EXPECT_EQ (g.sink.calls[1].left, g.sink.calls[0].left); // the sum starts clear each tick
}

TEST (CrossfaderTest, SingleConnectedInputPushesEveryBlockScaledByItsGain)
{
    Graph g;
    CrossfaderM xf (6, "Crossfader", kRate, &g.root);
    CrossfaderS xs (21, "Crossfader", kRate, &g.root);
    g.source.mono->connectTo (xf.monoInputs[1]);
    g.source.stereo->connectTo (xs.stereoInputs[1]);
    xf.out->connectTo (g.sink.mono);
    xs.out->connectTo (g.sink.stereo);
    auto b = ramp (16, 2.0f);

    for (int tick = 0; tick < 2; ++tick)
    {
        xf.process2 (b.data(), 16, 0, false);
        xs.process2 (b.data(), b.data(), 16, 0, false);
    }
    const auto blocks = g.sink.blocks();
    // Two ticks times two crossfaders on one sink give four blocks in the order mono, stereo,
    // mono, stereo, so blocks[3] is a stereo one. The lone input is still scaled by its gain, not
    // passed at full level.
    ASSERT_EQ (blocks.size(), 4u);
    for (const auto& c : blocks)
        EXPECT_FLOAT_EQ (c.left[5], xf.gain2 * b[5]);
    EXPECT_EQ (blocks[3].right, blocks[3].left);
}

TEST (CrossfaderTest, ConnectingTheSecondSourceLaterMakesItWaitForBoth)
{
    Graph g;
    Source second (&g.root);
    CrossfaderS xs (21, "Crossfader", kRate, &g.root);
    g.source.stereo->connectTo (xs.stereoInputs[0]);
    xs.out->connectTo (g.sink.stereo);
    auto a = ramp (8, 1.0f);
    xs.process1 (a.data(), a.data(), 8, 0, false);
    EXPECT_EQ (g.sink.blocks().size(), 1u);

    // From here on a block at input 0 is held, so the count stays at 1 until process2 delivers.
    second.stereo->connectTo (xs.stereoInputs[1]);
    xs.process1 (a.data(), a.data(), 8, 0, false);
    EXPECT_EQ (g.sink.blocks().size(), 1u);
    xs.process2 (a.data(), a.data(), 8, 0, false);
    EXPECT_EQ (g.sink.blocks().size(), 2u);
}

// A cycle partly summed when its other source goes away closes on the next arrival instead of
// waiting for ever.
TEST_F (MonoCrossfaderTest, DisconnectingDuringACycleDoesNotStallIt)
{
    auto a = ramp (8, 1.0f);

    xf.process1 (a.data(), 8, 0, false);
    xf.monoInputs[1]->disconnectSource();
    // This arrival closes the cycle left open by the first one, and the next is a full cycle of
    // its own: three arrivals, two blocks.
    xf.process1 (a.data(), 8, 0, false);
    xf.process1 (a.data(), 8, 0, false);
    EXPECT_EQ (g.sink.blocks().size(), 2u);
}

TEST (CrossfaderTest, EachInputForwardsOneProbePerLatencyCalculation)
{
    Graph g;
    CrossfaderM xf (6, "Crossfader", kRate, &g.root);
    xf.out->connectTo (g.sink.mono);
    g.sink.answer = 100;

    EXPECT_EQ (xf.process1 (nullptr, 0, 0, false), 100u);
    // A repeat on the same input is answered with kNoLatency and not forwarded, while the other
    // input still has its own probe. Both resetLatencyCalc and reset allow another, which makes
    // four forwarded in all.
    EXPECT_EQ (xf.process1 (nullptr, 0, 0, false), kNoLatency);
    EXPECT_EQ (xf.process2 (nullptr, 0, 0, false), 100u);
    EXPECT_EQ (g.sink.probes(), 2);
    xf.resetLatencyCalc();
    EXPECT_EQ (xf.process1 (nullptr, 0, 0, false), 100u);
    xf.reset();
    EXPECT_EQ (xf.process2 (nullptr, 0, 0, false), 100u);
    EXPECT_EQ (g.sink.probes(), 4);
}
