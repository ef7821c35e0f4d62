/*
 * Scales audio by gains that follow a level or a pan position. Clock updates compare the parameter
 * with the last value seen and retarget a GainRamp when it differs; the audio calls then consume
 * that ramp sample by sample, or multiply the whole block by the target when no ramp is running.
 * The constructors create the parameter before joining the clock, because an update reads it.
 */
#include "modules/VolumePan.h"

#include "framework/graph/ADspParam.h"
#include "framework/graph/TypedParams.h"
#include "modules/MixingSupport.h"

#include <juce_audio_basics/juce_audio_basics.h>

using juce::FloatVectorOperations;
using namespace mixing;

namespace
{
// Scales a pair of channels (or one, when inR is null) by one shared ramp.
void applyGain (GainRamp& gain, const float* inL, const float* inR, float* outL, float* outR, int n)
{
    if (n <= 0)
        return;
    if (! gain.ramping())
    {
        // Outside a ramp, target is the gain to use: after a retarget without ramp, value still
        // holds the previous target.
        FloatVectorOperations::multiply (outL, inL, gain.target, n);
        if (inR != nullptr)
            FloatVectorOperations::multiply (outR, inR, gain.target, n);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        // One step per sample, shared by both channels. If the ramp ends inside the block, next()
        // holds its last value: with n = 64, 20 samples move and 44 stay.
        const float g = gain.next();
        outL[i] = g * inL[i];
        if (inR != nullptr)
            outR[i] = g * inR[i];
    }
}
} // namespace

void GainRamp::retarget (float newTarget, bool ramp)
{
    value = target;
    target = newTarget;
    // kUnset is the largest float, so a ramp from it would begin at an enormous gain.
    if (! ramp || value == kUnset)
        return;
    // 0.05 is 1 / kLength, so the two must change together: from 1.0 to 0.5 the step is -0.025,
    // taken 20 times.
    step = (target - value) * 0.05f;
    count = kLength;
}

//==============================================================================
VolumeBase::VolumeBase (int32_t id, const juce::String& name, double sr, CompoundModule* parent)
    : ADspModule (id, name, sr, parent)
{
}

VolumeBase::~VolumeBase()
{
    leaveClock (this);
}

void VolumeBase::addLevel()
{
    vol = new VolParam (this, "Vol", -100.0f, 100.0f, 0.0f, true);
    addParam (vol);
    vol->setRange (-30.0f, 30.0f);
    joinSlowClock (this);
    helpKey = "Volume";
    vol->helpKey = "VolumeA";
}

void VolumeBase::updateParams (int)
{
    const float db = vol->getModulatedVal (0);
    // An unchanged level returns early, so repeated clock updates do not restart a ramp.
    if (db == lastDb)
        return;
    // Must be worked out before lastDb is overwritten.
    const bool first = lastDb == GainRamp::kUnset;
    lastDb = db;
    gain.retarget (dbToGain (db), ! first);
}

Volume::Volume (int32_t id, const juce::String& name, double sr, CompoundModule* parent)
    : VolumeBase (id, name, sr, parent)
{
    in = new InputPinM (this, "In", &Volume::process, false);
    addInput (in);
    out = new OutputPinM (this, "Out", false);
    addOutput (out);
    addLevel();
    // Reads the level now, so that gain.target is already set when the first block arrives.
    updateParams (1);
}

uint32_t Volume::process (float* block, int n, uint32_t latency, bool flag)
{
    float buf[kMaxBlock];
    applyGain (gain, block, nullptr, buf, nullptr, n);
    return out->push (buf, n, latency, flag);
}

// lastDb stays kUnset here, so the first clock update still counts as the first level and applies
// without a ramp.
VolumeSt::VolumeSt (int32_t id, const juce::String& name, double sr, CompoundModule* parent)
    : VolumeBase (id, name, sr, parent)
{
    in = new InputPinS (this, "In", &VolumeSt::process, false);
    addInputS (in);
    out = new OutputPinS (this, "Out", false);
    addOutputS (out);
    addLevel();
    // The level is read on the parameter clock's first tick; a block before that plays at the
    // default level instead of an unset gain.
    gain.target = dbToGain (vol->defaultValue);
}

uint32_t VolumeSt::process (float* left, float* right, int n, uint32_t latency, bool flag)
{
    float bufL[kMaxBlock], bufR[kMaxBlock];
    applyGain (gain, left, right, bufL, bufR, n);
    return out->push (bufL, bufR, n, latency, flag);
}

//==============================================================================
PannerBase::PannerBase (int32_t id, const juce::String& name, double sr, CompoundModule* parent)
    : ADspModule (id, name, sr, parent)
{
}

PannerBase::~PannerBase()
{
    leaveClock (this);
}

void PannerBase::addOutputAndPosition (const juce::String& helpKeyBase)
{
    out = new OutputPinS (this, "Out", false);
    addOutputS (out);
    position = new ADspParam (this, "Position", 0.0f, 1.0f, 0.5f, false, true);
    addParam (position);
    // Sets lastPos and the left gain before the first block; at the default 0.5 both sides get
    // 0.5.
    updateParams (1);
    joinSlowClock (this);
    helpKey = helpKeyBase;
    position->helpKey = helpKeyBase + "A";
}

void PannerBase::updateParams (int)
{
    const float p = position->getModulatedVal (0);
    if (p == lastPos)
        return;
    const bool first = lastPos == GainRamp::kUnset;
    lastPos = p;
    leftGain.retarget (1.0f - p, ! first);
}

uint32_t PannerBase::pan (const float* left, const float* right, int n, uint32_t latency, bool flag)
{
    float bufL[kMaxBlock], bufR[kMaxBlock];
    if (n > 0 && ! leftGain.ramping())
    {
        FloatVectorOperations::multiply (bufL, left, leftGain.target, n);
        // lastPos is the complement of leftGain.target, so the right side needs no ramp of its
        // own.
        FloatVectorOperations::multiply (bufR, right, lastPos, n);
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float g = leftGain.next();
            bufL[i] = g * left[i];
            // Moving Position from 0.5 to 0.75 lowers the left gain by 0.0125 a sample: after the
            // first step left is 0.4875 and right 0.5125, so the pair keeps adding up to 1.
            bufR[i] = static_cast<float> ((1.0 - g) * right[i]);
        }
    }
    return out->push (bufL, bufR, n, latency, flag);
}

Panner::Panner (int32_t id, const juce::String& name, double sr, CompoundModule* parent)
    : PannerBase (id, name, sr, parent)
{
    addInput (new InputPinM (this, "In", &Panner::process, false));
    addOutputAndPosition ("Panner");
}

uint32_t Panner::process (float* in, int n, uint32_t latency, bool flag)
{
    // The mono block serves as both inputs; pan writes to its own buffers, so the second read
    // still sees the original samples.
    return pan (in, in, n, latency, flag);
}

PannerS::PannerS (int32_t id, const juce::String& name, double sr, CompoundModule* parent)
    : PannerBase (id, name, sr, parent)
{
    addInputS (new InputPinS (this, "In", &PannerS::process, false));
    addOutputAndPosition ("PannerS");
}

uint32_t PannerS::process (float* left, float* right, int n, uint32_t latency, bool flag)
{
    return pan (left, right, n, latency, flag);
}
