/*
 * Checks how a parameter turns set values, smoothing and modulation into the value that is read,
 * and whom it tells on the way. A set value is clamped first, then either stored at once or, for a
 * smoothed parameter under a prepared root, approached tick by tick through the root's clock. A
 * connected output pushes blocks that are added to the value or replace it. Since a parameter
 * notifies its observers even while it is destroyed, the tests declare each observer before the
 * parameter it watches.
 */
#include "support/GraphFakes.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace
{
// RootFixture is the base, so the root is built before the owner that registers under it and goes
// away after it.
struct ParamTest : RootFixture, testing::Test
{
    RecordingObserver watcher; // outlives the parameters it watches
    FakeModule owner { &root };
};

// One call of setVal: the range and value the parameter is built with, the input and reason passed
// in, then the stored value and the reasons observers should receive. An empty list means that no
// notification is expected.
struct SetValCase
{
    const char* what;
    float min, max, start;
    float input;
    ObsReason reason;
    float stored;
    std::vector<ObsReason> notified;
};
} // namespace

TEST_F (ParamTest, SetValClampsAndNotifies)
{
    const float nan = std::nanf ("");
    const SetValCase cases[] = {
        { "inside a reversed range", 10, 0, 0, 5, obsValueChanged, 5, { obsValueChanged } },
        { "above a reversed range", 10, 0, 0, 12, obsValueChanged, 10, { obsValueChanged } },
        { "below a reversed range", 10, 0, 5, -3, obsValueChanged, 0, { obsValueChanged } },
        { "NaN takes the upper bound", 0, 1, 0.5f, nan, obsValueChanged, 1, { obsValueChanged } },
        { "unchanged value", 0, 1, 0.5f, 0.5f, obsValueChanged, 0.5f, {} },
        { "clamped to the current value", 0, 1, 1, 7, obsValueChanged, 1, {} },
        { "silent stores quietly", 0, 1, 0, 0.75f, obsSilent, 0.75f, {} },
        { "caller's reason passes through", 0, 1, 0, 0.75f, obsReload, 0.75f, { obsReload } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Must come before the parameter, whose destructor still calls its observers.
        RecordingObserver caseWatcher;
        ADspParam p (&owner, "P", c.min, c.max, c.start, false, false);
        p.addObs (&caseWatcher);
        // Taken after construction, so that only the change made by setVal is counted.
        const int countBefore = p.changeCount;

        p.setVal (c.input, c.reason);
        EXPECT_EQ (p.value, c.stored);
        EXPECT_EQ (caseWatcher.reasons(), c.notified);
        EXPECT_EQ (p.previousValue, c.start);
        // A silent store still counts as a change; a set that ends on the current value does not.
        EXPECT_EQ (p.changeCount - countBefore, c.stored != c.start ? 1 : 0);
    }
}

TEST_F (ParamTest, SmoothingRampsOnlyWhileTheRootIsPrepared)
{
    ADspParam p (&owner, "Smooth", 0, 1, 0, false, true);
    p.smoothing = true;
    p.addObs (&watcher);

    root.prepared = true;
    p.setVal (1, obsValueChanged);
    EXPECT_EQ (watcher.calls.size(), 1u); // notified at once
    EXPECT_EQ (p.value, 0.0f);            // the ramp starts with the next tick
    // The unmodulated value is already the target while the ramp has yet to start.
    EXPECT_EQ (p.getUnmodulatedVal(), 1.0f);

    root.paramClock->tick (64);
    EXPECT_FLOAT_EQ (p.value, 1.0f);
    // The ramp is linear and ends on the target: index 0 holds 1/64, index 31 holds 32/64 = 0.5
    // and index 63 holds 1.
    for (int k = 0; k < 64; ++k)
        EXPECT_FLOAT_EQ (p.smoothBlock[k], (k + 1) / 64.0f);
    EXPECT_FLOAT_EQ (p.getModulatedVal (31), 0.5f);
    EXPECT_EQ (watcher.calls.size(), 2u);

    root.paramClock->tick (64); // within the threshold: snaps without a notification
    EXPECT_TRUE (p.atTarget);
    EXPECT_EQ (watcher.calls.size(), 2u);
    // Once at the target, reads no longer use the ramp block, so index 31 gives 1 and not 0.5.
    EXPECT_EQ (p.getModulatedVal (31), 1.0f);

    root.prepared = false;
    p.setVal (0.25f, obsSilent); // not prepared: jumps; a smoothed parameter notifies even silent sets
    EXPECT_EQ (p.value, 0.25f);
    EXPECT_TRUE (p.atTarget);
    EXPECT_EQ (watcher.reasons().back(), obsSilent);
}

TEST_F (ParamTest, SmoothingHalvesTheDistanceThenSnaps)
{
    root.prepared = true;
    ADspParam p (&owner, "Half", 0, 1, 0, false, true);
    p.smoothing = true;
    p.smoothFactor = 0.5f;
    p.setVal (1, obsValueChanged);
    // Added after setVal, so the notification sent at once by that call is not in the count below.
    p.addObs (&watcher);

    // With a factor of 0.5 each tick covers half of what is left: 0, 0.5, 0.75, 0.875 and so on.
    // The target is never met exactly this way, so the parameter snaps once it is close enough.
    root.paramClock->tick (64);
    EXPECT_FLOAT_EQ (p.value, 0.5f);
    root.paramClock->tick (64);
    EXPECT_FLOAT_EQ (p.value, 0.75f);

    int ticks = 2;
    // Counting goes on from the two ticks above; the limit ends the loop should the snap never
    // come.
    while (! p.atTarget && ticks < 100)
    {
        root.paramClock->tick (64);
        ++ticks;
    }
    EXPECT_EQ (p.value, 1.0f);
    // Notified on every step but the final snap.
    EXPECT_EQ ((int) watcher.calls.size(), ticks - 1);
    // The last ramp ended less than 2e-5 below the target, which keeps the jump of the snap that
    // small.
    EXPECT_LT (1.0f - p.smoothBlock[63], 2e-5f);
}

TEST_F (ParamTest, ModulationAddsToTheValueAtEveryIndex)
{
    FakeModule source (&root, "Source");
    ADspParam p (&owner, "Mod", 0, 1, 0.5f, false, false);
    ASSERT_TRUE (p.additiveModulation); // copied from the engine root
    source.monoOut->connectTo (&p);
    // Before the first push the block already holds 0.5 throughout, the same as the parameter's
    // value.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (p.modBlock[i], 0.5f);

    p.addObs (&watcher);
    float block[64];
    std::fill (std::begin (block), std::end (block), 0.25f);
    source.monoOut->push (block, 64, 0, false);
    source.monoOut->push (block, 64, 0, false); // same block again: no notification
    EXPECT_EQ (watcher.calls.size(), 1u);
    // 0.5 from the parameter plus 0.25 from the block.
    for (int i = 0; i < 64; ++i)
        EXPECT_FLOAT_EQ (p.getModulatedVal (i), 0.75f) << i;

    // 0.5 + 0.9 = 1.4, which reads as 1; the other indices stay at 0.75.
    block[10] = 0.9f; // the sum is clamped into the range
    source.monoOut->push (block, 64, 0, false);
    EXPECT_EQ (p.getModulatedVal (10), 1.0f);
    EXPECT_FLOAT_EQ (p.getModulatedNormVal (0), 0.75f);

    // While the user edits, reads leave the modulation out and give the plain 0.5.
    p.userEditing = true;
    EXPECT_EQ (p.getModulatedVal (0), 0.5f);
    p.userEditing = false;

    // Disconnecting leaves 0.001 in the block, but without a source the block is not read: the
    // value is 0.5, not 0.501. Both ends drop the link, and the owner is told the parameter's
    // name.
    p.disconnectSource();
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (p.modBlock[i], 0.001f);
    EXPECT_FALSE (p.hasSource);
    EXPECT_EQ (p.getModulatedVal (0), 0.5f);
    EXPECT_EQ (owner.events, (std::vector<std::string> { "disconnected Mod" }));
    EXPECT_TRUE (source.monoOut->params.empty());
}

TEST_F (ParamTest, ModulationReplacesTheValueUnderANonAdditiveRoot)
{
    CompoundModule plainRoot ("Plain", 44100, nullptr, false);
    FakeModule m (&plainRoot), source (&plainRoot);
    ADspParam p (&m, "P", 0, 1, 0.5f, false, false);
    source.monoOut->connectTo (&p);
    float block[64];
    std::fill (std::begin (block), std::end (block), 0.25f);
    source.monoOut->push (block, 64, 0, false);
    // The same numbers give 0.75 under an additive root; here the block's 0.25 stands alone.
    EXPECT_EQ (p.getModulatedVal (5), 0.25f);
}

TEST_F (ParamTest, ModulatedParameterMovesItsOwnerToTheFastList)
{
    auto* clock = root.paramClock;
    clock->addObserver (&owner);
    FakeModule source (&root), unlisted (&root);
    ADspParam p (&owner, "P", 0, 1, 0, false, false);
    ADspParam q (&unlisted, "Q", 0, 1, 0, false, false);

    // Modulation moves an owner from the slow list to the fast one, but does not enlist a module
    // that was on neither.
    source.monoOut->connectTo (&p);
    source.monoOut->connectTo (&q);
    EXPECT_TRUE (clock->slowObservers.empty());
    EXPECT_EQ (clock->fastObservers, (std::vector<ADspModule*> { &owner }));
}

TEST_F (ParamTest, SmoothedModulationRampsTowardsTheLastSample)
{
    root.prepared = true;
    FakeModule source (&root);
    ADspParam p (&owner, "P", 0, 1, 0, false, true);
    p.smoothing = true;
    source.monoOut->connectTo (&p);
    float block[64] {};
    // All samples but the last are 0, so a target of 0.8 can only come from index 63.
    block[63] = 0.8f;
    source.monoOut->push (block, 64, 0, false);
    EXPECT_EQ (p.smoothTarget, 0.8f);
    EXPECT_FALSE (p.atTarget);
}

TEST_F (ParamTest, SetRangeStaysInsideTheConstructionRange)
{
    ADspParam p (&owner, "R", 0, 10, 5, false, false);
    // Equal bounds are pushed apart by raising max by 1, yet the threshold stays 0, as for a width
    // of 3 - 3.
    p.setRange (3, 3);
    EXPECT_EQ (p.min, 3.0f);
    EXPECT_EQ (p.max, 4.0f);
    EXPECT_EQ (p.changeThreshold, 0.0f);

    // Bounds are cut to the 0 to 10 given at construction, and a range narrowed before can widen
    // again. The threshold follows the cut width: 1e-4 for 10, not for the 25 asked for.
    p.setRange (-5, 20);
    EXPECT_EQ (p.min, 0.0f);
    EXPECT_EQ (p.max, 10.0f);
    EXPECT_FLOAT_EQ (p.changeThreshold, 1e-4f);

    p.setVal (9, obsValueChanged);
    // Narrowing the range also pulls the current value in, from 9 to 6.
    p.setRange (2, 6);
    EXPECT_EQ (p.value, 6.0f);
}

TEST_F (ParamTest, MidiAssignmentsAreListedOnceInTheRoot)
{
    ADspParam p (&owner, "P", 0, 1, 0, false, false);
    ADspParam q (&owner, "Q", 0, 1, 0, false, false);
    p.setMidiCC (1, 7);
    q.setMidiCC (-1, 10);
    p.setMidiCC (2, 8); // re-entered at the end
    EXPECT_EQ (root.ccParams.list(), (std::vector<ADspParam*> { &q, &p }));
    EXPECT_EQ (p.midiChannel, 2);
    EXPECT_EQ (p.midiController, 8);

    p.setMidiNRPN (3, 1000);
    p.setMidiNRPN (-1, -1); // clearing still lists it
    EXPECT_EQ (root.nrpnParams.list(), (std::vector<ADspParam*> { &p }));
    EXPECT_EQ (p.nrpn, -1);
}

TEST_F (ParamTest, DestructionLeavesTheClockAndAnnouncesItself)
{
    {
        ADspParam p (&owner, "Gone", 0, 1, 0, false, true);
        // The parameter is on the clock's list from construction, before smoothing is switched on.
        EXPECT_EQ (root.paramClock->smoothed.size(), 1u);
        p.addObs (&watcher);
    }
    EXPECT_TRUE (root.paramClock->smoothed.empty());
    EXPECT_EQ (watcher.reasons(), (std::vector<ObsReason> { obsDeleted }));
}

// Removals keep the others in the order they were added, and the clock steps only those left.
TEST_F (ParamTest, TheClockKeepsTheOrderOfTheSmoothedParametersLeft)
{
    std::vector<std::unique_ptr<ADspParam>> params;
    for (int i = 0; i < 8; ++i)
        params.push_back (std::make_unique<ADspParam> (&owner, juce::String (i), 0, 1, 0, false, true));
    const auto listed = [this]
    {
        std::vector<juce::String> names;
        // A removed parameter can leave an empty slot behind, so the walk has to skip nulls.
        for (auto* p : root.paramClock->smoothed)
            if (p != nullptr)
                names.push_back (p->name);
        return names;
    };
    for (int i : { 0, 5, 1 })
        params[(size_t) i].reset();
    EXPECT_EQ (listed(), (std::vector<juce::String> { "2", "3", "4", "6", "7" }));
    // The fourth removal out of eight slots; the three before it only left gaps.
    params[3].reset(); // half the slots empty: the list closes up
    EXPECT_EQ (root.paramClock->smoothed.size(), 4u);
    EXPECT_EQ (listed(), (std::vector<juce::String> { "2", "4", "6", "7" }));
    // After closing up, this parameter sits in slot 1 instead of 4, and removal must still find
    // it.
    params[4].reset();
    EXPECT_EQ (listed(), (std::vector<juce::String> { "2", "6", "7" }));

    root.prepared = true;
    // This one has moved from slot 7 to slot 3 and must still be stepped: half the way from 0 to 1
    // in one tick.
    auto& p = *params[7];
    p.smoothing = true;
    p.smoothFactor = 0.5f;
    p.setVal (1.0f, obsValueChanged);
    root.paramClock->tick (64);
    EXPECT_FLOAT_EQ (p.value, 0.5f);
}
