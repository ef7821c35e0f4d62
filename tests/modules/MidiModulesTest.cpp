/*
 * Sends raw MIDI bytes to the controller module (151) and the note module (152) and checks what
 * they store and what they put out. Most events travel in a MIDI buffer through the MIDI stage,
 * which hands them to the receivers in the root. A message only changes a module's targets; its
 * outputs send at the root's tick, so the usual order is send, tick, then look at the sink or log.
 * The first tick also runs the slow update that works out the smoothing coefficients, which is why
 * many tests tick once before they send anything.
 */
#include "ControlFixtures.h"

#include "framework/graph/TypedParams.h"
#include "modules/MidiModules.h"
#include "services/MidiStage.h"
#include "support/EngineHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

using namespace ctltest;

namespace
{
using Event = std::tuple<int, int, int>;

// MIDI modules in a root, fed through the MIDI stage as the audio callback feeds them, ticked as
// the root ticks them.
struct MidiRig
{
    Root r;
    MidiStage stage;
    MidiSettings settings;

    // Each event gets the next sample position, so the order of the list is the order in which the
    // modules receive them.
    void send (std::initializer_list<Event> events)
    {
        juce::MidiBuffer midi;
        int pos = 0;
        for (const auto& [status, d1, d2] : events)
        {
            const uint8_t bytes[] = { (uint8_t) status, (uint8_t) d1, (uint8_t) d2 };
            midi.addEvent (bytes, 3, pos++);
        }
        stage.process (r.root, midi, kBlock, false, settings);
    }
    // One sub-block: the parameter clock, then the root's tick (where the modules send).
    void tick()
    {
        r.tick();
        r.root.tick (kBlock);
    }
};
} // namespace

TEST (MidiControllerTest, ControllerValuesReachOutAtTheNextTick)
{
    MidiRig rig;
    auto* c = rig.r.make<MidiController> (151);
    ASSERT_NE (c, nullptr);
    auto* sink = rig.r.sinkOf (c);
    c->controller->setVal (7, obsValueChanged);
    // Without smoothing the whole block must equal the new value from its first sample.
    c->smooth->setVal (0, obsValueChanged);
    rig.tick();
    struct Row
    {
        Event event;
        float out;
    };
    // The low half of the status byte is the channel, so these rows use channels 1, 6 and 16: with
    // the channel setting untouched all of them are accepted. Values scale as data / 127.
    const Row rows[] = {
        { { 0xB0, 7, 127 }, 1.0f },
        { { 0xB5, 7, 0 }, 0.0f },
        { { 0xBF, 7, 64 }, 64.0f / 127.0f },
    };
    for (const auto& row : rows)
    {
        rig.send ({ row.event });
        rig.tick();
        EXPECT_EQ (sink->block(), std::vector<float> ((size_t) kBlock, row.out));
    }
}

TEST (MidiControllerTest, ChannelFilter)
{
    Root r;
    auto* c = r.make<MidiController> (151);
    // Status bytes count channels from 0, so channel 3 is 0xB2 and 0xB0 is channel 1.
    c->channel->setEnumVal (3, obsValueChanged); // "3"
    EXPECT_TRUE (c->processMidiMessage (0xB2, 0, 10, 0, false));
    EXPECT_FALSE (c->processMidiMessage (0xB0, 0, 10, 0, false));
}

TEST (MidiControllerTest, SmoothingTimeConstant)
{
    MidiRig rig;
    auto* c = rig.r.make<MidiController> (151);
    auto* sink = rig.r.sinkOf (c);
    c->maxParam->setVal (1, obsValueChanged);
    rig.tick();
    // The coefficient is exp(-1/1323), and 1323 samples are 30 ms at 44100 Hz.
    EXPECT_NEAR (c->smoothCoef, 0.999244f, 1e-6f);
    rig.send ({ { 0xB0, 0, 127 } });
    int samples = 0;
    // The cap ends the loop if the output never gets there; the count is then at least 4000 and
    // the check below fails.
    while (samples < 4000)
    {
        rig.tick();
        const auto b = sink->block();
        // After one time constant a smoothed step from 0 to 1 has covered 1 - 1/e, about 0.632.
        const auto at = std::find_if (b.begin(), b.end(), [] (float v) { return v >= 1.0f - std::exp (-1.0f); });
        if (at != b.end())
        {
            // The index counts from 0, so one is added to include the sample that crossed.
            samples += (int) (at - b.begin()) + 1;
            break;
        }
        samples += kBlock;
    }
    EXPECT_NEAR (samples, 1323, 2);
}

struct MidiNoteTest : ::testing::Test
{
    MidiRig rig;
    MidiNote* n = rig.r.make<MidiNote> (152);
    std::vector<Sent> log;

    MidiNoteTest() { tapOutputs (rig.r.root, n, log); }

    // "Gate", "Freq" and "Period" at the end of the next tick.
    std::tuple<float, float, float> tick()
    {
        // Clearing first makes entries 0 to 2 belong to this tick; they follow the order of the
        // module's outputs.
        log.clear();
        rig.tick();
        return { log.at (0).value, log.at (1).value, log.at (2).value };
    }
};

TEST_F (MidiNoteTest, NotesGateAndFrequency)
{
    rig.tick(); // the first slow update: no bend smoothing left to wait for
    n->smooth->setVal (0, obsValueChanged);
    rig.r.root.paramClock->count = 1000; // the next tick updates
    rig.send ({ { 0x90, 69, 127 } });
    auto [gate, freq, period] = tick();
    EXPECT_EQ (gate, 1.0f);
    EXPECT_FLOAT_EQ (freq, 440.0f);
    // The period is in milliseconds: 1000 / 440 = 2.2727.
    EXPECT_NEAR (period, 2.2727f, 1e-4f);
    // Release and new note arrive within one block. Note 60 is nine semitones below 69, so 440 x
    // 2^(-9/12) = 261.63 Hz.
    rig.send ({ { 0x80, 69, 0 }, { 0x90, 60, 64 } });
    std::tie (gate, freq, period) = tick();
    EXPECT_NEAR (freq, 261.63f, 1e-2f);
    EXPECT_NEAR (gate, 64.0f / 127.0f, 1e-6f);
}

// The newest note wins; releasing it keeps its frequency; the gate closes when no note is held.
TEST_F (MidiNoteTest, OverlappingNotes)
{
    const float a = 440.0f, b = 493.8833f;
    struct Step
    {
        Event event;
        float gate, freq;
    };
    // Releasing 71 while 69 is still down brings back neither the frequency nor the gate level of
    // 69: the gate stays at 1, not 100/127.
    const Step steps[] = {
        { { 0x90, 69, 100 }, 100.0f / 127.0f, a },
        { { 0x90, 71, 127 }, 1.0f, b },
        { { 0x80, 71, 0 }, 1.0f, b },
        { { 0x90, 69, 0 }, 0.0f, b }, // a note on of velocity 0 is a note off
    };
    rig.tick();
    for (const auto& s : steps)
    {
        rig.send ({ s.event });
        const auto [gate, freq, period] = tick();
        EXPECT_NEAR (gate, s.gate, 1e-6f);
        EXPECT_NEAR (freq, s.freq, 1e-2f);
    }
    EXPECT_EQ (n->heldNotes, 0);
}

TEST_F (MidiNoteTest, PitchBend)
{
    struct Row
    {
        int range;
        int d1, d2;
        float factor;
    };
    // The two data bytes form a 14-bit value, d2 x 128 + d1, with its centre at 8192. 16383 is
    // just short of a full bend up, hence 1.9998 and not 2 for a range of 12 semitones, while 0 is
    // a full bend down and gives exactly 0.5.
    const Row rows[] = {
        { 2, 127, 127, 1.1224f },
        { 2, 0, 64, 1.0f },
        { 12, 0, 0, 0.5f },
        { 12, 127, 127, 1.9998f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.range << " " << row.d1 << " " << row.d2);
        n->pitchbend->setVal ((float) row.range, obsValueChanged);
        rig.send ({ { 0xE0, row.d1, row.d2 } });
        EXPECT_NEAR (n->bendTarget, row.factor, 1e-4f);
    }
}

TEST_F (MidiNoteTest, LegatoGlidesWithItsTimeConstant)
{
    n->legato->setVal (100, obsValueChanged);
    n->smooth->setVal (0, obsValueChanged);
    rig.tick();
    // 4410 samples are 100 ms at 44100 Hz, matching the legato setting of 100.
    EXPECT_NEAR (n->legatoCoef, std::exp (-1.0f / 4410.0f), 1e-7f);
    rig.send ({ { 0x90, 81, 127 } }); // 880 Hz, from 440
    float freq = 440.0f;
    int samples = 0;
    // The glide has lasted one time constant when it has covered 1 - 1/e of the way from 440 to
    // 880 Hz, at about 718 Hz.
    while (freq < 440.0f + 440.0f * (1.0f - std::exp (-1.0f)) && samples < 20000)
    {
        std::tie (std::ignore, freq, std::ignore) = tick();
        samples += kBlock;
    }
    // The frequency is seen only at block ends, so the count can be off by up to one block.
    EXPECT_NEAR (samples, 4410, kBlock);
}

TEST_F (MidiNoteTest, BeforeTheFirstSlowUpdateFreqHoldsWhileGateFollows)
{
    rig.send ({ { 0x90, 81, 127 } });
    // The module is ticked directly, without the parameter clock, so its slow update has not run
    // yet.
    n->tick (kBlock);
    EXPECT_EQ (log.at (0).value, 1.0f);
    EXPECT_FLOAT_EQ (log.at (1).value, 440.0f);
}

// MIDI junk through the stage: masked data bytes, and other kinds, channels and controller numbers
// that change nothing (a declined note on still counts).
TEST (MidiModulesJunk, ThroughTheStage)
{
    struct Row
    {
        const char* name;
        std::vector<Event> events;
        float out;      // the controller's "Out"
        float freq;     // the note's "Freq"
        int heldNotes;
    };
    const float a4 = 440.0f, c4 = 261.6256f;
    // With the high bit masked, 7 + 128 acts as controller 7 and 60 + 128 as note 60. In the last
    // row two note ons leave heldNotes at 3, so the field is not a plain count of keys down.
    const Row rows[] = {
        { "data bytes masked", { { 0xB0, 7 + 128, 127 + 128 }, { 0x90, 60 + 128, 100 + 128 } }, 1.0f, c4, 1 },
        { "another controller number", { { 0xB0, 8, 127 } }, 0.0f, a4, 0 },
        { "another channel", { { 0xB1, 7, 127 }, { 0x91, 60, 100 } }, 0.0f, a4, 0 },
        { "other kinds", { { 0xA0, 60, 100 }, { 0xD0, 7, 0 }, { 0xC0, 7, 0 } }, 0.0f, a4, 0 },
        { "a declined note on counts", { { 0x90, 69, 100 }, { 0x90, 60, 100 } }, 0.0f, c4, 3 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        MidiRig rig;
        auto* c = rig.r.make<MidiController> (151);
        auto* n = rig.r.make<MidiNote> (152);
        for (auto* ch : { c->channel, n->channel })
            ch->setEnumVal (1, obsValueChanged); // "1"
        c->controller->setVal (7, obsValueChanged);
        c->smooth->setVal (0, obsValueChanged);
        n->legato->setVal (0, obsValueChanged);
        rig.tick();
        juce::MidiBuffer midi;
        for (const auto& [status, d1, d2] : row.events)
        {
            const uint8_t bytes[] = { (uint8_t) status, (uint8_t) d1, (uint8_t) d2 };
            midi.addEvent (bytes, 3, 0);
        }
        rig.stage.process (rig.r.root, midi, kBlock, false, rig.settings);
        // No tick follows the messages: the checks read what the modules stored on receipt, before
        // anything is sent.
        EXPECT_EQ (c->target, row.out);
        EXPECT_NEAR (n->noteFreq, row.freq, 1e-3f);
        EXPECT_EQ (n->heldNotes, row.heldNotes);
    }
}

TEST (MidiModulesTest, LeaveTheReceiversWhenDeleted)
{
    Root r;
    auto* c = DspModuleFactory::createModule (&r.root, 151, 44100);
    auto* n = DspModuleFactory::createModule (&r.root, 152, 44100);
    // Creating a module is enough to enter it among the receivers. The list refers to modules it
    // does not own, so each must take itself out when deleted.
    EXPECT_EQ (r.root.midiReceivers.list().size(), 2u);
    delete c;
    delete n;
    EXPECT_TRUE (r.root.midiReceivers.list().empty());
}

// The test engine host hands pitch bend to the note receivers, as the processor's MIDI stage does.
TEST (MidiModulesTest, EngineHostDeliversPitchBend)
{
    EngineHost host;
    auto* n = dynamic_cast<MidiNote*> (host.root()->addModule (152));
    ASSERT_NE (n, nullptr);
    juce::MidiBuffer midi;
    // 16383 is the highest wheel position; with the bend range left as it is, it gives 1.1224, the
    // same as a range of 2 semitones.
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 0);
    std::vector<float> l ((size_t) kBlock), r ((size_t) kBlock);
    host.process (l.data(), r.data(), kBlock, midi);
    EXPECT_NEAR (n->bendTarget, 1.1224f, 1e-4f);
}
