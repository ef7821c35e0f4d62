/*
 * Checks what a push into an output pin delivers to the inputs and parameters connected to it, and
 * which latency comes back. The tests wire a fake source to fake modules, set the latency each
 * will report, push a block and compare the result. The latency handed in grows on the way down,
 * while the reported one travels back as the return value. Other tests read the connection lists
 * at both ends after an input is moved, reconnected or disconnected.
 */
#include "support/GraphFakes.h"

#include <gtest/gtest.h>

namespace
{
struct PinTest : RootFixture, testing::Test
{
    RecordingObserver watcher; // outlives the parameters it watches
    FakeModule source { &root, "Source" };
    FakeModule a { &root, "A" };
    FakeModule b { &root, "B" };
    float block[64] {};
};

// Expects A and B to be wired to the mono output already, since it only sets their reports and
// pushes.
uint32_t pushWith (PinTest& t, uint32_t latencyA, uint32_t latencyB)
{
    t.a.reportedLatency = latencyA;
    t.b.reportedLatency = latencyB;
    return t.source.monoOut->push (t.block, 64, 0, false);
}
} // namespace

TEST_F (PinTest, FanOutReportsTheShortestPath)
{
    EXPECT_EQ (source.monoOut->push (block, 64, 0, false), kNoLatency); // nothing connected

    source.monoOut->connectTo (a.monoIn);
    source.monoOut->connectTo (b.monoIn);
    EXPECT_EQ (pushWith (*this, 128, 64), 64u);
    // A branch without a path is passed over, so B's 200 stands.
    EXPECT_EQ (pushWith (*this, kNoLatency, 200), 200u);
    EXPECT_EQ (pushWith (*this, kNoLatency, kNoLatency), kNoLatency);
    EXPECT_EQ (pushWith (*this, 1000000, 1000001), kNoLatency); // a million or more counts as no path

    source.stereoOut->connectTo (a.stereoIn);
    source.stereoOut->connectTo (b.stereoIn);
    a.reportedLatency = 128;
    b.reportedLatency = 64;
    EXPECT_EQ (source.stereoOut->push (block, block, 64, 0, false), 64u);
}

TEST_F (PinTest, LatencyAccumulatesAlongAChain)
{
    source.monoOut->connectTo (a.monoIn);
    a.passThrough = true;
    a.ownDelay = 32;
    a.monoOut->connectTo (b.monoIn);
    b.reportedLatency = 7;

    // The push starts at 10 and A adds its 32, so B sees 42. B's 7 returns through A unchanged,
    // without the delays on the way.
    EXPECT_EQ (source.monoOut->push (block, 64, 10, false), 7u);
    EXPECT_EQ (b.lastLatency, 42u);
}

TEST_F (PinTest, ParametersTakePartButReportNoPath)
{
    ADspParam p1 (&a, "P1", 0, 1, 0.5f, false, false);
    ADspParam p2 (&b, "P2", 0, 1, 0.5f, false, false);
    source.monoOut->connectTo (&p1);
    source.monoOut->connectTo (static_cast<InputPinM*> (&p2)); // found through a module's input list
    ASSERT_EQ (source.monoOut->params.size(), 2u);
    EXPECT_TRUE (source.monoOut->inputs.empty());
    EXPECT_TRUE (b.events.empty()); // connecting a parameter does not tell its owner

    std::fill (std::begin (block), std::end (block), 0.25f);
    // With parameters as the only targets there is no latency to return, yet both still receive
    // the samples.
    EXPECT_EQ (source.monoOut->push (block, 64, 500, false), kNoLatency);
    EXPECT_EQ (p1.modBlock[63], 0.25f);
    EXPECT_EQ (p2.modBlock[0], 0.25f);
}

TEST_F (PinTest, ProbeReachesEveryTargetAndChangesNoParameter)
{
    ADspParam p (&b, "P", 0, 1, 0.5f, false, false);
    source.monoOut->connectTo (a.monoIn);
    source.monoOut->connectTo (&p);
    p.addObs (&watcher);
    a.reportedLatency = 128;

    // A null block of length 0 asks for the latency alone: A is still called and answers 128,
    // while the parameter keeps its 0.5 and notifies nobody.
    EXPECT_EQ (source.monoOut->push (nullptr, 0, 0, false), 128u);
    EXPECT_EQ (a.lastN, 0);
    EXPECT_TRUE (watcher.calls.empty());
    EXPECT_EQ (p.modBlock[0], 0.5f);
}

TEST_F (PinTest, MovingAnInputLeavesOneConnection)
{
    FakeModule other (&root, "Other");
    source.monoOut->connectTo (a.monoIn);
    other.monoOut->connectTo (a.monoIn);

    EXPECT_TRUE (source.monoOut->inputs.empty());
    EXPECT_TRUE (source.monoOut->moduleCallbacks.empty());
    ASSERT_EQ (other.monoOut->inputs.size(), 1u);
    EXPECT_EQ (a.monoIn->source, other.monoOut);
    // The input leaves its old output before it joins the new one, so its owner hears of both
    // steps in that order.
    EXPECT_EQ (a.events, (std::vector<std::string> { "connected In", "disconnected In", "connected In" }));

    other.stereoOut->connectTo (a.stereoIn);
    source.stereoOut->connectTo (a.stereoIn);
    EXPECT_TRUE (other.stereoOut->inputs.empty());
    EXPECT_TRUE (other.stereoOut->moduleCallbacks.empty());
    EXPECT_EQ (source.stereoOut->inputs.size(), 1u);
}

TEST_F (PinTest, ReconnectingToTheSameOutputKeepsOneEntry)
{
    source.monoOut->connectTo (a.monoIn);
    source.monoOut->connectTo (a.monoIn);
    EXPECT_EQ (source.monoOut->inputs.size(), 1u);
    EXPECT_EQ (source.monoOut->moduleCallbacks.size(), 1u);

    a.reportedLatency = 5;
    EXPECT_EQ (source.monoOut->push (block, 64, 0, false), 5u);
    // A second entry for the same input would have A process the block twice in one push.
    EXPECT_EQ (a.monoCalls, 1);

    a.monoIn->disconnectSource();
    EXPECT_TRUE (source.monoOut->inputs.empty());
    EXPECT_EQ (a.monoIn->source, nullptr);
}

TEST_F (PinTest, InputProcessSampleEntersTheGraphWithLatencyZero)
{
    a.reportedLatency = 99;
    EXPECT_EQ (a.monoIn->processSample (block, 64), 99u);
    EXPECT_EQ (a.lastLatency, 0u);
    // The stereo input also answers a call of length 0 with the module's latency.
    EXPECT_EQ (a.stereoIn->processSample (block, block, 0), 99u);
    EXPECT_EQ (a.lastN, 0);
}
