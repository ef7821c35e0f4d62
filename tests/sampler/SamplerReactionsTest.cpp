// The sampler's reactions to its parameters and pads: the selected pad's settings, filter and pan
// changes reaching sounding voices, direction flips, mute and solo, group indicators, reset, and
// changes made off the module's thread waiting for its background pass.
#include "sampler/SamplerRig.h"
#include "support/AllocationCount.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Adds one rule to the rig: a pad's index is also its MIDI note, so r.note (i, velocity) plays pad
// i and voicesOf (i) finds the voices it started.
struct Reactions : SamplerRig
{
    Reactions()
    {
        for (int i = 0; i < MmSampler::kPads; ++i)
            pad (i).note = i;
        // Written but not imported, so each test chooses its pads. At three seconds the sample far
        // outlasts the 64-sample ticks below, so its voices are still active when they are
        // examined.
        path = wave ("tone.wav", 44100 * 3);
    }
    // Voices sounding on pad i, in start order.
    std::vector<MmPlayingNote*> voicesOf (int i) const
    {
        // The pointers lead to the sampler's own voices rather than copies, so clearing
        // filterDirty through them resets what the sampler sees.
        std::vector<MmPlayingNote*> out;
        for (auto* v : sampler->active())
            if (v->padIndex == i)
                out.push_back (v);
        return out;
    }
    // Writes the selection directly, so no parameter notification goes with it.
    void select (int i) { sampler->selectedPad = i; }
    std::string path;
};

TEST (SamplerReactions, SelectedPadSettings)
{
    // The test has two halves: before a selection only soloAttack and soloDecay get through to the
    // pads, afterwards the single pad settings land on pad 0.
    Reactions r;
    auto& s = *r.sampler;
    // Nothing selected: pad settings stay, sampler-wide ones reach every pad.
    s.freq->setVal (500.0f, obsValueChanged);
    s.attackParam->setVal (0.5f, obsValueChanged);
    s.soloAttack->setVal (12.0f, obsValueChanged);
    s.soloDecay->setVal (7.0f, obsValueChanged);
    for (auto* pad : s.pads)
    {
        // The cutoff is still 1500 although freq was set to 500, because no pad was selected to
        // take it.
        ASSERT_EQ (pad->cutoff, 1500.0f);
        ASSERT_EQ (pad->attackMs, 12.0f);
        ASSERT_EQ (pad->releaseMs, 7.0f);
    }

    r.select (0);
    auto& p = r.pad (0);
    s.attackParam->setVal (0.25f, obsValueChanged);   // "Attack" and "Release" run from 0 to 1 s
    EXPECT_EQ (p.attackMs, 250.0f);
    s.releaseParam->setVal (0.5f, obsValueChanged);
    EXPECT_EQ (p.releaseMs, 500.0f);
    s.coarseParam->setVal (3.0f, obsValueChanged);
    EXPECT_EQ (p.coarse, 3.0f);
    EXPECT_EQ (p.coarseRounded, 3.0f);
    // Set twice because savedOutput holds the output before the latest change: after 1 and then 4
    // the pad plays to 4 and remembers 1.
    s.outputParam->setEnumVal (1, obsValueChanged);
    s.outputParam->setEnumVal (4, obsValueChanged);
    EXPECT_EQ (p.output, 4);
    EXPECT_EQ (p.savedOutput, 1);
    // The mute group keeps its predecessor the same way: 3 and then 5 leaves 5 current and 3
    // previous.
    s.muteGroupParam->setEnumVal (3, obsValueChanged);
    s.muteGroupParam->setEnumVal (5, obsValueChanged);
    EXPECT_EQ (p.muteGroup, 5);
    EXPECT_EQ (p.previousMuteGroup, 3);
    s.triggerParam->setEnumVal (1, obsValueChanged);
    EXPECT_EQ (p.trigger, MmPadParam::keyHold);
    s.filterMode->setEnumVal (2, obsValueChanged);
    EXPECT_EQ (p.filterModeIndex, 2);
    s.volumeParam->setVal (1.5f, obsValueChanged);
    EXPECT_EQ (p.volume, 1.5f);
    // Unlike the settings above, this one reaches the whole set of pads even while pad 0 is
    // selected.
    s.fullLevelParam->setEnumVal (1, obsValueChanged);
    EXPECT_TRUE (std::all_of (s.pads.begin(), s.pads.end(), [] (auto* pad) { return pad->fullLevel; }));
    // Pad 1 still has the 12 ms that soloAttack gave to all pads; the 250 ms went to the selected
    // pad alone.
    EXPECT_EQ (r.pad (1).attackMs, 12.0f);
}

TEST (SamplerReactions, FilterChangesMarkTheSelectedPadsSoundingVoices)
{
    Reactions r;
    auto& s = *r.sampler;
    r.pad (0).addSample (r.path);
    r.pad (1).addSample (r.path);
    // Two voices on pad 0 show that a change reaches each voice of the pad, and one on pad 1 that
    // it stops there.
    for (int pad : { 0, 0, 1 })
        r.note (pad, 100);
    // The tick moves the three notes from pending to active. The next note gets no tick, so it
    // stays in pending to the end of the test.
    s.tick (64);
    r.note (0, 100);   // still queued
    ASSERT_EQ (r.voicesOf (0).size(), 2u);
    // Cleared by hand so that a flag seen later can only come from a parameter change.
    for (auto* v : s.active())
        v->filterDirty = false;
    const auto* queued = s.pending().at (0);
    const float queuedCutoff = queued->cutoff;

    r.select (0);
    s.filterQ->setVal (2.0f, obsValueChanged);
    // The parameter change only files a request for the voices. No tick follows here, so the
    // request is carried out by hand before the voices are read.
    s.applyVoiceRequests();
    // Cleared again after the Q change, so the flags checked below belong to the cutoff change
    // alone.
    for (auto* v : s.active())
        v->filterDirty = false;
    s.freq->setVal (500.0f, obsValueChanged);
    s.applyVoiceRequests();
    for (auto* v : r.voicesOf (0))
    {
        EXPECT_EQ (v->cutoff, 500.0f);
        EXPECT_EQ (v->filterQ, 2.0f);
        EXPECT_TRUE (v->filterDirty);
        v->filterDirty = false;
    }
    EXPECT_FALSE (r.voicesOf (1).at (0)->filterDirty);
    EXPECT_NE (r.voicesOf (1).at (0)->cutoff, 500.0f);
    // A note that has not started keeps the cutoff it was queued with, although its pad has moved
    // to 500.
    EXPECT_EQ (queued->cutoff, queuedCutoff);
    EXPECT_EQ (r.pad (0).cutoff, 500.0f);

    // Notified by hand because setting an unchanged value would send nothing. The reaction runs,
    // finds 500 already in place and must not mark the voices again.
    s.freq->notify (obsValueChanged);   // the same value once more
    s.applyVoiceRequests();
    for (auto* v : s.active())
        EXPECT_FALSE (v->filterDirty);
}

TEST (SamplerReactions, DirectionFlipsPlayRanges)
{
    Reactions r;
    auto& s = *r.sampler;
    r.select (4);
    auto& p = r.pad (4);
    // One layer has an explicit play range and the other only a load range, so the flip is tried
    // both on a given range and on one it must take from 0 to 99 of the load range.
    MmSample set, unset;
    set.loadStart = unset.loadStart = 0;
    set.loadEnd = unset.loadEnd = 99;
    set.playStart = 0;
    set.playEnd = 99;
    p.layers = { set, unset };
    int flips = 0;
    struct Counter : Observer
    {
        int& n;
        explicit Counter (int& c) : n (c) {}
        // Counts direction changes only; other notifications of the pad leave the number as it is.
        void changed (Observable*, ObsReason reason) override { n += reason == obsPadDirectionChanged ? 1 : 0; }
    } counter (flips);
    p.addObs (&counter);

    s.directionParam->setEnumVal (1, obsValueChanged);
    EXPECT_EQ (p.direction, 1);
    // Reversing moves both ends up by one, so 0 to 99 becomes 1 to 100, and the layer without a
    // play range arrives at the same numbers.
    EXPECT_EQ (p.layers[0].playStart, 1);
    EXPECT_EQ (p.layers[0].playEnd, 100);
    EXPECT_EQ (p.layers[1].playStart, 1);
    EXPECT_EQ (p.layers[1].playEnd, 100);
    s.directionParam->setVal (1.0f, obsValueChanged);   // the same direction again
    EXPECT_EQ (flips, 1);
    s.directionParam->setEnumVal (0, obsValueChanged);
    // Going forward again takes the one off, so two flips give back the original range without
    // drift.
    EXPECT_EQ (p.layers[0].playStart, 0);
    EXPECT_EQ (p.layers[0].playEnd, 99);
    EXPECT_EQ (flips, 2);
    // The counter is destroyed before the rig, so it has to leave the pad's observers first or the
    // pad would keep a dangling pointer.
    p.removeObs (&counter);
}

TEST (SamplerReactions, PanReachesThePadsSamples)
{
    Reactions r;
    auto& s = *r.sampler;
    r.pad (2).addSample (r.path);
    r.pad (2).addSample (r.path);
    r.select (2);
    // The middle of the parameter is centre, but the way out is not linear: 0.75 gives a pan of
    // 0.75, where 2 * value - 1 would give 0.5.
    for (auto [value, pan] : { std::pair { 0.75f, 0.75f }, { 0.25f, -0.75f }, { 0.5f, 0.0f }, { 0.0f, -1.0f }, { 1.0f, 1.0f } })
    {
        SCOPED_TRACE (value);
        s.panParam->setVal (value, obsValueChanged);
        EXPECT_EQ (r.pad (2).pan, value);
        // The pad stores the raw parameter value, while the samples in the library carry the
        // converted pan; two imports show that each layer gets it.
        for (auto& sample : r.layeredOf (2)->layers)
            EXPECT_FLOAT_EQ (sample->pan, pan);
    }
    // A pad without samples only stores its pan.
    r.select (3);
    s.panParam->setVal (0.75f, obsValueChanged);
    EXPECT_EQ (r.pad (3).pan, 0.75f);
}

TEST (SamplerReactions, LayerSettingsReachTheSelectedLayer)
{
    Reactions r;
    auto& s = *r.sampler;
    // Bare layers without audio are enough here, since only their stored settings are read. Their
    // level starts at 1.
    r.pad (6).layers.resize (2);
    s.layerVol->setVal (0.3f, obsValueChanged);   // no layer selected yet
    EXPECT_EQ (r.pad (6).layers[1].level, 1.0f);
    r.select (6);
    s.selectedLayer = 1;
    s.layerVol->setVal (0.5f, obsValueChanged);
    EXPECT_EQ (r.pad (6).layers[1].level, 0.5f);
    // Levels above 1 are kept as they are, not limited to full scale.
    s.layerVol->setVal (1.5f, obsValueChanged);
    EXPECT_EQ (r.pad (6).layers[1].level, 1.5f);
    s.layerCoarse->setVal (-5.0f, obsValueChanged);
    EXPECT_EQ (r.pad (6).layers[1].layerCoarse, -5);
    s.layerFine->setVal (30.0f, obsLayerFollowed);   // after MIDI follow: only the parameter changes
    EXPECT_EQ (r.pad (6).layers[1].layerFine, 0);
    EXPECT_EQ (r.pad (6).layers[0].level, 1.0f);
    // With two layers the valid indices are 0 and 1, so 2 must be ignored rather than written past
    // the end of the vector.
    s.selectedLayer = 2;   // past the layers
    s.layerVol->setVal (0.7f, obsValueChanged);
    EXPECT_EQ (r.pad (6).layers[1].level, 1.5f);
}

// Mute and solo, by the states pads are set to, with the gains of their sounding voices.
TEST (SamplerReactions, MuteAndSolo)
{
    Reactions r;
    auto& s = *r.sampler;
    auto& a = r.pad (0);
    auto& b = r.pad (1);
    a.addSample (r.path);
    b.addSample (r.path);
    r.note (0, 100);
    r.note (1, 100);
    s.tick (64);
    auto* voice = r.voicesOf (0).at (0);
    // The starting gain is the reference for the whole test: each unmute has to bring back exactly
    // this value.
    const float gain = voice->gain;
    ASSERT_GT (gain, 0.0f);
    // Counts the pairs (0, 1) logged under one time. Only the first count entries of the log and
    // of each group are read; what lies behind them is not current.
    auto loggedOffs = [&s] (int32_t time) {
        int n = 0;
        for (int g = 0; g < s.noteLog.count; ++g)
            if (s.noteLog.groups[(size_t) g].time == time)
                for (int k = 0; k < s.noteLog.groups[(size_t) g].count; ++k)
                    n += s.noteLog.groups[(size_t) g].pairs[(size_t) k] == std::make_pair (0, 1) ? 1 : 0;
        return n;
    };
    // Nothing is logged at this time beforehand, so the 1 seen after the mute comes from the mute
    // itself.
    ASSERT_EQ (loggedOffs ((int32_t) voice->startDelay), 0);
    auto setState = [&] (MmPadParam& p, int state) {
        // Setting the entry a pad shows notifies nobody: the repeat is told by hand.
        if (p.getUnmodulatedVal() == p.valueOfIndex (state))
            p.notify (obsValueChanged);
        else
            p.setVal (p.valueOfIndex (state), obsValueChanged);
        // Gains of sounding voices change when the requests are applied, so each state is followed
        // through before anything is checked.
        s.applyVoiceRequests();
    };
    auto muted = [&] {
        std::vector<int> out;
        for (int i = 0; i < MmSampler::kPads; ++i)
            if (r.pad (i).muted != 0)
                out.push_back (i);
        return out;
    };

    setState (a, MmPadParam::mute);
    EXPECT_EQ (a.muted, 1);
    EXPECT_EQ (voice->gain, 0.0f);
    EXPECT_EQ (voice->savedGain, gain);
    EXPECT_EQ (loggedOffs ((int32_t) voice->startDelay), 1);
    // A repeated mute must not save the gain again: it would store the current 0, and the unmute
    // would then restore silence.
    setState (a, MmPadParam::mute);   // already muted
    EXPECT_EQ (voice->savedGain, gain);
    EXPECT_EQ (loggedOffs ((int32_t) voice->startDelay), 1);
    setState (a, MmPadParam::muteOff);
    EXPECT_EQ (a.muted, 0);
    EXPECT_EQ (voice->gain, gain);
    setState (a, MmPadParam::muteOff);   // not muted: nothing
    EXPECT_EQ (voice->gain, gain);

    setState (a, MmPadParam::soloOn);
    setState (b, MmPadParam::soloOn);
    EXPECT_TRUE (a.soloed && b.soloed);
    // The pads other than the two soloed ones are muted: 128 - 2 = 126.
    EXPECT_EQ (muted().size(), 126u);
    EXPECT_EQ (r.pad (2).muted, 1);
    // While b is still soloed, ending a's solo neither mutes a nor frees the others. Only the end
    // of the last solo clears the mutes.
    setState (a, MmPadParam::soloOff);
    EXPECT_FALSE (a.soloed);
    EXPECT_EQ (muted().size(), 126u);
    EXPECT_EQ (a.muted, 0);
    setState (b, MmPadParam::soloOff);
    EXPECT_TRUE (muted().empty());
    EXPECT_EQ (voice->gain, gain);
}

TEST (SamplerReactions, FollowGroupsAndReset)
{
    Reactions r;
    auto& s = *r.sampler;
    // Two pads far apart show the selected entry, so that switching follow on can be seen to keep
    // it and switching it off to clear it.
    for (int i : { 3, 90 })
        r.pad (i).setEnumVal (MmPadParam::selected, obsValueChanged);
    s.midiFollow->setEnumVal (1, obsValueChanged);
    EXPECT_TRUE (s.midiFollowOn);
    EXPECT_EQ (s.pads[3]->indexOfValue (s.pads[3]->getUnmodulatedVal()), MmPadParam::selected);
    s.midiFollow->setEnumVal (0, obsValueChanged);
    EXPECT_FALSE (s.midiFollowOn);
    for (auto* pad : s.pads)
        ASSERT_EQ (pad->indexOfValue (pad->getUnmodulatedVal()), MmPadParam::off);

    auto entry = [] (EnumParam* p) { return p->indexOfValue (p->getUnmodulatedVal()); };
    r.pad (16).addSample (r.path);
    // Groups cover 16 pads each: pad 16 falls in group 16 / 16 = 1 and pad 127 in group 127 / 16 =
    // 7, while group 0 stays dark.
    EXPECT_EQ (entry (s.groupIds[1]), 1);
    EXPECT_EQ (entry (s.groupIds[0]), 0);
    r.pad (127).addSample (r.path);
    EXPECT_EQ (entry (s.groupIds[7]), 1);

    s.resetParam->setEnumVal (1, obsValueChanged);   // "Enabled": nothing
    EXPECT_EQ (r.pad (16).layers.size(), 1u);
    // Set by hand so that the reset has a mute to clear besides the layers and names.
    r.pad (16).muted = 1;
    // Entry 2 carries out the reset, and the parameter then returns to entry 0 by itself, ready to
    // be used again.
    s.resetParam->setEnumVal (2, obsValueChanged);
    EXPECT_EQ (entry (s.resetParam), 0);
    for (auto* pad : s.pads)
    {
        ASSERT_TRUE (pad->layers.empty());
        ASSERT_TRUE (pad->padName.empty());
        ASSERT_EQ (pad->muted, 0);
    }
    for (auto* group : s.groupIds)
        EXPECT_EQ (entry (group), 0);
    EXPECT_EQ (r.layeredOf (16), nullptr);
}

// Host automation and notes arrive on the audio thread: the reaction waits for the module's next
// background pass, and keeping it allocates nothing.
TEST (SamplerReactions, ChangesFromAnotherThreadWaitForTheBackgroundPass)
{
    Reactions r;
    auto& s = *r.sampler;
    r.pad (5).addSample (r.path);
    s.selectedPad = 5;
    // Starts at -1, a value the counter would not give, so a thread that never got to its last
    // line cannot pass as zero allocations.
    int allocations = -1;
    std::thread audio ([&] {
        const allocation::Counter counter;
        s.resetParam->setVal (1.0f, obsValueChanged);
        s.tuning->notify (obsValueChanged);   // "Just"
        s.attackParam->setVal (0.75f, obsValueChanged);
        r.note (5, 100);
        // Taken after the last change, inside the thread and while the counter is still alive; the
        // join below makes it readable here.
        allocations = counter.allocations();
    });
    audio.join();
    EXPECT_EQ (allocations, 0);
    // Between the thread's end and the background pass the old state still stands: the layer is
    // there, the attack is unchanged and no tuning is loaded.
    EXPECT_EQ (r.pad (5).layers.size(), 1u);
    EXPECT_NE (r.pad (5).attackMs, 750.0f);
    EXPECT_FALSE (s.dTuneLoaded);

    // Run on the test's own thread, this pass carries out what was kept: the reset empties pad 5,
    // and its attack still ends at 0.75 s, or 750 ms.
    s.backgroundTasks();
    EXPECT_TRUE (r.pad (5).layers.empty());
    EXPECT_EQ (r.pad (5).attackMs, 750.0f);
    EXPECT_TRUE (s.dTuneLoaded);
    EXPECT_EQ (s.resetParam->indexOfValue (s.resetParam->getUnmodulatedVal()), 0);
}
} // namespace
