/*
 * Derives the times, coefficients and floor of a sound-to-light follower from its settings, and
 * builds the oscillator pairs of the channels in two contiguous blocks. Each follower setter
 * recomputes just what depends on its setting, so writing the public fields directly would leave
 * the derived ones behind.
 */
#include "lighting/DmxChannelState.h"

#include <cmath>

namespace
{
float coefficient (int32_t sampleRate, float time)
{
    // A rate of 44100 and a time of 0.01 give exp(-2.27), about 0.10. A longer time or a higher
    // rate brings the result nearer to 1.
    return std::exp (-1000.0f / ((float) sampleRate * time));
}

float floorFor (float attack)
{
    return (float) std::pow (10.0, ((double) 9.6f * (double) attack - 96.0) * 0.05);
}
} // namespace

StlFollower::StlFollower()
{
    // The setters return early for the default values, so the derived fields that have no
    // initialiser are filled here.
    floor = floorFor (attack);
    updateAttackCoef();
    updateReleaseCoef();
}

void StlFollower::setAttack (float a)
{
    if (a == attack)
        return;
    attack = a;
    floor = floorFor (a);
    // Zero or less is treated like 0.1, which also gives 0.001; a time of zero would make
    // coefficient divide by zero.
    attackTime = a > 0.0f ? a * 0.01f : 0.001f;
    updateAttackCoef();
}

void StlFollower::setRelease (float r)
{
    if (r == release)
        return;
    release = r;
    releaseTime = r > 0.0f ? r * 0.001333f : 0.0001333f;
    updateReleaseCoef();
}

void StlFollower::setSampleRate (int rate)
{
    if (rate == sampleRate || rate <= 0)
        return;
    sampleRate = rate;
    updateAttackCoef();
    updateReleaseCoef();
}

void StlFollower::updateAttackCoef() { attackCoef = coefficient (sampleRate, attackTime); }
void StlFollower::updateReleaseCoef() { releaseCoef = coefficient (sampleRate, releaseTime); }

//==============================================================================
namespace
{
void initChannelOscillator (Modulator2& m)
{
    m.length = wavetable::maxLength;
    m.sampleRate = 44100.0f;
    m.frequency = 2.0f;
    m.increment = (float) wavetable::maxLength * 2.0f / 44100.0f;
    m.period = 22050.0f;
    m.depth = 0.0f;
    m.width = 0.5f;
    m.phaseOffset = 0.0f;
    m.phase = 0.0f;
    m.shape = 0;
    m.bandIndex = 0;
    m.offsetMode = 1;
    m.interpolate = false;
    m.bandLimited = false;
    m.initLookupTable();

    // The channel oscillators run shorter tables; the increment follows the length, so the
    // oscillator keeps its 2 Hz.
    m.length = 500;
    m.phase = 0.0f;
    // 500 * 2 / 44100 is about 0.0227 entries per sample, so the 22050 samples of the period make
    // one round of the table.
    m.increment = (float) m.length * m.frequency / m.sampleRate;
    m.initLookupTable();
}
} // namespace

DmxChannelOscPool::DmxChannelOscPool (int count)
    : slots (std::make_unique<Slot[]> ((size_t) count * 2)),
      records (std::make_unique<DmxChannelOsc[]> ((size_t) count)),
      channels (count)
{
    for (size_t i = 0; i < (size_t) count; ++i)
    {
        auto& r = records[i];
        // With 512 channels, channel 0 gets slots 0 and 512. The records hold plain pointers into
        // slots, which therefore must not be reallocated on its own.
        r.current = r.oscA = &slots[i].m;
        r.previous = r.oscB = &slots[(size_t) count + i].m;
        initChannelOscillator (*r.current);
        initChannelOscillator (*r.previous);
    }
}
