// The pipe sample map over a sample folder of generated files: which pad gets which file, note,
// output, trigger and envelope, the alternation of the two tunings, and what the user is told.
#include "sampler/SamplerRig.h"

#include <gtest/gtest.h>

namespace
{
const char* const kDrones[] = { "Solo drones.wav", "Set One Drones.wav", "Set 2 Two Drones.wav", "Set Three Drones.wav" };
const char* const kJust[] = { "Solo Pipes/Solo mixed ", "Multi Set 1/Multi1 ", "Multi Set 2/Multi 2 ", "Multi Set 3/Multi3 " };
const char* const kEqual[] = { "M Solo Pipes/M Solo ", "M Multi One/M Multi 1 ", "M Multi Two/M Multi 2 ", "M Multi Three/M Multi 3 " };
const char* const kJustNotes[] = { "lo G", "lo A", "B", "C nat", "C", "D", "E", "F nat", "F", "hi G", "hi A" };
const char* const kEqualNotes[] = { "Lo G", "Lo A", "B", "C Nat", "C", "D", "E", "F Nat", "F", "Hi G", "Hi A" };

// The relative path of the sample of set s (0..3) at position k (0 the drone, 1..11 melody notes).
juce::String pipePath (bool equal, int s, int k)
{
    if (k == 0)
        return juce::String ("New Drones/") + kDrones[s];
    return juce::String (equal ? "M tune Folder/" : "D tune Folder/") + (equal ? kEqual : kJust)[s]
           + (equal ? kEqualNotes : kJustNotes)[k - 1] + ".wav";
}

struct PipeFolder
{
    PipeFolder()
    {
        settings.setValue ("samplerSampleRoot", samples.dir.getFullPathName());
        for (bool equal : { false, true })
            for (int s = 0; s < 4; ++s)
                for (int k = 0; k < 12; ++k)
                    writeWave (samples.dir, pipePath (equal, s, k), 64 + s * 12 + k);
    }
    TempFolder samples;
    juce::PropertySet settings;
};

constexpr int kFirstPads[] = { 10, 30, 50, 70 };

void expectMapped (const SamplerRig& r, const juce::File& root, bool equal)
{
    for (int s = 0; s < 4; ++s)
        for (int k = 0; k < 12; ++k)
        {
            const auto& pad = r.pad (kFirstPads[s] + k);
            ASSERT_EQ (pad.layers.size(), 1u) << kFirstPads[s] + k;
            EXPECT_EQ (pad.layers[0].path, root.getChildFile (pipePath (equal, s, k)).getFullPathName().toStdString());
            EXPECT_EQ (pad.layers[0].loadEnd, 64 + s * 12 + k - 1);
        }
}

TEST (PipeSampleMap, LaysTheSamplesWithNotesOutputsAndEnvelopes)
{
    PipeFolder f;
    SamplerRig r (&f.settings);
    auto& s = *r.sampler;
    EXPECT_TRUE (r.told.messages.empty());
    EXPECT_TRUE (s.mTuneLoaded);
    expectMapped (r, f.samples.dir, true);

    std::vector<int> onSixty, onDrone;
    for (int i = 0; i < MmSampler::kPads; ++i)
    {
        if (r.pad (i).note == 60)
            onSixty.push_back (i);
        if (r.pad (i).note == 46)
            onDrone.push_back (i);
    }
    EXPECT_EQ (onSixty, (std::vector<int> { 13, 33, 53, 73, 93 }));
    EXPECT_EQ (onDrone, (std::vector<int> { 10, 30, 50, 70, 90 }));
    EXPECT_EQ (r.pad (0).note, 0);
    EXPECT_EQ (r.pad (127).note, 0);
    EXPECT_EQ (r.pad (50).output, 5);
    EXPECT_EQ (r.pad (50).savedOutput, 4);
    for (int i = 51; i <= 61; ++i)
    {
        EXPECT_EQ (r.pad (i).output, 4);
        EXPECT_EQ (r.pad (i).savedOutput, 0);
        EXPECT_EQ (r.pad (i).trigger, MmPadParam::keyHold);
        EXPECT_EQ (r.pad (i).attackMs, 4.0f);
        EXPECT_EQ (r.pad (i).releaseMs, 4.0f);
    }
    for (int i = 90; i <= 101; ++i)
    {
        EXPECT_TRUE (r.pad (i).layers.empty());
        EXPECT_EQ (r.pad (i).trigger, MmPadParam::keyHold);
    }
    EXPECT_EQ (r.pad (22).trigger, MmPadParam::oneShot);
    // The samples are named after their files and answer their notes.
    EXPECT_EQ (r.pad (34).getMIDIPadName(), "M Multi 1 C Nat [C#3]");
    ASSERT_TRUE (r.note (60, 100));
    s.tick (64);
    std::vector<int> sounding;
    for (auto* v : s.active())
        sounding.push_back ((int) v->padIndex);
    EXPECT_EQ (sounding, (std::vector<int> { 13, 33, 53, 73 }));
}

// A pipe note plays the pads of all five groups that answer it: MIDI follow selects the last one
// with a sound (the fifth group has none) and shows its settings.
TEST (PipeSampleMap, MidiFollowSelectsTheLastPadOfTheNoteWithASound)
{
    PipeFolder f;
    SamplerRig r (&f.settings);
    auto& s = *r.sampler;
    ASSERT_TRUE (r.note (60, 100));
    s.tick (64);
    s.backgroundTasks();
    EXPECT_EQ (s.selectedPad, 73);
    EXPECT_EQ (s.selectedLayer, 0);
    EXPECT_EQ (s.currentPad.index(), 73);
    EXPECT_EQ (s.triggerParam->indexOfValue (s.triggerParam->getUnmodulatedVal()), MmPadParam::keyHold);
    EXPECT_EQ (s.outputParam->indexOfValue (s.outputParam->getUnmodulatedVal()), 6);
    EXPECT_FLOAT_EQ (s.releaseParam->getUnmodulatedVal(), 0.004f) << "4 ms of the 1 s the control spans";

    ASSERT_TRUE (r.note (46, 100));   // the drones: pads 10, 30, 50, 70 and 90
    s.backgroundTasks();
    EXPECT_EQ (s.selectedPad, 70);
    EXPECT_EQ (s.outputParam->indexOfValue (s.outputParam->getUnmodulatedVal()), 7);
}

TEST (PipeSampleMap, TuningsAlternate)
{
    PipeFolder f;
    SamplerRig r (&f.settings);
    auto& s = *r.sampler;
    // A mark that only a new mapping wipes.
    auto mark = [&] { r.pad (13).attackMs = 99.0f; };
    auto remapped = [&] { return r.pad (13).attackMs != 99.0f; };

    mark();
    s.loadPipeSamples (true);
    EXPECT_FALSE (remapped());
    s.soloAttack->setVal (9.0f, obsValueChanged);
    mark();
    s.loadPipeSamples (false);
    EXPECT_TRUE (remapped());
    EXPECT_EQ (r.pad (13).attackMs, 9.0f);
    expectMapped (r, f.samples.dir, false);
    EXPECT_EQ (r.pad (34).layers[0].path,
               f.samples.dir.getChildFile ("D tune Folder/Multi Set 1/Multi1 C nat.wav").getFullPathName().toStdString());
    mark();
    s.tuning->setEnumVal (1, obsValueChanged);   // "Equal"
    EXPECT_TRUE (remapped());
    expectMapped (r, f.samples.dir, true);
    mark();
    s.tuning->setEnumVal (0, obsValueChanged);   // "Just"
    EXPECT_TRUE (remapped());
    EXPECT_TRUE (r.told.messages.empty());
}

TEST (PipeSampleMap, MissingSamplesAreToldOnce)
{
    // No sample folder: nothing is told, the pads still get their notes.
    {
        TempFolder empty;
        juce::PropertySet settings;
        settings.setValue ("samplerSampleRoot", empty.dir.getChildFile ("absent").getFullPathName());
        SamplerRig r (&settings);
        EXPECT_TRUE (r.told.messages.empty());
        EXPECT_EQ (r.pad (13).note, 60);
        EXPECT_EQ (r.pad (50).output, 5);
        EXPECT_TRUE (r.pad (13).layers.empty());
    }
    // A folder with two files gone: one message counts them and names the first.
    PipeFolder f;
    const auto first = f.samples.dir.getChildFile (pipePath (true, 1, 3));
    first.deleteFile();
    f.samples.dir.getChildFile (pipePath (true, 2, 0)).deleteFile();
    SamplerRig r (&f.settings);
    ASSERT_EQ (r.told.messages.size(), 1u);
    EXPECT_EQ (r.told.messages[0].title, "Sample not found");
    EXPECT_EQ (r.told.messages[0].text, "2 of the 48 pipe samples could not be loaded. The first: " + first.getFullPathName());
    EXPECT_TRUE (r.pad (33).layers.empty());
    EXPECT_EQ (r.pad (34).layers.size(), 1u);
}
} // namespace
