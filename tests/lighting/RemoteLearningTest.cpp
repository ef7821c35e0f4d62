// What the remote control's learning takes from a block of MIDI, the queue that carries it off
// the audio thread, and the learned settings read back into the engine.
#include "lighting/DmxUniverse.h"
#include "lighting/RemoteLearning.h"

#include <gtest/gtest.h>

namespace
{
TEST (RemoteLearning, TheLastNoteOnOrControllerOfABlockIsLearned)
{
    using Bytes = std::vector<uint8_t>;
    struct Case
    {
        const char* what;
        std::vector<Bytes> messages;
        std::optional<LearnedMidi> learned;
    };
    // A note is stored as its number plus 128 in a signed byte, while a controller keeps its plain
    // number: note 60 gives 188, which reads as -68. Note 127 gives 255 and reads as -1, the same
    // number an unassigned controller has, so only the channel tells these two apart.
    const Case cases[] = {
        { "nothing", {}, std::nullopt },
        { "note-off, velocity 0, program change, SysEx",
          { { 0x80, 60, 64 }, { 0x90, 60, 0 }, { 0xC3, 5 }, { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 } }, std::nullopt },
        { "cut short and running status", { { 0x90, 60 }, { 0xB0, 7 }, { 0x3C, 0x40, 0x40 } }, std::nullopt },
        { "note 60 on channel 10", { { 0x99, 60, 1 } }, LearnedMidi { 10, -68 } },
        { "controller 0 at value 0", { { 0xB0, 0, 0 } }, LearnedMidi { 1, 0 } },
        { "note 127 on channel 16 reads -1", { { 0x9F, 127, 127 } }, LearnedMidi { 16, -1 } },
        { "the last counts", { { 0xB0, 1, 1 }, { 0x91, 2, 3 }, { 0xB2, 3, 3 }, { 0x80, 9, 9 } }, LearnedMidi { 3, 3 } },
    };
    for (const auto& c : cases)
    {
        juce::MidiBuffer midi;
        // All events share position 0, where the buffer keeps them in the order they were added;
        // "the last counts" relies on that.
        for (const auto& m : c.messages)
            midi.addEvent (m.data(), (int) m.size(), 0);
        EXPECT_EQ (lastLearnableEvent (midi), c.learned) << c.what;
    }
}

TEST (RemoteLearning, AFullQueueKeepsItsOrderAndTakesTheNewestLast)
{
    LearnedMidiQueue queue;
    // Neighbouring events differ in channel and number, so a lost or swapped one breaks the
    // comparison below.
    const auto event = [] (int i) { return LearnedMidi { (int8_t) (1 + i % 16), (int8_t) (i % 128) }; };
    for (int i = 0; i < 300; ++i)
        queue.push (event (i));

    std::vector<LearnedMidi> taken;
    queue.drain ([&] (LearnedMidi e) { taken.push_back (e); });
    ASSERT_EQ (taken.size(), (size_t) LearnedMidiQueue::capacity);
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ (taken[(size_t) i], event (i)) << i;
    // The last slot holds the newest push: event 299 is channel 12, number 43.
    EXPECT_EQ (taken.back(), event (299));

    // Emptied: room again, from where the ring stopped.
    queue.push (event (7));
    taken.clear();
    queue.drain ([&] (LearnedMidi e) { taken.push_back (e); });
    EXPECT_EQ (taken, std::vector<LearnedMidi> { event (7) });
}

TEST (RemoteLearning, StoredValuesOutsideTheirRangeReadAsUnassigned)
{
    juce::PropertySet s;
    s.setValue ("tapTempoCh", "10");
    s.setValue ("tapTempoCc", "-68");
    s.setValue ("midiFadeCh", "17");
    // The range has to be checked on the full number. Cut to eight bits, 999 would become -25 and
    // the -129 below would become 127, both of which look like valid assignments.
    s.setValue ("midiFadeCc", "999");
    s.setValue ("midiFadeOnCh", "0");
    s.setValue ("midiFadeOnCc", "-129");
    s.setValue ("nextBankKey", "F5");
    // The settings are global, so they are put back at the end for the tests that follow.
    const auto saved = dmxGlobals;
    // These two have no stored value; setting them first shows that a reload clears old
    // assignments instead of leaving them in place.
    dmxGlobals.audioLevelCh = 3;
    dmxGlobals.prevBankKey = "F9";

    remote_settings::reloadInto (dmxGlobals, s);
    const auto& g = dmxGlobals;
    EXPECT_EQ (g.tapTempoCh, 10);
    EXPECT_EQ (g.tapTempoCc, -68);
    EXPECT_EQ (g.midiFadeCh, -1);
    EXPECT_EQ (g.midiFadeCc, -1);
    EXPECT_EQ (g.midiFadeOnCh, -1);
    EXPECT_EQ (g.midiFadeOnCc, -1);
    EXPECT_EQ (g.audioLevelCh, -1) << "absent: unassigned";
    EXPECT_EQ (g.nextBankKey, "F5");
    EXPECT_EQ (g.prevBankKey, "");
    dmxGlobals = saved;
}
} // namespace
