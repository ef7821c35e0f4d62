#include "lighting/DmxUniverse.h"

#include "framework/GlobalClock.h"
#include "framework/HostInfo.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

// Runs on the audio thread before every sub-block (and once on the message thread at the end of
// a preset load). Nothing here allocates; the per-channel work holds the engine lock.
void DmxUniverse::tick (int n)
{
    fx->addAudio (bandLevels, (float) n * 1000.0f / (float) sampleRate);

    tickAccumulator += n;
    if (tickAccumulator >= tickInterval)
        engineTick();

    // Set after the engine tick, so that the band filters see every sub-block: one left out makes
    // the next a jump, which the upper bands read as a peak.
    stlActive = true;
}

void DmxUniverse::followHostTempo()
{
    auto* root = getRoot();
    if (root == nullptr || root->hostInfo == nullptr)
        return;
    const double tempo = root->hostInfo->tempo;
    if (! (tempo > 0.0) || (float) tempo == lastTempo)
        return;

    speedParam->tempo = (float) tempo;
    speedParam->notify (obsValueChanged);
    lastTempo = (float) tempo;
    for (int i = 0; i < numChannels(); ++i)
    {
        if (oscType[(size_t) i] <= 0)
            continue;
        auto& m = *oscillators[(size_t) i]->current;
        retuneOscillator (m, i);
        if (dmxGlobals.useSyncToClock)
            rephaseOscillator (m);
    }
}

namespace
{
// Re-phases oscillators to one clock position and advances them. The synced and advanced phase
// depends only on the period, length, phase offset and increment, and channels mostly share a
// few of those: a record equal to the last one takes its phase as it is.
struct ClockPhase
{
    uint64_t position;
    float speed;
    float advance;
    uint32_t period = 0xffffffffu, offset = 0, increment = 0;
    int64_t length = -1;
    float phase = 0.0f;

    void syncAndAdvance (Modulator2& m)
    {
        const auto p = std::bit_cast<uint32_t> (m.period), o = std::bit_cast<uint32_t> (m.phaseOffset),
                   inc = std::bit_cast<uint32_t> (m.increment);
        if (p == period && o == offset && inc == increment && m.length == length)
        {
            m.phase = phase;
            return;
        }
        m.syncToPlace (m.clockPlace (position, speed), speed);
        m.advance (advance);
        period = p;
        offset = o;
        increment = inc;
        length = m.length;
        phase = m.phase;
    }
};
} // namespace

// Everything else the loop reads lies in arrays it walks in order; it asks ahead of time for a
// later channel's running oscillator.
inline void DmxUniverse::prefetchChannel (int i) const
{
    __builtin_prefetch (oscillators[(size_t) i]->current);
}

// Whether notifying the channel would do no more than call this universe's changed: then the tick
// queues the change itself, sparing a call and a lock per channel.
bool DmxUniverse::notifiesOnlyThis (const DmxChannelParam& p) const
{
    return ! p.held && ! p.pending && p.soleObserver() == static_cast<const Observer*> (this);
}

// Asks each channel again only after some observer list, hold or smoothing switch changed
// anywhere, so that the tick reads no part of a channel parameter whose value it does not set.
void DmxUniverse::refreshTickQueueing()
{
    const auto generation = Observable::deliveryGeneration();
    const auto smoothing = SmoothingFlag::assignments();
    if (tickQueueingKnown && generation == tickQueueingGeneration && smoothing == tickSmoothingGeneration)
        return;
    for (int i = 0; i < numChannels(); ++i)
    {
        const auto& p = *channels[(size_t) i];
        tickModes[(size_t) i] = p.smoothing ? tickSmooths : notifiesOnlyThis (p) ? tickQueues : tickNotifies;
    }
    tickQueueingGeneration = generation;
    tickSmoothingGeneration = smoothing;
    tickQueueingKnown = true;
}

void DmxUniverse::fadeArmed (int i)
{
    if (i < 0 || i >= numChannels() || fadeListed[(size_t) i] != 0)
        return;
    fadeListed[(size_t) i] = 1;
    fadingChannels[(size_t) fadingCount++] = i;
}

void DmxUniverse::stepFades (int step)
{
    for (int n = 0; n < fadingCount;)
    {
        const auto k = (size_t) fadingChannels[(size_t) n];
        auto* p = channels[k];
        if (p->fadeActive)
            p->stepFade (step);
        if (p->fadeActive)
        {
            ++n;
            continue;
        }
        fadeListed[k] = 0;
        fadingChannels[(size_t) n] = fadingChannels[(size_t) --fadingCount];
    }
}

void DmxUniverse::engineTick()
{
    followHostTempo();

    const juce::ScopedLock sl (arrays->engineLock);
    stlActive = false;
    auto* root = getRoot();
    const bool applying = root != nullptr && root->applyingPreset;
    const int step = (int) tickInterval;
    const float advance = (float) step * dmxGlobals.modClockSpeed;

    if (! applying)
        stepFades (step);
    refreshTickQueueing();

    ClockPhase clockPhase { (uint64_t) clockInst->samplePosition, dmxGlobals.modClockSpeed, advance };
    const bool syncToClock = dmxGlobals.useSyncToClock;
    const float levels[4] = { bandLevels[0], bandLevels[1], bandLevels[2], bandLevels[3] };
    bool following = false;
    int changes = 0;
    const auto stepChannel = [&] (int i) __attribute__ ((always_inline)) {
        const auto k = (size_t) i;
        auto& r = *oscillators[k];
        auto& s = followers[k];

        float o = 0.0f;
        if (oscType[k] > 0 || r.xfadeActive)
        {
            if (syncToClock)
                clockPhase.syncAndAdvance (*r.current);
            else
                r.current->advance (advance);

            const float w = r.current->readValue();
            // 2w and 2w - 1 are exact in double precision, so single precision rounds alike.
            o = w * 2.0f - 1.0f;
            if (r.xfadeActive)
            {
                // The outgoing oscillator only counts while it fades out: a crossfade always
                // starts from the one that was running as current.
                r.previous->advance (advance);
                r.xfadeCounter += step;
                r.xfadeProgress = (float) r.xfadeCounter / r.xfadeLength;
                if ((float) r.xfadeCounter >= r.xfadeLength)
                    r.xfadeActive = false;
                else
                    o = (float) (((1.0 - (double) r.xfadeProgress) * (double) r.previous->readValue()
                                  + (double) r.xfadeProgress * (double) w)
                                     * 2.0
                                 - 1.0);
            }
        }

        if (s.gain > 0.0f)
        {
            following = true;
            float x = levels[s.band >= 0 && s.band <= 2 ? s.band : 3];
            if (x < s.floor)
                x = 0.0f;
            const float coef = x <= s.envelope ? s.releaseCoef : s.attackCoef;
            s.envelope = (s.envelope - x) * coef + x + 1.0e-20f;
            o += s.direction == 0 ? s.envelope * s.gain : -s.envelope * s.gain;
        }

        o += pixelMapValues[k];

        const auto mode = tickModes[k];
        if (mode == tickSmooths)
        {
            channels[k]->setVal (o, obsValueChanged);
        }
        else if (std::memcmp (&o, &channelModulation[k], sizeof (float)) != 0)
        {
            channelModulation[k] = o;
            if (mode == tickQueues)
                tickChanges[(size_t) changes++] = i;
            else
            {
                tickChannelHint.store (i, std::memory_order_relaxed);
                channels[k]->notify (obsValueChanged);
            }
            ++modulationChanges[k];
        }
    };

    const int count = numChannels(), ahead = std::max (0, count - prefetchDistance);
    for (int i = 0; i < ahead; ++i)
    {
        prefetchChannel (i + prefetchDistance);
        stepChannel (i);
    }
    for (int i = ahead; i < count; ++i)
        stepChannel (i);
    stlActive = stlActive || following;

    tickChannelHint.store (-1, std::memory_order_relaxed);
    queueTickChanges (changes);
    tickAccumulator -= tickInterval;
    std::fill (std::begin (bandLevels), std::end (bandLevels), 0.0f);
}
