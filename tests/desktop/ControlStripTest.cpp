// The control strip's Tap and Speed as a user meets them: real clicks and typing, and the light they
// give read from the engine's output while the test drives the host's audio blocks itself, so that
// every period is counted in samples, whatever the machine's pace.
#include "DesktopEditor.h"
#include "framework/graph/GlobalClock.h"
#include "framework/graph/HostInfo.h"
#include "gui/PluginKnobView.h"
#include "gui/PluginLabelView.h"
#include "lighting/DmxChannelParam.h"
#include "lighting/FakeRemoteInputs.h"

#include <cmath>

using namespace desktop;

namespace
{
constexpr double kRate = 44100.0;
constexpr int kBlock = 64;

// A small host's play head: it answers, with a position but without a tempo.
struct NoTempoPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return PositionInfo(); }
};

struct ControlStripOnScreen : DesktopEditor
{
    void SetUp() override
    {
        DesktopEditor::SetUp();
        processor->setPlayHead (&playHead);
        processor->prepareToPlay (kRate, kBlock);
    }
    void TearDown() override
    {
        processor->releaseResources();
        processor->setPlayHead (nullptr);
        DesktopEditor::TearDown();
    }

    // A one-bar sine on channel 1, following the tempo.
    void startOscillator()
    {
        ASSERT_NE (theDU, nullptr);
        theDU->oscTempoSync = true;
        theDU->oscSpeed[0] = 7;
        theDU->oscAmount[0] = 1.0f;
        theDU->setModType (0, 1);
    }

    // The host's audio blocks: n blocks of 64 samples, one after another.
    void runBlocks (int n)
    {
        juce::AudioBuffer<float> audio (2, kBlock);
        juce::MidiBuffer midi;
        for (int b = 0; b < n; ++b)
        {
            audio.clear();
            processor->processBlock (audio, midi);
        }
    }

    // The mean cycle of channel 1's oscillation in samples, from its rising zero crossings over the
    // given number of cycles, read block by block.
    double measuredCycle (int cycles, double expected)
    {
        std::vector<double> rises;
        double samples = 0.0, lastTime = 0.0;
        float last = theDU->channels[0]->modulation();
        const double limit = expected * (cycles + 3);
        while ((int) rises.size() <= cycles && samples < limit)
        {
            runBlocks (1);
            samples += kBlock;
            const float now = theDU->channels[0]->modulation();
            if (now == last)
                continue;
            if (last < 0.0f && now >= 0.0f)
                rises.push_back (lastTime + (samples - lastTime) * (double) (-last / (now - last)));
            last = now;
            lastTime = samples;
        }
        if ((int) rises.size() <= cycles)
            return 0.0;
        return (rises.back() - rises.front()) / cycles;
    }


    juce::Button& tapButton()
    {
        auto* b = findButton (*editor, "Tap");
        EXPECT_NE (b, nullptr);
        return *b;
    }

    // A click on Tap once the test's millisecond counter has moved on by ms; returns when JUCE has
    // taken the press (the tap acts on the press).
    void tapAfter (uint32_t ms)
    {
        clock.ms += ms;
        click (tapButton());
    }

    static double barSamples (double bpm) { return 4.0 * 60.0 / bpm * kRate; }

    NoTempoPlayHead playHead;
    FakeRemoteInputs clock;
};
} // namespace

// Taps at 600 ms set 100 bpm: the Speed knob shows it and the sine's bar lasts 100 bpm's bar. The
// first tap after a pause restarts the oscillator at its phase, also while it follows the clock.
TEST_F (ControlStripOnScreen, TapSetsTheTempoItShowsAndRestartsTheOscillators)
{
    openEditor();
    startOscillator();
    auto& info = *processor->getRootModule()->hostInfo;
    ASSERT_TRUE (oscillatorClock.useSyncToClock);
    runBlocks (500);   // well into the bar: a third of it
    const auto& osc = *theDU->oscillators[0]->current;
    const float length = (float) osc.length;
    ASSERT_GT (theDU->oscillatorPhase (0), 0.2f * length);

    tapAfter (5000);   // after a pause: the oscillators start again
    // Two engine ticks later the phase has moved on from the start by those ticks only.
    runBlocks (40);
    EXPECT_LT (theDU->oscillatorPhase (0), 3.0f * 1103.0f * osc.increment) << "of " << length;

    for (int k = 0; k < 3; ++k)
        tapAfter (600);
    EXPECT_TRUE (waitFor ([&] { return info.tempo == 100.0; }, kEventually)) << info.tempo;
    runBlocks (50);
    EXPECT_EQ (info.tempo, 100.0) << "the host's blocks keep the tapped tempo";
    EXPECT_EQ (theDU->speedParam->getDispVal (false), "[100 bpm]");
    const double cycle = measuredCycle (3, barSamples (100.0));
    EXPECT_NEAR (cycle, barSamples (100.0), barSamples (100.0) * 0.01);
}

// Speed typed as a tempo: the sine's bar lasts that tempo's bar, at 120 bpm and at a tapped 100.
TEST_F (ControlStripOnScreen, TypedSpeedAndTheOscillatorAgreeAtEveryTempo)
{
    openEditor();
    startOscillator();
    auto& info = *processor->getRootModule()->hostInfo;
    struct Case
    {
        double tempo;
        const char* typed;
        double bpm;
    };
    for (const auto& c : { Case { 120.0, "90", 90.0 }, Case { 120.0, "150", 150.0 }, Case { 100.0, "90", 90.0 } })
    {
        SCOPED_TRACE (juce::String (c.tempo) + " bpm, typed " + c.typed);
        if (info.tempo != c.tempo)
        {
            tapAfter (5000);
            for (int k = 0; k < 3; ++k)
                tapAfter ((uint32_t) std::lround (60000.0 / c.tempo));
            ASSERT_TRUE (waitFor ([&] { return info.tempo == c.tempo; }, kEventually)) << info.tempo;
        }
        runBlocks (50);
        auto* label = valueLabelOf ("Master Speed");
        ASSERT_NE (label, nullptr);
        ASSERT_NE (openEditBox (*label->label), nullptr);
        x.type (juce::String (c.typed) + "\n");
        const auto shown = juce::String (c.typed) + " bpm";
        ASSERT_TRUE (waitFor ([&] { return theDU->speedParam->getDispVal (false) == shown; }, kEventually))
            << theDU->speedParam->getDispVal (false);
        // The universe's timer hands the speed to the oscillators.
        const auto factor = (float) (c.bpm / c.tempo);
        ASSERT_TRUE (waitFor ([&] { return std::abs (oscillatorClock.modClockSpeed - factor) < 1.0e-4f; }, kEventually))
            << oscillatorClock.modClockSpeed;
        runBlocks (100);
        const double cycle = measuredCycle (3, barSamples (c.bpm));
        EXPECT_NEAR (cycle, barSamples (c.bpm), barSamples (c.bpm) * 0.01);
    }
}
