#include "lighting/DmxUniverse.h"

#include "framework/graph/GlobalClock.h"
#include "framework/graph/HostInfo.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Runs on the audio thread before every sub-block (and once on the message thread at the end of
// a preset load). Nothing here allocates; the per-channel work holds the engine lock.
void DmxUniverse::tick (int n)
{
    // The tick a preset's custom data asked for comes first, as if it had run when asked.
    if (const int request = tickRequest.exchange (0, std::memory_order_acq_rel); request != 0)
        runSubBlock ((int) (tickInterval + 1.0), request == tickHoldsFades);
    runSubBlock (n, false);
}

void DmxUniverse::runSubBlock (int n, bool holdFades)
{
    if (fx != nullptr)
        fx->addAudio (bandLevels, (float) n * 1000.0f / (float) sampleRate);

    tickAccumulator += n;
    if (tickAccumulator >= tickInterval)
        engineTick (holdFades);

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
            if (oscillatorClock.useSyncToClock)
                rephaseOscillator (m);
        });
    }
}

//==============================================================================
void DmxUniverse::refreshTickOscillator (int i)
{
    const auto k = (size_t) i;
    const auto& r = *oscillators[k];
    const auto& m = *r.current;
    auto& t = tickOscillators;
    t.period[k] = m.period;
    t.phaseOffset[k] = m.phaseOffset;
    t.increment[k] = m.increment;
    t.length[k] = (int32_t) m.length;
    t.phase[k] = m.phase;
    t.table[k] = m.tableData();
    t.flags[k] = (uint8_t) ((r.xfadeActive ? t.crossfading : 0) | (m.readsPlainTable() ? 0 : t.specialRead));
}

void DmxUniverse::refreshTickFollower (int i)
{
    const auto k = (size_t) i;
    const auto& f = followers[k];
    auto& t = tickFollowers;
    t.gain[k] = f.gain;
    t.attackCoef[k] = f.attackCoef;
    t.releaseCoef[k] = f.releaseCoef;
    t.floor[k] = f.floor;
    t.band[k] = (uint8_t) (f.band >= 0 && f.band <= 2 ? f.band : 3);
    t.signBit[k] = f.direction != 0 ? 0x80000000u : 0u;
}

void DmxUniverse::storeTickPhases()
{
    for (int i = 0; i < numChannels(); ++i)
        oscillators[(size_t) i]->current->phase = tickOscillators.phase[(size_t) i];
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
    const TickOscillators<maxChannels>& tick;
    DmxChannelOscPool& oscillators;
    int64_t position;
    float speed;
    float advance;
    uint32_t period = 0xffffffffu, offset = 0, increment = 0;
    int32_t length = -1;
    float phase = 0.0f;

    bool matches (size_t k) const noexcept
    {
        return std::bit_cast<uint32_t> (tick.period[k]) == period && std::bit_cast<uint32_t> (tick.phaseOffset[k]) == offset
               && std::bit_cast<uint32_t> (tick.increment[k]) == increment && tick.length[k] == length;
    }

    float phaseFor (int i)
    {
        if (matches ((size_t) i)) [[likely]]
            return phase;
        return compute (i);
    }

    __attribute__ ((noinline)) float compute (int i)
    {
        const auto k = (size_t) i;
        auto& m = *oscillators[k]->current;
        m.syncToPlace (m.clockPlace (position, speed), speed);
        m.advance (advance);
        period = std::bit_cast<uint32_t> (tick.period[k]);
        offset = std::bit_cast<uint32_t> (tick.phaseOffset[k]);
        increment = std::bit_cast<uint32_t> (tick.increment[k]);
        length = tick.length[k];
        phase = m.phase;
        return phase;
    }
};

// The record's own step, for crossfades and readings other than a plain table entry: the running
// oscillator takes the tick's phase, steps, and hands it back.
float DmxUniverse::stepOscillatorRecord (int i, ClockPhase& clockPhase, bool syncToClock, float advance, int step)
{
    const auto k = (size_t) i;
    auto& r = *oscillators[k];
    auto& t = tickOscillators;
    auto& m = *r.current;
    m.phase = t.phase[k];
    if (syncToClock)
        m.phase = clockPhase.phaseFor (i);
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
    t.phase[k] = m.phase;
    if (! r.xfadeActive)
        t.flags[k] &= (uint8_t) ~t.crossfading;
    return o;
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

// Hands one channel's output on: a smoothing channel takes it as its value; otherwise a changed
// output becomes the channel's modulation and its change is queued (returns true) or notified.
inline bool DmxUniverse::handOnOutput (int i, float o)
{
    const auto k = (size_t) i;
    const auto mode = tickModes[k];
    if (mode == tickSmooths)
    {
        channels[k]->setVal (o, obsValueChanged);
        return false;
    }
    if (std::memcmp (&o, &channelModulation[k], sizeof (float)) == 0)
        return false;
    channelModulation[k] = o;
    ++modulationChanges[k];
    if (mode == tickQueues)
        return true;
    tickChannelHint.store (i, std::memory_order_relaxed);
    channels[k]->notify (obsValueChanged);
    return false;
}

namespace
{
// Four channels at a time; the vector operations round as the scalar ones do.
using Floats = float __attribute__ ((vector_size (16)));
using Ints = int32_t __attribute__ ((vector_size (16)));

template <typename V, typename T>
V load4 (const T* p)
{
    V v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

template <typename V, typename T>
void store4 (T* p, V v)
{
    std::memcpy (p, &v, sizeof v);
}

// For each lane mask, byte j - 1 counts the lanes set below lane j (j = 1..3) and byte 3 all of them.
constexpr auto changedBefore = [] {
    std::array<uint32_t, 16> table {};
    for (uint32_t mask = 0; mask < 16; ++mask)
        for (uint32_t j = 1; j <= 4; ++j)
            table[mask] |= (uint32_t) std::popcount (mask & ((1u << j) - 1u)) << (8 * (j - 1));
    return table;
}();

// Bit j set for each lane j that is all ones.
int laneMask (Ints v)
{
#if defined(__SSE2__)
    return _mm_movemask_ps (_mm_castsi128_ps ((__m128i) v));
#else
    return (v[0] & 1) | (v[1] & 2) | (v[2] & 4) | (v[3] & 8);
#endif
}
} // namespace

void DmxUniverse::engineTick (bool holdFades)
{
    followHostTempo();

    const MeteredLock::ScopedHold sl (arrays->engineLock);
    stlActive = false;
    auto* root = getRoot();
    const bool applying = holdFades || (root != nullptr && root->applyingPreset);
    const int step = (int) tickInterval;
    const float advance = (float) step * oscillatorClock.modClockSpeed;

    if (! applying)
        stepFades (step);
    refreshTickQueueing();

    ClockPhase clockPhase { tickOscillators, oscillators, oscillatorClock.position (clockInst->samplePosition),
                            oscillatorClock.modClockSpeed, advance };
    const bool syncToClock = oscillatorClock.useSyncToClock;
    const float levels[4] = { bandLevels[0], bandLevels[1], bandLevels[2], bandLevels[3] };
    auto& t = tickOscillators;
    const auto oscillatorOutput = [&] (int i) __attribute__ ((always_inline)) {
        const auto k = (size_t) i;
        if (oscType[k] <= 0 && (t.flags[k] & t.crossfading) == 0)
            return 0.0f;
        if (t.flags[k] != 0) [[unlikely]]
            return stepOscillatorRecord (i, clockPhase, syncToClock, advance, step);
        t.phase[k] = syncToClock ? clockPhase.phaseFor (i) : wavetable::wrap (t.phase[k] + advance * t.increment[k], t.length[k]);
        // 2w and 2w - 1 are exact in double precision, so single precision rounds alike.
        return t.table[k][(int64_t) t.phase[k]] * 2.0f - 1.0f;
    };
    // Four channels whose oscillators all run plain table readings take their phases at once when
    // those are the last clock phase or, running free, need at most one wrap; others go one by one.
    const auto oscillatorOutputs = [&] (int i) __attribute__ ((always_inline)) {
        const auto k = (size_t) i;
        uint32_t flags;
        std::memcpy (&flags, &t.flags[k], sizeof flags);
        const int running = laneMask (load4<Ints> (&oscType[k]) > 0);
        if (flags == 0 && running == 0)
            return Floats {};
        if (flags == 0 && running == 0xf)
        {
            Floats phase;
            bool together;
            if (syncToClock)
            {
                const Ints same = (load4<Ints> (&t.period[k]) == (int32_t) clockPhase.period)
                                  & (load4<Ints> (&t.phaseOffset[k]) == (int32_t) clockPhase.offset)
                                  & (load4<Ints> (&t.increment[k]) == (int32_t) clockPhase.increment)
                                  & (load4<Ints> (&t.length[k]) == clockPhase.length);
                together = laneMask (same) == 0xf;
                const float p = clockPhase.phase;
                phase = Floats { p, p, p, p };
            }
            else
            {
                // As wavetable::wrap's first two cases.
                const Floats x = load4<Floats> (&t.phase[k]) + advance * load4<Floats> (&t.increment[k]);
                const Floats length = __builtin_convertvector (load4<Ints> (&t.length[k]), Floats);
                const Ints past = x >= length;
                phase = past ? x - length : x;
                together = laneMask (((x >= 0.0f) & (x < length)) | (past & (phase < length))) == 0xf;
            }
            if (together)
            {
                store4 (&t.phase[k], phase);
                const Ints index = __builtin_convertvector (phase, Ints);
                const Floats w = { t.table[k][index[0]], t.table[k + 1][index[1]], t.table[k + 2][index[2]],
                                   t.table[k + 3][index[3]] };
                return w * 2.0f - 1.0f;
            }
        }
        return Floats { oscillatorOutput (i), oscillatorOutput (i + 1), oscillatorOutput (i + 2), oscillatorOutput (i + 3) };
    };

    auto& f = tickFollowers;
    bool following = false;
    int changes = 0;
    // Every universe has a multiple of four channels.
    const int count = numChannels();
    for (int i = 0; i < count; i += 4)
    {
        const auto k = (size_t) i;
        Floats o = oscillatorOutputs (i);

        const auto gain = load4<Floats> (&f.gain[k]);
        const Ints active = gain > 0.0f;
        if (laneMask (active) != 0)
        {
            following = true;
            Floats x = { levels[f.band[k]], levels[f.band[k + 1]], levels[f.band[k + 2]], levels[f.band[k + 3]] };
            x = x < load4<Floats> (&f.floor[k]) ? Floats {} : x;
            const auto envelope = load4<Floats> (&f.envelope[k]);
            const Floats coef = x <= envelope ? load4<Floats> (&f.releaseCoef[k]) : load4<Floats> (&f.attackCoef[k]);
            const Floats next = (envelope - x) * coef + x + 1.0e-20f;
            store4 (&f.envelope[k], active ? next : envelope);
            // Flipping the sign bit of the product gives the product of the negated envelope.
            const auto added = (Floats) ((Ints) (next * gain) ^ load4<Ints> (&f.signBit[k]));
            o = active ? o + added : o;
        }
        o += load4<Floats> (&pixelMapValues[k]);

        uint32_t modes;
        std::memcpy (&modes, &tickModes[k], sizeof modes);
        if (modes == 0x01010101u * tickQueues) [[likely]]
        {
            const Ints changed = (Ints) o != load4<Ints> (&channelModulation[k]);
            store4 (&channelModulation[k], o);
            store4 (&modulationChanges[k], load4<Ints> (&modulationChanges[k]) - changed);
            // Each channel's index goes after the changed channels before it; an unchanged one's is
            // overwritten by the next, or lies past the end of the list.
            const auto before = changedBefore[laneMask (changed)];
            auto* list = &tickChanges[(size_t) changes];
            list[0] = i;
            list[before & 0xff] = i + 1;
            list[(before >> 8) & 0xff] = i + 2;
            list[(before >> 16) & 0xff] = i + 3;
            changes += (int) (before >> 24);
        }
        else
        {
            for (int j = 0; j < 4; ++j)
                if (handOnOutput (i + j, o[j]))
                    tickChanges[(size_t) changes++] = i + j;
        }
    }
    stlActive = stlActive || following;

    tickChannelHint.store (-1, std::memory_order_relaxed);
    queueTickChanges (changes);
    tickAccumulator -= tickInterval;
    std::fill (std::begin (bandLevels), std::end (bandLevels), 0.0f);
}
