/*
 * Drives the mixer modules by calling their input pins directly through feed() and compares what
 * the fixture's Sink recorded with sums worked out by hand. The sources never push anything:
 * connecting them only raises the number of inputs a mixer waits for before it pushes its sum. A
 * call with samples is a block, a call with n == 0 is a latency probe, and both end up in the
 * sink's list of calls. The sleep tests at the end report sleeping inputs by hand and check which
 * events reach the sink and how many inputs still count.
 */
#include "MixingFixtures.h"

#include "modules/Mixers.h"

#include <algorithm>
#include <array>

using namespace mixtest;

namespace
{
// Passes mono blocks straight on and keeps the framework's sleep propagation.
class Relay : public ADspModule
{
public:
    explicit Relay (CompoundModule* parent) : ADspModule (9992, "Relay", kRate, parent)
    {
        in = new InputPinM (this, "In", &Relay::process, false);
        addInput (in);
        out = new OutputPinM (this, "Out", false);
        addOutput (out);
    }

    // inputSleeping() is not overridden here, unlike in Sink, so the base class handles a sleep
    // report and can carry it on to the output.
    void reset() override {}
    void updateParams (int) override {}
    // Handing back the result of push() lets the answer to a latency probe travel upstream through
    // the relay.
    uint32_t process (float* b, int n, uint32_t latency, bool flag) { return out->push (b, n, latency, flag); }

    InputPinM* in;
    OutputPinM* out;
};

// A three-input stereo mixer whose inputs are fed by sources of their own.
struct StereoRig
{
    // Must stay the first member: the mixer and the sources are built on g.root, and members are
    // destroyed in reverse order, so the root and its clock go last.
    Graph g;
    std::vector<std::unique_ptr<Source>> sources;
    Mixer3S mixer { 30, "Mixer 3x", kRate, &g.root };

    // Takes the indices of the mixer inputs to connect. Each one gets a source of its own, and an
    // index left out stays unconnected and is not waited for.
    explicit StereoRig (std::initializer_list<int> connected)
    {
        mixer.stereoOutputs[0]->connectTo (g.sink.stereo);
        for (int k : connected)
        {
            sources.push_back (std::make_unique<Source> (&g.root));
            sources.back()->stereo->connectTo (mixer.stereoInputs[(size_t) k]);
        }
    }
};
} // namespace

TEST (MixerTest, Mixer3SPushesOncePerCycleInEveryArrivalOrder)
{
    // Has to start sorted, because next_permutation returns false once it wraps round to the
    // sorted order; from here the loop covers all six orders.
    std::array<int, 3> order { 0, 1, 2 };
    std::array<std::vector<float>, 3> left { ramp (64, 1.0f), ramp (64, 10.0f, 0.5f), ramp (64, -3.0f, 0.25f) };
    std::array<std::vector<float>, 3> right { ramp (64, 2.0f), ramp (64, 0.0f, -1.0f), ramp (64, 7.0f) };
    // The sums can be compared exactly in any arrival order, since every ramp value is a small
    // multiple of 0.25 and float adds those without rounding. Entry 1 on the left is 2 + 10.5 -
    // 2.75 = 9.75.
    std::vector<float> sumL (64), sumR (64);
    for (size_t i = 0; i < 64; ++i)
    {
        sumL[i] = left[0][i] + left[1][i] + left[2][i];
        sumR[i] = right[0][i] + right[1][i] + right[2][i];
    }
    do
    {
        StereoRig rig ({ 0, 1, 2 });
        // The second cycle fails if the sums or the arrival count of the first one are left
        // standing.
        for (int cycle = 0; cycle < 2; ++cycle)
        {
            for (size_t a = 0; a < 3; ++a)
            {
                // Checked before each feed, so a push after the first or second arrival of a cycle
                // would be caught.
                EXPECT_EQ (rig.g.sink.calls.size(), (size_t) cycle);
                const int k = order[a];
                // Copies, so the reference ramps survive whatever the mixer does with the buffers
                // it is handed.
                auto l = left[(size_t) k], r = right[(size_t) k];
                // A block returns the latency it came with, not the sink's answer, which is
                // kNoLatency here.
                EXPECT_EQ (feed (rig.mixer.stereoInputs[(size_t) k], l.data(), r.data(), 64, 17), 17u);
            }
            ASSERT_EQ (rig.g.sink.calls.size(), (size_t) cycle + 1);
            EXPECT_EQ (rig.g.sink.calls.back().left, sumL);
            EXPECT_EQ (rig.g.sink.calls.back().right, sumR);
            EXPECT_EQ (rig.g.sink.calls.back().latency, 17u);
        }
        EXPECT_EQ (rig.mixer.arrivals, 0);
        EXPECT_TRUE (std::all_of (rig.mixer.sumLeft, rig.mixer.sumLeft + 64, [] (float v) { return v == 0.0f; }));
    } while (std::next_permutation (order.begin(), order.end()));
}

TEST (MixerTest, CycleNeedsAsManyArrivalsAsConnectedInputs)
{
    // Input 1 stays unconnected, so a cycle is complete after two arrivals instead of three.
    StereoRig rig ({ 0, 2 });
    auto& m = rig.mixer;
    auto a = ramp (64, 1.0f), b = ramp (64, 5.0f);
    feed (m.stereoInputs[0], a.data(), a.data(), 64);
    EXPECT_TRUE (rig.g.sink.calls.empty());
    feed (m.stereoInputs[2], b.data(), b.data(), 64);
    ASSERT_EQ (rig.g.sink.calls.size(), 1u);
    // Entry 3 is 4 + 8 = 12.
    EXPECT_FLOAT_EQ (rig.g.sink.calls[0].left[3], a[3] + b[3]);

    // Arrivals are counted, not attributed: two blocks of one input close a cycle of two.
    feed (m.stereoInputs[0], a.data(), a.data(), 64);
    feed (m.stereoInputs[0], a.data(), a.data(), 64);
    EXPECT_EQ (rig.g.sink.calls.size(), 2u);
    EXPECT_FLOAT_EQ (rig.g.sink.calls[1].left[3], 2.0f * a[3]);
}

TEST (MixerTest, FlaggedBlocksCountButAddNothing)
{
    StereoRig rig ({ 0, 1 });
    auto& m = rig.mixer;
    auto a = ramp (64, 1.0f);
    feed (m.stereoInputs[0], a.data(), a.data(), 64, 0, false);
    // The flagged block closes the cycle, but its samples stay out of the sum: the sink gets a
    // once, not doubled.
    feed (m.stereoInputs[1], a.data(), a.data(), 64, 0, true);
    ASSERT_EQ (rig.g.sink.calls.size(), 1u);
    EXPECT_TRUE (rig.g.sink.calls[0].flag);
    EXPECT_EQ (rig.g.sink.calls[0].left, a);

    feed (m.stereoInputs[0], a.data(), a.data(), 64, 0, true);
    feed (m.stereoInputs[1], a.data(), a.data(), 64, 0, true);
    // With both blocks flagged the cycle still ends in a push, and the block it carries is all
    // zeros.
    EXPECT_EQ (rig.g.sink.calls[1].left, std::vector<float> (64, 0.0f));
}

TEST (MixerTest, WithoutConnectedInputsBlocksAreDropped)
{
    Graph g;
    Mixer2 m (4, "Mixer 2x", kRate, &g.root);
    m.monoOutputs[0]->connectTo (g.sink.mono);
    auto a = ramp (64, 1.0f);
    // Three blocks are more than the mixer's two inputs, so a cycle measured by the number of pins
    // instead of connections would have been pushed by now.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (feed (m.monoInputs[1], a.data(), 64, 9), 9u);
    EXPECT_TRUE (g.sink.calls.empty());
    EXPECT_EQ (m.arrivals, 0);
    EXPECT_EQ (m.sumLeft[0], 0.0f);
}

TEST (MixerTest, EveryInputForwardsTheProbeOnceUntilTheMaskIsRefilled)
{
    Graph g;
    Mixer20S s (165, "Mixer 20x", kRate, &g.root);
    Mixer20 m (164, "Mixer 20x", kRate, &g.root);
    // 1048575 is 2^20 - 1, one set bit for each of the 20 inputs.
    EXPECT_EQ (s.allInputsMask, 1048575u);
    EXPECT_EQ (feed (s.stereoInputs[0], nullptr, nullptr, 0), kNoLatency); // no connection
    // Refills the mask so that input 0, probed just above, also enters the loop with its probe
    // unspent.
    s.resetLatencyCalc();

    g.sink.answer = 64;
    s.stereoOutputs[0]->connectTo (g.sink.stereo);
    m.monoOutputs[0]->connectTo (g.sink.mono);
    // The first probe of an input reaches the sink and brings back its 64. The repeat is stopped
    // in the mixer and answered with kNoLatency.
    for (size_t k = 0; k < 20; ++k)
    {
        EXPECT_EQ (feed (s.stereoInputs[k], nullptr, nullptr, 0, 5), 64u) << k;
        EXPECT_EQ (feed (s.stereoInputs[k], nullptr, nullptr, 0, 5), kNoLatency) << k;
        EXPECT_EQ (feed (m.monoInputs[k], nullptr, 0, 5), 64u) << k;
        EXPECT_EQ (feed (m.monoInputs[k], nullptr, 0, 5), kNoLatency) << k;
    }
    // 2 mixers with 20 inputs make 40 forwarded probes; the 40 repeats never got to the sink.
    EXPECT_EQ (g.sink.probes(), 40);
    // resetLatencyCalc() and reset() both refill the mask, so input 19, spent in the loop,
    // forwards again on either mixer.
    s.resetLatencyCalc();
    m.reset();
    EXPECT_EQ (feed (s.stereoInputs[19], nullptr, nullptr, 0), 64u);
    EXPECT_EQ (feed (m.monoInputs[19], nullptr, 0), 64u);

    // An answer of 1000000 comes back as kNoLatency even though the mask was just refilled.
    g.sink.answer = 1000000;
    s.resetLatencyCalc();
    EXPECT_EQ (feed (s.stereoInputs[0], nullptr, nullptr, 0), kNoLatency);
}

TEST (MixerTest, FamilyShapes)
{
    Graph g;
    Mixer16S s16 (167, "Mixer 16x", kRate, &g.root);
    Mixer20 m20 (164, "Mixer 20x", kRate, &g.root);
    Mixer8V m8v (75, "Mixer 8x", kRate, &g.root);
    Mixer5SV m5sv (89, "Mixer 5x", kRate, &g.root);

    EXPECT_EQ (s16.allInputsMask, 65535u);
    EXPECT_EQ (s16.stereoInputs.size(), 16u);
    // Pin names count from 1, so index 15 carries "In 16".
    EXPECT_EQ (s16.stereoInputs[15]->name, "In 16");
    EXPECT_EQ (m20.monoInputs.size(), 20u);
    EXPECT_EQ (m20.monoInputs[19]->name, "In 20");
    EXPECT_TRUE (s16.params.empty() && m20.params.empty());
    EXPECT_EQ (s16.helpKey, "AMixerS");
    EXPECT_EQ (m20.helpKey, "AMixer");

    ASSERT_EQ (m8v.params.size(), 8u);
    EXPECT_EQ (m8v.params[7]->name, "Vol 8");
    EXPECT_EQ (m8v.params[0]->helpKey, "AMixerA");
    EXPECT_EQ (m5sv.params[4]->helpKey, "AMixerSA");

    // Only the mixers with level parameters are listed on the slow clock. Comparing the count with
    // 1 also rules out a double entry.
    const auto& slow = g.root.paramClock->slowObservers;
    EXPECT_EQ (std::count (slow.begin(), slow.end(), &s16), 0);
    EXPECT_EQ (std::count (slow.begin(), slow.end(), &m20), 0);
    EXPECT_EQ (std::count (slow.begin(), slow.end(), &m8v), 1);
    EXPECT_EQ (std::count (slow.begin(), slow.end(), &m5sv), 1);
}

TEST (MixerTest, PerInputLevelsScaleEachInput)
{
    Graph g;
    Source s2 (&g.root), s3 (&g.root);
    Mixer3V m (72, "Mixer 3x", kRate, &g.root);
    g.source.mono->connectTo (m.monoInputs[0]);
    s2.mono->connectTo (m.monoInputs[1]);
    s3.mono->connectTo (m.monoInputs[2]);
    m.monoOutputs[0]->connectTo (g.sink.mono);
    // Levels are in decibels and become gains as 10^(dB / 20): -6 gives 0.501187 and -96 gives
    // 1.58489e-5.
    m.vol[1]->setVal (-6.0f, obsValueChanged);
    m.vol[2]->setVal (-96.0f, obsValueChanged);
    // The gains are read only after the clock has ticked, which is when a changed level takes
    // effect.
    g.root.paramClock->tick (64);
    // The level of input 0 was not touched, so its gain is exactly 1.
    EXPECT_EQ (m.gain[0], 1.0f);
    EXPECT_NEAR (m.gain[1], 0.501187f, 1e-6f);
    EXPECT_NEAR (m.gain[2], 1.58489e-5f, 1e-10f);

    auto ones = std::vector<float> (64, 1.0f);
    for (size_t k = 0; k < 3; ++k)
        feed (m.monoInputs[k], ones.data(), 64);
    ASSERT_EQ (g.sink.calls.size(), 1u);
    // 1 + 0.501187 + 0.0000158 is about 1.501203.
    EXPECT_FLOAT_EQ (g.sink.calls[0].left[0], 1.0f + m.gain[1] + m.gain[2]);

    // After a reset the next update recomputes every gain from its level.
    m.vol[0]->setVal (-1.0f, obsValueChanged);
    m.reset();
    // reset() leaves the gain as it was, although the level is already at -1 dB; only the update
    // below turns it into 10^(-1 / 20) = 0.891251.
    EXPECT_EQ (m.gain[0], 1.0f);
    // Called directly because reset() also takes the module off the clock's list, so a tick would
    // no longer reach it.
    m.updateParams (64);
    EXPECT_NEAR (m.gain[0], 0.891251f, 1e-6f);
    EXPECT_NEAR (m.gain[1], 0.501187f, 1e-6f);
}

TEST (MixerTest, StereoLevelScalesBothChannels)
{
    Graph g;
    Mixer2SV m (76, "Mixer 2x", kRate, &g.root);
    g.source.stereo->connectTo (m.stereoInputs[0]);
    m.stereoOutputs[0]->connectTo (g.sink.stereo);
    m.vol[0]->setVal (-6.0f, obsValueChanged);
    m.updateParams (64);
    // The channels differ, so swapped channels or a gain applied to one side only would show up
    // below.
    auto l = std::vector<float> (8, 1.0f), r = std::vector<float> (8, 2.0f);
    // Only one input is connected, so this single block completes a cycle.
    feed (m.stereoInputs[0], l.data(), r.data(), 8);
    EXPECT_EQ (g.sink.calls[0].left, std::vector<float> (8, m.gain[0]));
    EXPECT_EQ (g.sink.calls[0].right, std::vector<float> (8, 2.0f * m.gain[0]));
}

//==============================================================================
struct MixerSleepTest : ::testing::Test
{
    // Declared first for the same reason as in StereoRig: the second source and the mixer must be
    // destroyed before the root they hang on.
    Graph g;
    Source second { &g.root };
    Mixer2 m { 4, "Mixer 2x", kRate, &g.root };
    std::vector<float> a = ramp (64, 1.0f);

    MixerSleepTest()
    {
        g.source.mono->connectTo (m.monoInputs[0]);
        second.mono->connectTo (m.monoInputs[1]);
        m.monoOutputs[0]->connectTo (g.sink.mono);
    }

    // Sets the pin's own flag before the report, so a mixer that looks at its pins while handling
    // it finds the new state.
    void sleep (int k, bool asleep)
    {
        m.monoInputs[(size_t) k]->sleeping = asleep;
        m.inputSleeping (m.monoInputs[(size_t) k], asleep);
    }
};

TEST_F (MixerSleepTest, OutputSleepsOnlyWhileNoInputIsAwake)
{
    feed (m.monoInputs[0], a.data(), 64); // a partial cycle
    sleep (0, true);
    // The sink hears a sleep and then a wake, because the second input is still awake.
    EXPECT_EQ (g.sink.sleepEvents, (std::vector<bool> { true, false }));
    EXPECT_EQ (m.awakeInputs, 1);

    sleep (1, true);
    // Now no input is left awake, so the sleep is not followed by a wake.
    EXPECT_EQ (g.sink.sleepEvents, (std::vector<bool> { true, false, true }));
    EXPECT_TRUE (g.sink.mono->sleeping);
    // Nothing of the dropped cycle survives.
    EXPECT_EQ (m.sumLeft[5], 0.0f);
    EXPECT_EQ (m.arrivals, 0);

    sleep (1, false);
    EXPECT_EQ (g.sink.sleepEvents.back(), false);
    EXPECT_FALSE (g.sink.mono->sleeping);
    // Input 0 is still asleep, so one block from input 1 completes the cycle and arrives
    // unchanged.
    feed (m.monoInputs[1], a.data(), 64);
    ASSERT_EQ (g.sink.blocks().size(), 1u);
    EXPECT_EQ (g.sink.blocks()[0].left, a);
}

TEST_F (MixerSleepTest, SleepComingBackThroughAFeedbackLoopEndsThePass)
{
    Relay relay (&g.root);
    // Frees the second input for the loop: the mixer's output feeds the relay, and the relay feeds
    // that input. The sink stays connected beside it and records the events.
    m.monoInputs[1]->disconnectSource();
    m.monoOutputs[0]->connectTo (relay.in);
    relay.out->connectTo (m.monoInputs[1]);
    feed (m.monoInputs[0], a.data(), 64); // a partial cycle: "In 2" only hears the mixer itself

    // The output's sleep runs through the relay into the second input, so the mixer gets a report
    // about itself while still handling this one. It must end with one sleep event and no wake.
    sleep (0, true);
    EXPECT_EQ (g.sink.sleepEvents, (std::vector<bool> { true }));
    EXPECT_EQ (m.awakeInputs, 0);
    EXPECT_EQ (m.sumLeft[5], 0.0f);

    // Waking runs round the same loop, so both inputs count as awake again after a single wake
    // event.
    sleep (0, false);
    EXPECT_EQ (g.sink.sleepEvents, (std::vector<bool> { true, false }));
    EXPECT_EQ (m.awakeInputs, 2);
}

// An input that lost its source is not waited for, also after later sleep reports.
TEST_F (MixerSleepTest, DisconnectedInputIsNotWaitedForAfterSleepReports)
{
    m.monoInputs[1]->disconnectSource();
    sleep (0, true);
    sleep (0, false);
    // One, not two: waking counts the awake inputs anew and must leave out the one without a
    // source.
    EXPECT_EQ (m.awakeInputs, 1);
    // Each block is a whole cycle by itself. Were the lost input still waited for, these two would
    // make one push instead of two.
    feed (m.monoInputs[0], a.data(), 64);
    feed (m.monoInputs[0], a.data(), 64);
    EXPECT_EQ (g.sink.blocks().size(), 2u);
}

TEST (MixerStereoSleepTest, StereoOutputSleepsWithItsLastAwakeInput)
{
    Graph g;
    Mixer2S m (41, "Mixer 2x", kRate, &g.root);
    // The other input has no source, so this one is the last awake input from the start.
    g.source.stereo->connectTo (m.stereoInputs[0]);
    m.stereoOutputs[0]->connectTo (g.sink.stereo);
    m.stereoInputs[0]->sleeping = true;
    m.inputSleeping (m.stereoInputs[0], true);
    EXPECT_EQ (g.sink.sleepEvents, (std::vector<bool> { true }));
    EXPECT_TRUE (g.sink.stereo->sleeping);
    m.inputSleeping (m.stereoInputs[0], false);
    EXPECT_EQ (g.sink.sleepEvents, (std::vector<bool> { true, false }));
    EXPECT_FALSE (g.sink.stereo->sleeping);
}
