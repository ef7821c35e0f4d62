/*
 * Bends samples through one of two curves, either directly or between an upsampling and a
 * downsampling stage. updateParams() turns the parameters into a drive, a skew, a pass count and
 * an oversampling switch, which the processing methods then read for whole blocks. The curve type
 * is looked up per block instead. Blocks are limited to the size the oversampler was prepared for.
 */
#include "modules/Saturate.h"

#include "framework/graph/TypedParams.h"
#include "modules/FilterSupport.h"
#include "modules/MixingSupport.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace
{
const char* const typeLabels[] = { "A", "B" };
const char* const offOnLabels[] = { "OFF", "ON" };

bool allFinite (const float* x, int n)
{
    for (int i = 0; i < n; ++i)
        if (! std::isfinite (x[i]))
            return false;
    return true;
}
} // namespace

Saturate::Saturate (int32_t moduleId, const juce::String& moduleName, double rate, bool stereo, CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p)
{
    className = "Saturate";
    if (stereo)
    {
        addInputS (new InputPinS (this, "In", &Saturate::process2, false));
        addOutputS (outS = new OutputPinS (this, "Out", false));
    }
    else
    {
        addInput (new InputPinM (this, "In", &Saturate::process, false));
        addOutput (outM = new OutputPinM (this, "Out", false));
    }

    // Two 2x half-band stages; the filters' own delay is not reported.
    using Oversampling = juce::dsp::Oversampling<float>;
    oversampler = std::make_unique<Oversampling> ((size_t) (stereo ? 2 : 1));
    for (int stage = 0; stage < 2; ++stage)
        oversampler->addOversamplingStage (Oversampling::filterHalfBandPolyphaseIIR, 0.05f, -90.0f, 0.05f, -90.0f);
    // Sizes the internal buffers for the longest block at the plain rate, so process() must not
    // hand over more than this.
    oversampler->initProcessing ((size_t) mixing::kMaxBlock);

    addParam (amountParam = new ADspParam (this, "Amount", 0.0f, 0.999f, 0.0f, false, true));
    addParam (typeParam = new EnumParam (this, "Type", typeLabels, 2));
    addParam (oversampleParam = new EnumParam (this, "Oversample", offOnLabels, 2));
    oversampleParam->setEnumVal (0, obsValueChanged);
    addParam (skewParam = new ADspParam (this, "Skew", 0.0f, 1.0f, 0.0f, false, true));
    addParam (stagesParam = new IntegerParam (this, "Stages", 1.0f, 4.0f, 1.0f, true));
    filtermodules::joinSlowClock (this);

    helpKey = "Saturate";
    amountParam->helpKey = "SaturateA";
    typeParam->helpKey = "SaturateB";
}

Saturate::~Saturate()
{
    filtermodules::leaveClock (this);
}

// Both curves keep the sign, map 1 to 1 and leave x unchanged at k = 0. For x = 0.5, curve A with
// k = 10 gives 5.5 / 6, about 0.917; curve B with k = 40 gives 10.5 / 11, about 0.955. A drive of
// 0 or more keeps both denominators at 1 or above.
float Saturate::shape (int type, float x, float k) noexcept
{
    if (type == 0)
        return (1.0f + k) * x / (1.0f + k * std::abs (x));
    return x * (1.0f + k * std::abs (x)) / (1.0f + k * x * x);
}

int Saturate::currentType()
{
    return typeParam->indexOfValue (typeParam->getModulatedVal (0));
}

void Saturate::updateParams (int)
{
    const float stages = stagesParam->value;
    // Rounds to the nearest whole number before the cast truncates: 2.6 becomes 3.1 and then 3
    // passes.
    stageCount = (int32_t) (stages > 0.0f ? stages + 0.5f : stages - 0.5f);
    skewValue = skewParam->getModulatedVal (0);
    const float a = amountParam->getModulatedVal (0);
    const float w = currentType() != 0 ? 40.0f : 10.0f;
    // Grows steeply towards the top: an amount of 0.5 gives 10 for type A and 40 for type B, 0.999
    // gives about 9990 and 39960. The parameter's range ends short of 1, where this would divide
    // by zero.
    drive = w * a / (1.0f - a);
    oversampleOn = oversampleParam->indexOfValue (oversampleParam->getModulatedVal (0)) == 1;
}

// Works in place: the audio block only refers to the caller's samples, and the downsampling writes
// back into them. The skew is added once, ahead of the first pass.
void Saturate::shapeOversampled (float* block, int n, int type)
{
    float* channels[] = { block };
    juce::dsp::AudioBlock<float> plain (channels, 1, (size_t) n);
    auto up = oversampler->processSamplesUp (plain);
    float* x = up.getChannelPointer (0);
    const int m = (int) up.getNumSamples();
    for (int i = 0; i < m; ++i)
        x[i] += skewValue;
    // Each pass shapes the result of the one before: with curve A and k = 10, 0.5 becomes 0.917
    // and then 0.992.
    for (int pass = 0; pass < stageCount; ++pass)
        for (int i = 0; i < m; ++i)
            x[i] = shape (type, x[i], drive);
    oversampler->processSamplesDown (plain);

    // A non-finite sample would stay in the filters' memory for good: start them afresh, so that the
    // next finite block comes out clean.
    if (! allFinite (block, n))
        oversampler->reset();
}

uint32_t Saturate::process (float* in, int n, uint32_t latency, bool flag)
{
    float out[mixing::kMaxBlock];
    n = std::clamp (n, 0, mixing::kMaxBlock);
    const int type = currentType();
    // The direct path shapes once and uses neither skew nor stages. An empty block takes it too,
    // so the filters never see zero samples.
    if (! oversampleOn || n == 0)
    {
        for (int i = 0; i < n; ++i)
            out[i] = shape (type, in[i], drive);
    }
    else
    {
        // shapeOversampled() overwrites its argument, so it gets a copy and the input block stays
        // intact.
        std::copy (in, in + n, out);
        shapeOversampled (out, n, type);
    }
    return outM->push (out, n, latency, flag);
}

uint32_t Saturate::process2 (float* left, float* right, int n, uint32_t latency, bool flag)
{
    float outL[mixing::kMaxBlock], outR[mixing::kMaxBlock];
    n = std::clamp (n, 0, mixing::kMaxBlock);
    const int type = currentType();
    for (int i = 0; i < n; ++i)
    {
        outL[i] = shape (type, left[i], drive);
        outR[i] = shape (type, right[i], drive);
    }
    return outS->push (outL, outR, n, latency, flag);
}
