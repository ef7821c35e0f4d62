/*
 * Produces one block per tick: tick reads the range, has the derived class fill a local block
 * through render, and pushes it. A derived class must have called addMinMax and addOut before the
 * first tick, because tick uses both parameters and the output without a null check.
 */
#include "modules/ControlSource.h"

#include "framework/graph/ADspParam.h"
#include "modules/FilterSupport.h"

#include <algorithm>

ControlSource::ControlSource (int32_t moduleId, const juce::String& moduleName, double rate,
                              CompoundModule* parentModule)
    : ADspModule (moduleId, moduleName, rate, parentModule)
{
}

ControlSource::~ControlSource()
{
    filtermodules::leaveClock (this);
}

void ControlSource::addMinMax (float lo, float hi, float defaultMin, float defaultMax, bool smoothed)
{
    addParam (minParam = new ADspParam (this, "Min", lo, hi, defaultMin, false, smoothed));
    addParam (maxParam = new ADspParam (this, "Max", lo, hi, defaultMax, false, smoothed));
}

void ControlSource::addOut()
{
    addOutput (out = new OutputPinM (this, "Out", false));
}

void ControlSource::tick (int n)
{
    n = std::clamp (n, 0, kMaxBlock);
    // Leaves before render, which is promised at least one sample.
    if (n == 0)
        return;
    float block[kMaxBlock];
    render (block, n, minParam->getModulatedVal (0), maxParam->getModulatedVal (0));
    out->push (block, n, 0, false);
}
