#include "lighting/DmxUniverse.h"

#include "framework/HostInfo.h"

#include <algorithm>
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

void DmxUniverse::engineTick()
{
    followHostTempo();

    const juce::ScopedLock sl (arrays->engineLock);
    stlActive = false;
    auto* root = getRoot();
    const bool applying = root != nullptr && root->applyingPreset;
    const int step = (int) tickInterval;
    const float advance = (float) step * dmxGlobals.modClockSpeed;

    for (int i = 0; i < numChannels(); ++i)
    {
        const auto k = (size_t) i;
        auto* p = channels[k];
        auto& r = *oscillators[k];
        auto& s = followers[k];

        if (! applying && p->fadeActive)
            p->stepFade (step);

        float o = 0.0f;
        if (oscType[k] > 0 || r.xfadeActive)
        {
            if (dmxGlobals.useSyncToClock)
                rephaseOscillator (*r.current);
            r.current->advance (advance);
            r.previous->advance (advance);

            double w = r.current->readValue();
            if (r.xfadeActive)
            {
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
            p->notify (obsValueChanged);
            ++p->changeCount;
        }
    }

    tickAccumulator -= tickInterval;
    std::fill (std::begin (bandLevels), std::end (bandLevels), 0.0f);
}
