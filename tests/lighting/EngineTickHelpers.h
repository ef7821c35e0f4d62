#pragma once

#include "framework/graph/GlobalClock.h"
#include "lighting/DmxModules.h"

// Sub-blocks of 64 samples, the global clock advanced before each module tick as the processor
// does, until the universe has run `count` engine ticks (an engine tick takes its interval off
// the accumulator).
inline void runEngineTicks (DmxUniverse& u, int count)
{
    while (count > 0)
    {
        const double before = u.tickAccumulator;
        clockInst->advance (64);
        u.tick (64);
        if (u.tickAccumulator < before)
            --count;
    }
}

inline void runTimerPasses (DmxUniverse& u, int passes = 1)
{
    for (int k = 0; k < passes * 3; ++k)
        u.timerCallback();
}
