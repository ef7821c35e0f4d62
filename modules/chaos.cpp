#include "modules/chaos.h"

#include "framework/graph/CompoundModule.h"
#include "framework/graph/TypedParams.h"
#include "modules/FilterSupport.h"

#include <cmath>

using filtermodules::joinSlowClock;
using filtermodules::leaveClock;

namespace
{
constexpr float kOneThird = 0.33333334f;

float cubeRoot (float p)
{
    return std::pow (10.0f, std::log10 (p) * kOneThird);
}

float cube (float p)
{
    return (float) ((double) p * p * p);
}

// Value position (0..1 of the user range) to the position the randomiser moves in, and back.
float toCurve (float p, int32_t curve)
{
    return curve == 2 ? cube (p) : curve == 1 ? cubeRoot (p) : p;
}

float fromCurve (float p, int32_t curve)
{
    return curve == 2 ? cubeRoot (p) : curve == 1 ? cube (p) : p;
}
} // namespace

Chaos::Chaos (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p), parentCompound (p)
{
    trig = new InputPinM (this, "Trig", &Chaos::process, false);
    addInput (trig);
    amount = new PercentParam (this, "Amount", 1.0f);
    addParam (amount);
    trigLevel = new ADspParam (this, "TrigLvl", 0.0f, 1.0f, 0.5f, false, true);
    addParam (trigLevel);
    helpKey = "Chaos";
    amount->helpKey = "ChaosA";
    trigLevel->helpKey = "ChaosB";
    trig->helpKey = "ChaosC";
    joinSlowClock (this);
}

Chaos::~Chaos()
{
    leaveClock (this);
}

void Chaos::reset()
{
    triggerHigh = true;
}

void Chaos::updateParams (int)
{
    amountNow = amount->getModulatedVal (0);
}

uint32_t Chaos::process (float* x, int n, uint32_t latency, bool)
{
    if (n <= 0)
        return latency;
    if (triggerHigh)
    {
        for (int i = 0; i < n; ++i)
            if (x[i] <= trigLevel->getModulatedVal (i))
                triggerHigh = false;
        return 0;
    }
    for (int i = 0; i < n; ++i)
    {
        if (x[i] > trigLevel->getModulatedVal (i))
        {
            triggerHigh = true;
            randomise();
            break;
        }
    }
    return 0;
}

void Chaos::randomise()
{
    if (parentCompound == nullptr)
        return;
    const WalkCount::Walk walk (parentCompound->paramWalks);
    for (auto* p : parentCompound->publishedParams.walked())
        if (p->chaos)
            p->setVal (newValue (*p), obsValueChanged);
}

float Chaos::newValue (const ADspParam& p)
{
    // In double, so that a parameter whose user range is the whole float range maps without overflow.
    const double lo = p.min, span = (double) p.max - (double) p.min;
    const float position = toCurve ((float) (((double) p.getUnmodulatedVal() - lo) / span), p.curve);

    // A window of width a around the position, moved inside 0..1.
    const float a = amountNow;
    float start = position - a * 0.5f;
    float top;
    if (start < 0.0f)
    {
        start = 0.0f;
        top = a;
    }
    else
        top = position + a * 0.5f;
    if (top > 1.0f)
        start = (float) ((double) start - ((double) top - 1.0));

    // r in [0, 1): the generator's 31 bits cut to the 24 a float holds, so that no draw rounds up to 1.
    const float r = (float) (random.next() >> 7) * 0x1p-24f;
    const float v = fromCurve (start + a * r, p.curve);
    return (float) (lo + span * (double) v);
}
