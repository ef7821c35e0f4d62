/*
 * Folds each sample that does not exceed a threshold upwards about it and pushes the result to the
 * output pin. updateParams() caches the threshold, so one value holds for a whole block and for
 * both channels.
 */
#include "modules/Rectify.h"

#include "framework/graph/ADspParam.h"
#include "modules/FilterSupport.h"
#include "modules/MixingSupport.h"

#include <algorithm>

namespace
{
// The mirrored sample keeps its distance from the threshold: with t = -0.5, an input of -0.8 lies
// 0.3 below and comes out as -0.2, 0.3 above. An input equal to t is unchanged by either branch.
void rectify (const float* in, float* out, int n, float t)
{
    for (int i = 0; i < n; ++i)
        out[i] = t < in[i] ? in[i] : 2.0f * t - in[i];
}
} // namespace

Rectify::Rectify (int32_t moduleId, const juce::String& moduleName, double rate, bool stereo, CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p)
{
    className = "Rectify";
    if (stereo)
    {
        addInputS (new InputPinS (this, "In", &Rectify::process2, false));
        addOutputS (outS = new OutputPinS (this, "Out", false));
    }
    else
    {
        addInput (new InputPinM (this, "In", &Rectify::process, false));
        addOutput (outM = new OutputPinM (this, "Out", false));
    }
    addParam (threshold = new ADspParam (this, "Threshold", -1.0f, 0.0f, 0.0f, false, true));
    filtermodules::joinSlowClock (this);

    helpKey = "Rectify";
    threshold->helpKey = "RectifyA";
}

Rectify::~Rectify()
{
    filtermodules::leaveClock (this);
}

void Rectify::updateParams (int)
{
    thresholdValue = threshold->getModulatedVal (0);
}

uint32_t Rectify::process (float* block, int n, uint32_t latency, bool flag)
{
    float out[mixing::kMaxBlock];
    // Keeps the loop inside the fixed stack buffer; the push then reports this same limited count.
    n = std::clamp (n, 0, mixing::kMaxBlock);
    rectify (block, out, n, thresholdValue);
    return outM->push (out, n, latency, flag);
}

uint32_t Rectify::process2 (float* left, float* right, int n, uint32_t latency, bool flag)
{
    float outL[mixing::kMaxBlock], outR[mixing::kMaxBlock];
    n = std::clamp (n, 0, mixing::kMaxBlock);
    rectify (left, outL, n, thresholdValue);
    rectify (right, outR, n, thresholdValue);
    return outS->push (outL, outR, n, latency, flag);
}
