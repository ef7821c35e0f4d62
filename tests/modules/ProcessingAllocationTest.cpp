/*
 * Runs a list of processing modules, one after another in the same graph, and counts heap
 * allocations while they work. Each case adds a module, connects its outputs to a drain, applies
 * its settings and updates its parameters before counting starts. Then come 1000 blocks of a
 * continuous sine, with empty probes and repeated updates in between.
 */
#include "MixingFixtures.h"

#include "framework/graph/TypedParams.h"
#include "modules/OscilloscopeModule.h"
#include "modules/Saturate.h"
#include "modules/TapeStop.h"
#include "support/AllocationCount.h"

#include <cmath>
#include <functional>

using namespace mixtest;

// The processing modules run their blocks, probes and parameter updates without allocating.
TEST (ProcessingAllocation, ThousandBlocksPerModuleAllocateNothing)
{
    Graph g;
    Drain drain (&g.root);
    struct Case
    {
        // The setups cast with static_cast, so the id must belong to the very type its setUp
        // names.
        DspId id;
        // May be empty, for modules that run with their defaults; it is tested before the call.
        std::function<void (ADspModule*)> setUp;
    };
    const Case cases[] = {
        { 70, {} },
        { 81, {} },
        { 145, {} },
        { 146, {} },
        { 28, [] (ADspModule* m) {
              auto* s = static_cast<Saturate*> (m);
              s->amountParam->setVal (0.7f, obsValueChanged);
              s->oversampleParam->setEnumVal (1, obsValueChanged);
              s->stagesParam->setVal (4.0f, obsValueChanged);
          } },
        { 40, [] (ADspModule* m) { static_cast<Saturate*> (m)->amountParam->setVal (0.7f, obsValueChanged); } },
        { 183, [] (ADspModule* m) {
              auto* t = static_cast<TapeStop*> (m);
              t->stopFactorParam->setVal (0.999f, obsValueChanged);
              t->power->setVal (1.0f, obsValueChanged);
          } },
        { 160, [] (ADspModule* m) { static_cast<OscilloscopeModule*> (m)->xScaleParam->setEnumVal (0, obsValueChanged); } },
    };

    std::vector<float> left (64), right (64);
    for (const auto& c : cases)
    {
        auto* m = g.root.addModule (c.id);
        ASSERT_NE (m, nullptr) << c.id;
        for (auto* out : m->monoOutputs)
            out->connectTo (drain.mono);
        for (auto* out : m->stereoOutputs)
            out->connectTo (drain.stereo);
        if (c.setUp)
            c.setUp (m);
        m->updateParams (64);

        // Created only now, so that what adding, connecting and setting up allocate is not
        // counted.
        allocation::Counter counter;
        for (int block = 0; block < 1000; ++block)
        {
            for (int i = 0; i < 64; ++i)
            {
                // The phase runs on over the block borders, and the buffers made before the loop
                // are refilled in place, so the test itself allocates nothing here.
                left[(size_t) i] = 0.6f * std::sin (0.07f * (float) (64 * block + i));
                right[(size_t) i] = -left[(size_t) i];
            }
            // Comes at blocks 0, 16, ... 992, which makes 63 updates between the audio blocks.
            if (block % 16 == 0)
                m->updateParams (64);
            for (auto* in : m->monoInputs)
            {
                feed (in, left.data(), 64);
                feed (in, nullptr, 0);
            }
            for (auto* in : m->stereoInputs)
            {
                feed (in, left.data(), right.data(), 64);
                feed (in, nullptr, nullptr, 0);
            }
        }
        EXPECT_EQ (counter.allocations(), 0) << c.id;
    }
}
