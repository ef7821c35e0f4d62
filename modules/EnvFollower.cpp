/*
 * Turns a signal into its smoothed magnitude, one output sample per input sample. The parameter
 * pass refreshes the attack and release coefficients and the gain; process reads them and carries
 * the envelope from block to block.
 */
#include "modules/EnvFollower.h"

#include "framework/graph/TypedParams.h"
#include "modules/FilterSupport.h"
#include "modules/MixingSupport.h"

#include <cmath>
#include <limits>

using filtermodules::joinSlowClock;
using filtermodules::leaveClock;

EnvFollower::EnvFollower (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p)
{
    in = new InputPinM (this, "In", &EnvFollower::process, false);
    addInput (in);
    out = new OutputPinM (this, "Out", false);
    addOutput (out);
    attack = new TimeParam (this, "Attack", 0.1f, 2000.0f, 10.0f, true);
    addParam (attack);
    release = new TimeParam (this, "Release", 0.1f, 2000.0f, 100.0f, true);
    addParam (release);
    gainParam = new ADspParam (this, "Gain", 0.0f, std::numeric_limits<float>::max(), 1.0f, false, true);
    addParam (gainParam);
    gainParam->setRange (0.01f, 100.0f);
    // Reads all three parameters through updateParams, so it must follow their creation.
    reset();
    joinSlowClock (this);
    helpKey = "EnvFollower";
    attack->helpKey = "EnvFollowerA";
    release->helpKey = "EnvFollowerB";
    gainParam->helpKey = "EnvFollowerC";
}

EnvFollower::~EnvFollower()
{
    leaveClock (this);
}

void EnvFollower::reset()
{
    envelope = 0.0f;
    attackTime.forget();
    releaseTime.forget();
    updateParams (1);
}

void EnvFollower::updateParams (int)
{
    attackTime.update (attack->getModulatedVal (0), sampleRate);
    releaseTime.update (release->getModulatedVal (0), sampleRate);
    gain = gainParam->getModulatedVal (0);
}

uint32_t EnvFollower::process (float* block, int n, uint32_t latency, bool flag)
{
    float buf[mixing::kMaxBlock];
    float env = envelope;
    const float up = attackTime.coef, down = releaseTime.coef;
    for (int i = 0; i < n; ++i)
    {
        const float x = std::isfinite (block[i]) ? std::abs (block[i]) : 0.0f;
        // The coefficient is the share of the old distance that remains. With 0.9, an envelope at
        // 0 and an input of 1 give 1 + (0 - 1) * 0.9 = 0.1.
        env = x + (env - x) * (env >= x ? down : up);
        env += 1e-20f;
        // Gain scales the output alone; the stored envelope stays unscaled, so a gain change
        // leaves the follower's state untouched.
        buf[i] = gain * env;
    }
    envelope = env;
    return out->push (buf, n, latency, flag);
}
