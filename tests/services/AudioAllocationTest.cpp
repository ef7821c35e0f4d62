/*
 * Counts the memory allocations made while prepared audio and MIDI stages run, and expects none.
 * Each test does its allocating work first: it builds a root, prepares or publishes what the
 * stages need and sizes its buffers. An AllocationCounter then lives just around the calls under
 * test. Block sizes jump between 1 and the prepared maximum of 4096, so a stage that resized its
 * storage when the length changes would be caught.
 */
#include "framework/graph/ADspParam.h"
#include "framework/presets/CmPreset.h"
#include "framework/graph/CompoundModule.h"
#include "framework/graph/Terminator.h"
#include "framework/graph/TypedParams.h"
#include "modules/Sidechain.h"
#include "services/AudioPass.h"
#include "services/HostParams.h"
#include "services/HostPrograms.h"
#include "services/HostStateCopies.h"
#include "services/MidiStage.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <thread>

// The audio callback's stages must make no allocation.
using AllocationCounter = allocation::Counter;

namespace
{
// Declares itself ready for notes, controllers and program changes, so the root has a receiver for
// the messages below. Its handler does no work and therefore adds no allocations of its own.
struct Taker : MidiReceiver
{
    bool canDoNotes() override { return true; }
    bool canDoControllers() override { return true; }
    bool canDoProgramChange() override { return true; }
    bool processMidiMessage (uint8_t, uint8_t, uint8_t, uint32_t, bool) override { return false; }
};
} // namespace

TEST (AudioAllocation, AudioPassAndMidiStageAllocateNothingOncePrepared)
{
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    auto* in = static_cast<TerminatorS*> (root.addModule (0));
    auto* out = static_cast<TerminatorS*> (root.addModule (1));
    in->outPin->connectTo (out->inPin);
    auto* p = new ADspParam (in, "Level", 0.0f, 1.0f, 0.0f, true, false);
    in->addParam (p);
    // Ties the parameter to controller 7, the number that the cc events in the loop carry, so
    // these events have a parameter to move.
    p->setMidiCC (-1, 7);
    Taker taker;
    root.addMidiReceiveModule (&taker);

    AudioPass pass;
    MidiStage midiStage;
    MidiSettings settings;
    settings.useMidiClock = true;
    pass.prepare (root, 48000.0, 4096);
    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    // Room is reserved up front, and events are added outside the counted scopes, so the buffer's
    // own growth is not charged to the stage.
    midi.ensureSize (4096);

    for (const int n : { 4096, 1, 100, 64, 4096, 333 })
    {
        // The position i % n keeps events inside the block: with n = 1 all fall on sample 0, with
        // n = 64 on 0 to 15. Controller values run from 0 to 120 and notes from 36 to 51, within
        // MIDI's 7 bits.
        for (int i = 0; i < 16; ++i)
        {
            const uint8_t cc[] = { 0xB0, 7, (uint8_t) (i * 8) };
            const uint8_t note[] = { 0x9E, (uint8_t) (36 + i), 100 };
            const uint8_t tick = 0xF8;
            midi.addEvent (cc, 3, i % n);
            midi.addEvent (note, 3, i % n);
            midi.addEvent (&tick, 1, i % n);
        }
        {
            // The inner scope ends this counter before the one for the MIDI stage begins, so a
            // failure points to one stage.
            AllocationCounter counter;
            pass.process (root, buffer.getArrayOfWritePointers(), 2, n);
            EXPECT_EQ (counter.allocations(), 0) << "audio pass, block of " << n;
        }
        AllocationCounter counter;
        midiStage.process (root, midi, n, false, settings);
        EXPECT_EQ (counter.allocations(), 0) << "MIDI stage, block of " << n;
    }
}

// Input end -> direct-fed Sidechain -> sender on cable A ... receiver on cable A -> output end, in the
// four-channel layout.
TEST (AudioAllocation, SidechainFeedAndCablesAllocateNothingOncePrepared)
{
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    auto* in = static_cast<TerminatorS*> (root.addModule (0));
    auto* out = static_cast<TerminatorS*> (root.addModule (1));
    Sidechain* modules[3];
    for (auto*& m : modules)
        m = static_cast<Sidechain*> (root.addModule (Sidechain::kStereoId));
    // The cast is unchecked, so the name must belong to an EnumParam.
    auto set = [] (Sidechain* m, const char* name, int entry)
    { static_cast<EnumParam*> (m->getParamByName (name))->setEnumVal (entry, obsValueChanged); };
    set (modules[0], "Direct SC", 1);
    set (modules[1], "Power", 1);
    set (modules[2], "Power", 1);
    set (modules[2], "Mode", 1);
    in->outPin->connectTo (modules[0]->stereoInputs[0]);
    modules[0]->stereoOutputs[0]->connectTo (modules[1]->stereoInputs[0]);
    modules[1]->stereoOutputs[2]->connectTo (modules[2]->stereoInputs[0]);
    modules[2]->stereoOutputs[0]->connectTo (out->inPin);
    root.sidechainModule = modules[0];

    AudioPass pass;
    pass.prepare (root, 48000.0, 4096);
    juce::AudioBuffer<float> buffer (4, 4096);
    for (const int n : { 4096, 1, 100, 64, 4096, 333 })
    {
        // A constant per channel, 1 to 4, makes an output sample tell which input it came from,
        // whatever the delay. It is refilled for each block because the pass writes into the same
        // buffer.
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, (float) (c + 1));
        AllocationCounter counter;
        pass.process (root, buffer.getArrayOfWritePointers(), 4, n);
        EXPECT_EQ (counter.allocations(), 0) << "block of " << n;
    }
    // What left through cable A was the host's sidechain pair.
    EXPECT_EQ (buffer.getSample (0, 332), 3.0f);
    // Index 332 is the last sample of the final block of 333; the values 3 and 4 mark the third
    // and fourth input channels.
    EXPECT_EQ (buffer.getSample (1, 332), 4.0f);
}

// A host automating the program: setting and counting programs on the audio thread.
TEST (AudioAllocation, ProgramSetOnAnotherThreadAllocatesNothing)
{
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    for (auto name : { "One", "Two" })
        root.addFactoryPreset (new CmPreset (name));
    HostPrograms programs;
    HostStateCopies copies;
    // Published before the thread starts, so the program count asked for there comes from a
    // finished copy.
    copies.publish (root, HostParamTable());
    std::thread ([&] {
        AllocationCounter counter;
        // Index 5 lies beyond the two programs and must not allocate either; the valid index 1
        // comes last and decides the result.
        for (const int n : { 1, 0, 5, 1 })
            programs.select (root, n);
        EXPECT_EQ (copies.programCount(), 2);
        EXPECT_EQ (counter.allocations(), 0);
    }).join();
    // The outcome is checked after the background work has run on this thread, once the join has
    // ended the other one. Indexes count from 0, so program 1 is "Two".
    root.backgroundTasks();
    ASSERT_NE (root.currentPreset, nullptr);
    EXPECT_EQ (root.currentPreset->name, "Two");
}
