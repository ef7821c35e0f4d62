/*
 * Sends short MIDI buffers through a MidiStage and checks where each message ends up: in the
 * status text, the monitor, an assigned parameter, the receivers or the tempo. The fixture's run()
 * builds a buffer from tuples and processes it with the current settings, and two recording
 * receivers on the root show what was offered to them. A test's runs share one stage, so what one
 * run leaves behind, such as a held note, is still there in the next. The last test processes on a
 * second thread while the routing changes.
 */
#include "framework/graph/ADspParam.h"
#include "framework/graph/HostInfo.h"
#include "services/MidiStage.h"
#include "support/GraphFakes.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace
{
// Records what it is offered; takes notes when told to.
struct Receiver : MidiReceiver
{
    bool canDoNotes() override { return true; }
    bool canDoControllers() override { return true; }
    bool canDoProgramChange() override { return true; }
    bool processMidiMessage (uint8_t status, uint8_t d1, uint8_t d2, uint32_t, bool retry) override
    {
        seen.push_back ({ status, d1, d2, retry });
        // The mask drops the channel and the on/off bit, so 0x80 to 0x9F count as notes; a
        // controller, 0xB0, gives 0xA0 and is refused.
        return takesNotes && (status & 0xE0) == 0x80;
    }
    struct Seen
    {
        int status, d1, d2;
        // True on the second offering, made when no receiver took the note the first time.
        bool retry;
        bool operator== (const Seen&) const = default;
    };
    std::vector<Seen> seen;
    bool takesNotes = false;
};

struct MidiFixture : ::testing::Test
{
    MidiFixture()
    {
        // Replaces the 44100 given to the constructor; the clock tempos below are worked out from
        // 48000.
        root.sampleRate = 48000.0;
        root.addMidiReceiveModule (&first);
        root.addMidiReceiveModule (&second);
    }

    ADspParam* param (float lo, float hi, float value)
    {
        auto* p = new ADspParam (&module, "P" + juce::String (module.params.size()), lo, hi, value, true, false);
        module.addParam (p);
        return p;
    }

    void run (std::initializer_list<std::tuple<int, int, int, int>> events, int n = 512)
    {
        juce::MidiBuffer midi;
        for (const auto& [status, d1, d2, pos] : events)
        {
            const uint8_t bytes[] = { (uint8_t) status, (uint8_t) d1, (uint8_t) d2 };
            // Clock ticks are one byte and program changes two; the other messages used here are
            // three. Data bytes beyond the size are ignored.
            const int size = status >= 0xF0 ? 1 : ((status & 0xF0) == 0xC0 ? 2 : 3);
            midi.addEvent (bytes, size, pos);
        }
        stage.process (root, midi, n, false, settings);
        EXPECT_TRUE (midi.isEmpty());
    }

    CompoundModule root { "Pellaro", 44100, nullptr, true };
    FakeModule module { &root, "Knobs" };
    Receiver first, second;
    MidiSettings settings;
    MidiStage stage;
};
} // namespace

TEST_F (MidiFixture, StatusTextOfTheLastNoteOrControllerEvenWhenFilteredOrMonitored)
{
    settings.channel = 2;
    run ({ { 0x90, 60, 100, 0 } });
    // The text names the message although the filter, set to channel 2, keeps it from the
    // receivers. Taking it also clears it, so the next call returns an empty string.
    EXPECT_EQ (stage.takeStatusText(), "Timeout:Note 60:100 (Ch 1)");
    EXPECT_EQ (stage.takeStatusText(), "");
    EXPECT_TRUE (first.seen.empty()) << "channel 1 is filtered out";

    run ({ { 0x90, 60, 0, 0 }, { 0xC0, 3, 0, 1 } });
    EXPECT_EQ (stage.takeStatusText(), "") << "velocity 0 and program changes show nothing";

    int monitored = 0;
    stage.setMonitor ([&] (const juce::MidiBuffer& b) { monitored += b.getNumEvents(); });
    settings.channel = 0;
    run ({ { 0xBF, 7, 127, 0 } });
    EXPECT_EQ (stage.takeStatusText(), "Timeout:CC 7:127 (Ch 16)");
    EXPECT_EQ (monitored, 1);
    EXPECT_TRUE (first.seen.empty()) << "with the monitor installed only the monitor sees MIDI";
}

TEST_F (MidiFixture, ChannelFilterAndBankNotesFirst)
{
    settings.channel = 1;
    // Channel 2 (0x91) is dropped, but channels 15 and 16 pass the filter for channel 1. Channel
    // 15 goes ahead of the rest with its latest note first, giving 5, 4; the others keep their
    // time order, 1 then 3.
    run ({ { 0x90, 1, 10, 0 }, { 0x91, 2, 10, 1 }, { 0x9F, 3, 10, 2 }, { 0x9E, 4, 10, 100 }, { 0x9E, 5, 10, 200 } });
    std::vector<int> notes;
    // Nobody takes these notes, so each is offered twice; counting the retries would list them
    // double.
    for (const auto& s : first.seen)
        if (! s.retry)
            notes.push_back (s.d1);
    EXPECT_EQ (notes, (std::vector<int> { 5, 4, 1, 3 }));
}

TEST_F (MidiFixture, NrpnMessages)
{
    auto* p = param (0.0f, 1.0f, 0.0f);
    p->setMidiNRPN (3, 130);
    auto* q = param (0.0f, 16384.0f, 0.0f);
    q->setMidiNRPN (-1, 5);

    // 99 and 98 select number 1 * 128 + 2 = 130 on channel 3. 6 and 38 give the value 64 * 128 + 0
    // = 8192, half of 16384.
    run ({ { 0xB2, 99, 1, 0 }, { 0xB2, 98, 2, 1 }, { 0xB2, 6, 64, 2 }, { 0xB2, 38, 0, 3 } });
    EXPECT_FLOAT_EQ (p->getUnmodulatedVal(), 0.5f);
    EXPECT_TRUE (first.seen.empty()) << "an NRPN message reaches no receiver";

    // The assignment to channel -1 accepts any channel. With no controller 6 the upper part of the
    // value is 0, leaving 10.
    run ({ { 0xB0, 99, 0, 0 }, { 0xB0, 98, 5, 1 }, { 0xB0, 38, 10, 2 } });
    EXPECT_FLOAT_EQ (q->getUnmodulatedVal(), 10.0f);

    // The 98 of the run before does not complete this number.
    run ({ { 0xB0, 99, 0, 0 }, { 0xB0, 38, 10, 1 } });
    ASSERT_EQ (first.seen.size(), 2u) << "99 then 38: two plain controllers";
}

TEST_F (MidiFixture, ControllersAndNotesDriveAssignedParameters)
{
    auto* cubic = param (0.0f, 10.0f, 0.0f);
    cubic->setMidiCC (1, 64);
    cubic->curve = 1;
    auto* anyChannel = param (-1.0f, 1.0f, 0.0f);
    anyChannel->setMidiCC (-1, 7);
    auto* note = param (2.0f, 4.0f, 2.0f);
    // A note is assigned as 128 plus its number; 164 is stored in the int8_t as -92.
    note->setMidiCC (1, (int8_t) (128 + 36));

    run ({ { 0xB0, 64, 64, 0 }, { 0xBF, 7, 127, 1 } });
    // (64 / 127) cubed is about 0.12798, times the range of 10.
    EXPECT_NEAR (cubic->getUnmodulatedVal(), 1.2798f, 1e-4f);
    EXPECT_FLOAT_EQ (anyChannel->getUnmodulatedVal(), 1.0f);

    run ({ { 0x90, 36, 64, 0 } });
    EXPECT_NEAR (note->getUnmodulatedVal(), 2.0f + 2.0f * 64.0f / 127.0f, 1e-5f);
    run ({ { 0x80, 36, 64, 0 } });
    EXPECT_FLOAT_EQ (note->getUnmodulatedVal(), 2.0f) << "the release restores the value from before the note";
}

TEST_F (MidiFixture, NoteParameterWithAnEmptyRangeStaysFinite)
{
    auto* p = param (1.0f, 2.0f, 1.0f);
    p->setMidiCC (-1, (int8_t) (128 + 40));
    // Collapses the range to nothing, so a division by it would give NaN. The check follows the
    // release, which puts a value back.
    p->min = p->max = 1.0f;
    run ({ { 0x90, 40, 127, 0 }, { 0x80, 40, 0, 1 } });
    EXPECT_TRUE (std::isfinite (p->getUnmodulatedVal()));
}

TEST_F (MidiFixture, NotesGoToTheFirstTakerThenToASecondOffering)
{
    run ({ { 0x90, 60, 1, 0 } });
    ASSERT_EQ (first.seen.size(), 2u);
    EXPECT_FALSE (first.seen[0].retry);
    EXPECT_TRUE (first.seen[1].retry);
    EXPECT_EQ (second.seen.size(), 2u);

    first.seen.clear();
    second.seen.clear();
    first.takesNotes = true;
    // The first receiver sees the note once and the controller once; a taken note gets no retry.
    run ({ { 0x90, 60, 1, 0 }, { 0xB0, 1, 2, 1 } });
    EXPECT_EQ (first.seen.size(), 2u);
    ASSERT_EQ (second.seen.size(), 1u) << "the taken note is not offered on; the controller goes to all";
    EXPECT_EQ (second.seen[0].status, 0xB0);
}

TEST_F (MidiFixture, MidiClockTempo)
{
    settings.useMidiClock = true;
    root.hostInfo->tempo = 100.0;
    // Ticks lie 1000 samples apart within and across blocks: 60 * 48000 / (24 * 1000) = 120, which
    // must replace the host's 100.
    for (int block = 0; block < 200; ++block)
        run ({ { 0xF8, 0, 0, 0 }, { 0xF8, 0, 0, 1000 } }, 2000);
    EXPECT_NEAR (root.hostInfo->tempo, 120.0, 1e-9);
    EXPECT_TRUE (first.seen.empty()) << "clock ticks are not dispatched";

    // A tick at the very start tells no interval; the next ones measure across and within blocks.
    MidiStage across;
    juce::MidiBuffer midi;
    const uint8_t tick = 0xF8;
    midi.addEvent (&tick, 1, 0);
    across.process (root, midi, 100, false, settings);
    EXPECT_EQ (across.midiClockTempo(), 0.0);
    midi.addEvent (&tick, 1, 50);
    midi.addEvent (&tick, 1, 1050);
    across.process (root, midi, 1200, false, settings);
    // The intervals are 100 + 50 = 150 samples, then 1000. The first is taken whole, as 800, and
    // the second weighs 0.2: 0.2 * 120 + 0.8 * 800 = 664.
    const double tempo150 = 60.0 * 48000.0 / (24.0 * 150.0), tempo1000 = 120.0;
    EXPECT_DOUBLE_EQ (across.midiClockTempo(), 0.2 * tempo1000 + 0.8 * tempo150);
}

// The message thread changes the MIDI routing while the audio thread dispatches a controller per
// block: receivers come and go, and a parameter's assignment moves between controllers and NRPNs.
// What stays routed gets every controller; a receiver taken out is never called after its removal
// has returned.
TEST_F (MidiFixture, RoutingChangesWhileTheAudioThreadDispatches)
{
    struct Counting : MidiReceiver
    {
        bool canDoNotes() override { return true; }
        bool canDoControllers() override { return true; }
        bool canDoProgramChange() override { return true; }
        bool processMidiMessage (uint8_t, uint8_t, uint8_t, uint32_t, bool) override
        {
            calls.fetch_add (1);
            if (removed.load())
                callsAfterRemoval.fetch_add (1);
            return false;
        }
        std::atomic<int> calls { 0 }, callsAfterRemoval { 0 };
        std::atomic<bool> removed { false };
    };
    struct Changes : Observer
    {
        int count = 0;
        void changed (Observable*, ObsReason) override { ++count; }
    };

    Counting steady;
    std::array<Counting, 2> passing;
    root.addMidiReceiveModule (&steady);
    auto* held = param (0, 1, 0);
    auto* moving = param (0, 1, 0);
    held->setMidiCC (-1, 7);
    Changes heldChanges;
    held->addObs (&heldChanges);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::MidiBuffer midi;
        for (int b = 0; ! stop.load(); ++b)
        {
            // Starts at 127 and alternates with 0, so the value of held, which begins at 0,
            // changes in each block and its observer can be counted against the blocks.
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, b % 2 == 0 ? 127 : 0), 0);
            stage.process (root, midi, 64, false, settings);
            blocks.fetch_add (1);
        }
    });
    // Waits for the first block, so that the changes below overlap with dispatching.
    while (blocks.load() == 0)
        std::this_thread::yield();

    for (int i = 0; i < 3000; ++i)
    {
        auto& r = passing[(size_t) i % 2];
        // The flag is cleared before adding and set only once remove has returned, so a call that
        // sees it set came too late.
        r.removed = false;
        root.addMidiReceiveModule (&r);
        // Controller 7 is the one being sent, so moving keeps entering and leaving the dispatch.
        moving->setMidiCC (1, (int8_t) (7 + i % 2));
        moving->setMidiNRPN ((int8_t) (i % 3), (int16_t) i);
        root.midiReceivers.remove (&r);
        r.removed = true;
    }
    stop = true;
    audio.join();

    EXPECT_EQ (steady.calls.load(), blocks.load());
    EXPECT_EQ (heldChanges.count, blocks.load());
    // The observer is a local, while held belongs to the fixture and outlives it.
    held->removeObs (&heldChanges);
    for (auto& r : passing)
        EXPECT_EQ (r.callsAfterRemoval.load(), 0);
    // After 3000 reassignments moving must still be listed just once.
    EXPECT_EQ (root.ccParams.list(), (std::vector<ADspParam*> { held, moving }));
    EXPECT_EQ (root.nrpnParams.list(), (std::vector<ADspParam*> { moving }));
}
