/*
 * Mixes two inputs with complementary gains. updateParams turns "Balance" into gain1 and gain2;
 * each arriving block is scaled and added to the accumulator, and closesCycle tells when the sum
 * is due to go out. The mono and stereo classes run the same steps on one or two accumulators. The
 * connected count comes from the connect and disconnect callbacks, so the number of blocks per sum
 * follows the wiring.
 */
#include "modules/Crossfaders.h"

#include "framework/graph/ADspParam.h"
#include "modules/MixingSupport.h"

#include <cfloat>
#include <cmath>
#include <juce_audio_basics/juce_audio_basics.h>

using juce::FloatVectorOperations;
using namespace mixing;

CrossfaderBase::CrossfaderBase (int32_t id, const juce::String& name, double sr, CompoundModule* parent)
    : ADspModule (id, name, sr, parent)
{
}

CrossfaderBase::~CrossfaderBase()
{
    leaveClock (this);
}

void CrossfaderBase::addBalance (const juce::String& helpKeyBase)
{
    balance = new ADspParam (this, "Balance", 0.0f, 1.0f, 0.5f, false, true);
    addParam (balance);
    // The gains can be computed only now that balance exists. The derived constructors call this
    // from their bodies, so the virtual reset already reaches their own version and clears their
    // accumulators.
    updateParams (1);
    reset();
    joinSlowClock (this);
    helpKey = helpKeyBase;
    balance->helpKey = helpKeyBase + "A";
}

// Equal power: gain1² + gain2² = 1; gain1 is exactly 0 below the smallest normal float.
void CrossfaderBase::updateParams (int)
{
    const float b = balance->getModulatedVal (0);
    // Balance 0.25 gives gain1 0.5 and gain2 about 0.866; at 0.5 both are about 0.707, so neither
    // input is halved in the middle.
    gain1 = b < FLT_MIN ? 0.0f : std::sqrt (b);
    gain2 = static_cast<float> (std::sqrt (1.0 - b));
}

// Closing at "at least" rather than "exactly" the connected count keeps a cycle that was partly
// summed when a source went away from stalling for good.
bool CrossfaderBase::closesCycle()
{
    // With two connected inputs the first arrival counts 1 and waits, and the second counts 2 and
    // closes. If one source leaves after the first arrival, the next block counts 2 against 1 and
    // still closes.
    if (++arrivals < connected)
        return false;
    arrivals = 0;
    return true;
}

//==============================================================================
CrossfaderM::CrossfaderM (int32_t id, const juce::String& name, double sr, CompoundModule* parent)
    : CrossfaderBase (id, name, sr, parent)
{
    addInput (new InputPinM (this, "In 1", &CrossfaderM::process1, false));
    addInput (new InputPinM (this, "In 2", &CrossfaderM::process2, false));
    out = new OutputPinM (this, "Out", false);
    addOutput (out);
    addBalance ("CrossfaderM");
}

void CrossfaderM::reset()
{
    probed1 = probed2 = false;
    FloatVectorOperations::clear (accum, kMaxBlock);
    arrivals = 0;
}

uint32_t CrossfaderM::process1 (float* in, int n, uint32_t latency, bool flag)
{
    return arrive (in, gain1, probed1, n, latency, flag);
}

uint32_t CrossfaderM::process2 (float* in, int n, uint32_t latency, bool flag)
{
    return arrive (in, gain2, probed2, n, latency, flag);
}

uint32_t CrossfaderM::arrive (float* in, float gain, bool& probed, int n, uint32_t latency, bool flag)
{
    if (n == 0)
    {
        // The first probe is forwarded and later ones stop here with kNoLatency until
        // resetLatencyCalc or reset clears the mark; this also ends a probe that comes back round
        // a feedback loop. Probes do not count as arrivals.
        if (probed)
            return kNoLatency;
        probed = true;
        return out->push (nullptr, 0, latency, flag);
    }
    FloatVectorOperations::addWithMultiply (accum, in, gain, n);
    if (! closesCycle())
        return latency;
    float buf[kMaxBlock];
    // The sum moves to a local block and the accumulator is cleared before the push, so a block
    // that returns through feedback during the push is added to a new sum and not to the one being
    // sent.
    FloatVectorOperations::copy (buf, accum, n);
    FloatVectorOperations::clear (accum, n);
    out->push (buf, n, latency, flag);
    return latency;
}

//==============================================================================
// Like the mono crossfader, the stereo one waits for its connected inputs only: with a single
// source it pushes each block of that source instead of summing two of them.
CrossfaderS::CrossfaderS (int32_t id, const juce::String& name, double sr, CompoundModule* parent)
    : CrossfaderBase (id, name, sr, parent)
{
    addInputS (new InputPinS (this, "In 1", &CrossfaderS::process1, false));
    addInputS (new InputPinS (this, "In 2", &CrossfaderS::process2, false));
    out = new OutputPinS (this, "Out", false);
    addOutputS (out);
    addBalance ("CrossfaderS");
}

void CrossfaderS::reset()
{
    probed1 = probed2 = false;
    FloatVectorOperations::clear (accumL, kMaxBlock);
    FloatVectorOperations::clear (accumR, kMaxBlock);
    arrivals = 0;
}

uint32_t CrossfaderS::process1 (float* left, float* right, int n, uint32_t latency, bool flag)
{
    return arrive (left, right, gain1, probed1, n, latency, flag);
}

uint32_t CrossfaderS::process2 (float* left, float* right, int n, uint32_t latency, bool flag)
{
    return arrive (left, right, gain2, probed2, n, latency, flag);
}

uint32_t CrossfaderS::arrive (float* left, float* right, float gain, bool& probed, int n, uint32_t latency,
                              bool flag)
{
    if (n == 0)
    {
        // One mark per input covers both channels, since a probe arrives for the pair.
        if (probed)
            return kNoLatency;
        probed = true;
        return out->push (nullptr, nullptr, 0, latency, flag);
    }
    FloatVectorOperations::addWithMultiply (accumL, left, gain, n);
    FloatVectorOperations::addWithMultiply (accumR, right, gain, n);
    if (! closesCycle())
        return latency;
    // Both sums are taken out and cleared before the push, for the same reason as in the mono
    // form.
    float bufL[kMaxBlock], bufR[kMaxBlock];
    FloatVectorOperations::copy (bufL, accumL, n);
    FloatVectorOperations::copy (bufR, accumR, n);
    FloatVectorOperations::clear (accumL, n);
    FloatVectorOperations::clear (accumR, n);
    out->push (bufL, bufR, n, latency, flag);
    return latency;
}
