/*
 * Turns samples into a two-level signal. updateParams copies the parameters into thresholdNow and
 * divideBy, and process either compares each sample on its own or follows crossings through
 * inputHigh, crossingCount and outLevel, which carry over from block to block.
 */
#include "modules/Comparator.h"

#include "framework/graph/TypedParams.h"
#include "modules/FilterSupport.h"
#include "modules/MixingSupport.h"

#include <cmath>

using filtermodules::joinSlowClock;
using filtermodules::leaveClock;

Comparator::Comparator (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p)
{
    in = new InputPinM (this, "In", &Comparator::process, false);
    addInput (in);
    out = new OutputPinM (this, "Out", false);
    addOutput (out);
    threshold = new ADspParam (this, "Threshold", -1e20f, 1e20f, 0.0f, false, true);
    addParam (threshold);
    threshold->setRange (-1.0f, 1.0f);
    divide = new IntegerParam (this, "Divide by", 1.0f, 32.0f, 1.0f, true);
    addParam (divide);
    helpKey = "Comparator";
    threshold->helpKey = "ComparatorA";
    divide->helpKey = "ComparatorB";
    joinSlowClock (this);
    reset();
}

Comparator::~Comparator()
{
    leaveClock (this);
}

void Comparator::reset()
{
    thresholdNow = 0.0f;
    divideBy = 0;
    crossingCount = 0;
    outLevel = 1.0f;
    inputHigh = false;
}

void Comparator::updateParams (int)
{
    thresholdNow = threshold->getModulatedVal (0);
    divideBy = (int32_t) std::trunc (divide->getModulatedVal (0));
}

uint32_t Comparator::process (float* x, int n, uint32_t latency, bool flag)
{
    float buf[mixing::kMaxBlock];
    if (divideBy == 1)
    {
        for (int i = 0; i < n; ++i)
            buf[i] = x[i] < thresholdNow ? -1.0f : 1.0f;
        return out->push (buf, n, latency, flag);
    }
    for (int i = 0; i < n; ++i)
    {
        // The two tests differ so that a sample equal to the threshold stays on the side the
        // signal is already on. The negated form also makes a NaN count as a crossing while
        // inputHigh is set, but not while it is clear.
        const bool crossing = inputHigh ? ! (x[i] >= thresholdNow) : x[i] > thresholdNow;
        if (crossing)
        {
            inputHigh = ! inputHigh;
            // With divideBy 2, threshold 0 and the state fresh from reset, the input -1, 1, -1, 1,
            // -1 gives 1, 1, -1, -1, 1.
            if (++crossingCount >= divideBy)
            {
                crossingCount = 0;
                outLevel = -outLevel;
            }
        }
        buf[i] = outLevel;
    }
    return out->push (buf, n, latency, flag);
}
