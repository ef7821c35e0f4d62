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
        changeOscillator (i, [this, i] (Modulator2& m) {
            retuneOscillator (m, i);
            if (dmxGlobals.useSyncToClock)
                rephaseOscillator (m);
        });
    }
}

//==============================================================================
void DmxUniverse::refreshTickOscillator (int i)
{
    const auto& r = *oscillators[(size_t) i];
    const auto& m = *r.current;
    auto& t = tickOscillators[(size_t) i];
    t.table = m.tableData();
    t.phase = m.phase;
    t.increment = m.increment;
    t.period = m.period;
    t.phaseOffset = m.phaseOffset;
    t.length = (int32_t) m.length;
    t.flags = (uint8_t) ((r.xfadeActive ? TickOscillator::crossfading : 0)
                         | (m.readsPlainTable() ? 0 : TickOscillator::specialRead));
}

void DmxUniverse::refreshTickFollower (int i)
{
    const auto& f = followers[(size_t) i];
    auto& t = tickFollowers[(size_t) i];
    t.gain = f.gain;
    t.attackCoef = f.attackCoef;
    t.releaseCoef = f.releaseCoef;
    t.floor = f.floor;
    t.band = (uint8_t) (f.band >= 0 && f.band <= 2 ? f.band : 3);
    t.subtract = f.direction != 0 ? 1 : 0;
}

void DmxUniverse::storeTickPhases()
{
    for (int i = 0; i < numChannels(); ++i)
        oscillators[(size_t) i]->current->phase = tickOscillators[(size_t) i].phase;
}

void DmxUniverse::refreshTickState()
{
    for (int i = 0; i < numChannels(); ++i)
    {
        refreshTickOscillator (i);
        refreshTickFollower (i);
    }
}

// Re-phases oscillators to one clock position and advances them. The synced and advanced phase
// depends only on the period, length, phase offset and increment, and channels mostly share a
// few of those: a channel equal to the last one computed takes its phase as it is, and only
// another one reads its oscillator record.
struct DmxUniverse::ClockPhase
{
    DmxChannelOscPool& oscillators;
    uint64_t position;
    float speed;
    float advance;
    uint32_t period = 0xffffffffu, offset = 0, increment = 0;
    int32_t length = -1;
    float phase = 0.0f;

    float phaseFor (const TickOscillator& t, int i)
    {
        const auto p = std::bit_cast<uint32_t> (t.period), o = std::bit_cast<uint32_t> (t.phaseOffset),
                   inc = std::bit_cast<uint32_t> (t.increment);
        if (p == period && o == offset && inc == increment && t.length == length) [[likely]]
            return phase;
        return compute (*oscillators[(size_t) i]->current, p, o, inc, t.length);
    }

    __attribute__ ((noinline)) float compute (Modulator2& m, uint32_t p, uint32_t o, uint32_t inc, int32_t len)
    {
        m.syncToPlace (m.clockPlace (position, speed), speed);
        m.advance (advance);
        period = p;
        offset = o;
        increment = inc;
        length = len;
        phase = m.phase;
        return phase;
    }
};

// The record's own step, for crossfades and readings other than a plain table entry: the running
// oscillator takes the tick's phase, steps, and hands it back.
float DmxUniverse::stepOscillatorRecord (int i, ClockPhase& clockPhase, bool syncToClock, float advance, int step)
{
    auto& r = *oscillators[(size_t) i];
    auto& t = tickOscillators[(size_t) i];
    auto& m = *r.current;
    m.phase = t.phase;
    if (syncToClock)
        m.phase = clockPhase.phaseFor (t, i);
    else
        m.advance (advance);

    const float w = m.readValue();
    // 2w and 2w - 1 are exact in double precision, so single precision rounds alike.
    float o = w * 2.0f - 1.0f;
    if (r.xfadeActive)
    {
        // The outgoing oscillator only counts while it fades out: a crossfade always starts from
        // the one that was running as current.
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
    t.phase = m.phase;
    if (! r.xfadeActive)
        t.flags &= (uint8_t) ~TickOscillator::crossfading;
    return o;
}

// Whether notifying the channel would do no more than call this universe's changed: then the tick
// queues the change itself, sparing a call and a lock per channel.
bool DmxUniverse::notifiesOnlyThis (const DmxChannelParam& p) const
{
    return ! p.held && ! p.pending && p.observers.size() == 1 && p.observers[0] == static_cast<const Observer*> (this);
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

    ClockPhase clockPhase { oscillators, (uint64_t) clockInst->samplePosition, dmxGlobals.modClockSpeed, advance };
    const bool syncToClock = dmxGlobals.useSyncToClock;
    const float levels[4] = { bandLevels[0], bandLevels[1], bandLevels[2], bandLevels[3] };
    bool following = false;
    int changes = 0;
    const int count = numChannels();
    for (int i = 0; i < count; ++i)
    {
        const auto k = (size_t) i;
        auto& t = tickOscillators[k];

        float o = 0.0f;
        if (oscType[k] > 0 || (t.flags & TickOscillator::crossfading) != 0)
        {
            if (t.flags != 0) [[unlikely]]
                o = stepOscillatorRecord (i, clockPhase, syncToClock, advance, step);
            else
            {
                t.phase = syncToClock ? clockPhase.phaseFor (t, i)
                                      : wavetable::wrap (t.phase + advance * t.increment, t.length);
                // 2w and 2w - 1 are exact in double precision, so single precision rounds alike.
                o = t.table[(int64_t) t.phase] * 2.0f - 1.0f;
            }
        }

        auto& s = tickFollowers[k];
        if (s.gain > 0.0f)
        {
            following = true;
            float x = levels[s.band];
            if (x < s.floor)
                x = 0.0f;
            const float coef = x <= s.envelope ? s.releaseCoef : s.attackCoef;
            s.envelope = (s.envelope - x) * coef + x + 1.0e-20f;
            o += s.subtract == 0 ? s.envelope * s.gain : -s.envelope * s.gain;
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
    }
    stlActive = stlActive || following;

    tickChannelHint.store (-1, std::memory_order_relaxed);
    queueTickChanges (changes);
    tickAccumulator -= tickInterval;
    std::fill (std::begin (bandLevels), std::end (bandLevels), 0.0f);
}
