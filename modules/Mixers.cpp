#include "modules/Mixers.h"

#include "framework/graph/ADspParam.h"
#include "framework/graph/TypedParams.h"
#include "modules/MixingSupport.h"

#include <juce_audio_basics/juce_audio_basics.h>

using juce::FloatVectorOperations;
using namespace mixing;

namespace
{
// Marks a level as not applied yet, so that the next update computes its gain whatever it is.
constexpr float kLevelUnset = std::numeric_limits<float>::max();

using MonoMember = uint32_t (AMixer::*) (float*, int, uint32_t, bool);
using StereoMember = uint32_t (AMixerS::*) (float*, float*, int, uint32_t, bool);

template <size_t... K>
constexpr std::array<MonoMember, sizeof...(K)> monoMembers (std::index_sequence<K...>)
{
    return { &AMixer::process<K>... };
}

template <size_t... K>
constexpr std::array<StereoMember, sizeof...(K)> stereoMembers (std::index_sequence<K...>)
{
    return { &AMixerS::process<K>... };
}

constexpr auto kMonoMembers = monoMembers (std::make_index_sequence<AMixerBase::kMaxInputs>());
constexpr auto kStereoMembers = stereoMembers (std::make_index_sequence<AMixerBase::kMaxInputs>());

juce::String inputName (int k)
{
    return "In " + juce::String (k + 1);
}
} // namespace

//==============================================================================
AMixerBase::AMixerBase (int32_t id, const juce::String& name, double sr, int n, CompoundModule* parent,
                        bool withVolume, bool isStereo)
    : ADspModule (id, name, sr, parent),
      allInputsMask (static_cast<uint32_t> ((1u << n) - 1u)),
      probePending (allInputsMask),
      numInputs (n),
      stereo (isStereo),
      perInputVolume (withVolume)
{
    jassert (n >= 1 && n <= kMaxInputs);
    if (stereo)
    {
        outStereo = new OutputPinS (this, "Out", false);
        addOutputS (outStereo);
    }
    else
    {
        outMono = new OutputPinM (this, "Out", false);
        addOutput (outMono);
    }
    if (perInputVolume)
    {
        for (int k = 0; k < n; ++k)
        {
            vol[k] = new VolParam (this, "Vol " + juce::String (k + 1), -96.0f, 0.0f, 0.0f, true);
            addParam (vol[k]);
            vol[k]->helpKey = stereo ? "AMixerSA" : "AMixerA";
        }
        joinSlowClock (this);
    }
    reset();
    helpKey = stereo ? "AMixerS" : "AMixer";
}

AMixerBase::~AMixerBase()
{
    leaveClock (this);
}

int AMixerBase::inputListSize() const
{
    return static_cast<int> (stereo ? stereoInputs.size() : monoInputs.size());
}

ADspConnectable* AMixerBase::inputPin (int i) const
{
    if (stereo)
        return stereoInputs[(size_t) i];
    return monoInputs[(size_t) i];
}

bool AMixerBase::inputHasSource (int i) const
{
    return stereo ? stereoInputs[(size_t) i]->source != nullptr : monoInputs[(size_t) i]->source != nullptr;
}

void AMixerBase::countAwake()
{
    awakeInputs = 0;
    for (int i = 0; i < inputListSize(); ++i)
        if (inputConnected[i] && ! inputAsleep[i])
            ++awakeInputs;
}

// An input that lost its source no longer counts as connected, so later sleep recounts do not wait
// for a block that can never come.
void AMixerBase::postLoad()
{
    for (int i = 0; i < inputListSize(); ++i)
        inputConnected[i] = inputHasSource (i);
    countAwake();
}

void AMixerBase::clearSums()
{
    FloatVectorOperations::clear (sumLeft, 128);
    FloatVectorOperations::clear (sumRight, 128);
}

void AMixerBase::reset()
{
    clearSums();
    for (int k = 0; k < kMaxInputs; ++k)
    {
        gain[k] = 1.0f;
        lastVolDb[k] = kLevelUnset;
    }
    probePending = allInputsMask;
}

void AMixerBase::updateParams (int)
{
    for (int k = 0; k < numInputs; ++k)
    {
        if (vol[k] == nullptr)
            continue;
        const float v = vol[k]->getModulatedVal (0);
        if (v == lastVolDb[k])
            continue;
        lastVolDb[k] = v;
        gain[k] = dbToGain (v);
    }
}

uint32_t AMixerBase::push (float* left, float* right, int n, uint32_t latency, bool flag)
{
    if (stereo)
        return outStereo->push (left, right, n, latency, flag);
    return outMono->push (left, n, latency, flag);
}

uint32_t AMixerBase::arrive (int k, float* left, float* right, int n, uint32_t latency, bool flag)
{
    if (n == 0)
    {
        const uint32_t bit = 1u << k;
        if ((probePending & bit) == 0)
            return kNoLatency;
        probePending &= ~bit;
        return push (nullptr, nullptr, 0, latency, flag);
    }
    if (awakeInputs == 0)
        return latency;
    if (! flag)
    {
        if (perInputVolume)
        {
            FloatVectorOperations::addWithMultiply (sumLeft, left, gain[k], n);
            if (stereo)
                FloatVectorOperations::addWithMultiply (sumRight, right, gain[k], n);
        }
        else
        {
            FloatVectorOperations::add (sumLeft, left, n);
            if (stereo)
                FloatVectorOperations::add (sumRight, right, n);
        }
    }
    if (++arrivals < awakeInputs)
        return latency;

    // The sums are cleared before the push, so a block that comes back through a feedback path
    // during the push starts the next cycle.
    arrivals = 0;
    float bufL[kMaxBlock], bufR[kMaxBlock];
    FloatVectorOperations::copy (bufL, sumLeft, n);
    FloatVectorOperations::clear (sumLeft, n);
    if (stereo)
    {
        FloatVectorOperations::copy (bufR, sumRight, n);
        FloatVectorOperations::clear (sumRight, n);
    }
    push (bufL, bufR, n, latency, flag);
    return latency;
}

void AMixerBase::tellDownstream (bool asleep)
{
    auto tell = [asleep] (auto* pin)
    {
        pin->sleeping = asleep;
        pin->owner->inputSleeping (pin, asleep);
    };
    if (stereo)
    {
        for (auto* pin : outStereo->inputs)
            tell (pin);
        return;
    }
    for (auto* pin : outMono->inputs)
        tell (pin);
    for (auto* param : outMono->params)
        tell (param);
}

// The output is put to sleep and, while some input is still awake, woken again at once; it stays
// asleep while no connected input is awake. A sleep that comes back into this mixer through a
// feedback path while it passes one on is only recorded, so the pass ends.
void AMixerBase::inputSleeping (ADspConnectable* input, bool asleep)
{
    awakeInputs = 0;
    for (int i = 0; i < inputListSize(); ++i)
    {
        if (inputPin (i) == input)
            inputAsleep[i] = asleep;
        if (inputConnected[i] && ! inputAsleep[i])
            ++awakeInputs;
    }

    if (propagatingSleep)
    {
        if (awakeInputs == 0)
        {
            sleepConfirmed = true;
            return;
        }
    }
    else if (asleep)
    {
        propagatingSleep = true;
        sleepConfirmed = false;
        tellDownstream (true);
        propagatingSleep = false;
        // No input awake (here or, through a feedback path, during the pass): the partial cycle
        // can never complete, so it is dropped whole.
        if (sleepConfirmed || awakeInputs == 0)
        {
            clearSums();
            arrivals = 0;
            return;
        }
    }

    if (propagatingWake)
        return;
    propagatingWake = true;
    if (awakeInputs > 0)
        tellDownstream (false);
    propagatingWake = false;
}

//==============================================================================
AMixer::AMixer (int32_t id, const juce::String& name, double sr, int n, CompoundModule* parent, bool withVolume)
    : AMixerBase (id, name, sr, n, parent, withVolume, false)
{
}

void AMixer::addInputPins()
{
    for (int k = 0; k < numInputs; ++k)
        addInput (new InputPinM (this, inputName (k), kMonoMembers[(size_t) k], false));
}

AMixerS::AMixerS (int32_t id, const juce::String& name, double sr, int n, CompoundModule* parent, bool withVolume)
    : AMixerBase (id, name, sr, n, parent, withVolume, true)
{
}

void AMixerS::addInputPins()
{
    for (int k = 0; k < numInputs; ++k)
        addInputS (new InputPinS (this, inputName (k), kStereoMembers[(size_t) k], false));
}
