/*
 * Tests a DMX universe through its parameters, settings, oscillators and fixtures. Parameter
 * changes are queued by setVal() and reach the channel arrays, the clock and the host record on a
 * later timer pass, so the tests call timerCallback() by hand through runTimer(). Settings are
 * read while the universe is being built, which is why the settings test rebuilds it for each row.
 * dmxGlobals, oscillatorClock and clockInst are shared between tests: a new UniverseRig resets the
 * first two, and the test that moves clockInst puts it back.
 */
#include "DmxUniverseFixture.h"

#include "../support/GraphFakes.h"

#include <cmath>
#include <functional>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> paramNames (const DmxUniverse& u)
{
    std::vector<std::string> names;
    for (auto* p : u.params)
        names.push_back (p->name.toStdString());
    return names;
}
} // namespace

TEST (DmxUniverse, ParametersFollowTheUniverseCount)
{
    for (int universes : { 1, 2, 16 })
    {
        SCOPED_TRACE (universes);
        UniverseRig rig (universes);
        const auto& u = *rig.universe;
        const auto names = paramNames (u);
        const size_t channels = (size_t) universes * 512;
        // The list holds the first 512 channels, the 6 controls, the channels of further universes
        // and 10 spare entries: 528 names for one universe, 8208 for sixteen. The controls
        // therefore stay at index 512 whatever the universe count.
        ASSERT_EQ (names.size(), channels + 6 + 10);

        EXPECT_EQ (names[0], "1");
        EXPECT_EQ (names[511], "512");
        const std::vector<std::string> controls { "Page", "NextPage", "PrevPage", "Master Speed", "Tempo", "Macros" };
        EXPECT_EQ (std::vector<std::string> (names.begin() + 512, names.begin() + 518), controls);
        if (universes > 1)
        {
            EXPECT_EQ (names[518], "2:1");
            // Channel 513 sits at index 518, so the last channel is at 518 + (channels - 513):
            // 1029 for two universes, 8197 for sixteen.
            EXPECT_EQ (names[518 + channels - 513], std::to_string (universes) + ":512");
        }
        EXPECT_EQ (names[names.size() - 10], "not used 1");
        EXPECT_EQ (names.back(), "not used 10");

        // Channel parameters, numbered by their place; nothing past the configured universes.
        for (size_t i = 0; i < DmxUniverse::maxChannels; ++i)
        {
            // Slots past the configured channels exist but hold null, so code that walks up to
            // maxChannels has to check an entry before using it.
            const bool configured = i < channels;
            ASSERT_EQ (u.channels[i] != nullptr, configured) << i;
            ASSERT_EQ (u.oscillators[i] != nullptr, configured) << i;
            EXPECT_EQ (u.enabled[i], configured ? 1 : 0);
            if (configured)
            {
                ASSERT_EQ (u.channels[i]->channel, (int) i + 1);
                ASSERT_EQ (u.channels[i]->className, "DmxChannelParam");
                ASSERT_TRUE (u.channels[i]->hasSource);
            }
        }
        EXPECT_EQ (u.getParamByName ("Master Speed")->className, "TimeParam");
        EXPECT_EQ (u.id, 11006);
        EXPECT_EQ (u.helpKey, "DmxUniverse");
        ASSERT_EQ (u.dmxOuts.size(), 1u);
        EXPECT_FALSE (u.dmxOuts[0].isArtnet);
    }
}

namespace
{
// The timer does its work on every third call. The default of three gives exactly one pass and
// leaves the count at the same place in its cycle, so calls to this can follow one another.
void runTimer (DmxUniverse& u, int calls = 3)
{
    for (int k = 0; k < calls; ++k)
        u.timerCallback();
}
} // namespace

TEST (DmxUniverse, MissingSettingsKeepTheirValuesAndPresentOnesAreRead)
{
    UniverseRig rig;   // no keys at all
    const DmxEngineGlobals defaults;
    // This is a reference, so the conditions captured below see what each rebuild writes.
    const auto& g = dmxGlobals;
    EXPECT_EQ (g.perfPanelMidiCh, defaults.perfPanelMidiCh);
    EXPECT_EQ (g.perfPanelVelocityActive, defaults.perfPanelVelocityActive);
    EXPECT_TRUE (g.syncPlugin);
    EXPECT_TRUE (oscillatorClock.useSyncToClock);
    EXPECT_EQ (g.fxEngineVideoRes, 4);
    EXPECT_EQ (rig.fx.targetWidth, 800);
    EXPECT_EQ (rig.fx.targetHeight, 600);
    EXPECT_EQ (g.tapTempoCh, 0);   // MIDI assignments are always read: missing means 0
    EXPECT_EQ (g.audioLevelCc, 0);
    EXPECT_EQ (g.nextPresetKey, "");

    struct Case
    {
        const char* key;
        const char* text;
        std::function<bool()> holds;
    };
    // Fractions are cut off (22.9 gives 22) and values are held to their field's range: origin
    // ends at 3, video resolution stays within 3 to 8, and a controller within -128 to 127, so 300
    // becomes 127 while -100 is kept. The 1e300 and nan rows matter because casting a double that
    // does not fit an int is undefined in C++; they must be dealt with before the cast.
    const std::vector<Case> cases {
        { "perfPanelMidiCh", "3", [&] { return g.perfPanelMidiCh == 3; } },
        { "perfPanelRows", "4", [&] { return g.perfPanelRows == 4; } },
        { "perfPanelCols", "5", [&] { return g.perfPanelCols == 5; } },
        { "perfPanelOrigin", "1", [&] { return g.perfPanelOrigin == 1; } },
        { "perfPanelMidiDelay", "22.9", [&] { return g.perfPanelMidiDelay == 22; } },
        { "perfPanelMidiDelay", "1e300", [&] { return g.perfPanelMidiDelay == 2147483647; } },
        { "perfPanelVelocityOff", "1.5", [&] { return g.perfPanelVelocityOff == 1; } },
        { "perfPanelVelocityActive", "6", [&] { return g.perfPanelVelocityActive == 6; } },
        // Out of range: the grid's pad count stays far inside the int range, velocities are MIDI bytes.
        { "perfPanelRows", "99999999999", [&] { return g.perfPanelRows == 128; } },
        { "perfPanelCols", "-2147483648", [&] { return g.perfPanelCols == 0; } },
        { "perfPanelOrigin", "7", [&] { return g.perfPanelOrigin == 3; } },
        { "perfPanelVelocityOff", "-3", [&] { return g.perfPanelVelocityOff == 0; } },
        { "perfPanelVelocityActive", "1e300", [&] { return g.perfPanelVelocityActive == 127; } },
        { "perfPanelMidiDelay", "nan", [&] { return g.perfPanelMidiDelay == 0; } },
        { "syncPlugin", "2", [&] { return ! g.syncPlugin && ! oscillatorClock.useSyncToClock; } },
        { "syncPlugin", "1", [&] { return g.syncPlugin && oscillatorClock.useSyncToClock; } },
        { "fxEngineVideoRes", "2", [&] { return g.fxEngineVideoRes == 3 && rig.fx.targetWidth == 640 && rig.fx.targetHeight == 480; } },
        { "fxEngineVideoRes", "6", [&] { return g.fxEngineVideoRes == 6 && rig.fx.targetWidth == 1280 && rig.fx.targetHeight == 800; } },
        { "fxEngineVideoRes", "12", [&] { return g.fxEngineVideoRes == 8 && rig.fx.targetWidth == 1920 && rig.fx.targetHeight == 1080; } },
        { "tapTempoCh", "16", [&] { return g.tapTempoCh == 16; } },
        { "tapTempoCc", "-100", [&] { return g.tapTempoCc == -100; } },
        { "midiFadeCc", "300", [&] { return g.midiFadeCc == 127; } },
        { "midiFadeOnCh", "2", [&] { return g.midiFadeOnCh == 2; } },
        { "audioLevelCc", "-300", [&] { return g.audioLevelCc == -128; } },
        { "nextPresetKey", "ctrl + N", [&] { return g.nextPresetKey == "ctrl + N"; } },
        { "tapTempoKey", "T", [&] { return g.tapTempoKey == "T"; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.key) + " = " + c.text);
        // Clearing first leaves one key per row. Values read in earlier rows stay in dmxGlobals,
        // as build() does not reset it, so each row checks only what its own key sets.
        rig.settings.clear();
        rig.settings.setValue (c.key, c.text);
        rig.build();
        EXPECT_TRUE (c.holds());
    }

    // A key that went missing keeps what an earlier universe read.
    rig.settings.clear();
    rig.settings.setValue ("perfPanelRows", 4);
    rig.build();
    // With the key gone the second build has nothing to read, so the 4 must have survived from the
    // build before.
    rig.settings.clear();
    rig.build();
    EXPECT_EQ (g.perfPanelRows, 4);
}

TEST (DmxUniverse, TimerHandsQueuedChangesOnEveryThirdCall)
{
    UniverseRig rig (2);
    auto& u = *rig.universe;
    runTimer (u);   // the construction notifications

    rig.channel (1).setVal (0.5f, obsValueChanged);
    rig.channel (600).setVal (1.0f, obsValueChanged);
    // Channel numbers start at 1 and array indexes at 0: invert[2] belongs to channel 3 and
    // invert[3] to channel 4.
    rig.arrays.invert[2] = 1;
    rig.channel (3).setVal (1.0f, obsValueChanged);
    rig.arrays.invert[3] = 1;
    rig.channel (4).setVal (0.5f, obsValueChanged);

    // These two calls leave the cycle one short. The single call after them completes it and hands
    // over all four channel changes together.
    runTimer (u, 2);
    EXPECT_EQ (rig.arrays.values[0], 0);
    u.timerCallback();
    EXPECT_EQ (rig.arrays.values[0], 128);   // 0.5 is entry 128
    EXPECT_EQ (rig.arrays.values[599], 255);
    EXPECT_EQ (rig.arrays.values[2], 0);     // inverted full
    EXPECT_EQ (rig.arrays.values[3], 127);   // inverted half: 255 - 128

    // Speed snaps to 1 near 1.
    u.speedParam->setVal (1.04f, obsValueChanged);
    runTimer (u);
    EXPECT_EQ (oscillatorClock.modClockSpeed, 1.0f);
    // 1.2 lies outside the range that snaps, so it reaches the clock unchanged.
    u.speedParam->setVal (1.2f, obsValueChanged);
    runTimer (u);
    EXPECT_EQ (oscillatorClock.modClockSpeed, 1.2f);

    // Tempo goes to the host record.
    u.tempoParam->setVal (90.0f, obsValueChanged);
    runTimer (u);
    EXPECT_EQ (rig.root.hostInfo->tempo, 90.0);

    // Paging stays within 1..16.
    EXPECT_EQ (u.pageParam->value, 1.0f);
    u.prevPageParam->setVal (1.0f, obsValueChanged);
    runTimer (u);
    EXPECT_EQ (u.pageParam->value, 1.0f);
    u.nextPageParam->setVal (1.0f, obsValueChanged);
    runTimer (u);
    EXPECT_EQ (u.pageParam->value, 2.0f);
    u.pageParam->setVal (16.0f, obsValueChanged);
    // Page 16 is the last, so three more presses must leave it there. notify() sends the button's
    // change without setting a new value.
    for (int k = 0; k < 3; ++k)
    {
        u.nextPageParam->notify (obsValueChanged);
        runTimer (u);
    }
    EXPECT_EQ (u.pageParam->value, 16.0f);
}

TEST (DmxUniverse, SetModTypeTunesTheChannelOscillator)
{
    UniverseRig rig;
    auto& u = *rig.universe;
    const float sr = 44100.0f;

    struct Case
    {
        float tempo;
        int speedStep;
        double periodSamples;
    };
    // At 120 BPM a beat is 0.5 s, or 22050 samples. Step 3 lasts one beat, step 7 four beats
    // (88200 samples, 0.5 Hz) and step 15 96 beats; halving the tempo doubles the period.
    const Case cases[] = { { 120, 7, 88200 }, { 120, 15, 24 * 88200 }, { 60, 7, 2 * 88200 }, { 120, 3, 22050 } };
    int i = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (i);
        u.lastTempo = c.tempo;
        u.oscSpeed[(size_t) i] = c.speedStep;
        u.oscAmount[(size_t) i] = 0.8f;
        u.oscShape[(size_t) i] = 1.7f;
        u.setModType (i, 3);
        const auto& m = *u.oscillators[(size_t) i]->current;
        EXPECT_EQ (u.oscType[(size_t) i], 3);
        EXPECT_FLOAT_EQ (m.frequency, (float) (sr / c.periodSamples));
        // The tolerance grows with the period: about 2 samples for the longest case, 2116800, but
        // only 0.02 for 22050.
        EXPECT_NEAR (m.period, c.periodSamples, c.periodSamples * 1e-6);
        // The increment plays the 500-entry table once per period.
        EXPECT_NEAR (m.increment * c.periodSamples, 500.0, 1e-3);
        // Type 0 means off, so the shape index is one less than the type: 3 gives 2 here, and 5
        // gives 4 further down.
        EXPECT_EQ (m.shape, 2);
        EXPECT_EQ (m.depth, 0.8f);
        // oscShape was set to 1.7, yet the width ends at 1.
        EXPECT_EQ (m.width, 1.0f);
        ++i;
    }

    // An oscillator already on takes only the new shape.
    u.oscAmount[0] = 0.1f;
    u.setModType (0, 5);
    EXPECT_EQ (u.oscillators[0]->current->shape, 4);
    EXPECT_EQ (u.oscillators[0]->current->depth, 0.8f);
    u.setModType (0, 0);
    EXPECT_EQ (u.oscType[0], 0);

    // Channels with equal settings share one table; indexes outside the universes are ignored.
    EXPECT_EQ (u.oscillators[600 - 512]->current->tableData(), u.oscillators[601 - 512]->current->tableData());
    // One universe has indexes 0 to 511, so 512 is the first one past the end and -1 the last one
    // before the start.
    u.setModType (512, 1);
    u.setModType (-1, 1);
    EXPECT_EQ (u.oscType[512], 0);
}

TEST (DmxUniverse, InitControlDataResetsEnabledChannelsOnly)
{
    UniverseRig rig;
    auto& u = *rig.universe;
    // Both channels get the same changed settings. Channel 0 is then reset while channel 1,
    // disabled below, shows that its settings are left alone.
    for (size_t i : { 0u, 1u })
    {
        u.oscType[i] = 2;
        u.oscAmount[i] = 0.9f;
        u.oscSpeed[i] = 3;
        u.invert[i] = 1;
        rig.arrays.invert[i] = 1;
        u.changeFollower ((int) i, [] (StlFollower& f) {
            f.setAttack (5.0f);
            f.gain = 2.0f;
            f.band = 3;
        });
        u.changeOscillator ((int) i, [] (Modulator2& m) { m.setPhaseOffset (0.25f); });
    }
    u.enabled[1] = 0;
    // oscillators[700] is null with one universe, so the reset has to stop at the configured
    // channels and not rely on the enabled flag alone.
    u.enabled[700] = 1;   // past the configured universe: must not be reached
    clockInst->samplePosition = 12345;

    u.initControlData();

    EXPECT_EQ (u.oscType[0], 0);
    EXPECT_EQ (u.oscAmount[0], 0.5f);
    EXPECT_EQ (u.oscSpeed[0], 7);
    EXPECT_EQ (u.invert[0], 0);
    // The invert flag is held twice, in the universe and in the channel arrays, and the reset has
    // to clear both.
    EXPECT_EQ (rig.arrays.invert[0], 0);
    EXPECT_EQ (u.follower (0).attack, 1.0f);
    EXPECT_EQ (u.follower (0).gain, 0.0f);
    EXPECT_EQ (u.follower (0).band, 0);
    const auto& m = *u.oscillators[0]->current;
    EXPECT_EQ (m.phaseOffset, 0.0f);
    // The reset puts the oscillator where the running clock says it should be, not at zero. The
    // position is reduced to one period and then scaled to table entries: with a period of 88200,
    // sample 12345 falls at 12345 * 500 / 88200, about entry 69.98.
    const auto q = (float) (uint32_t) std::fmod (12345.0, (double) m.period);
    EXPECT_FLOAT_EQ (u.oscillatorPhase (0), wavetable::wrap (q * m.increment, m.length));

    EXPECT_EQ (u.oscType[1], 2);
    EXPECT_EQ (u.invert[1], 1);
    EXPECT_EQ (rig.arrays.invert[1], 1);
    EXPECT_EQ (u.follower (1).attack, 5.0f);
    EXPECT_EQ (u.oscillators[1]->current->phaseOffset, 0.25f);
    // The clock outlives this rig, so it is put back to 0 for the tests that follow.
    clockInst->samplePosition = 0;
}

// The fixture and every one of its channels take the name (so channel lists tell two fixtures of
// one profile apart); only the named channel takes it as its label too.
TEST (DmxUniverse, RenameFixtureNamesTheFixtureAndEachOfItsChannels)
{
    UniverseRig rig;
    auto& u = *rig.universe;
    // The fixtures cover channels 1-2, 3-8 and 9-12. Channel 5 lies inside the middle one, so a
    // rename that spills over either edge shows up in a neighbour.
    for (auto [first, last] : { std::pair { 1, 2 }, std::pair { 3, 8 }, std::pair { 9, 12 } })
    {
        DmxFixtureMapping f;
        f.owner = &u;
        f.firstCh = first;
        f.lastCh = last;
        f.dispName = "Fixture " + std::to_string (first);
        u.fixtures.push_back (f);
    }
    RecordingObserver obs;
    rig.channel (5).addObs (&obs);

    u.renameFixture (5, "Spot", false);
    EXPECT_EQ (u.fixtures[1].dispName, "Spot");
    EXPECT_EQ (u.fixtures[0].dispName, "Fixture 1");
    EXPECT_EQ (u.fixtures[2].dispName, "Fixture 9");
    EXPECT_EQ (rig.channel (5).chName, "Spot");
    for (int ch = 1; ch <= 12; ++ch)
        EXPECT_EQ (rig.channel (ch).fixtureName, 3 <= ch && ch <= 8 ? "Spot" : "") << ch;
    EXPECT_EQ (rig.channel (4).chName, "4");
    // Channel 5 takes both a new fixture name and a new label, and its observer receives two label
    // changes.
    EXPECT_EQ (obs.reasons(), (std::vector<ObsReason> { obsLabelChanged, obsLabelChanged }));
    // obs is declared after rig and so is destroyed first; it must be removed before the channel
    // is left with a dangling pointer.
    rig.channel (5).removeObs (&obs);

    // 0 and -3 lie below the first channel, 513 just past this single universe and 8193 just past
    // sixteen. None of them may rename a fixture.
    for (int ch : { 0, -3, 513, 8193 })
        u.renameFixture (ch, "Nowhere", false);
    EXPECT_EQ (u.fixtures[0].dispName, "Fixture 1");
}

TEST (DmxUniverse, MoverSelectedNeedsAnExactPanOrTiltChannel)
{
    UniverseRig rig;
    auto& u = *rig.universe;
    DmxFixtureMapping par;
    par.firstCh = 1;
    par.lastCh = 3;
    DmxFixtureMapping mover;
    mover.firstCh = 4;
    mover.lastCh = 6;
    u.fixtures = { par, mover };
    rig.channel (2).functionName = "pan";
    rig.channel (6).functionName = "Tilt";

    // Starting from true shows that the call writes its result even when it returns false.
    bool oscillating = true;
    EXPECT_FALSE (u.isMoverSelected (oscillating));
    EXPECT_FALSE (oscillating);

    rig.channel (1).selected = true;   // "pan" does not count
    EXPECT_FALSE (u.isMoverSelected (oscillating));

    // Channel 4 is not itself a pan or tilt channel. Selecting it is enough because its fixture,
    // channels 4 to 6, has "Tilt" on channel 6.
    rig.channel (4).selected = true;
    EXPECT_TRUE (u.isMoverSelected (oscillating));
    EXPECT_FALSE (oscillating);
    // Index 5 is channel 6, the tilt channel. Its oscillator being on is what turns the output
    // flag true.
    u.oscType[5] = 1;
    EXPECT_TRUE (u.isMoverSelected (oscillating));
    EXPECT_TRUE (oscillating);
}

TEST (DmxUniverse, RegistersWithTheRootAndLeavesCleanly)
{
    UniverseRig rig;
    auto* u = rig.universe.get();
    EXPECT_EQ (dmxu, u);
    EXPECT_EQ (rig.root.midiReceivers.list(), (std::vector<MidiReceiver*> { u }));
    EXPECT_TRUE (u->timer().isRunning());
    // At 8 ms per call, a pass on every third call comes round about every 24 ms.
    EXPECT_EQ (u->timer().intervalMs(), 8);

    // Destroying the universe has to clear the global pointer and the root's receiver list, or
    // both would go on pointing at freed memory.
    rig.universe.reset();
    EXPECT_EQ (dmxu, nullptr);
    EXPECT_TRUE (rig.root.midiReceivers.list().empty());
}

TEST (DmxUniverse, ModuleFactoryBuildsItUnderItsId)
{
    CompoundModule root ("Pellaro", 44100, nullptr, true);
    auto* m = root.addModule (DmxUniverse::kModuleId);
    ASSERT_NE (dynamic_cast<DmxUniverse*> (m), nullptr);
    EXPECT_EQ (m->name, "DMX Univ");
    // Deletes the universe while root is still whole, since a universe takes itself off root's
    // receiver list as it goes.
    root.deleteAllModules();
}
