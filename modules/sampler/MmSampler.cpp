/*
 * Sets up a pad sampler with its parameters, voice pool and outputs, converts parameter values to
 * display text and back, and keeps its read-outs current. The constructor builds the parameters
 * before the voices and loads samples last; the destructor detaches from observers, MIDI and clock
 * before it releases voices, library and pads. Requests such as killPad and updateParams only set
 * atomic flags, and backgroundTasks picks up the refresh and pad-follow requests and does the
 * slower work. Voices hold a layered sample until clear() or their destructor lets it go, and
 * LayeredSample::collectReleased is called after that.
 */
#include "modules/sampler/MmSampler.h"

#include "framework/graph/CompoundModule.h"
#include "modules/Filt.h"
#include "modules/FilterSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

//==============================================================================
void PadWaveForm::copyDataTo (PadWaveForm& target) const
{
    // A target of another display size is left wholly untouched, so the caller has to match count
    // first, as copySettingsFrom does.
    if (count != target.count)
        return;
    // A channel is copied only when both sides already have data in it: an empty target channel
    // stays empty, and an empty source channel never wipes the target.
    for (int c = 0; c < 2; ++c)
        if (! first[c].empty() && ! target.first[c].empty())
            target.first[c] = first[c];
    target.hasSecond = hasSecond;
    std::copy (std::begin (values), std::end (values), std::begin (target.values));
    target.name = name;
    target.last = last;
    if (hasSecond)
        for (int c = 0; c < 2; ++c)
            if (! second[c].empty() && ! target.second[c].empty())
                target.second[c] = second[c];
}

//==============================================================================
const char* const MmPadParam::kStates[7] = { "OFF", "ON", "SEL", "MUTE", "SOLO_ON", "SOLO_OFF", "MUTE_OFF" };

// The pad's name counts from 1 while note counts from 0, and bank16 groups pads by sixteen: index
// 37 gives "Pad 38", note 37 and bank16 2.
MmPadParam::MmPadParam (MmSampler* module, int index)
    : EnumParam (module, "Pad " + juce::String (index + 1), kStates, 7), note (index), owner (module), bank16 (index / 16),
      indexCopies { index, index }
{
    // Both wave forms exist from construction on, because copySettingsFrom dereferences them
    // without a null test.
    waveForms[0] = std::make_unique<PadWaveForm>();
    waveForms[1] = std::make_unique<PadWaveForm>();
}

// Makes a pad that belongs to no module; copySettingsFrom can then give it the note and owner of
// the pad it copies.
MmPadParam::MmPadParam() : EnumParam (nullptr, "Pad", kStates, 7)
{
    waveForms[0] = std::make_unique<PadWaveForm>();
    waveForms[1] = std::make_unique<PadWaveForm>();
}

// Copies member by member and leaves the EnumParam base alone, so the parameter's own value and
// observers do not follow. A new pad setting has to be added here by hand or copies will lack it.
void MmPadParam::copySettingsFrom (const MmPadParam& o)
{
    note = o.note;
    owner = o.owner;
    padName = o.padName;
    layers = o.layers;
    direction = o.direction;
    muted = o.muted;
    soloed = o.soloed;
    coarseRounded = o.coarseRounded;
    coarse = o.coarse;
    fine = o.fine;
    volume = o.volume;
    pan = o.pan;
    muteGroup = o.muteGroup;
    previousMuteGroup = o.previousMuteGroup;
    trigger = o.trigger;
    output = o.output;
    savedOutput = o.savedOutput;
    attackMs = o.attackMs;
    releaseMs = o.releaseMs;
    attackMod = o.attackMod;
    ampMod = o.ampMod;
    filterModeIndex = o.filterModeIndex;
    filterModeValue = o.filterModeValue;
    cutoff = o.cutoff;
    filterQ = o.filterQ;
    filterVel = o.filterVel;
    fullLevel = o.fullLevel;
    loadRequests = o.loadRequests;
    bank16 = o.bank16;
    indexCopies[0] = o.indexCopies[0];
    indexCopies[1] = o.indexCopies[1];
    for (int k = 0; k < 2; ++k)
    {
        if (waveForms[k]->count != o.waveForms[k]->count)
        {
            // The copy takes the played pad's display size first, so the data follows.
            waveForms[k]->count = o.waveForms[k]->count;
            for (int c = 0; c < 2; ++c)
            {
                // Zero-filling to the source's lengths makes the same channels non-empty here as
                // in the source, which copyDataTo requires before it copies a channel.
                waveForms[k]->first[c].assign (o.waveForms[k]->first[c].size(), 0.0f);
                waveForms[k]->second[c].assign (o.waveForms[k]->second[c].size(), 0.0f);
            }
        }
        o.waveForms[k]->copyDataTo (*waveForms[k]);
    }
    copiedFlag = o.copiedFlag;
    inMultiSelection = o.inMultiSelection;
}

//==============================================================================
MmPlayingNote::MmPlayingNote (float rate)
    : hostRate (rate), bufferLeft (new float[kFrames]()), bufferRight (new float[kFrames]())
{
    // One filter per mode is built up front, with its index equal to the FiltMode value, so
    // changing mode on a voice needs no new filter.
    for (int mode = 0; mode < 3; ++mode)
        filters[(size_t) mode] = std::make_unique<Filt> (new FiltBuilder (rate, 2, FiltType::chebyshev1, (FiltMode) mode, 2));
}

MmPlayingNote::~MmPlayingNote()
{
    if (layeredSample != nullptr)
        layeredSample->letGo();
}

// Returns the voice to its idle values for reuse. The sample is let go first and its pointer
// nulled, so a later clear() or the destructor cannot let go of it a second time.
void MmPlayingNote::clear()
{
    if (layeredSample != nullptr)
        layeredSample->letGo();
    layeredSample = nullptr;
    gain = savedGain = 0.0f;
    startDelay = 0;
    releaseStep = 0.0f;
    padIndex = 0;
    channel = 1;
    velocity = 0;
    state.store (sustain, std::memory_order_relaxed);
    position = 0.0;
    loopPass = LoopPass::once;
    level = 0.0f;
    tune = 1.0f;
    filterModeIndex = 0;
    filterVel = 0.0f;
    sample = nullptr;
    rate = 1.0f;
    hasData = false;
    output = 0;
    cutoff = filterQ = 0.0f;
    filterDirty.store (false, std::memory_order_relaxed);
    // The envelope rests at full level with no step, so a voice that is given no attack plays at
    // its full gain at once.
    attackLevel = 1.0f;
    attackStep = 0.0f;
    releaseLevel = 1.0f;
}

// Spreads the fall to zero over the given number of samples. A voice still in its attack falls
// from the level it has reached, which avoids a jump: at attackLevel 0.5 and 100 samples the step
// is 0.005. A length of 0 or less counts as 1, which also prevents a division by zero.
void MmPlayingNote::startRelease (int samples)
{
    const float start = state.load (std::memory_order_relaxed) == attack ? attackLevel : 1.0f;
    releaseStep = start / (float) std::max (1, samples);
    releaseLevel = start;
    state.store (release, std::memory_order_relaxed);
}

//==============================================================================
void PadNoteEvents::add (const PadNoteEvent& e)
{
    // The same pad with the same noteOff value is kept once, but a note-on and a note-off for one
    // pad are separate entries. When all kPairs places are taken, further events are dropped.
    for (int k = 0; k < count; ++k)
        if (pairs[(size_t) k].first == e.pad && pairs[(size_t) k].second == e.noteOff)
            return;
    if (count < kPairs)
        pairs[(size_t) count++] = { e.pad, e.noteOff };
}

// Gathers events by time stamp, so those at the same time share one group. Groups stay in order of
// arrival and are not sorted by time.
void PadNoteEventContainer::add (const PadNoteEvent& e)
{
    bool found = false;
    // At most one group can match, since a new one is opened only when no existing group has that
    // time.
    for (int k = 0; k < count; ++k)
        if (groups[(size_t) k].time == e.time)
        {
            groups[(size_t) k].add (e);
            found = true;
        }
    if (! found && count < kGroups)
    {
        auto& group = groups[(size_t) count++];
        group.time = e.time;
        // A group appends at its count, so starting from 0 keeps pairs left in a reused slot from
        // showing up.
        group.count = 0;
        group.add (e);
    }
}

//==============================================================================
MmVolParam::MmVolParam (MmSampler* module, const juce::String& name, float defaultValue)
    : ADspParam (module, name, 0.0f, 2.0f, defaultValue, false, false)
{
    className = "MmVolParam";
}

// The base class is given obsValueChanged whatever reason the caller passed.
void MmVolParam::setVal (float v, ObsReason) { ADspParam::setVal (v, obsValueChanged); }

juce::String MmVolParam::convertNormValToDispVal (float v, bool)
{
    // Zero has no finite decibel value and gets a word instead.
    if (v == 0.0f)
        return "MUTE";
    // The gain becomes 20 log10 decibels, with one decimal within 10 dB of unity and none beyond:
    // 2.0 shows "6.0 dB" and 0.25 shows "-12 dB". The floor keeps the logarithm finite.
    const float d = 20.0f * std::log10 (std::max (v, 1.0e-24f));
    char text[32];
    std::snprintf (text, sizeof (text), d < -10.0f || d > 10.0f ? "%.0f dB" : "%.1f dB", (double) d);
    return text;
}

// Inverts the decibel formula from the number at the start of the text. The display is rounded, so
// a round trip is not exact: 2.0 shows as "6.0 dB" and reads back as about 1.995.
float MmVolParam::convertDispValToNormVal (const juce::String& text)
{
    return std::pow (10.0f, 0.05f * (float) text.getDoubleValue());
}

MmPanParam::MmPanParam (MmSampler* module, const juce::String& name, float defaultValue)
    : ADspParam (module, name, 0.0f, 1.0f, defaultValue, false, false)
{
    className = "MmPanParam";
}

juce::String MmPanParam::convertNormValToDispVal (float v, bool)
{
    // This band covers the values less than half a unit from the centre, which would otherwise be
    // printed as "L 0" or "R 0".
    if (v > 0.4975f && v < 0.5025f)
        return "CR";
    char text[32];
    if (v >= 0.5f)
        std::snprintf (text, sizeof (text), "R %.0f", (double) (v * 200.0f - 100.0f));
    else
        std::snprintf (text, sizeof (text), "L %.0f", (double) (100.0f - v * 200.0f));
    return text;
}

// Reads a side letter and an amount from 0 to 100: "L 50" gives 0.25, "R 50" gives 0.75, and "R
// 150" is held at 1.0. Text without a side letter, "CR" and empty text included, means the centre.
float MmPanParam::convertDispValToNormVal (const juce::String& text)
{
    const auto first = text.isEmpty() ? 0 : text[0];
    if (first != 'L' && first != 'l' && first != 'R' && first != 'r')
        return 0.5f;
    const float n = std::clamp ((float) text.substring (1).trim().getDoubleValue(), 0.0f, 100.0f);
    return first == 'L' || first == 'l' ? 0.5f - 0.005f * n : 0.5f + 0.005f * n;
}

juce::String MmEnvelopeTimeParam::convertNormValToDispVal (float v, bool)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.0f ms", (double) (v * MmSampler::kEnvelopeControlMs));
    return text;
}

// Takes milliseconds as a share of kEnvelopeControlMs; negative times become 0 and times beyond
// that span become 1.
float MmEnvelopeTimeParam::convertDispValToNormVal (const juce::String& text)
{
    return std::clamp ((float) text.getDoubleValue() / MmSampler::kEnvelopeControlMs, 0.0f, 1.0f);
}

MmADspParam::MmADspParam (ADspModule* owner, const juce::String& name, float min, float max, float defaultValue, bool smoothable)
    : ADspParam (owner, name, min, max, defaultValue, false, smoothable)
{
    className = "MmADspParam";
}

GAOneStringParam::GAOneStringParam (ADspModule* owner, const juce::String& name, const juce::String& text)
    : StringParam (owner, name, text, false)
{
}

//==============================================================================
MmSampler::MmSampler (const juce::String& moduleName, double rate, CompoundModule* p)
    : ADspModule (kModuleId, moduleName, rate, p)
{
    className = "MmSampler";
    // The root may be null: the library then gets no file pool, no MIDI registration takes place
    // and the rate argument serves as the host rate.
    auto* root = getRoot();
    library = std::make_unique<SampleLibrary> (root != nullptr ? root->filePool : nullptr);
    if (root != nullptr)
        root->addMidiReceiveModule (this);
    for (int k = 0; k < kOutputs; ++k)
    {
        outputs[(size_t) k] = new OutputPinS (this, "Out " + juce::String (k + 1), false);
        addOutputS (outputs[(size_t) k]);
    }
    buildParameters();
    filtermodules::joinSlowClock (this);

    const float hostRate = (float) (root != nullptr ? root->sampleRate : rate);
    voicePool.reserve (kVoicePool);
    for (int k = 0; k < kVoicePool; ++k)
        voicePool.push_back (std::make_unique<MmPlayingNote> (hostRate));
    // Filled backwards, so the last entry of the free list is the first voice of the pool.
    for (auto it = voicePool.rbegin(); it != voicePool.rend(); ++it)
        freeList.push_back (it->get());
    // Each list has room for the entire pool, so moving voices between them does not reallocate as
    // long as no voice is listed twice.
    activeVoices.reserve (kVoicePool);
    pendingVoices.reserve (kVoicePool);
    finishedVoices.reserve (kVoicePool);

    // The set pads load into exists before any note looks for it.
    library->defaultSet();
    sampleRoot = defaultSampleRoot();
    loadPipeSamples (true);
}

// The order matters: observers, MIDI and clock are detached first so that none of them calls into
// a half-destroyed sampler, then the sample holders go, and the pads last.
MmSampler::~MmSampler()
{
    for (auto* pad : pads)
        pad->removeObs (this);
    for (auto* param : params)
        param->removeObs (this);
    if (auto* root = getRoot())
        root->midiReceivers.remove (this);
    filtermodules::leaveClock (this);
    // The voices are members and outlive this body, so they are cleared here; their own
    // destructors would let go of samples only after collectReleased has run.
    for (auto& voice : voicePool)
        voice->clear();
    library.reset();
    LayeredSample::collectReleased();
    // The pads were never passed to addParam, so they are deleted here separately from the params
    // list.
    for (auto* pad : pads)
        delete pad;
}

void MmSampler::buildParameters()
{
    // Registers the sampler as observer and hands the pointer back, so a parameter can be created,
    // stored and added in one line. Parameters added without it are not observed by this module.
    auto observed = [this] (ADspParam* p) {
        p->addObs (this);
        return p;
    };
    auto onOff = juce::StringArray { "OFF", "ON" };

    addParam (pitch = new IntegerParam (this, "Pitch", -100, 100, 0, true));
    addParam (new ADspParam (this, "Decay", -64, 0, -32, false, false));
    addParam (velocityParam = new ADspParam (this, "Velocity", -64, 64, 0, false, false));
    addParam (new ADspParam (this, "Master", -60, 0, 0, false, true));
    for (int i = 0; i < kPads; ++i)
    {
        pads.push_back (new MmPadParam (this, i));
        pads.back()->addObs (this);
    }
    addParam (observed (midiFollow = new EnumParam (this, "MidiFollow", onOff)));
    for (int g = 0; g < 8; ++g)
        addParam (groupIds[(size_t) g] = new EnumParam (this, "Group ID " + juce::String (g + 1), onOff));
    addParam (kitName = new GAOneStringParam (this, "Kitname", ""));
    addParam (padsText = new GAOneStringParam (this, "Pads", "0"));
    addParam (samplesText = new GAOneStringParam (this, "Samples", "0"));
    addParam (sizeText = new GAOneStringParam (this, "Size", "0.0 MB"));
    addParam (polyphonyText = new GAOneStringParam (this, "Polyphony", "0"));
    addParam (observed (freq = new MmFreqParam (this, "Freq", 20, 1000, false)));
    addParam (observed (filterMode = new MmEnumParam (this, "Filter Mode", juce::StringArray { "OFF", "LP", "HP", "BP" })));
    addParam (observed (filterQ = new MmADspParam (this, "Filter Q", 0.5f, 10.0f, 0.5f, true)));
    addParam (observed (filterVel = new MmPercentParam (this, "Filter Vel", 0)));
    addParam (observed (directionParam = new MmWaveDirection (this, "Direction", juce::StringArray { "Fwd", "Rev" })));
    addParam (observed (coarseParam = new MmIntegerParam (this, "Coarse", -12, 12, 0, false)));
    addParam (observed (fineParam = new MmIntegerParam (this, "Fine", -100, 100, 0, false)));
    addParam (observed (muteGroupParam = new EnumParam (this, "Mute Group", juce::StringArray { "OFF", "1", "2", "3", "4", "5", "6", "7", "8" })));
    addParam (observed (triggerParam = new EnumParam (this, "Trigger", juce::StringArray { "One Shot", "Key Hold" })));
    juce::StringArray outputNames;
    for (int k = 1; k <= kOutputs; ++k)
        outputNames.add ("ST" + juce::String (k));
    addParam (observed (outputParam = new EnumParam (this, "Output", outputNames)));
    addParam (observed (volumeParam = new MmVolParam (this, "Volume", 0)));
    addParam (observed (panParam = new MmPanParam (this, "Pan", 0)));
    addParam (observed (attackParam = new MmEnvelopeTimeParam (this, "Attack", 0)));
    addParam (observed (releaseParam = new MmEnvelopeTimeParam (this, "Release", 0)));
    addParam (observed (ampModParam = new MmPercentParam (this, "Amp Mod", 0)));
    addParam (observed (attackModParam = new MmPercentParam (this, "Attack Mod", 0)));
    addParam (observed (layerVol = new MmHSdliderVolumeParam (this, "Layer Vol", 1.0f)));
    addParam (observed (layerCoarse = new MmIntegerParam (this, "Layer Coarse", -12, 12, 0, false)));
    addParam (observed (layerFine = new MmIntegerParam (this, "Layer Fine", -100, 100, 0, false)));
    addParam (observed (fullLevelParam = new EnumParam (this, "Full Level", onOff)));
    addParam (new ADspParam (this, "Contrast", 0, 1, 0.5f, false, true));
    addParam (observed (resetParam = new MmResetParam (this, "Reset", juce::StringArray { "OFF", "Enabled", "ON" })));
    addParam (new MmMidiExport (this, "MIDI Export", onOff));
    addParam (observed (soloAttack = new ADspParam (this, "Solo Attack", 0, 50, 4, false, true)));
    addParam (observed (soloDecay = new ADspParam (this, "Solo Decay", 0, 50, 4, false, true)));
    addParam (observed (tuning = new EnumParam (this, "Tuning", juce::StringArray { "Just", "Equal" })));
}

//==============================================================================
void MmSampler::reset() { resetRequested.store (true, std::memory_order_release); }

// Only records the request. The pad's own flag is written before killPending is stored with
// release order, so a thread that reads killPending with acquire order also sees which pad was
// meant.
void MmSampler::killPad (int pad)
{
    if (pad < 0 || pad >= kPads)
        return;
    killRequests[(size_t) pad].store (1, std::memory_order_relaxed);
    killPending.store (true, std::memory_order_release);
}

// Requests a display refresh roughly once per second of audio. At a rate of 44100, a counter of
// 44000 plus 512 passed samples gives 44512, which exceeds the rate, so the counter restarts at 0
// and refreshDue is set; the excess is not carried over.
void MmSampler::updateParams (int n)
{
    if (library == nullptr)
        return;
    // The parameter clock calls every thousand samples or so with the last block's count: the
    // samples that passed are the ones the ticks counted since (n itself for a call between ticks).
    const uint32_t passed = std::max ((uint32_t) std::max (n, 0), tickedSamples.exchange (0, std::memory_order_relaxed));
    const uint32_t counted = updateCounter + passed;
    if ((double) counted <= sampleRate)
    {
        updateCounter = counted;
        return;
    }
    updateCounter = 0;
    refreshDue.store (true, std::memory_order_release);
}

// Replays the held-back parameter changes first, so the collection and the displays below work on
// the state they leave. Polyphony is checked on each call, the costlier totals only after
// updateParams has asked for them.
void MmSampler::backgroundTasks()
{
    lateChanges.replay ([this] (Observable* s, ObsReason r) { react (s, r); });
    LayeredSample::collectReleased();
    updatePolyphony();
    if (refreshDue.exchange (false, std::memory_order_acq_rel))
        refreshDisplays();
    // One integer carries both arguments, the pad above the low byte: 9316 is 36 x 256 + 100 and
    // calls followPad (36, 100). The exchange puts back -1, meaning no request, so each one is
    // followed once.
    const int32_t follow = followRequest.exchange (-1, std::memory_order_acq_rel);
    if (follow >= 0)
        followPad (follow >> 8, follow & 0xFF);
}

// Recomputes the totals but writes a text only when its number differs from the one last shown.
void MmSampler::refreshDisplays()
{
    // The size in bytes is counted in 64 bits: a large kit passes 4 GB of frames x 8.
    uint64_t total = 0;
    for (auto& set : library->sets)
        for (int64_t key = 0; key < kPads; ++key)
            if (auto* layered = set->getLayeredSample ((long) key))
                for (auto& layer : layered->layers)
                    if (layer->sampleData != nullptr)
                        total += (uint64_t) layer->sampleData->length * 8u;
    // Whole kilobytes are taken in integers before the float division: 441000 frames are 3528000
    // bytes, 3445 KB, and show as "3.4 MB".
    const float mb = (float) (total / 1024) / 1024.0f;
    if (mb != shownSizeMb)
    {
        shownSizeMb = mb;
        char text[32];
        std::snprintf (text, sizeof (text), "%.1f MB", (double) mb);
        sizeText->setValueX (text, false);
    }
    int padCount = 0, layerCount = 0;
    for (auto* pad : pads)
    {
        // A pad counts once if it has at least one layer, while the samples figure adds up all
        // layers.
        padCount += pad->layers.empty() ? 0 : 1;
        layerCount += (int) pad->layers.size();
    }
    if (padCount != shownPadCount)
    {
        shownPadCount = padCount;
        padsText->setValueX (juce::String (padCount), false);
    }
    if (layerCount != shownLayerCount)
    {
        shownLayerCount = layerCount;
        samplesText->setValueX (juce::String (layerCount), false);
    }
}

void MmSampler::updatePolyphony()
{
    const int count = storedPolyphony.load (std::memory_order_acquire);
    if (count != shownPolyphony)
    {
        shownPolyphony = count;
        polyphonyText->setValueX (juce::String (count), false);
    }
}

// Notifies every pad, selected or not, before anything is cleared, so observers can still read the
// old selection and its marks. With nothing selected no notification is sent.
void MmSampler::destroyMultiSelection()
{
    if (multiSelection.empty())
        return;
    for (auto* pad : pads)
        pad->notify (obsMultiSelectionCleared);
    for (auto* pad : multiSelection)
        pad->inMultiSelection = 0;
    multiSelection.clear();
    multiSelectionCopies.clear();
}
