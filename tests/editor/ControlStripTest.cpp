// The control strip's tap tempo, crossfade override and audio level, and the learned keys.
#include "EditorFixture.h"

#include "framework/graph/CompoundModule.h"
#include "framework/graph/HostInfo.h"
#include "lighting/DmxUniverse.h"
#include "lighting/FakeRemoteInputs.h"
#include "services/PluginEngine.h"
#include "video/FxRect.h"
#include "video/SpaceFx.h"

namespace
{
struct ControlStrip : EditorFixture
{
    void SetUp() override
    {
        EditorFixture::SetUp();
        savedGlobals = dmxGlobals;
        savedClock = oscillatorClock;
    }
    void TearDown() override
    {
        EditorFixture::TearDown();
        dmxGlobals = savedGlobals;
        oscillatorClock = savedClock;
    }

    // Taps at the given intervals after a first tap; returns the host tempo after each.
    std::vector<double> tapEvery (std::initializer_list<uint32_t> intervals)
    {
        std::vector<double> tempos;
        for (auto ms : intervals)
        {
            clock.ms += ms;
            strip().doTap();
            tempos.push_back (processor->getRootModule()->hostInfo->tempo);
        }
        return tempos;
    }

    FakeRemoteInputs clock;
    DmxEngineGlobals savedGlobals;
    OscillatorClock savedClock;
};

TEST_F (ControlStrip, TapTempo)
{
    openEditor();
    ASSERT_NE (processor->getRootModule()->hostInfo, nullptr);
    strip().doTap();
    EXPECT_EQ (tapEvery ({ 500, 500 }), (std::vector<double> { 120.0, 120.0 }));

    // Too soon: ignored, and the next interval counts from the last accepted tap.
    processor->getRootModule()->hostInfo->tempo = 100.0;
    EXPECT_EQ (tapEvery ({ 100 }), (std::vector<double> { 100.0 }));
    EXPECT_DOUBLE_EQ (tapEvery ({ 400 }).back(), 120.0);

    // A pause starts a new series: 400 ms after it is 150, not a mean with the older taps.
    EXPECT_EQ (tapEvery ({ 1600, 400 }), (std::vector<double> { 120.0, 150.0 }));

    EXPECT_EQ (tapEvery ({ 1600, 1400 }).back(), 60.0);
    EXPECT_EQ (tapEvery ({ 1600, 160 }).back(), 360.0);
}

// The first tap after a pause restarts the running channel oscillators and the effect shapes' at
// their phases; a tap within the series leaves both running.
TEST_F (ControlStrip, APauseTapRephasesChannelAndEffectOscillators)
{
    // The oscillators run on their own, not with the clock.
    struct OwnPace
    {
        OwnPace() { oscillatorClock.useSyncToClock = false; }
        ~OwnPace() { oscillatorClock.useSyncToClock = saved; }
        bool saved = oscillatorClock.useSyncToClock;
    } ownPace;
    openEditor();
    auto* fx = spaceFxInstance();
    ASSERT_NE (fx, nullptr);
    ASSERT_NE (fx->liveScene, nullptr);
    auto& scene = *fx->liveScene;
    auto& shape = *scene.shapes[(size_t) scene.addShape (std::make_unique<FxRect>())];
    auto& property = *shape.opacity;
    property.setOscPhase (0.25f);
    property.resync();
    const float shapeStart = property.mod.position;
    theDU->setModType (0, 1);
    theDU->changeOscillator (0, [] (Modulator2& m) { m.setPhaseOffset (0.5f); });
    const auto run = [&] {
        property.tickMs (333.0f);
        theDU->changeOscillator (0, [] (Modulator2& m) { m.advance (1234.0f); });
    };
    const float channelStart = (float) (theDU->oscillators[0]->current->length - 1) * 0.5f;

    run();
    ASSERT_NE (property.mod.position, shapeStart);
    clock.ms = 50000;
    strip().doTap();
    EXPECT_FLOAT_EQ (property.mod.position, shapeStart);
    EXPECT_FLOAT_EQ (theDU->oscillatorPhase (0), channelStart);

    run();
    EXPECT_EQ (tapEvery ({ 500 }), (std::vector<double> { 120.0 }));
    EXPECT_NE (property.mod.position, shapeStart);
    EXPECT_NE (theDU->oscillatorPhase (0), channelStart);
}

// A play head that answers: with the tempo given, or without one.
struct PlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        if (bpm > 0.0)
            p.setBpm (bpm);
        return p;
    }
    double bpm = 0.0;
};

// Taps set the tempo for the lights (and the Speed knob's "[.. bpm]") while the host's play head
// gives none (or answers without one); while it gives one, the next audio block puts the host's
// tempo back, and the status line says whose tempo rules: no window opens mid-show.
TEST_F (ControlStrip, TappedTempoAndTheHostsTempo)
{
    processor->prepareToPlay (44100.0, 64);
    openEditor();
    auto& info = *processor->getRootModule()->hostInfo;
    auto* line = view().remoteDisplay.getComponent();
    ASSERT_NE (line, nullptr);
    const auto block = [&] {
        juce::AudioBuffer<float> audio (2, 64);
        juce::MidiBuffer midi;
        for (int b = 0; b < 50; ++b)   // a few engine ticks
            processor->processBlock (audio, midi);
        theDU->backgroundTasks();
        view().flushStatus();
    };
    PlayHead head;
    struct Case
    {
        const char* host;
        juce::AudioPlayHead* playHead;
        double hostBpm, after;
        const char* message;
    };
    const Case cases[] = {
        { "no play head", nullptr, 0.0, 100.0, "" },
        { "a play head without a tempo", &head, 0.0, 100.0, "" },
        { "a play head at 90 bpm", &head, 90.0, 90.0, "The host's tempo (90 bpm) rules: Tap cannot change it" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.host);
        head.bpm = c.hostBpm;
        processor->setPlayHead (c.playHead);
        info.tempo = 120.0;
        block();
        line->setTimeoutText ({});
        dialogs.shown.clear();
        clock.ms += 5000;   // a new series
        strip().doTap();
        EXPECT_EQ (tapEvery ({ 600, 600 }), (std::vector<double> { 100.0, 100.0 })) << "a tap sets the tempo";
        block();
        EXPECT_EQ (info.tempo, c.after);
        EXPECT_EQ (theDU->speedParam->getDispVal (false), "[" + juce::String ((int) c.after) + " bpm]");
        EXPECT_EQ (line->messageText, c.message);
        EXPECT_TRUE (dialogs.shown.empty()) << dialogs.shown.front().text;
    }
    processor->setPlayHead (nullptr);
    processor->releaseResources();
}

TEST_F (ControlStrip, TheLearnedTapKeyTapsToo)
{
    dmxGlobals.tapTempoKey = "F5";
    openEditor();
    strip().doTap();
    clock.ms += 500;
    bool f5Down = true;
    const auto isDown = [&] (const juce::KeyPress& k) { return f5Down && k == juce::KeyPress (juce::KeyPress::F5Key); };
    EXPECT_TRUE (view().learnedKeyStateChanged (isDown));
    EXPECT_DOUBLE_EQ (processor->getRootModule()->hostInfo->tempo, 120.0);
}

TEST_F (ControlStrip, OverrideSavesAndRestoresTheCrossfadeTime)
{
    auto& g = dmxGlobals;
    g.dmxCrossfadeTime = 2.0f;
    g.dmxCrossFadeOverride = 4.0f;
    g.dmxCrossFadeOverrideOn = false;
    openEditor();
    auto& button = *strip().overrideButton;
    EXPECT_EQ (strip().fadeTimeSlider->getValue(), 4.0);
    EXPECT_FALSE (strip().fadeTimeSlider->isEnabled());

    button.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (g.dmxCrossFadeOverrideOn);
    EXPECT_EQ (g.dmxCrossfadeTime, 4.0f);
    EXPECT_EQ (g.dmxCrossFadeLast, 2.0f);
    EXPECT_EQ (button.getButtonText(), "ON");
    EXPECT_TRUE (strip().fadeTimeSlider->isEnabled());

    strip().fadeTimeSlider->setValue (6.0, juce::sendNotificationSync);
    EXPECT_EQ (g.dmxCrossfadeTime, 6.0f);

    button.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (g.dmxCrossFadeOverrideOn);
    EXPECT_EQ (g.dmxCrossfadeTime, 2.0f);
    EXPECT_EQ (button.getButtonText(), "off");

    // Off, the slider sets only the override time.
    strip().fadeTimeSlider->setValue (8.0, juce::sendNotificationSync);
    EXPECT_EQ (g.dmxCrossFadeOverride, 8.0f);
    EXPECT_EQ (g.dmxCrossfadeTime, 2.0f);
}

TEST_F (ControlStrip, OpenedWithTheOverrideOnNothingChangesAndOffRestores)
{
    auto& g = dmxGlobals;
    g.dmxCrossFadeOverride = 4.0f;
    g.dmxCrossfadeTime = 4.0f;
    g.dmxCrossFadeLast = 2.0f;
    g.dmxCrossFadeOverrideOn = true;
    openEditor();
    strip().timerPass();
    EXPECT_EQ (g.dmxCrossfadeTime, 4.0f);
    EXPECT_EQ (g.dmxCrossFadeOverride, 4.0f);
    EXPECT_EQ (strip().overrideButton->getButtonText(), "ON");

    strip().overrideButton->setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (g.dmxCrossfadeTime, 2.0f);

    // A toggle made elsewhere (MIDI) is only shown: its times are the engine's business.
    g.dmxCrossFadeOverrideOn = true;
    g.dmxCrossfadeTime = 7.0f;
    strip().timerPass();
    EXPECT_EQ (strip().overrideButton->getButtonText(), "ON");
    EXPECT_EQ (g.dmxCrossfadeTime, 7.0f);
}

TEST_F (ControlStrip, AudioSliderSetsTheInputLevel)
{
    openEditor();
    ASSERT_NE (theDU, nullptr);
    strip().audioSlider->setValue (150.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (theDU->audioGain, 1.5f);
    theDU->audioGain = 0.5f;
    strip().timerPass();
    EXPECT_EQ (strip().audioSlider->getValue(), 50.0);
}

//==============================================================================
TEST (LearnedKeys, AHeldKeyFiresOnceAndTwoTogetherFireInOrder)
{
    LearnedKeys keys;
    keys.setDescriptions ({ "F5", "", "ctrl + B", "@@@", "F6", "" });
    std::vector<juce::KeyPress> held;
    const auto isDown = [&] (const juce::KeyPress& k) { return std::find (held.begin(), held.end(), k) != held.end(); };
    const auto f5 = juce::KeyPress (juce::KeyPress::F5Key), f6 = juce::KeyPress (juce::KeyPress::F6Key);
    const auto ctrlB = juce::KeyPress::createFromDescription ("ctrl + B");

    EXPECT_EQ (keys.keyStateChanged (isDown), -1);
    held = { f5 };
    EXPECT_EQ (keys.keyStateChanged (isDown), LearnedKeys::tapTempo);
    EXPECT_EQ (keys.keyStateChanged (isDown), -1);   // still held
    held = {};
    EXPECT_EQ (keys.keyStateChanged (isDown), -1);
    held = { f5 };
    EXPECT_EQ (keys.keyStateChanged (isDown), LearnedKeys::tapTempo);

    held = { f6, ctrlB };
    keys.keyStateChanged (isDown);                    // f5 released: no key fired, flags follow
    held = {};
    keys.keyStateChanged (isDown);
    held = { f6, ctrlB };
    EXPECT_EQ (keys.keyStateChanged (isDown), LearnedKeys::nextBank);
    EXPECT_EQ (keys.keyStateChanged (isDown), LearnedKeys::nextPreset);
    EXPECT_EQ (keys.keyStateChanged (isDown), -1);

    // Empty descriptions never fire, even when the test claims every key is down.
    LearnedKeys none;
    none.setDescriptions ({});
    EXPECT_EQ (none.keyStateChanged ([] (const juce::KeyPress&) { return true; }), -1);
}
} // namespace
