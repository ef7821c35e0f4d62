// The pad sampler's MIDI input: notes start, release and choke voices; MIDI follow.
#include "framework/graph/CompoundModule.h"
#include "modules/Filt.h"
#include "modules/sampler/MmSampler.h"

#include <algorithm>
#include <cmath>

// Turns note-ons and note-offs into voice starts and releases on the pads set to that note.
// processMidiMessage passes each matching pad to handlePad, which ends or chokes old voices
// through releaseVoices before it starts a new one through startVoice. startVoice fills a voice
// from the pool and queues it in pendingVoices, and tick later moves it to activeVoices and
// renders it. For MIDI follow, handlePad only stores a packed pad and velocity in followRequest;
// selecting the pad and setting the controls is the work of followPad.
bool MmSampler::processMidiMessage (uint8_t status, uint8_t data1, uint8_t data2, uint32_t position, bool)
{
    const int kind = status & 0xF0;
    if (kind != 0x80 && kind != 0x90)
        return false;
    // A note-on with velocity 0 is a note-off in MIDI, so both kinds become velocity 0 and the
    // code below tests only that. Status 0x93 gives kind 0x90 and channel 4.
    const int velocity = kind == 0x80 ? 0 : data2 & 0x7F;
    const int channel = (status & 0x0F) + 1;
    const int note = data1 & 0x7F;
    // While the message thread changes pads' layers, notes start nothing (see LayerEdit); note-offs
    // read no layer and always end their voices.
    startingNotes.store (true, std::memory_order_seq_cst);
    // The flag is stored before this load, both sequentially consistent, so the load cannot move
    // ahead of the store. With a weaker order this thread could see steady layers while its own
    // flag is not yet visible to the other thread.
    const bool layersSteady = ! layersChanging.load (std::memory_order_seq_cst);
    if (layersSteady || velocity == 0)
        for (int i = 0; i < kPads; ++i)
            if (pads[(size_t) i]->note == note)
                handlePad (i, channel, velocity, position, layersSteady);
    // Cleared only after the loop, because handlePad reads the pads' layers until it returns.
    startingNotes.store (false, std::memory_order_seq_cst);
    return true;
}

void MmSampler::releaseVoices (int pad, float releaseMs, bool wholeGroup)
{
    const int samples = releaseSamples (releaseMs);
    const int group = pads[(size_t) pad]->muteGroup;
    // Pending voices count too: a note-off can arrive before tick has moved its note to the active
    // list.
    for (auto* list : { &activeVoices, &pendingVoices })
        for (auto* v : *list)
        {
            // A voice already releasing keeps the release it has, and a finished one only waits to
            // be recycled.
            if (v->state.load (std::memory_order_relaxed) == MmPlayingNote::release
                || v->state.load (std::memory_order_relaxed) == MmPlayingNote::finished)
                continue;
            const bool match = wholeGroup ? v->padIndex >= 0 && v->padIndex < kPads && pads[(size_t) v->padIndex]->muteGroup == group
                                          : v->padIndex == pad;
            if (match)
                v->startRelease (samples);
        }
}

void MmSampler::handlePad (int i, int channel, int velocity, uint32_t position, bool layersSteady)
{
    auto& pad = *pads[(size_t) i];
    if (pad.muted != 0)
        return;
    if (velocity == 0 && pad.trigger == MmPadParam::keyHold)
        releaseVoices (i, pad.releaseMs, false);
    // The choke must come before startVoice: the new voice has the same mute group and would be
    // released with the others. The group's voices fade over this pad's release time, not their
    // own.
    if (velocity > 0 && pad.muteGroup >= 1 && pad.muteGroup <= 8)
        releaseVoices (i, pad.releaseMs, true);

    bool started = false;
    if (velocity > 0 && layersSteady)
    {
        // Stands in when no layer's range holds the velocity, so the pad still plays, with a
        // default layer's level and tuning. Where ranges overlap, the first match wins.
        static const MmSample defaultLayer;
        const MmSample* layer = &defaultLayer;
        for (const auto& l : pad.layers)
            if (l.lowVelocity <= velocity && velocity <= l.highVelocity)
            {
                layer = &l;
                break;
            }
        // Raised only after the layer is chosen: a note of velocity 40 on a full-level pad uses
        // the layer for 40 but sounds at 127.
        if (pad.fullLevel)
            velocity = 127;
        // The pitch value counts in cents: 1200 doubles the playback speed and -1200 halves it.
        const float pitchFactor = std::exp2 (pitch->getModulatedVal (0) / 1200.0f);
        (void) velocityParam->getModulatedVal (0);
        if (library != nullptr)
            if (auto* set = library->getSampleSet (channel))
                if (set->getLayeredSample (i) != nullptr)
                {
                    startVoice (i, channel, velocity, *layer, pitchFactor, position);
                    started = true;
                }
        // Of the pads a note plays, the last one with a sound to follow is followed.
        if (midiFollowOn && pad.followedLayer (velocity) >= 0)
            followRequest.store ((i << 8) | velocity, std::memory_order_release);
    }

    pad.setEnumVal (velocity > 0 ? MmPadParam::on : MmPadParam::off, obsPadNote);
    noteLog.add ({ i, velocity == 0 ? 1 : 0, started && pad.muteGroup == 3 ? 22050 : (int32_t) position });
}

void MmSampler::startVoice (int i, int channel, int velocity, const MmSample& layer, float pitchFactor, uint32_t position)
{
    auto& pad = *pads[(size_t) i];
    auto* set = library->getSampleSet (channel);
    // The sample is held before a voice is taken, so a pad without one never costs a sounding
    // voice its place. Once held, it must be let go on each path that does not give it to a voice.
    auto* layered = set != nullptr ? set->holdLayeredSample (i) : nullptr;
    if (layered == nullptr)
        return;
    auto* v = takeVoice();
    if (v == nullptr)
    {
        layered->letGo();
        return;
    }
    // At least 1, since the tuning below divides by it.
    const int64_t libraryRate = std::max (1, library->librarySampleRate);
    v->startDelay = pad.muteGroup == 3 ? 22050 : (int64_t) position;
    v->padIndex = i;
    v->channel = channel;
    // The voice reads its sample at the note's own velocity (127 for a full-level pad).
    v->velocity = std::clamp (velocity, 0, 127);
    v->state.store (MmPlayingNote::sustain, std::memory_order_relaxed);
    v->position = 0.0;
    // A Key Hold note loops until its note-off; a One Shot plays its sample once.
    const bool holds = pad.trigger == MmPadParam::keyHold;
    v->loopPass = holds ? LoopPass::firstPass : LoopPass::once;
    v->library = library.get();
    v->samplesPerMs = (int32_t) (libraryRate / 1000);
    v->filterModeIndex = pad.filterModeIndex;
    v->filterVel = pad.filterVel;
    v->output = std::clamp ((int) pad.output, 0, kOutputs - 1);
    auto* root = getRoot();
    v->hostRate = (float) (root != nullptr ? root->sampleRate : sampleRate);
    // These are the values of a voice without an attack: full level from the first sample and no
    // steps. The attack branch below overrides them.
    v->attackLevel = v->releaseLevel = 1.0f;
    v->attackStep = v->releaseStep = 0.0f;
    if (pad.cutoff != 0.0f || pad.filterQ != 0.0f)
    {
        v->cutoff = pad.cutoff;
        v->filterQ = pad.filterQ;
        // No ripple above 0 equals -1, so applyFilterSettings sends the first one even if it
        // matches that of the voice's previous note.
        v->appliedRipple = -1.0f;
        if (auto* filter = v->filterFor (v->filterModeIndex))
            filter->restart (v->hostRate);
        v->filterDirty.store (true, std::memory_order_release);
    }
    v->layeredSample = layered;
    // Pad and layer tuning join the pitch and the layered sample's ratio.
    const double semitones = pad.coarse + layer.layerCoarse + (pad.fine + layer.layerFine) / 100.0;
    // Coarse 1 and fine 50 make 1.5 semitones, a factor of 2^(1.5 / 12), about 1.09.
    v->tune = pitchFactor * layered->pitchRatio * (44100.0f / (float) libraryRate) * (float) std::exp2 (semitones / 12.0);
    // Both gains start equal, so a restore request leaves a voice that was never silenced as it
    // is.
    v->gain = v->savedGain = layer.level * pad.volume;

    // Only the first layer with data and a gain above 0 at this velocity is played. If there is
    // none, no sample is set here, and tick finishes a voice whose sample is null.
    for (auto& candidate : layered->layers)
    {
        auto& s = *candidate;
        if (! s.hasData())
            continue;
        const float g = s.gain * s.velocityTable[(size_t) v->velocity];
        if (g <= 0.0f)
            continue;
        v->sample = &s;
        // ampMod sets how far velocity shapes the level: 1 keeps g and 0 gives velocityMax. With g
        // 0.2, velocityMax 1 and ampMod 0.5 the level is 0.2 + 0.5 * 0.8 = 0.6.
        v->level = pad.ampMod < 1.0f ? g + (1.0f - pad.ampMod) * (s.velocityMax - g) : g;
        // A held note starts at a random point of the first half of what plays before the loop's
        // crossfade point, so repeated notes of a looping sound differ; a One Shot from its start.
        const int r = random.next() % 50;
        const double span = std::max (0.0, (double) s.endFrame - s.crossfadeLength - s.startOffset);
        // With a span of 10000 frames and r at 25, the note starts at frame 2500.
        v->position = holds ? std::trunc (span * 0.01 * r) : 0.0;
        // The attack lasts at least one sample; the release starts at the note-off (Key Hold) or
        // when a mute group chokes the voice.
        if (pad.attackMs > 0.0f)
        {
            // An attack of 10 ms at 44 samples per ms takes 440 steps of 1/440.
            v->attackStep = 1.0f / (float) std::max (1, (int) (pad.attackMs * (float) v->samplesPerMs));
            v->attackLevel = 0.0f;
            v->state.store (MmPlayingNote::attack, std::memory_order_relaxed);
        }
        // A 48000 Hz sample at tune 1 on a 48000 Hz host gives exactly 1, which renderVoice plays
        // without interpolation. The cap bounds how many frames a block has to read.
        v->rate = std::min ((float) s.sampleData->sampleRate * v->tune / v->hostRate, kMaxRate);
        break;
    }
    pendingVoices.push_back (v);
}

void MmSampler::followPad (int i, int velocity)
{
    if (i < 0 || i >= kPads)
        return;
    auto& pad = *pads[(size_t) i];
    if (pad.fullLevel)
        velocity = 127;
    const int layerIndex = pad.followedLayer (velocity);
    if (layerIndex >= 0)
    {
        followingPad = true;
        if (selectedPad != i && pad.inMultiSelection == 0)
        {
            // The selection moves before the controls are set, so that a reaction to them writes
            // pad i's own values back to pad i and not to the pad selected before.
            selectedPad = i;
            currentPad.copySettingsFrom (pad);
            directionParam->setEnumVal (pad.direction, obsValueChanged);
            filterMode->setVal (pad.filterModeValue, obsValueChanged);
            freq->setVal (pad.cutoff, obsValueChanged);
            filterQ->setVal (pad.filterQ, obsValueChanged);
            filterVel->setVal (pad.filterVel, obsValueChanged);
            coarseParam->setVal (pad.coarse, obsValueChanged);
            fineParam->setVal (pad.fine, obsValueChanged);
            muteGroupParam->setEnumVal (pad.muteGroup, obsValueChanged);
            triggerParam->setEnumVal (pad.trigger, obsValueChanged);
            outputParam->setEnumVal (pad.output, obsValueChanged);
            volumeParam->setVal (pad.volume, obsValueChanged);
            panParam->setVal (pad.pan, obsValueChanged);
            // Divides by the factor that reactToSelectedPad multiplies by, so the time survives
            // the round trip through the control.
            attackParam->setVal (pad.attackMs / kEnvelopeControlMs, obsValueChanged);
            releaseParam->setVal (pad.releaseMs / kEnvelopeControlMs, obsValueChanged);
            ampModParam->setVal (pad.ampMod, obsValueChanged);
            attackModParam->setVal (pad.attackMod, obsValueChanged);
        }
        selectedLayer = -1;
        // A pad in a multi-selection was not made the selected one above, so layerIndex may belong
        // to another pad and is checked against the selected pad's own layers.
        if (selectedPad != -1 && layerIndex < (int) pads[(size_t) selectedPad]->layers.size())
        {
            selectedLayer = layerIndex;
            const auto& layer = pads[(size_t) selectedPad]->layers[(size_t) layerIndex];
            layerVol->setVal (layer.level, obsValueChanged);
            layerCoarse->setVal ((float) layer.layerCoarse, obsValueChanged);
            layerFine->setVal ((float) layer.layerFine, obsValueChanged);
            layerCoarse->notify (obsLayerFollowed);
            layerFine->notify (obsLayerFollowed);
        }
        followingPad = false;
    }
    pad.notify (obsPadFollowed);
    if (pad.inMultiSelection == 0)
        destroyMultiSelection();
}

int MmPadParam::followedLayer (int velocity) const
{
    for (size_t k = 0; k < layers.size(); ++k)
        if (layers[k].lowVelocity < velocity && velocity <= layers[k].highVelocity)
            return (int) k;
    // On -1 handlePad asks for no follow, and followPad leaves the selection and the controls
    // alone.
    return -1;
}
