/*
 * Sends audio blocks through terminators into the destination bus and checks samples, write
 * positions and latencies. A block enters at a terminator's input pin, runs through whatever is
 * connected behind it and lands in the bus's buffers at the write position, while the latency
 * comes back as the return value. Connections, buffers and capacity have to be set before a block
 * is sent. A null block of length 0 is a probe that asks for the latency and writes nothing.
 */
#include "support/GraphFakes.h"

#include <gtest/gtest.h>
#include <numeric>

namespace
{
struct DestBusTest : testing::Test
{
    float left[100] {};
    float right[100] {};
    float block[64];

    // Fills the block with 1 to 64, so a sample's value tells its place: index 63 holds 64.
    DestBusTest() { std::iota (std::begin (block), std::end (block), 1.0f); }
};
} // namespace

TEST_F (DestBusTest, CopiesWhatFitsAndStopsBeforeTheEnd)
{
    DestBus bus (true);
    bus.leftOut = left;
    bus.rightOut = right;
    bus.capacity = 100;

    EXPECT_EQ (bus.in->processSample (block, block, 64), 0u);
    EXPECT_EQ (bus.writePosLeft, 64u);
    EXPECT_EQ (bus.processStereo (block, block, 64, 17, false), 17u);
    // From position 64 there is room for 36 of the 64 samples, at indexes 64 to 99. The position
    // then stops at 99, the last valid index, not at 100.
    EXPECT_EQ (bus.writePosLeft, 99u);
    EXPECT_EQ (left[63], 64.0f);
    EXPECT_EQ (left[64], 1.0f);
    EXPECT_EQ (left[99], 36.0f); // 36 samples copied
    EXPECT_EQ (right[99], 36.0f);

    EXPECT_EQ (bus.processStereo (nullptr, nullptr, 0, 128, false), 128u); // the probe writes nothing
    EXPECT_EQ (bus.writePosLeft, 99u);
}

TEST_F (DestBusTest, MonoFormFillsBothSidesFromOneOutput)
{
    CompoundModule root ("Pellaro", 44100, nullptr, true);
    Terminator out (1, "Audio Out", 44100, false, &root);
    root.createDestBus (false);
    root.createDestBus (true); // exists: stays the two-input bus
    DestBus& bus = *root.destBus;
    ASSERT_NE (bus.inL, nullptr);
    ASSERT_EQ (bus.in, nullptr);
    out.outPin->connectTo (bus.inL);
    out.outPin->connectTo (bus.inR);
    bus.leftOut = left;
    bus.rightOut = right;
    bus.capacity = 100;
    // Each side keeps its own position: starting at 10, the right side fills indexes 10 to 73 and
    // ends at 74, while the left ends at 64.
    bus.writePosRight = 10;

    EXPECT_EQ (out.inPin->processSample (block, 64), 0u);
    EXPECT_EQ (left[0], 1.0f);
    EXPECT_EQ (right[10], 1.0f);
    EXPECT_EQ (right[73], 64.0f);
    EXPECT_EQ (bus.writePosLeft, 64u);
    EXPECT_EQ (bus.writePosRight, 74u);
}

TEST_F (DestBusTest, DropsBlocksWithoutABuffer)
{
    DestBus bus (false);
    bus.capacity = 100;
    // With no buffer set, the latency passed in still comes back, but the position does not move.
    EXPECT_EQ (bus.processLeft (block, 64, 5, false), 5u);
    EXPECT_EQ (bus.processRight (block, 64, 6, false), 6u);
    EXPECT_EQ (bus.writePosLeft, 0u);

    bus.leftOut = left;
    bus.capacity = 0; // nothing fits
    bus.processLeft (block, 64, 0, false);
    EXPECT_EQ (left[0], 0.0f);
}

TEST (Terminator, EndsAndTheProbe)
{
    CompoundModule root ("Pellaro", 44100, nullptr, true);
    Terminator in (25, "Audio In", 44100, true, &root);
    Terminator out (26, "Audio Out", 44100, false, &root);
    // The pin that faces out of the compound is the visible one: inPin for an input end, outPin
    // for an output end.
    EXPECT_TRUE (in.inPin->visible);
    EXPECT_FALSE (in.outPin->visible);
    EXPECT_EQ (in.isInput->value, 1.0f);
    EXPECT_EQ (in.helpKey, "Terminator");
    EXPECT_EQ (out.isInput->value, 0.0f);
    EXPECT_EQ (out.helpKey, "TerminatorA");
    EXPECT_TRUE (out.outPin->visible);
    EXPECT_EQ (in.inPin->name, "Mono In");
    EXPECT_EQ (in.outPin->name, "Mono Out");

    root.createDestBus (false);
    out.outPin->connectTo (root.destBus->inL);
    // An unjoined path gives kNoLatency rather than 0, because 0 is the answer of a direct
    // connection.
    EXPECT_EQ (in.inPin->processSample (nullptr, 0), kNoLatency); // in and out not joined

    FakeModule delay (&root, "Delay");
    delay.passThrough = true;
    delay.ownDelay = 128;
    in.outPin->connectTo (delay.monoIn);
    delay.monoOut->connectTo (out.inPin);
    // The probe now runs through the delay module to the bus, and that module's own 128 is the
    // sum.
    EXPECT_EQ (in.inPin->processSample (nullptr, 0), 128u);
}

TEST (TerminatorS, StereoEnds)
{
    CompoundModule root ("Pellaro", 44100, nullptr, true);
    TerminatorS in (0, "Audio In", 44100, true, &root);
    TerminatorS out (1, "Audio Out", 44100, false, &root);
    EXPECT_EQ (in.helpKey, "TerminatorS");
    EXPECT_EQ (out.helpKey, "TerminatorSA");
    EXPECT_EQ (in.inPin->name, "St In");
    EXPECT_EQ (out.outPin->name, "St Out");
    EXPECT_TRUE (in.inPin->visible);
    EXPECT_TRUE (out.outPin->visible);

    root.createDestBus (true);
    in.outPin->connectTo (out.inPin);
    out.outPin->connectTo (root.destBus->in);
    float l[64] {}, r[64] {}, outL[64] {}, outR[64] {};
    // Opposite signs on the two sides would reveal swapped channels.
    l[3] = 0.5f;
    r[3] = -0.5f;
    root.destBus->leftOut = outL;
    root.destBus->rightOut = outR;
    root.destBus->capacity = 64;
    EXPECT_EQ (in.inPin->processSample (l, r, 64), 0u);
    EXPECT_EQ (outL[3], 0.5f);
    EXPECT_EQ (outR[3], -0.5f);
}
