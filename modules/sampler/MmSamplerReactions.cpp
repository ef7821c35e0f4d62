// The pad sampler's reactions to its parameters and pads. A change made on another thread than the
// module's own (host automation, notes on the audio thread) is kept and reacted to on the next
// background pass, so loading files and telling the user never happen on the audio thread; what
// the reactions change of sounding voices goes to the audio thread as requests.
#include "framework/graph/CompoundModule.h"
#include "modules/sampler/MmSampler.h"

#include <algorithm>
#include <cmath>

namespace
{
// Gives the position of the parameter's current value among its entries, so the reactions compare
// entry numbers and not raw values.
int entryOf (EnumParam& p) { return p.indexOfValue (p.getModulatedVal (0)); }

bool within (float v, float lo, float hi) { return v >= lo && v <= hi; }
} // namespace

// Reacts at once when lateChanges.arrive returns true. Otherwise the change goes through the later
// callback, which runs the same react, so both paths have the same effect.
void MmSampler::changed (Observable* source, ObsReason reason)
{
    // Notes only set pads "ON" or "OFF", to which nothing reacts: nothing is kept for later.
    if (reason == obsPadNote)
        return;
    auto later = [this] (Observable* s, ObsReason r) { react (s, r); };
    if (lateChanges.arrive (source, reason, later))
        react (source, reason);
}

int MmSampler::padIndexOf (Observable* source) const
{
    // Compares addresses after a cast to the base class, so a source that is no pad simply matches
    // none and gives -1.
    for (int i = 0; i < kPads; ++i)
        if (static_cast<Observable*> (pads[(size_t) i]) == source)
            return i;
    return -1;
}

void MmSampler::react (Observable* source, ObsReason reason)
{
    // Pads are tested first and end the reaction here, whatever the reason, so the code below only
    // sees parameters.
    if (const int p = padIndexOf (source); p >= 0)
    {
        if (reason == obsSampleLoaded || reason == obsPadCleared)
            showGroup (*pads[(size_t) p]);
        if (reason == obsPadNote || reason == obsValueChanged)
            reactToPadState (*pads[(size_t) p]);
        return;
    }
    if (reactToSamplerWide (source))
        return;
    // The order matters: sampler-wide controls work without a selection, while the pad and layer
    // controls need a valid one. Each helper returns true once it has dealt with the source, which
    // stops the search.
    if (selectedPad >= 0 && selectedPad < kPads && reactToSelectedPad (source))
        return;
    if (selectedLayer >= 0 && reason == obsValueChanged && reactToLayer (source))
        return;
    if (source == midiFollow)
    {
        midiFollowOn = entryOf (*midiFollow) == 1;
        // Switching follow off also turns the state of each pad to off, so none stays shown as on.
        if (! midiFollowOn)
            for (auto* pad : pads)
                pad->setEnumVal (MmPadParam::off, obsValueChanged);
    }
    else if (source == fullLevelParam)
    {
        const bool on = entryOf (*fullLevelParam) == 1;
        // Copied into the pads because handlePad and followPad read the flag from the pad itself.
        for (auto* pad : pads)
            pad->fullLevel = on;
    }
    else if (source == resetParam && entryOf (*resetParam) == 2)
    {
        resetSampler();
        resetParam->setEnumVal (0, obsValueChanged);
    }
}

// These controls overwrite the value of each pad, selected or not. The unmodulated value is taken,
// so modulation does not end up in the pads' stored settings.
bool MmSampler::reactToSamplerWide (Observable* source)
{
    if (source == soloAttack)
        for (auto* pad : pads)
            pad->attackMs = soloAttack->getUnmodulatedVal();
    else if (source == soloDecay)
        for (auto* pad : pads)
            pad->releaseMs = soloDecay->getUnmodulatedVal();
    else if (source == tuning)
        loadPipeSamples (entryOf (*tuning) != 0);
    else
        return false;
    return true;
}

// Writes a control's value into the selected pad, from where startVoice reads it for later notes.
// An out-of-range value is dropped and the pad keeps its old one, but the source still counts as
// handled. The caller has checked selectedPad, which indexes pads here without another test.
bool MmSampler::reactToSelectedPad (Observable* source)
{
    auto& p = *pads[(size_t) selectedPad];
    auto* param = dynamic_cast<ADspParam*> (source);
    if (param == nullptr)
        return false;
    const float v = param->getUnmodulatedVal();
    if (source == filterMode)
    {
        const int entry = entryOf (*filterMode);
        if (within ((float) entry, 0, 3))
        {
            p.filterModeIndex = entry;
            // Both forms are kept: voices use the entry number, and followPad puts the raw value
            // back into the control.
            p.filterModeValue = v;
        }
    }
    else if (source == freq || source == filterQ)
    {
        if (source == freq && within (v, 20.0f, 20000.0f))
            p.cutoff = v;
        if (source == filterQ && within (v, 0.5f, 10.0f))
            p.filterQ = v;
        // Sounding voices have their own copy of the cutoff and Q, so the change is also sent to
        // the audio thread. Each request carries both values, because applyVoiceRequests compares
        // and sets them as a pair.
        requestVoices ({ VoiceRequest::filter, selectedPad, freq->getUnmodulatedVal(), filterQ->getUnmodulatedVal() });
    }
    else if (source == filterVel)
    {
        if (within (v, 0.0f, 1.0f))
            p.filterVel = v;
    }
    else if (source == directionParam)
    {
        const uint8_t d = entryOf (*directionParam) != 0 ? 1 : 0;
        // Only a real change may flip: flipDirection mirrors the play range each time it runs, so
        // a repeated value would undo the flip.
        if (d != p.direction)
            flipDirection (p, d);
    }
    else if (source == coarseParam)
    {
        const float n = std::round (v);
        // The rounded value decides the range but the exact one is used for tuning: 12.4 rounds to
        // 12, passes and is stored as 12.4, while 12.6 rounds to 13 and is dropped.
        if (within (n, -12.0f, 12.0f))
        {
            p.coarseRounded = n;
            p.coarse = v;
        }
    }
    else if (source == fineParam)
    {
        if (within (v, -100.0f, 100.0f))
            p.fine = v;
    }
    else if (source == muteGroupParam)
    {
        p.previousMuteGroup = p.muteGroup;
        p.muteGroup = entryOf (*muteGroupParam);
    }
    else if (source == triggerParam)
        p.trigger = entryOf (*triggerParam);
    else if (source == outputParam)
    {
        p.savedOutput = p.output;
        p.output = std::clamp (entryOf (*outputParam), 0, kOutputs - 1);
    }
    else if (source == volumeParam)
    {
        if (v != p.volume)
            p.volume = std::clamp (v, 0.0f, 2.0f);
    }
    else if (source == panParam)
    {
        if (within (v, 0.0f, 1.0f))
        {
            p.pan = v;
            // The pan is kept in the samples as well as in the pad, so it has to be passed on to
            // them.
            setSamplePans (p);
        }
    }
    else if (source == attackParam)
        p.attackMs = v * kEnvelopeControlMs;
    else if (source == releaseParam)
        p.releaseMs = v * kEnvelopeControlMs;
    else if (source == ampModParam)
    {
        if (within (v, 0.0f, 1.0f))
            p.ampMod = v;
    }
    else if (source == attackModParam)
    {
        if (within (v, 0.0f, 1.0f))
            p.attackMod = v;
    }
    else
        return false;
    return true;
}

bool MmSampler::reactToLayer (Observable* source)
{
    if (source != layerVol && source != layerCoarse && source != layerFine)
        return false;
    if (selectedPad < 0 || selectedPad >= kPads || selectedLayer >= (int) pads[(size_t) selectedPad]->layers.size())
        return true;
    auto& p = *pads[(size_t) selectedPad];
    auto& layer = p.layers[(size_t) selectedLayer];
    const float v = static_cast<ADspParam*> (source)->getUnmodulatedVal();
    // Tuning drops the fraction toward zero: 3.9 becomes 3 and -3.9 becomes -3.
    const int n = (int) std::trunc (v);
    if (source == layerVol && within (v, 0.0f, 2.0f))
        layer.level = v;
    else if (source == layerCoarse && n >= -12 && n <= 12)
        layer.layerCoarse = n;
    else if (source == layerFine && n >= -100 && n <= 100)
        layer.layerFine = n;
    return true;
}

void MmSampler::flipDirection (MmPadParam& p, uint8_t d)
{
    p.direction = d;
    for (auto& layer : p.layers)
    {
        const int32_t n = layer.loadEnd - layer.loadStart + 1;
        // A bound of -1 means that no play range is set, and the load range stands in for it. Both
        // old bounds are read before either is written, since each new bound comes from the
        // opposite old one.
        const int32_t a = layer.playStart == -1 ? layer.loadStart : layer.playStart;
        const int32_t b = layer.playEnd == -1 ? layer.loadEnd : layer.playEnd;
        layer.playStart = n - b;
        layer.playEnd = n - a;
    }
    p.initialise();
    p.notify (obsPadDirectionChanged);
}

void MmSampler::setSamplePans (MmPadParam& p)
{
    auto* set = library->getSampleSet (0);
    auto* layered = set != nullptr ? set->getLayeredSample (p.index()) : nullptr;
    if (layered == nullptr || layered->layers.empty())
        return;
    const float x = 2.0f * p.pan - 1.0f;
    // The curve runs from -1 through 0 to 1 and is steepest around the centre: pan 0.75 gives x =
    // 0.5 and a sample pan of 1 - 0.25 = 0.75.
    for (auto& s : layered->layers)
        s->pan = 2.0f * x - x * std::abs (x);
}

// A group shows as filled while at least one pad of its bank has layers. Clearing one pad
// therefore needs a look at the others before the group may show as empty.
void MmSampler::showGroup (const MmPadParam& p)
{
    const auto group = (size_t) std::clamp<int64_t> (p.bank16, 0, 7);
    bool filled = ! p.layers.empty();
    for (auto* other : pads)
        filled = filled || (other->bank16 == p.bank16 && ! other->layers.empty());
    groupIds[group]->setEnumVal (filled ? 1 : 0, obsValueChanged);
}

void MmSampler::reactToPadState (MmPadParam& p)
{
    const int state = entryOf (p);
    // The muted check keeps a repeated mute from sending a second silence, which would save the
    // gain of 0 over the real one and leave nothing to restore.
    if (state == MmPadParam::mute && p.muted == 0)
    {
        requestVoices ({ VoiceRequest::silence, p.index() });
        p.muted = 1;
    }
    else if (state == MmPadParam::muteOff && p.muted != 0)
    {
        requestVoices ({ VoiceRequest::restore, p.index() });
        p.muted = 0;
    }
    else if (state == MmPadParam::soloOn && p.soloed == 0)
    {
        p.muted = 0;
        p.soloed = 1;
        // Pads that are already soloed stay audible, so several can be soloed together. The muted
        // flag set here stops new notes in handlePad; no silence request goes out for these pads.
        for (auto* other : pads)
            if (other->soloed == 0)
                other->muted = 1;
    }
    else if (state == MmPadParam::soloOff && p.soloed != 0)
    {
        p.muted = p.soloed = 0;
        requestVoices ({ VoiceRequest::restore, p.index() });
        // The other pads are freed only when the last solo ends. That clears muted on all of them,
        // including pads muted by hand.
        if (std::none_of (pads.begin(), pads.end(), [] (const MmPadParam* o) { return o->soloed != 0; }))
            for (auto* other : pads)
                other->muted = 0;
    }
}

//==============================================================================
void MmSampler::requestVoices (VoiceRequest request)
{
    // A full queue means the audio has not run for hundreds of requests: the voices such a request
    // would change are not sounding.
    const auto scope = voiceRequestFifo.write (1);
    // A single item needs only the first block. Its size is 0 when the queue is full, and the
    // request is then dropped.
    if (scope.blockSize1 > 0)
        voiceRequests[(size_t) scope.startIndex1] = request;
}

// Runs on the audio thread from tick, so voices are changed only between blocks. It covers
// activeVoices alone: tick calls it before it adds the pending ones, which took their settings
// from the pad when their notes started.
void MmSampler::applyVoiceRequests()
{
    const auto scope = voiceRequestFifo.read (voiceRequestFifo.getNumReady());
    auto apply = [this] (const VoiceRequest& r) {
        for (auto* v : activeVoices)
        {
            if (v->padIndex != r.pad)
                continue;
            switch (r.kind)
            {
                case VoiceRequest::silence:
                    // The gain is kept and not the voice ended, so a muted voice runs on silently
                    // and a restore brings it back at the place it has reached by then.
                    v->savedGain = v->gain;
                    v->gain = 0.0f;
                    noteLog.add ({ (int32_t) v->padIndex, 1, (int32_t) v->startDelay });
                    break;
                case VoiceRequest::restore:
                    v->gain = v->savedGain;
                    break;
                case VoiceRequest::filter:
                    // Unchanged values do not mark the filter dirty, which spares tick a needless
                    // applyFilterSettings.
                    if (v->cutoff != r.cutoff || v->filterQ != r.q)
                    {
                        v->cutoff = r.cutoff;
                        v->filterQ = r.q;
                        v->filterDirty.store (true, std::memory_order_release);
                    }
                    break;
            }
        }
    };
    for (int k = 0; k < scope.blockSize1; ++k)
        apply (voiceRequests[(size_t) (scope.startIndex1 + k)]);
    // The queue is a ring: requests that wrap past its end come as a second block, applied after
    // the first to keep their order.
    for (int k = 0; k < scope.blockSize2; ++k)
        apply (voiceRequests[(size_t) (scope.startIndex2 + k)]);
}
