#include "lighting/DmxUniverse.h"

#include "framework/GlobalClock.h"
#include "framework/HostInfo.h"

#include <algorithm>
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
// Re-phases oscillators to one clock position. Channels mostly share a few periods, so the place
// in the cycle is worked out once per period (it depends on nothing else of the oscillator);
// putting the oscillator at that place puts it exactly where syncToClock with the clock position
// would.
struct ClockPhase
{
    uint64_t position;
    float speed;
    float period = -1.0f;
    uint32_t place = 0;

    void rephase (Modulator2& m)
    {
        if (m.period != period)
        {
            period = m.period;
            place = m.clockPlace (position, speed);
        }
        m.syncToPlace (place, speed);
    }
};
} // namespace

// Channel parameters and oscillators live apart on the heap, so the loop over thousands of
// channels waits on memory unless it asks for later channels' records ahead of time: first the
// records the universe points at, then (once those have arrived) the ones they point at.
void DmxUniverse::prefetchChannel (int i) const
{
    const int far = i + 2 * prefetchDistance, near = i + prefetchDistance;
    if (far < numChannels())
    {
        const auto* p = channels[(size_t) far];
        __builtin_prefetch (&p->fadeActive);
        __builtin_prefetch (&p->modBlock[0]);
        __builtin_prefetch (&p->observers);
        __builtin_prefetch (oscillators[(size_t) far]);
    }
    if (near < numChannels())
    {
        __builtin_prefetch (channels[(size_t) near]->observers.data());
        __builtin_prefetch (oscillators[(size_t) near]->current);
    }
}

// Whether notifying the channel would do no more than call this universe's changed: then the tick
// queues the change itself, sparing a call and a lock per channel.
bool DmxUniverse::notifiesOnlyThis (const DmxChannelParam& p) const
{
    return ! p.held && ! p.pending && p.observers.size() == 1 && p.observers[0] == static_cast<const Observer*> (this);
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

    ClockPhase clockPhase { (uint64_t) clockInst->samplePosition, dmxGlobals.modClockSpeed };
    const int count = numChannels();
    int changes = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto k = (size_t) i;
        prefetchChannel (i);
        auto* p = channels[k];
        auto& r = *oscillators[k];
        auto& s = followers[k];

        if (! applying && p->fadeActive)
            p->stepFade (step);

        float o = 0.0f;
        if (oscType[k] > 0 || r.xfadeActive)
        {
            if (dmxGlobals.useSyncToClock)
                clockPhase.rephase (*r.current);
            r.current->advance (advance);

            double w = r.current->readValue();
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
                    w = (1.0 - (double) r.xfadeProgress) * (double) r.previous->readValue()
                        + (double) r.xfadeProgress * w;
            }
            o = (float) (w * 2.0 - 1.0);
        }

        if (s.gain > 0.0f)
        {
            stlActive = true;
            float x = bandLevels[s.band >= 0 && s.band <= 2 ? s.band : 3];
            if (x < s.floor)
                x = 0.0f;
            const float coef = x <= s.envelope ? s.releaseCoef : s.attackCoef;
            s.envelope = (s.envelope - x) * coef + x + 1.0e-20f;
            o += s.direction == 0 ? s.envelope * s.gain : -s.envelope * s.gain;
        }

        o += pixelMapValues[k];

        if (p->smoothing)
        {
            p->setVal (o, obsValueChanged);
        }
        else if (std::memcmp (&o, &p->modBlock[0], sizeof (float)) != 0)
        {
            p->modBlock[0] = o;
            if (notifiesOnlyThis (*p))
                tickChanges[(size_t) changes++] = i;
            else
            {
                tickChannelHint.store (i, std::memory_order_relaxed);
                p->notify (obsValueChanged);
            }
            ++p->changeCount;
        }
    }

    tickChannelHint.store (-1, std::memory_order_relaxed);
    queueTickChanges (changes);
    tickAccumulator -= tickInterval;
    std::fill (std::begin (bandLevels), std::end (bandLevels), 0.0f);
}
