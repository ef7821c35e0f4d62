/*
 * Adds noise to stereo audio and rounds the result to a grid. The module passes each block through
 * one Dither, sample by sample, and pushes its own output buffers downstream, while updateParams
 * carries the chosen type over to that Dither.
 */
#include "modules/dither.h"

#include "framework/graph/TypedParams.h"
#include "modules/FilterSupport.h"
#include "modules/Quantise.h"

#include <algorithm>

namespace
{
// The caller owns the returned filter; the constructor hands it to a unique_ptr.
Filt* makeHighPass (float sampleRate)
{
    auto* f = new Filt (new FiltBuilder (sampleRate, 2, FiltType::chebyshev1, FiltMode::highPass, 2));
    f->setCutoff (19500.0f);
    f->setRipple (-0.1f);
    return f;
}
} // namespace

Dither::Dither (float rate)
    : sampleRate (rate), highPassL (makeHighPass (rate)), highPassR (makeHighPass (rate))
{
    applySampleRate();
    setResolution16();
}

void Dither::setResolution16()
{
    resolutionBits = 16;
    scale = 32768.0f;
    step = 1.0f / 32768.0f;
    noiseShift = -14;
}

void Dither::applySampleRate()
{
    highPassL->setSampleRate (sampleRate);
    highPassR->setSampleRate (sampleRate);
}

float Dither::process (float x) noexcept
{
    // Returning before the draw leaves the random sequence where it was.
    if (type == off)
        return x;
    // The shift sets the noise size: a draw of 2^30 becomes 65536, which scales to 2^-15, one
    // step.
    const int32_t r = random.next() >> -noiseShift;
    float d = x + (float) r * 0x1p-31f;
    d = std::clamp (d, -1.0f, 1.0f); // a NaN stays NaN here and rounds to 0
    return quantise::toGrid (d, 2.0f * scale, 0.5f * step);
}

//==============================================================================
DitherModule::DitherModule (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p)
{
    addInputS (new InputPinS (this, "In", &DitherModule::process2, false));
    addOutputS (out = new OutputPinS (this, "Out", false));
    static const char* const types[] = { "OFF", "NORMAL", "SHAPED" };
    typeParam = new EnumParam (this, "Type", types, 3);
    addParam (typeParam);
    typeParam->helpKey = "DitherModuleA";
    owned = std::make_unique<Dither> ((float) rate);
    // Needs both typeParam and owned, so it must follow their creation.
    updateParams (0);
    filtermodules::joinSlowClock (this);
    helpKey = "DitherModule";
}

DitherModule::~DitherModule()
{
    filtermodules::leaveClock (this);
}

void DitherModule::updateParams (int)
{
    const int t = typeParam->indexOfValue (typeParam->getModulatedVal (0));
    if (t == owned->type)
        return;
    owned->type = t;
    owned->setResolution16();
    owned->applySampleRate();
}

uint32_t DitherModule::process2 (float* left, float* right, int n, uint32_t latency, bool flag)
{
    // The output buffers hold maxBlock samples; an empty block is still pushed, with its latency
    // and flag.
    n = std::clamp (n, 0, maxBlock);
    for (int i = 0; i < n; ++i)
    {
        // Left draws before right from the shared generator, so swapping these lines changes a
        // seeded result.
        outL[i] = owned->process (left[i]);
        outR[i] = owned->process (right[i]);
    }
    return out->push (outL, outR, n, latency, flag);
}
