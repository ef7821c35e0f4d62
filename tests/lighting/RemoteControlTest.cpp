#include "DmxUniverseFixture.h"
#include "EngineTickHelpers.h"
#include "FakeRemoteInputs.h"

#include "framework/presets/CmPresetBank.h"
#include "framework/presets/PresetControl.h"

#include <gtest/gtest.h>

namespace
{
// A universe with learned assignments on channel 2: tap CC 20, override toggle CC 21, fade time
// CC 22, audio level CC 23.
struct RemoteFixture : ::testing::Test
{
    RemoteFixture()
    {
        auto& g = dmxGlobals;
        g.tapTempoCh = g.midiFadeOnCh = g.midiFadeCh = g.audioLevelCh = 2;
        g.tapTempoCc = 20;
        g.midiFadeOnCc = 21;
        g.midiFadeCc = 22;
        g.audioLevelCc = 23;
        u().backgroundTasks();   // the background pass makes room for pads
    }

    DmxUniverse& u() { return *rig.universe; }
    double tempo() { return rig.root.hostInfo->tempo; }
    bool cc (int number, int value) { return u().processMidiMessage (0xB1, (uint8_t) number, (uint8_t) value, 0, false); }
    bool note (int number, int velocity = 100) { return u().processMidiMessage (0x91, (uint8_t) number, (uint8_t) velocity, 0, false); }

    // The status text the background pass shows.
    juce::String status()
    {
        rig.root.errorParam->text = {};
        u().backgroundTasks();
        return rig.root.errorParam->text;
    }

    // A tap gap ms after the last one.
    void tapAfter (uint32_t gap)
    {
        inputs.ms += gap;
        u().doTap();
    }

    UniverseRig rig;
    FakeRemoteInputs inputs;
};
} // namespace

TEST_F (RemoteFixture, PadsOfThePerformanceGridAreQueued)
{
    EXPECT_TRUE (u().processMidiMessage (0x9D, 127, 100, 0, false));   // channel 14, last pad of 8 x 16
    ASSERT_EQ (u().midiQueue.size(), 1u);
    EXPECT_EQ (u().midiQueue[0].getNoteNumber(), 127);

    dmxGlobals.perfPanelRows = 4;   // 64 pads: note 64 is no pad
    EXPECT_TRUE (u().processMidiMessage (0x9D, 64, 100, 0, false));
    EXPECT_TRUE (u().processMidiMessage (0x9D, 3, 0, 0, false));        // a pad's note-off
    EXPECT_FALSE (u().processMidiMessage (0xE1, 0, 64, 0, false));      // pitch bend
    EXPECT_FALSE (u().processMidiMessage (0xC1, 3, 0, 0, false));       // program change
    EXPECT_EQ (u().midiQueue.size(), 1u);
}

TEST_F (RemoteFixture, TapControllerCountsFrom65)
{
    inputs.ms = 50000;
    cc (20, 127);          // after a pause: re-phase only
    inputs.ms += 500;
    cc (20, 64);           // no tap
    note (20);             // a controller assignment does not tap on the note
    inputs.ms += 500;
    cc (20, 65);
    EXPECT_DOUBLE_EQ (tempo(), 60.0);

    dmxGlobals.tapTempoCc = (int8_t) (20 + 128);   // learned from note 20
    inputs.ms += 500;
    note (20);
    EXPECT_DOUBLE_EQ (tempo(), 90.0);              // average of 60 and 120
}

TEST_F (RemoteFixture, TapSeriesAveragesIgnoresBouncesAndRestartsAfterAPause)
{
    const struct
    {
        uint32_t gap;
        double bpm;
    } taps[] = {
        { 5000, 120.0 },   // first tap after a pause: tempo unchanged
        { 500, 120.0 },  { 400, 135.0 },   // (120 + 150) / 2
        { 149, 135.0 },                    // a bounce: ignored, the last tap stays where it was
        { 351, 130.0 },                    // 500 ms after the last accepted tap: (2 x 135 + 120) / 3
        { 1501, 130.0 },                   // a pause: a new series, tempo kept
        { 200, 300.0 },  { 150, 350.0 },  { 150, 360.0 }, { 150, 360.0 },   // clamped at 360
    };
    for (auto& t : taps)
    {
        tapAfter (t.gap);
        EXPECT_NEAR (tempo(), t.bpm, 1e-3) << t.gap;
    }
    EXPECT_EQ (u().tapTempo.average, 360.0);
}

TEST_F (RemoteFixture, PauseTapRestartsRunningOscillatorsAtTheirPhase)
{
    u().setModType (0, 1);
    u().changeOscillator (0, [] (Modulator2& m) {
        m.setPhaseOffset (0.5f);
        m.advance (1234.0f);
    });
    u().changeOscillator (1, [] (Modulator2& m) { m.advance (77.0f); });
    const float idlePhase = u().oscillatorPhase (1);

    tapAfter (5000);
    EXPECT_FLOAT_EQ (u().oscillatorPhase (0), (float) (u().oscillators[0]->current->length - 1) * 0.5f);
    EXPECT_EQ (u().oscillatorPhase (1), idlePhase);
    EXPECT_EQ (rig.fx.resyncs, 1) << "the effect scene's oscillators with them";
    tapAfter (500);
    EXPECT_EQ (rig.fx.resyncs, 1) << "a tap within a series re-phases nothing";
}

// While the oscillators follow the global clock they start their cycle at the pause tap too: the
// engine ticks after it count from the clock's position at the tap, not from the clock's start.
TEST_F (RemoteFixture, PauseTapRestartsClockSyncedOscillatorsFromTheTap)
{
    ASSERT_TRUE (oscillatorClock.useSyncToClock);
    u().setModType (0, 1);
    const auto& m = *u().oscillators[0]->current;
    clockInst->samplePosition = 30000;   // a third of the bar (88200 samples at 120 bpm)
    runEngineTicks (u(), 1);
    const float tick = 1103.0f * m.increment;
    EXPECT_GT (u().oscillatorPhase (0), 100.0f);

    tapAfter (5000);
    const auto tapped = (double) clockInst->samplePosition;
    runEngineTicks (u(), 2);
    const double since = (double) clockInst->samplePosition - tapped;
    EXPECT_NEAR (u().oscillatorPhase (0), (since + 1102.0) * m.increment, 1.0) << "one tick per " << tick;

    // Within the series the cycle runs on from there.
    tapAfter (500);
    runEngineTicks (u(), 1);
    EXPECT_NEAR (u().oscillatorPhase (0), ((double) clockInst->samplePosition - tapped + 1102.0) * m.increment, 1.0);
    clockInst->samplePosition = 0;
}

TEST_F (RemoteFixture, FadeTimeControlSetsTheOverrideWithItsText)
{
    const struct
    {
        int value;
        float seconds;
        const char* text;
    } cases[] = { { 0, 0.0f, "Timeout:Fade override 0.00s" },
                  { 50, 5.0f, "Timeout:Fade override 5.00s" },
                  { 100, 10.0f, "Timeout:Fade override 10.00s" },
                  { 101, 11.0f, "Timeout:Fade override 11.00s" },
                  { 127, 37.0f, "Timeout:Fade override 37.00s" } };
    dmxGlobals.dmxCrossfadeTime = 3.0f;
    for (auto& c : cases)
    {
        EXPECT_TRUE (cc (22, c.value));
        EXPECT_FLOAT_EQ (dmxGlobals.dmxCrossFadeOverride, c.seconds);
        EXPECT_EQ (status(), c.text);
    }
    EXPECT_EQ (dmxGlobals.dmxCrossfadeTime, 3.0f);   // the override is off
}

TEST_F (RemoteFixture, OverrideToggleSwapsTheCrossfadeTimeAndBack)
{
    auto& g = dmxGlobals;
    g.dmxCrossfadeTime = 3.0f;
    cc (22, 50);
    status();

    cc (21, 10);   // below 65: nothing
    EXPECT_FALSE (g.dmxCrossFadeOverrideOn);
    EXPECT_EQ (status(), "");

    cc (21, 127);
    EXPECT_TRUE (g.dmxCrossFadeOverrideOn);
    EXPECT_EQ (g.dmxCrossfadeTime, 5.0f);
    EXPECT_EQ (status(), "Timeout:Fade override ON");

    note (22, 101);   // the fade-time control also answers its note, and acts at once while on
    EXPECT_EQ (g.dmxCrossfadeTime, 11.0f);
    EXPECT_EQ (status(), "Timeout:Fade override 11.00s");

    note (21);        // the toggle's note
    EXPECT_FALSE (g.dmxCrossFadeOverrideOn);
    EXPECT_EQ (g.dmxCrossfadeTime, 3.0f);
    EXPECT_EQ (status(), "Timeout:Fade override OFF");
}

TEST_F (RemoteFixture, AudioLevelScalesUpToDouble)
{
    cc (23, 127);
    EXPECT_NEAR (u().audioGain, 2.0f, 1e-6f);
    note (23, 0);   // a note-off changes nothing
    EXPECT_NEAR (u().audioGain, 2.0f, 1e-6f);
    note (23, 0x40);
    EXPECT_FLOAT_EQ (u().audioGain, 64.0f * 0.015748031f);
    cc (23, 0);
    EXPECT_EQ (u().audioGain, 0.0f);
}

TEST_F (RemoteFixture, UnassignedFunctionsNeverMatch)
{
    dmxGlobals = DmxEngineGlobals {};
    oscillatorClock = OscillatorClock {};
    dmxGlobals.tapTempoCh = dmxGlobals.midiFadeOnCh = dmxGlobals.midiFadeCh = dmxGlobals.audioLevelCh = 0;
    dmxGlobals.tapTempoCc = dmxGlobals.midiFadeOnCc = dmxGlobals.midiFadeCc = dmxGlobals.audioLevelCc = 0;
    for (uint8_t status : { (uint8_t) 0xB0, (uint8_t) 0x90, (uint8_t) 0xBF })
        u().processMidiMessage (status, 0, 127, 0, false);
    EXPECT_FALSE (dmxGlobals.dmxCrossFadeOverrideOn);
    EXPECT_EQ (u().audioGain, 1.0f);
    EXPECT_EQ (status(), "");
}

//==============================================================================
namespace
{
// The rig's root with a preset controller over two banks held in memory: "One" (P1 P2 P3) and
// "Two" (Q1).
struct FootswitchFixture : RemoteFixture
{
    FootswitchFixture()
    {
        addBank ("One", { "P1", "P2", "P3" });
        addBank ("Two", { "Q1" });
        pc = new PresetControl (PresetControl::kModuleId, "Preset Controller", 44100.0, &rig.root);
        rig.root.registerModule (pc);
        rig.root.presetsFolder = "/show-in-memory";
        pc->updateParams (0);
    }

    void addBank (const std::string& name, std::vector<std::string> presets)
    {
        auto* bank = new CmPresetBank();
        bank->name = name;
        for (auto& p : presets)
        {
            auto* preset = new CmPreset (p);
            preset->bankName = name;
            bank->add (preset);
            rig.root.addFactoryPreset (preset);
        }
        rig.root.addPresetBank (bank);
    }

    int presetIndex() { return PresetControl::listIndex (pc->presetParam); }

    PresetControl* pc;
};
} // namespace

TEST_F (FootswitchFixture, ActionsStepJumpAndReturn)
{
    u().fswChanged (0, fswNextPreset);
    EXPECT_EQ (presetIndex(), 0);   // first preset after the bank selection
    u().fswChanged (0, fswNextPreset);
    EXPECT_EQ (presetIndex(), 1);

    u().fswChanged (0, fswJumpToLast);
    EXPECT_EQ (presetIndex(), 2);
    u().fswChanged (0, fswReturn);
    EXPECT_EQ (presetIndex(), 1);
    EXPECT_EQ (pc->nowParam->text, "P2");

    u().fswChanged (0, (FswAction) 42);
    EXPECT_EQ (presetIndex(), 1);
}

TEST_F (FootswitchFixture, RandomPresetNeverRepeatsTheCurrentOne)
{
    u().fswChanged (0, fswNextPreset);
    inputs.randoms = { 0, 3, 5 };   // 0 is the current index; 3 % 3 too; 5 % 3 = 2
    u().fswChanged (0, fswRandomPreset);
    EXPECT_EQ (presetIndex(), 2);
    EXPECT_EQ (pc->editPresetParam->text, "P3");
}

TEST_F (FootswitchFixture, RandomPresetInABankOfOneDoesNothing)
{
    u().fswChanged (0, fswNextBank);
    u().fswChanged (0, fswNextPreset);
    ASSERT_EQ (pc->nowParam->text, "Q1");
    rig.root.loadPendingPresets();
    const auto queued = rig.root.pendingPresets.size();
    u().fswChanged (0, fswRandomPreset);
    EXPECT_EQ (rig.root.pendingPresets.size(), queued);
    EXPECT_EQ (presetIndex(), 0);
}

TEST_F (FootswitchFixture, RandomBankSelectsAnotherBankWithoutLoading)
{
    inputs.randoms = { 1 };
    u().fswChanged (0, fswRandomBank);
    EXPECT_EQ (PresetControl::listIndex (pc->bankParam), 1);
    EXPECT_TRUE (pc->bankChanged);
    EXPECT_EQ (pc->editBankParam->text, "Two");
    EXPECT_TRUE (rig.root.pendingPresets.empty());
}

TEST_F (FootswitchFixture, TapActionTapsOncePerController)
{
    inputs.ms = 10000;
    u().fswChanged (0, fswTap);
    inputs.ms += 500;
    u().fswChanged (0, fswTap);
    EXPECT_DOUBLE_EQ (tempo(), 120.0);
    EXPECT_EQ (u().tapTempo.count, 1.0);
}
