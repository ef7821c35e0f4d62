/*
 * Plays an eight-output step sequencer one audio block at a time and checks which output is lit,
 * how long steps last and what a change of order does. Each SequencerRig connects a recording sink
 * to every output; choose() picks an order, tick() runs a block and lit() reads the sinks back.
 * Where a test changes the speed, it does so before the order is chosen. Steps are found by
 * comparing currentStep before and after a tick.
 */
#include "lighting/DmxSequencer.h"
#include "modules/ControlFixtures.h"
#include "support/AllocationCount.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ctltest;

namespace
{
// Each name's position is the index given to typeParam->valueOfIndex(), so the entries must keep
// the order of that parameter's choices.
enum Order
{
    off,
    up,
    down,
    pingPong,
    randomOrder
};

// A sequencer at 48 kHz made through the factory, with a sink on every output.
struct SequencerRig
{
    SequencerRig()
    {
        seq = dynamic_cast<DmxSequencer*> (root.addModule (DmxSequencer::kModuleId));
        for (auto* out : seq->monoOutputs)
        {
            auto* sink = new LastBlock (&root);
            root.registerModule (sink);
            out->connectTo (sink->in);
            sinks.push_back (sink);
        }
    }

    void choose (Order order)
    {
        seq->typeParam->setVal (seq->typeParam->valueOfIndex (order), obsValueChanged);
        seq->updateParams (64);
    }

    // The lit output as the sinks last received it; -1 when none or several are lit.
    int lit() const
    {
        int found = -1;
        // The count is tested before back() because tick (0) leaves a sink with an empty block,
        // which has no last sample.
        for (size_t i = 0; i < sinks.size(); ++i)
            if (sinks[i]->count > 0 && sinks[i]->back() == 1.0f)
            {
                if (found >= 0)
                    return -1;
                found = (int) i;
            }
        return found;
    }

    CompoundModule root { "Pellaro", 48000, nullptr, true };
    DmxSequencer* seq;
    std::vector<LastBlock*> sinks;
};
} // namespace

TEST (DmxSequencer, OutputsAndDefaults)
{
    SequencerRig r;
    ASSERT_NE (r.seq, nullptr);
    ASSERT_EQ (r.seq->monoOutputs.size(), 8u);
    EXPECT_EQ (r.seq->monoOutputs[0]->name, "Output 0");
    EXPECT_EQ (r.seq->monoOutputs[7]->name, "Output 7");
    EXPECT_EQ (r.seq->name, "8 Step Seq");
    // The default speed already sets the step length; nothing is lit before an order is chosen.
    EXPECT_EQ (r.seq->stepLength, 12000);
    r.seq->tick (kBlock);
    EXPECT_EQ (r.lit(), -1);
    EXPECT_EQ (r.sinks[0]->count, kBlock);
}

TEST (DmxSequencer, StepsCarryTheirRemainder)
{
    SequencerRig r;
    r.choose (up);
    std::vector<int> stepTicks;
    // 7490 ticks hold 40 steps: one at tick 0 and 39 more, the last near 39 * 187.5 = 7312.5. The
    // next would come at 7500.
    for (int t = 0; t < 187 * 40 + 10; ++t)
    {
        const int before = r.seq->currentStep;
        r.seq->tick (kBlock);
        if (r.seq->currentStep != before)
            stepTicks.push_back (t);
    }
    ASSERT_GE (stepTicks.size(), 40u);
    EXPECT_EQ (stepTicks.front(), 0); // a chosen order steps at once
    for (size_t i = 1; i < stepTicks.size(); ++i)
    {
        // 12000 samples are 187.5 blocks of 64, and a step is only seen to change on a whole
        // block. Carrying the half block over mixes gaps of 187 and 188; dropping it would make
        // every gap 188 and fail the mean below.
        const int gap = stepTicks[i] - stepTicks[i - 1];
        EXPECT_TRUE (gap == 187 || gap == 188) << gap;
    }
    const double mean = (double) (stepTicks.back() - stepTicks.front()) / (double) (stepTicks.size() - 1);
    EXPECT_NEAR (mean, 187.5, 0.05);

    // At twice the rate a step takes twice as many samples.
    r.seq->setSampleRate (96000);
    EXPECT_EQ (r.seq->stepLength, 24000);
}

TEST (DmxSequencer, Orders)
{
    struct Case
    {
        Order order;
        std::vector<int> lit;
    };
    // The sequencer starts at step 0 and moves on in its first tick, so up begins with 1 and down
    // wraps to 7. Ping-pong turns at either end without playing 7 or 0 twice.
    const Case cases[] = {
        { up, { 1, 2, 3, 4, 5, 6, 7, 0, 1 } },
        { down, { 7, 6, 5, 4, 3, 2, 1, 0, 7 } },
        { pingPong, { 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2 } },
    };
    for (const auto& c : cases)
    {
        SequencerRig r;
        r.seq->speedParam->setVal (10, obsValueChanged); // 480 samples: a step every 7 or 8 ticks
        r.choose (c.order);
        std::vector<int> seen;
        for (int t = 0; seen.size() < c.lit.size(); ++t)
        {
            const int before = r.seq->currentStep;
            r.seq->tick (kBlock);
            if (r.seq->currentStep != before || t == 0)
                seen.push_back (r.lit());
        }
        EXPECT_EQ (seen, c.lit) << "order " << c.order;
    }
}

TEST (DmxSequencer, RandomNeverRepeatsAStepAndFollowsItsSeed)
{
    const auto run = [] (uint64_t seed) {
        SequencerRig r;
        r.seq->seedRandom (seed);
        r.seq->speedParam->setVal (10, obsValueChanged);
        r.choose (randomOrder);
        std::vector<int> seen;
        for (int t = 0; t < 8000; ++t)
        {
            const int before = r.seq->currentStep;
            r.seq->tick (kBlock);
            if (r.seq->currentStep != before)
                seen.push_back (r.lit());
        }
        return seen;
    };
    const auto a = run (42);
    // A repeated step would leave currentStep unchanged and go unrecorded. 8000 ticks at 7.5 per
    // step give about 1066 steps; losing one in eight would leave some 933, so this floor catches
    // repeats too.
    ASSERT_GT (a.size(), 1000u);
    for (size_t i = 1; i < a.size(); ++i)
        ASSERT_NE (a[i], a[i - 1]) << "step " << i;
    for (int s = 0; s < 8; ++s)
        EXPECT_NE (std::find (a.begin(), a.end(), s), a.end()) << s;
    EXPECT_EQ (run (42), a);
    EXPECT_NE (run (43), a);
}

TEST (DmxSequencer, ChangingTheOrderRestartsAndLeavesTheLitStep)
{
    SequencerRig r;
    r.seq->speedParam->setVal (10, obsValueChanged);
    r.choose (up);
    while (r.seq->currentStep != 3)
        r.seq->tick (kBlock);

    r.choose (down);
    r.seq->tick (kBlock); // restarts from step 0 at once: 0 - 1 wraps to 7
    EXPECT_EQ (r.seq->currentStep, 7);
    // The restart does not put out the old step, so two outputs are on and lit() would return -1.
    // The sinks are read one by one instead.
    EXPECT_EQ (r.sinks[3]->back(), 1.0f);
    EXPECT_EQ (r.sinks[7]->back(), 1.0f);

    r.choose (off);
    r.seq->tick (kBlock);
    for (auto* sink : r.sinks)
        EXPECT_EQ (sink->back(), 0.0f);

    // The latency probe reaches every output as an empty block.
    r.seq->tick (0);
    for (auto* sink : r.sinks)
        EXPECT_EQ (sink->count, 0);
}

TEST (DmxSequencer, TicksAllocateNothing)
{
    SequencerRig r;
    r.seq->speedParam->setVal (10, obsValueChanged);
    std::thread audio ([&r] {
        // Counting starts once the rig is built, so setup is left out. 200 ticks take each running
        // order through about 26 steps, past its wrap or turn.
        const allocation::Counter counter;
        for (const Order o : { up, pingPong, randomOrder, down, off })
        {
            r.seq->typeParam->setVal (r.seq->typeParam->valueOfIndex (o), obsValueChanged);
            r.seq->updateParams (kBlock);
            for (int t = 0; t < 200; ++t)
                r.seq->tick (kBlock);
        }
        EXPECT_EQ (counter.allocations(), 0);
    });
    // The lambda holds r by reference, so the thread must end before r is destroyed.
    audio.join();
}
