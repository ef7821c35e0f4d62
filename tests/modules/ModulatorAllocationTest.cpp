#include "modules/Modulator.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

// Shows which record operations are safe on the audio thread.
TEST (ModulatorAllocation, OwnTableRebuildsAndBandLimitedSawNeverAllocate)
{
    Modulator2 osc { Modulator2::Storage::own };
    osc.initLookupTable();

    allocation::Counter counter;
    osc.setShape (2);
    osc.setWidth (0.2f);
    osc.setDepth (0.7f);
    osc.setShape (3);
    osc.setBandLimited (true); // the nine band tables at the standard length
    osc.setFrequency (440.0f);
    osc.syncToClock (123456789, 1.5f);
    float sum = 0.0f;
    for (int i = 0; i < 64; ++i)
    {
        osc.advance (1.0f);
        sum += osc.readValue();
    }
    osc.setBandLimited (false);
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_TRUE (std::isfinite (sum));
}

TEST (ModulatorAllocation, SharedRecordsReuseTheirTable)
{
    Modulator2 first, second;
    first.depth = second.depth = 0.3f;
    first.initLookupTable();

    allocation::Counter counter;
    second.initLookupTable(); // same settings: found, not built
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (first.tableData(), second.tableData());

    // New settings: a new shared table, built off the audio thread. The store keeps the last few
    // tables alive, so a repeated run takes a depth no earlier run used.
    static int run = 0;
    second.setDepth (0.4f + 0.001f * (float) run++);
    EXPECT_GT (counter.allocations(), 0);
}
