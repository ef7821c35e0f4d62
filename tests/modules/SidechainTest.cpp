/*
 * Checks how Sidechain modules pass audio to each other over the global cables in theCables, and
 * which of the outputs "Chain", "Signal" and "Bypass" a block leaves at. Each Unit puts a sink on
 * all three outputs, so a test sees the audio, the returned latency and the sleep events of every
 * route. configure() sets the parameters and then runs updateParams(), where modules attach to and
 * leave their cable; feed() then moves audio. Since the cables are shared by all instances, the
 * order in which units are configured and fed decides the results.
 */
#include "framework/graph/DspModuleFactory.h"
#include "framework/graph/TypedParams.h"
#include "modules/Sidechain.h"
#include "tests/modules/MixingFixtures.h"

#include <gtest/gtest.h>

using namespace mixtest;

namespace
{
// A Sidechain built by the factory into a root, with sinks on its three outputs.
struct Unit
{
    // The module is made first, as its outputs are wired to the sinks in the body. The root must
    // outlive the Unit, because the sinks are given its address.
    Unit (CompoundModule& root, bool stereo)
        : module (dynamic_cast<Sidechain*> (root.addModule (stereo ? Sidechain::kStereoId : Sidechain::kMonoId))),
          chain (&root), signal (&root), bypass (&root)
    {
        Sink* sinks[] = { &chain, &signal, &bypass };
        for (size_t i = 0; i < 3; ++i)
        {
            if (stereo)
                module->stereoOutputs[i]->connectTo (sinks[i]->stereo);
            else
                module->monoOutputs[i]->connectTo (sinks[i]->mono);
            // Distinct answers show which output's latency came back: 10 for "Chain", 11 for
            // "Signal", 12 for "Bypass".
            sinks[i]->answer = 10 + (uint32_t) i;
        }
    }

    void set (const char* param, int entry)
    {
        // The cast is unchecked, so the name must be that of an existing EnumParam.
        static_cast<EnumParam*> (module->getParamByName (param))->setEnumVal (entry, obsValueChanged);
    }

    // Mode, channel and power, taken over by a parameter update.
    void configure (bool receive, int channel, bool on = true)
    {
        // Only updateParams() attaches or detaches. A module that has to notice a change made by
        // another one, such as a freed cable, needs an update of its own afterwards.
        set ("Mode", receive ? 1 : 0);
        set ("Channel", channel);
        set ("Power", on ? 1 : 0);
        module->updateParams (64);
    }

    uint32_t feed (std::vector<float> left, std::vector<float> right = {})
    {
        // Without a right side a stereo module gets the left block on both channels; a mono module
        // ignores the right one.
        if (right.empty())
            right = left;
        if (module->stereo)
            return mixtest::feed (module->stereoInputs[0], left.data(), right.data(), (int) left.size());
        return mixtest::feed (module->monoInputs[0], left.data(), (int) left.size());
    }

    void clearSinks()
    {
        for (auto* s : { &chain, &signal, &bypass })
            s->calls.clear(), s->sleepEvents.clear();
    }

    // Not deleted here: the Unit owns its sinks but not the module, which was added to the root.
    Sidechain* module;
    Sink chain, signal, bypass;
};

std::vector<float> zeros (int n = 64)
{
    return std::vector<float> ((size_t) n, 0.0f);
}

// A new root for each test. The cables outlive a single module but go with the last Sidechain, so
// no test may leave an instance behind for the next one.
struct SidechainTest : ::testing::Test
{
    CompoundModule root { "Pellaro", (int) kRate, nullptr, true };
};
} // namespace

TEST_F (SidechainTest, ReceiverAfterItsSenderGetsTheSameSubBlockAndBeforeItOneBehind)
{
    Unit early (root, false), sender (root, false), late (root, false);
    sender.configure (false, 0);
    early.configure (true, 0);
    late.configure (true, 0);

    // Feeding order stands for processing order. In round k = 1 the sender writes a block starting
    // at 2000: early has read before that and gets the one from 1000, late reads after it and gets
    // 2000. In round 0 early finds nothing written and puts out zeros.
    for (int k = 0; k < 3; ++k)
    {
        const auto block = ramp (64, 1000.0f * (float) (k + 1));
        EXPECT_EQ (early.feed (ramp (64, -1.0f)), 11u); // its own input leaves at "Signal"
        EXPECT_EQ (sender.feed (block), 12u);           // and the sender's at "Bypass"
        late.feed (ramp (64, -2.0f));

        EXPECT_EQ (sender.bypass.blocks().back().left, block);
        EXPECT_EQ (late.chain.blocks().back().left, block);
        EXPECT_EQ (early.chain.blocks().back().left, k == 0 ? zeros() : ramp (64, 1000.0f * (float) k));
        EXPECT_EQ (early.signal.blocks().back().left, ramp (64, -1.0f));
    }
    EXPECT_TRUE (sender.chain.calls.empty() && sender.signal.calls.empty());
    EXPECT_TRUE (late.bypass.calls.empty());
}

TEST_F (SidechainTest, StereoCableCarriesBothSidesAndMixedFormsMeetOnTheLeft)
{
    // The right ramp falls while the left one rises, so swapped or doubled sides would show. The
    // receivers are fed zeros, so whatever appears at "Chain" must have come over the cable.
    Unit stereoSender (root, true), stereoReceiver (root, true), monoReceiver (root, false);
    stereoSender.configure (false, 2);
    stereoReceiver.configure (true, 2);
    monoReceiver.configure (true, 2);
    stereoSender.feed (ramp (64, 1.0f), ramp (64, -1.0f, -1.0f));
    stereoReceiver.feed (zeros());
    monoReceiver.feed (zeros());
    EXPECT_EQ (stereoReceiver.chain.blocks().back().left, ramp (64, 1.0f));
    EXPECT_EQ (stereoReceiver.chain.blocks().back().right, ramp (64, -1.0f, -1.0f));
    EXPECT_EQ (monoReceiver.chain.blocks().back().left, ramp (64, 1.0f));

    // A mono sender writes the left ring only: the right side stays as the flush left it.
    Unit monoSender (root, false), receiver (root, true);
    monoSender.configure (false, 3);
    receiver.configure (true, 3);
    monoSender.feed (ramp (64, 5.0f));
    receiver.feed (zeros());
    EXPECT_EQ (receiver.chain.blocks().back().left, ramp (64, 5.0f));
    EXPECT_EQ (receiver.chain.blocks().back().right, zeros());
}

TEST_F (SidechainTest, WithoutAWorkingCableTheInputLeavesAtBypass)
{
    struct Case
    {
        const char* what;
        bool receive, power, withSender, withReceiver;
    };
    // The first two cases have a working sender and receiver on the same channel, so only the
    // unit's own "Power" keeps it off the cable. In the last two the unit is on but has no
    // partner.
    const Case cases[] = {
        { "switched off", false, false, true, true },
        { "switched-off receiver", true, false, true, true },
        { "sender without receivers", false, true, false, false },
        { "receiver without a sender", true, true, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A graph for each case: when it goes, its modules leave the shared cables, and the next
        // case starts without their registrations.
        CompoundModule graph { "Pellaro", (int) kRate, nullptr, true };
        Unit other1 (graph, false), other2 (graph, false), unit (graph, false);
        if (c.withSender)
            other1.configure (false, 1);
        if (c.withReceiver)
            other2.configure (true, 1);
        unit.configure (c.receive, 1, c.power);

        // The announced states follow the route: only "Bypass" is awake.
        EXPECT_EQ (unit.bypass.sleepEvents, std::vector<bool> { false });
        EXPECT_EQ (unit.chain.sleepEvents, std::vector<bool> { true });
        EXPECT_EQ (unit.signal.sleepEvents, std::vector<bool> { true });

        EXPECT_EQ (unit.feed (ramp (64, 3.0f)), 12u);
        ASSERT_EQ (unit.bypass.blocks().size(), 1u);
        EXPECT_EQ (unit.bypass.blocks()[0].left, ramp (64, 3.0f));
        EXPECT_TRUE (unit.chain.calls.empty() && unit.signal.calls.empty());
    }
}

TEST_F (SidechainTest, SleepEventsFollowTheRouteAndTheInputOnlyOnChange)
{
    Unit sender (root, false), receiver (root, false);
    sender.configure (false, 0);
    receiver.configure (true, 0);
    // The sender was configured before the receiver attached, so this is the first update at which
    // it can find one. The single event checked below shows that the route's state was not
    // announced twice.
    sender.module->updateParams (64); // now sees its receiver: still only "Bypass" awake
    EXPECT_EQ (receiver.chain.sleepEvents, std::vector<bool> { false });
    EXPECT_EQ (receiver.signal.sleepEvents, std::vector<bool> { false });
    EXPECT_EQ (receiver.bypass.sleepEvents, std::vector<bool> { true });
    EXPECT_EQ (sender.bypass.sleepEvents, std::vector<bool> { false });

    // A receiver whose input sleeps is not processed: both of its outputs sleep with it.
    receiver.clearSinks();
    receiver.module->inputSleeping (receiver.module->monoInputs[0], true);
    EXPECT_EQ (receiver.chain.sleepEvents, std::vector<bool> { true });
    EXPECT_EQ (receiver.signal.sleepEvents, std::vector<bool> { true });
    // "Bypass" was asleep already, so the sleeping input changes nothing there and no event is
    // sent. The update that follows must not repeat the events of the other two either.
    EXPECT_TRUE (receiver.bypass.sleepEvents.empty());
    receiver.module->updateParams (64);
    EXPECT_EQ (receiver.signal.sleepEvents, std::vector<bool> { true });
    receiver.module->inputSleeping (receiver.module->monoInputs[0], false);
    EXPECT_EQ (receiver.chain.sleepEvents, (std::vector<bool> { true, false }));

    // A sender that loses its last receiver keeps its route over "Bypass": nothing to announce.
    sender.clearSinks();
    // Switched off, the receiver falls back to "Bypass", which wakes. Its earlier events were
    // cleared above, so this one stands alone.
    receiver.configure (true, 0, false);
    sender.module->updateParams (64);
    EXPECT_TRUE (sender.bypass.sleepEvents.empty());
    EXPECT_EQ (receiver.bypass.sleepEvents, std::vector<bool> { false });
}

TEST_F (SidechainTest, UnreadReceiverStaysFullCapacityBehindUntilTheNextFlush)
{
    Unit sender (root, false), receiver (root, false);
    sender.configure (false, 0);
    receiver.configure (true, 0);
    // The ramp runs on across blocks, so a sample's value is its position in the stream. With
    // 20480 samples written and room for 20000, the oldest one left is number 480.
    const int blocks = 320; // 20480 samples, 480 more than a ring holds
    for (int k = 0; k < blocks; ++k)
        sender.feed (ramp (64, (float) (64 * k)));
    receiver.feed (zeros());
    EXPECT_EQ (receiver.chain.blocks().back().left, ramp (64, 480.0f));

    // The read above freed 64 places and this block fills them, so nothing more is lost. The
    // receiver goes on at 480 + 64 = 544 and stays a whole ring behind; the new block lies at the
    // far end.
    sender.feed (ramp (64, 99999.0f));
    receiver.feed (zeros());
    EXPECT_EQ (receiver.chain.blocks().back().left, ramp (64, 544.0f));

    // A reset of any Sidechain empties every cable: the receiver underruns until the next block.
    Unit elsewhere (root, true);
    elsewhere.module->reset();
    receiver.feed (zeros());
    EXPECT_EQ (receiver.chain.blocks().back().left, zeros());
}

TEST_F (SidechainTest, SecondSenderWaitsForTheFirstAndTakesOverWithAFlush)
{
    Unit first (root, false), second (root, false), receiver (root, false);
    first.configure (false, 4);
    second.configure (false, 4);
    receiver.configure (true, 4);
    // A cable takes one sender. The second stays registered as waiting, and until it gets the
    // cable its input still leaves at "Bypass" but is not written for the receiver.
    EXPECT_TRUE (second.module->attachPending);

    first.feed (ramp (64, 1.0f));
    second.feed (ramp (64, 500.0f));
    receiver.feed (zeros());
    EXPECT_EQ (receiver.chain.blocks().back().left, ramp (64, 1.0f));
    EXPECT_EQ (second.bypass.blocks().back().left, ramp (64, 500.0f));

    first.feed (ramp (64, 2.0f)); // written, then lost in the flush of the change of sender
    first.configure (false, 4, false);
    // The first sender's exit only frees the cable; the waiting one takes it in its own update.
    // The change flushes the rings, so the receiver reads zeros until the new sender has written a
    // block.
    second.module->updateParams (64);
    EXPECT_FALSE (second.module->attachPending);
    EXPECT_EQ (theCables[4]->sender, second.module);
    receiver.feed (zeros());
    EXPECT_EQ (receiver.chain.blocks().back().left, zeros());
    second.feed (ramp (64, 600.0f));
    receiver.feed (zeros());
    EXPECT_EQ (receiver.chain.blocks().back().left, ramp (64, 600.0f));
}

TEST_F (SidechainTest, SwitchedOffSenderCancelsItsPendingAttach)
{
    Unit first (root, false), second (root, false);
    first.configure (false, 5);
    second.configure (false, 5);
    second.configure (false, 5, false);
    first.configure (false, 5, false);
    // By now the cable is free, so an attach that was still pending would succeed in this update
    // and show up as the sender.
    second.module->updateParams (64);
    EXPECT_EQ (theCables[5]->sender, nullptr);
}

TEST_F (SidechainTest, SeventhReceiverOnACableStaysPendingOnTheBypass)
{
    std::vector<std::unique_ptr<Unit>> units;
    for (int i = 0; i < 8; ++i)
        units.push_back (std::make_unique<Unit> (root, false));
    units[0]->configure (false, 1);
    // Units 1 to 6 take the six slots in order, and unit 7 finds none left.
    for (int i = 1; i < 8; ++i)
        units[(size_t) i]->configure (true, 1);
    EXPECT_EQ (theCables[1]->receivers.size(), (size_t) SidechainCable::kSlots);
    EXPECT_TRUE (units[7]->module->attachPending);
    units[0]->feed (ramp (64, 1.0f));
    units[7]->feed (ramp (64, 7.0f));
    EXPECT_EQ (units[7]->bypass.blocks().back().left, ramp (64, 7.0f));
    EXPECT_TRUE (units[7]->chain.calls.empty());

    units[1]->configure (true, 1, false); // a slot comes free
    units[7]->module->updateParams (64);
    EXPECT_FALSE (units[7]->module->attachPending);
    // The freed slot was the first, yet the newcomer gets index 5: the five remaining receivers
    // move up to 0 to 4 and it joins behind them.
    EXPECT_EQ (theCables[1]->slotOf (units[7]->module), 5);
}

TEST_F (SidechainTest, DirectScPutsTheInputOutAtChainAndExcludesPower)
{
    Unit unit (root, true), receiver (root, true);
    unit.configure (false, 0);
    receiver.configure (true, 0);
    ASSERT_EQ (theCables[0]->sender, unit.module);

    // "Direct SC" on releases the cable and switches "Power" off through its parameter.
    unit.set ("Direct SC", 1);
    // The two switches exclude each other and the one changed last wins. The cable is released in
    // this update, not when the parameter is set.
    unit.module->updateParams (64);
    EXPECT_EQ (theCables[0]->sender, nullptr);
    EXPECT_EQ (unit.module->getParamByName ("Power")->value, 0.0f);
    EXPECT_EQ (unit.chain.sleepEvents.back(), false);
    EXPECT_EQ (unit.bypass.sleepEvents.back(), true);

    EXPECT_EQ (unit.feed (ramp (64, 1.0f), ramp (64, 2.0f)), 10u);
    EXPECT_EQ (unit.chain.blocks().back().right, ramp (64, 2.0f));

    // The direct feed reaches "Chain" and the next block at "In" is ignored; a module whose "In"
    // gets nothing still passes every direct feed.
    unit.chain.calls.clear();
    // Three direct feeds are followed by a single ignored block at "In": the module notes that a
    // direct feed happened, not how many. The probe in between doesn't use that note up, the first
    // real block returns 0, and the one after it reaches "Chain" again.
    for (int k = 0; k < 3; ++k)
    {
        auto l = ramp (64, 100.0f * (float) k), r = ramp (64, -100.0f * (float) k);
        unit.module->feedDirect (l.data(), r.data(), 64);
    }
    ASSERT_EQ (unit.chain.blocks().size(), 3u);
    EXPECT_EQ (unit.chain.blocks()[2].left, ramp (64, 200.0f));
    EXPECT_EQ (unit.chain.blocks()[2].right, ramp (64, -200.0f));
    EXPECT_EQ (mixtest::feed (unit.module->stereoInputs[0], nullptr, nullptr, 0), 10u); // the probe passes
    EXPECT_EQ (unit.feed (ramp (64, 9.0f)), 0u);
    EXPECT_EQ (unit.chain.blocks().size(), 3u);
    unit.feed (ramp (64, 9.0f));
    EXPECT_EQ (unit.chain.blocks().size(), 4u);

    // "Power" on switches "Direct SC" off and attaches anew.
    unit.set ("Power", 1);
    // The same exclusion the other way round: this update clears "Direct SC" and takes the cable
    // back.
    unit.module->updateParams (64);
    EXPECT_EQ (unit.module->getParamByName ("Direct SC")->value, 0.0f);
    EXPECT_EQ (theCables[0]->sender, unit.module);
}

TEST_F (SidechainTest, LatencyProbePassesWithLatencyZero)
{
    Unit sender (root, false), receiver (root, false);
    sender.configure (false, 0);
    receiver.configure (true, 0);
    // The incoming 500 is not handed on: the sinks see latency 0 and no samples. The return value
    // is that of the output carrying the module's own input, so a receiver answers with 11 from
    // "Signal", although "Chain" is probed too.
    EXPECT_EQ (mixtest::feed (sender.module->monoInputs[0], nullptr, 0, 500), 12u);
    EXPECT_EQ (sender.bypass.calls.back().n, 0);
    EXPECT_EQ (sender.bypass.calls.back().latency, 0u);
    EXPECT_EQ (mixtest::feed (receiver.module->monoInputs[0], nullptr, 0, 500), 11u); // from "Signal"
    EXPECT_EQ (receiver.chain.calls.back().n, 0);
    EXPECT_EQ (receiver.chain.calls.back().latency, 0u);
}

TEST (SidechainCables, ExistWhileAnySidechainDoesAndLeaveNoStaleRegistration)
{
    // Holds only if every test before this one has destroyed its modules, since the count and the
    // cables are global.
    ASSERT_EQ (numSidechainInstances, 0);
    ASSERT_EQ (theCables[0], nullptr);
    CompoundModule root { "Pellaro", 48000, nullptr, true };
    // Held by unique_ptr instead of being added to the root, so the test decides when each one
    // dies.
    std::unique_ptr<ADspModule> a (DspModuleFactory::createModule (&root, Sidechain::kMonoId, 48000));
    std::unique_ptr<ADspModule> b (DspModuleFactory::createModule (&root, Sidechain::kStereoId, 48000));
    EXPECT_EQ (numSidechainInstances, 2);
    for (auto* c : theCables)
        ASSERT_NE (c, nullptr);

    auto* sender = static_cast<Sidechain*> (a.get());
    // Only "Power" is set, so the attach to cable 0 also relies on the defaults: sending, on the
    // first channel.
    static_cast<EnumParam*> (sender->getParamByName ("Power"))->setEnumVal (1, obsValueChanged);
    sender->updateParams (64);
    ASSERT_EQ (theCables[0]->sender, sender);
    // Destroying an attached sender must clear its entry, or the cable would keep a dangling
    // pointer. The cable itself stays, as the second instance still needs it.
    a.reset();
    EXPECT_EQ (theCables[0]->sender, nullptr);
    EXPECT_EQ (numSidechainInstances, 1);

    b.reset();
    EXPECT_EQ (numSidechainInstances, 0);
    for (auto* c : theCables)
        EXPECT_EQ (c, nullptr);
    // Both modules are gone while the root lives on, so an observer still listed at its clock
    // would point to a deleted module.
    EXPECT_EQ (root.paramClock->slowObservers.size(), 0u);
}

TEST (SidechainCables, ConstructionNamesAndHelpKeys)
{
    CompoundModule root { "Pellaro", 48000, nullptr, true };
    std::unique_ptr<ADspModule> m (DspModuleFactory::createModule (&root, Sidechain::kMonoId, 48000));
    EXPECT_EQ (m->name, "Sidechain");
    EXPECT_EQ (m->helpKey, "Sidechain");
    std::vector<juce::String> pins, keys;
    // Collected as input, outputs, then parameters. The help keys are lettered with the parameters
    // first, which is why C to F come ahead of A and B below.
    pins.push_back (m->monoInputs[0]->name);
    keys.push_back (m->monoInputs[0]->helpKey);
    for (auto* out : m->monoOutputs)
        pins.push_back (out->name), keys.push_back (out->helpKey);
    for (auto* p : m->params)
        pins.push_back (p->name), keys.push_back (p->helpKey);
    EXPECT_EQ (pins, (std::vector<juce::String> { "In", "Chain", "Signal", "Bypass", "Mode", "Channel", "Power", "Direct SC" }));
    EXPECT_EQ (keys, (std::vector<juce::String> { "SidechainC", "SidechainD", "SidechainE", "SidechainF", "SidechainA",
                                                  "SidechainB", "EnumParam", "EnumParam" }));
    EXPECT_EQ (static_cast<EnumParam*> (m->params[1])->entries.joinIntoString (","), "A,B,C,D,E,F");
}
