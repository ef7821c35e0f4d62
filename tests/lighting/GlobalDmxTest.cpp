/*
 * Checks how the global fade module passes its parameters on. The grand master goes straight into
 * the shared channel arrays, channel settings go to the selected channels of the universe
 * registered on the same root, and fade times go to the engine globals, the applied preset and its
 * bank file. Two things change that path: a loading selection holds channel settings back, and
 * changes from another thread wait for root.backgroundTasks, apart from the grand master.
 */
#include "FakeRemoteInputs.h"
#include "tests/support/FxEngineState.h"

#include "framework/presets/CmPresetBank.h"
#include "lighting/DmxModules.h"
#include "lighting/GlobalDmx.h"
#include "support/AllocationCount.h"
#include "support/GraphFakes.h"
#include "support/PresetFakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
// A root holding a one-universe module and the global fade module, on channel arrays, settings
// and an effects engine of their own.
struct GlobalFixture : ::testing::Test
{
    GlobalFixture()
    {
        // The engine globals and the clock live outside the fixture and keep their values from
        // test to test, so they are reset before the modules are built.
        dmxGlobals = DmxEngineGlobals {};
        oscillatorClock = OscillatorClock {};
        clockInst->samplePosition = 0;
        universe = new DmxUniverse (DmxUniverse::kModuleId, "DMX Univ", 44100.0, &root,
                                    DmxUniverseServices { &arrays, &settings, &fx });
        root.registerModule (universe);
        global = new GlobalDmx (GlobalDmx::kModuleId, "Global Fade", 44100.0, &root, &arrays);
        root.registerModule (global);
    }

    // Selects channel indexes; running ones get a sine oscillator.
    void select (std::initializer_list<int> indexes, bool running)
    {
        // Adds to the selection without clearing it, so a test can call this twice to mix running
        // and idle channels. The indexes count from 0.
        for (int i : indexes)
        {
            universe->channels[(size_t) i]->selected = true;
            if (running)
                universe->setModType (i, 1);
        }
    }

    Modulator2& osc (int i) { return *universe->oscillators[(size_t) i]->current; }
    // setVal takes a value and not a position in the list, so the index is converted first.
    void setIndex (EnumParam* p, int i) { p->setVal (p->valueOfIndex (i), obsValueChanged); }

    // Members are destroyed in reverse order, so the root goes before the arrays, settings and
    // effects engine whose addresses the modules were given.
    DmxChannelArrays arrays { 1 };
    juce::PropertySet settings;
    FxEngineState fx;
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    DmxUniverse* universe;
    GlobalDmx* global;
    FakeRemoteInputs inputs;
};

// Preset "Intro" with both fade entries, in a bank whose folder is on disk, applied to the root
// while the object lives.
struct AppliedPreset
{
    explicit AppliedPreset (CompoundModule& r) : root (r)
    {
        // The folder is set first, so that saving the bank writes into the temporary folder.
        bank.folder = folder.path();
        preset->addCmPresetParam ("Crossfade", 0.0f, -1, -1, -1);
        preset->addCmPresetParam ("Fade In", 0.0f, -1, -1, -1);
        bank.add (preset);
        root.currentPreset = preset;
    }
    // The root outlives this object, so it must not keep pointing at a preset whose bank is about
    // to go.
    ~AppliedPreset() { root.currentPreset = nullptr; }

    juce::File bankFile() const { return folder.dir.getChildFile ("bank.xml"); }

    CompoundModule& root;
    TempFolder folder;
    CmPresetBank bank;
    CmPreset* preset = new CmPreset ("Intro");
};
} // namespace

TEST_F (GlobalFixture, GrandMasterAppliesAtOnceEvenWhileASelectionLoads)
{
    // The flag holds back channel settings, but the grand master belongs to no channel and has to
    // act regardless.
    global->loadingSelection = true;
    global->grandMasterParam->setVal (0.5f, obsValueChanged);
    EXPECT_EQ (arrays.grandMaster.load(), 0.5f);
}

TEST_F (GlobalFixture, PhaseSpreadsOverSeveralRunningChannelsUnlessAltIsHeld)
{
    select ({ 3, 7, 9 }, true);
    select ({ 5 }, false);
    global->modPhaseParam->setVal (0.9f, obsValueChanged);
    // Three running channels share 0.9 in steps of 0.9 / 3 = 0.3, starting at 0. Counting the idle
    // channel 5 as well would make the step 0.225.
    const float chase[] = { 0.0f, 0.3f, 0.6f };
    int k = 0;
    for (int i : { 3, 7, 9 })
    {
        // The phase is kept twice, as the universe's stored setting and in the live oscillator,
        // and both must follow.
        EXPECT_NEAR (universe->oscPhase[(size_t) i], chase[k], 1e-6f) << i;
        EXPECT_NEAR (osc (i).phaseOffset, chase[k], 1e-6f) << i;
        ++k;
    }
    EXPECT_EQ (universe->oscPhase[5], 0.0f);   // not running: not part of the chase

    inputs.alt = true;
    global->modPhaseParam->setVal (0.8f, obsValueChanged);
    for (int i : { 3, 7, 9 })
        EXPECT_FLOAT_EQ (universe->oscPhase[(size_t) i], 0.8f) << i;

    inputs.alt = false;
    // Channel 3 is now the only running one selected, so it takes the whole value without Alt.
    // Channel 7 has left the selection and keeps the 0.8 from before.
    universe->channels[7]->selected = universe->channels[9]->selected = false;
    global->modPhaseParam->setVal (0.9f, obsValueChanged);
    EXPECT_FLOAT_EQ (universe->oscPhase[3], 0.9f);
    EXPECT_FLOAT_EQ (universe->oscPhase[7], 0.8f);
}

TEST_F (GlobalFixture, SpeedAndFreeRateSetTheOscillatorFrequency)
{
    select ({ 0 }, true);
    select ({ 1 }, false);
    const float idleFrequency = osc (1).frequency;

    setIndex (global->modSpeedParam, 7);   // one bar at 120 bpm
    // A bar of four beats at 120 bpm lasts 2 seconds, which is 0.5 cycles per second.
    EXPECT_FLOAT_EQ (osc (0).frequency, 0.5f);
    // An idle channel stores the setting too, although its oscillator's frequency stays as it was.
    EXPECT_EQ (universe->oscSpeed[1], 7);

    // Index 0 hands control to the free rate. That is the length of a cycle and not a frequency:
    // 2.0 gives 1 / 2.0 = 0.5.
    setIndex (global->modSpeedParam, 0);
    global->modTimeParam->setVal (2.0f, obsValueChanged);
    EXPECT_FLOAT_EQ (osc (0).frequency, 0.5f);
    EXPECT_EQ (universe->oscFreeRate[1], 2.0f);
    EXPECT_EQ (osc (1).frequency, idleFrequency);

    // A free rate of 0 is stored, but the oscillator keeps a finite frequency and phase.
    global->modTimeParam->setVal (0.0f, obsValueChanged);
    EXPECT_EQ (universe->oscFreeRate[0], 0.0f);
    // Dividing by the stored 0 would give an infinite frequency, so the oscillator stays at its
    // last usable one.
    EXPECT_FLOAT_EQ (osc (0).frequency, 0.5f);
    EXPECT_TRUE (std::isfinite (universe->oscillatorPhase (0)));
}

TEST_F (GlobalFixture, FollowerSettingsReachTheSelectedChannels)
{
    select ({ 2 }, false);
    // A reference to the live follower, so the checks below see each change without fetching it
    // again.
    const auto& f = universe->follower (2);
    global->stlAttackParam->setVal (10.0f, obsValueChanged);
    // The attack control sets two things at once: the floor, from 10^-4.8 (-96 dB) at 0 up to 1.0
    // at 10, and the attack time.
    EXPECT_NEAR (f.floor, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ (f.attackTime, 0.1f);
    global->stlAttackParam->setVal (0.0f, obsValueChanged);
    EXPECT_NEAR (f.floor, std::pow (10.0f, -4.8f), 1e-8f);
    // At the bottom of the control the time is small but not 0; the release does the same, with a
    // thousandth of its full value.
    EXPECT_FLOAT_EQ (f.attackTime, 0.001f);
    global->stlReleaseParam->setVal (100.0f, obsValueChanged);
    EXPECT_FLOAT_EQ (f.releaseTime, 0.1333f);
    global->stlReleaseParam->setVal (0.0f, obsValueChanged);
    EXPECT_FLOAT_EQ (f.releaseTime, 0.0001333f);
    global->stlGainParam->setVal (2.5f, obsValueChanged);
    setIndex (global->stlFreqParam, 2);
    setIndex (global->stlDirParam, 1);
    EXPECT_EQ (f.gain, 2.5f);
    EXPECT_EQ (f.band, 2);
    EXPECT_EQ (f.direction, 1);
    // Channel 3 is not selected, so its gain must not move.
    EXPECT_EQ (universe->follower (3).gain, 0.0f);
}

TEST_F (GlobalFixture, InvertAndEnabledChangeOnlyTheSelection)
{
    select ({ 4 }, false);
    setIndex (global->invertParam, 1);
    // The inversion is written to the shared arrays and to the universe's own settings, and the
    // two have to match.
    EXPECT_EQ (arrays.invert[4], 1);
    EXPECT_EQ (arrays.invert[5], 0);
    EXPECT_EQ (universe->invert[4], 1);

    RecordingObserver watcher;
    universe->channels[4]->addObs (&watcher);
    setIndex (global->enabledParam, 1);   // already on: nothing to announce
    EXPECT_TRUE (watcher.calls.empty());
    setIndex (global->enabledParam, 0);
    // Turning the channel off announces exactly one display refresh, and the line above shows that
    // setting the same state again announces nothing.
    EXPECT_EQ (watcher.reasons(), std::vector<ObsReason> { obsDisplayRefresh });
    EXPECT_FALSE (universe->channels[4]->enabled);
    EXPECT_EQ (universe->enabled[4], 0);
    EXPECT_TRUE (universe->channels[5]->enabled);
    // The watcher is local and the channel outlives it, so it has to be removed before the test
    // ends.
    universe->channels[4]->removeObs (&watcher);
}

TEST_F (GlobalFixture, ChannelSettingsWaitWhileASelectionLoads)
{
    select ({ 0 }, true);
    global->loadingSelection = true;
    global->modAmountParam->setVal (0.2f, obsValueChanged);
    global->stlGainParam->setVal (4.0f, obsValueChanged);
    // 0.5 and 0 are the values from before the change; neither control has reached the channel.
    EXPECT_EQ (universe->oscAmount[0], 0.5f);
    EXPECT_EQ (universe->follower (0).gain, 0.0f);
    global->loadingSelection = false;
    // With the flag cleared, the next change reaches both the stored amount and the running
    // oscillator's depth.
    global->modAmountParam->setVal (0.3f, obsValueChanged);
    EXPECT_EQ (universe->oscAmount[0], 0.3f);
    EXPECT_EQ (osc (0).depth, 0.3f);
}

TEST_F (GlobalFixture, FadeTimesGoToTheAppliedPresetAndItsBankFile)
{
    global->fadeDownParam->setVal (4.0f, obsValueChanged);
    EXPECT_EQ (dmxGlobals.dmxCrossfadeTime, 4.0f);   // no preset applied yet: only the engine

    AppliedPreset applied (root);
    auto* preset = applied.preset;

    global->fadeDownParam->setVal (6.5f, obsValueChanged);
    global->fadeUpParam->setVal (2.0f, obsValueChanged);
    EXPECT_EQ (dmxGlobals.dmxCrossfadeTime, 6.5f);
    // Fading down is stored as "Crossfade" and also sets the engine's crossfade time; fading up is
    // stored as "Fade In".
    EXPECT_EQ (preset->findParam ("Crossfade")->value, 6.5f);
    EXPECT_EQ (preset->findParam ("Fade In")->value, 2.0f);
    // Nothing here saves the bank explicitly: changing the fade times has already written the
    // file.
    const auto contents = readBankFileText (applied.bankFile().loadFileAsString());
    ASSERT_EQ (contents.presetOrder.size(), 1u);
    EXPECT_EQ (contents.presetOrder[0].crossfade, 6.5);

    // While the override is on, the override time stays in force.
    dmxGlobals.dmxCrossFadeOverrideOn = true;
    dmxGlobals.dmxCrossFadeOverride = 9.0f;
    // The preset still records the new 1.0, but the engine goes on using 9.0.
    global->fadeDownParam->setVal (1.0f, obsValueChanged);
    EXPECT_EQ (dmxGlobals.dmxCrossfadeTime, 9.0f);
    EXPECT_EQ (preset->findParam ("Crossfade")->value, 1.0f);
}

// On the audio thread only the grand master applies at once: the fade times reach the preset and
// its bank file, and the channel settings the selection, in the next background pass.
TEST_F (GlobalFixture, ChangesFromAnotherThreadWaitForTheBackgroundPass)
{
    AppliedPreset applied (root);
    auto* preset = applied.preset;
    // The file is saved first so that there is a text to compare with; otherwise an unchanged file
    // could not be told from an absent one.
    ASSERT_TRUE (applied.bank.saveConfigFile());
    const auto bankFile = applied.bankFile();
    const auto before = bankFile.loadFileAsString();
    select ({ 0 }, true);

    // Starts at -1, so a count that was never taken cannot pass for 0.
    int allocations = -1;
    std::thread audio ([this, &allocations] {
        // The counter starts inside the thread, after the thread itself has been set up, so it
        // covers just the four parameter changes.
        allocation::Counter counter;
        global->grandMasterParam->setVal (0.25f, obsValueChanged);
        global->fadeUpParam->setVal (2.0f, obsValueChanged);
        global->fadeDownParam->setVal (6.5f, obsValueChanged);
        global->modAmountParam->setVal (0.2f, obsValueChanged);
        allocations = counter.allocations();
    });
    // Joining before the checks makes the thread's writes visible here without a race.
    audio.join();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (arrays.grandMaster.load(), 0.25f);
    EXPECT_EQ (bankFile.loadFileAsString(), before);
    EXPECT_EQ (preset->findParam ("Fade In")->value, 0.0f);
    EXPECT_EQ (universe->oscAmount[0], 0.5f);

    // Carries out the waiting changes on the test's own thread, the fade times and the channel
    // setting alike.
    root.backgroundTasks();
    EXPECT_EQ (preset->findParam ("Fade In")->value, 2.0f);
    EXPECT_EQ (preset->findParam ("Crossfade")->value, 6.5f);
    EXPECT_EQ (dmxGlobals.dmxCrossfadeTime, 6.5f);
    EXPECT_EQ (universe->oscAmount[0], 0.2f);
    const auto deferred = bankFile.loadFileAsString();
    EXPECT_EQ (readBankFileText (deferred).presetOrder.at (0).crossfade, 6.5);

    // The same change made on the module's own thread writes the same file.
    global->fadeDownParam->setVal (1.0f, obsValueChanged);
    // Going to 1.0 first makes 6.5 a real change again, so the file is written anew and can be
    // compared with the deferred one as text.
    global->fadeDownParam->setVal (6.5f, obsValueChanged);
    EXPECT_EQ (bankFile.loadFileAsString(), deferred);
}
