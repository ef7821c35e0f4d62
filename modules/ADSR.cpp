/*
 * Shapes a gate signal into an envelope, one block at a time. process takes the block's peak from
 * gateOf, then moves the level towards a target with a one-pole step per sample, and the stage
 * decides which target and coefficient are in use. updateParams prepares the coefficients and the
 * sustain level, but a new coefficient is taken up when its stage next begins. Level, target,
 * coefficient and stage carry over from block to block.
 */
#include "modules/ADSR.h"

#include "framework/graph/TypedParams.h"
#include "modules/FilterSupport.h"
#include "modules/MixingSupport.h"

#include <cmath>
#include <limits>

using filtermodules::joinSlowClock;
using filtermodules::leaveClock;

namespace Oru
{
namespace
{

// The largest finite sample of the block; 0 when it has none.
float gateOf (const float* block, int n)
{
    // Starting below every finite sample lets an all-negative block return its negative peak,
    // which reads as a closed gate.
    float m = -std::numeric_limits<float>::infinity();
    for (int i = 0; i < n; ++i)
        if (std::isfinite (block[i]))
            m = std::max (m, block[i]);
    return std::isinf (m) ? 0.0f : m;
}
} // namespace

ADSR::ADSR (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p)
{
    className = "Oru::ADSR";
    in = new InputPinM (this, "In", &ADSR::process, false);
    addInput (in);
    out = new OutputPinM (this, "Out", false);
    addOutput (out);
    attack = new TimeParam (this, "Attack", 0.1f, 2000.0f, 10.0f, true);
    addParam (attack);
    decay = new TimeParam (this, "Decay", 0.1f, 2000.0f, 10.0f, true);
    addParam (decay);
    sustain = new PercentParam (this, "Sustain", 0.5f);
    addParam (sustain);
    release = new TimeParam (this, "Release", 0.1f, 2000.0f, 100.0f, true);
    addParam (release);
    reset();
    joinSlowClock (this);
}

ADSR::~ADSR()
{
    leaveClock (this);
}

void ADSR::reset()
{
    // With lastGate at 0, the next block with a positive peak starts an attack.
    target = 0.0;
    lastGate = 0.0f;
    level = 0.0;
    attackTime.forget();
    decayTime.forget();
    releaseTime.forget();
    sustainLevel = 0.0f;
    coef = 1.0;
    stage = idle;
    updateParams (1);
}

void ADSR::updateParams (int)
{
    sustainLevel = sustain->getModulatedVal (0);
    attackTime.update (attack->getModulatedVal (0), sampleRate);
    decayTime.update (decay->getModulatedVal (0), sampleRate);
    releaseTime.update (release->getModulatedVal (0), sampleRate);
}

uint32_t ADSR::process (float* block, int n, uint32_t latency, bool flag)
{
    // The gate is judged once per block, so edges fall on block starts. With peaks 1.0, 1.0, 0.8
    // the third block attacks again, now towards 0.8, turning to decay at 0.792. An empty block
    // counts as a closed gate.
    const float m = n > 0 ? gateOf (block, n) : 0.0f;
    const bool gateOn = m > 0.0f;
    bool retrigger = gateOn && m != lastGate;
    lastGate = m;
    const double threshold = 0.99f * m;
    const double sustainTarget = (double) (sustainLevel * m);

    // The buffer is of fixed size, so n must not exceed kMaxBlock.
    float buf[mixing::kMaxBlock];
    double y = level, t = target, c = coef;
    for (int i = 0; i < n; ++i)
    {
        if (gateOn)
        {
            if (retrigger || stage == idle)
            {
                stage = attacking;
                t = m;
                c = attackTime.coef;
                retrigger = false;
            }
        }
        else if ((stage == attacking || stage == decaying || stage == sustaining) && y > 0.0)
        {
            stage = releasing;
            t = 0.0;
            c = releaseTime.coef;
        }

        // A coefficient near 1 moves slowly, and exactly 1 holds the level.
        y = y * c + 1e-20 + (1.0 - c) * t;
        buf[i] = (float) y;

        if (stage == attacking)
        {
            // The step only approaches its target, so the attack has to end a little short of the
            // peak.
            if (y >= threshold)
            {
                stage = decaying;
                t = sustainTarget;
                c = decayTime.coef;
            }
        }
        else if (stage == decaying)
        {
            if (! (y > sustainTarget))
            {
                stage = sustaining;
                // From here the level is frozen: a changed sustain setting is not heard until a
                // later attack has decayed.
                t = y = sustainTarget;
                c = 1.0;
            }
        }
        else if (stage == releasing)
        {
            if (! (y > 0.0))
            {
                stage = idle;
                t = y = 0.0;
                c = 1.0;
            }
        }
    }
    level = y;
    target = t;
    coef = c;
    return out->push (buf, n, latency, flag);
}
} // namespace Oru
