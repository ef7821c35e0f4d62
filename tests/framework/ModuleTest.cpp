/*
 * Drives fake modules through a real root and reads back what they recorded, to check the clock's
 * slow and fast lists, parameter lookup, load and sample-rate calls, and the spread of sleep along
 * connections. The fixture gives each graph test its own pair of modules under one root. The tests
 * after those work on the globals installDir and clockInst instead, so they restore the value or
 * compare against one taken beforehand.
 */
#include "support/GraphFakes.h"

#include <gtest/gtest.h>

namespace
{
struct ModuleTest : RootFixture, testing::Test
{
    FakeModule slow { &root, "Slow" };
    FakeModule fast { &root, "Fast" };
};
} // namespace

TEST_F (ModuleTest, ClockRunsSlowObserversOnTicks1And17AndFastOnesEveryTick)
{
    auto* clock = root.paramClock;
    ASSERT_NE (clock, nullptr);
    clock->addObserver (&slow);
    clock->addObserver (&slow); // registered twice: updated twice
    clock->addFastObserver (&fast);

    std::vector<int> slowTicks;
    // The slow list runs on the first tick and each 16th after it: 1, 17, 33. The next would be
    // 49, beyond the loop.
    for (int t = 1; t <= 40; ++t)
    {
        const auto before = slow.updates.size();
        clock->tick (64);
        if (slow.updates.size() != before)
        {
            slowTicks.push_back (t);
            EXPECT_EQ (slow.updates.size() - before, 2u);
        }
    }
    EXPECT_EQ (slowTicks, (std::vector<int> { 1, 17, 33 }));
    EXPECT_EQ (fast.updates.size(), 40u);
    EXPECT_EQ (slow.updates.front(), 64); // the tick's count, not the elapsed samples

    // One call takes out a single entry, so an observer registered twice stays listed once.
    clock->removeObserver (&slow);
    EXPECT_EQ (clock->slowObservers.size(), 1u);
}

TEST_F (ModuleTest, BaseOperations)
{
    auto* first = new ADspParam (&slow, "Level", 0, 1, 0.1f, false, false);
    slow.addParam (first);
    slow.addParam (new ADspParam (&slow, "Level", 0, 1, 0.2f, false, false));
    // With equal names the parameter added first wins, and the lookup is case-sensitive.
    EXPECT_EQ (slow.getParamByName ("Level"), first);
    EXPECT_EQ (slow.getParamByName ("level"), nullptr);
    EXPECT_EQ (slow.monoInputsAndParams.size(), 3u); // "In" and the two parameters
    EXPECT_EQ (slow.changeCount, 6);                 // four pins and two parameters registered

    slow.postLoad();
    // Loading reaches the module as an update with a count of 0, where a clock tick passes its own
    // count.
    EXPECT_EQ (slow.updates, (std::vector<int> { 0 }));

    slow.setSampleRate (48000);
    EXPECT_EQ (slow.sampleRate, 48000.0);
    EXPECT_EQ (slow.resets, 1);

    EXPECT_EQ (slow.getRoot(), &root);
    EXPECT_EQ (root.getRoot(), &root);
    EXPECT_EQ (slow.helpKey, "nohelp");
}

TEST_F (ModuleTest, SleepRunsThroughTheWholeDownstreamGraph)
{
    FakeModule last (&root, "Last");
    ADspParam p (&last, "P", 0, 1, 0, false, false);
    slow.monoOut->connectTo (fast.monoIn);
    slow.stereoOut->connectTo (fast.stereoIn);
    fast.monoOut->connectTo (last.monoIn);
    fast.monoOut->connectTo (&p);

    // Only the first module is told. The flag has to leave through both of its outputs and pass
    // through the second module to reach the third and the parameter.
    slow.inputSleeping (slow.monoIn, true);
    EXPECT_TRUE (fast.monoIn->sleeping);
    EXPECT_TRUE (fast.stereoIn->sleeping);
    EXPECT_TRUE (last.monoIn->sleeping);
    EXPECT_TRUE (p.sleeping);
}

TEST (PublicDir, AppendsExactlyOneSlash)
{
    installDir = "/opt/pellaro";
    EXPECT_EQ (getPublicDir(), "/opt/pellaro/");
    // The slash is added without a look at the end of the path, so this one ends in two.
    installDir = "/opt/pellaro/";
    EXPECT_EQ (getPublicDir(), "/opt/pellaro//");
    // The string is global, so it is emptied again for tests that run later.
    installDir = {};
}

TEST (HostInfo, DefaultsAndOwner)
{
    CompoundModule root ("Pellaro", 44100, nullptr, true);
    ASSERT_NE (root.hostInfo, nullptr);
    const HostInfo& h = *root.hostInfo;
    EXPECT_EQ (h.owner, &root);
    EXPECT_EQ (h.className, "HostInfo");
    EXPECT_EQ (h.tempo, 120.0);
    EXPECT_EQ (h.timeSigNumerator, 4);
    EXPECT_EQ (h.timeSigDenominator, 4);
    EXPECT_EQ (h.barLength, 4.0);
    EXPECT_EQ (h.ppqPosition, -1.0);
    EXPECT_EQ (h.lastBarStart, -1.0);
    EXPECT_EQ (h.blockSize, 1024);

    // A module with a parent gets neither host info nor a clock, and getRoot leads to the parent
    // that has them.
    CompoundModule nested ("Compound module", 44100, &root, false);
    EXPECT_EQ (nested.hostInfo, nullptr);
    EXPECT_EQ (nested.paramClock, nullptr);
    EXPECT_EQ (nested.getRoot(), &root);

    ASSERT_NE (clockInst, nullptr);
    const auto before = clockInst->samplePosition;
    clockInst->advance (64);
    EXPECT_EQ (clockInst->samplePosition, before + 64);
}
