/*
 * Sends a parameter's value out as a constant, in variants that differ in range, default and
 * conversion. Each constructor creates its parameter and hands it to build, which wires it up and
 * joins the clock; from then on an update reads the parameter, passes it through the virtual
 * output and sends the result. The base destructor leaves the clock for all variants.
 */
#include "modules/UserControl.h"

#include "framework/graph/TypedParams.h"
#include "modules/ControlSupport.h"
#include "modules/FilterSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace filtermodules;

namespace
{
// lowest() is the most negative float; min() would be the smallest positive one and shut out zero
// and negative values.
constexpr float kLowest = std::numeric_limits<float>::lowest();
constexpr float kLargest = std::numeric_limits<float>::max();
constexpr float kNoRange = 0.0f; // build's lo == hi: the construction range stays the user range
} // namespace

UserControlBase::UserControlBase (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p)
{
}

UserControlBase::~UserControlBase()
{
    leaveClock (this);
}

void UserControlBase::build (ADspParam* param, float lo, float hi, Keys keys)
{
    value = param;
    addParam (value);
    out = new OutputPinM (this, "Out", false);
    addOutput (out);
    if (lo < hi)
        value->setRange (lo, hi);
    // Joined after value and out are set, since updateParams uses both without a null check.
    joinSlowClock (this);
    // A null key leaves the help key as it was, which callers passing {} rely on.
    if (keys.module != nullptr)
        helpKey = keys.module;
    if (keys.param != nullptr)
        value->helpKey = keys.param;
}

// Every update sends, also the one of postLoad (n = 0: an empty block).
void UserControlBase::updateParams (int n)
{
    control::sendConstant (out, output (value->getModulatedVal (0)), n);
}

UserControl::UserControl (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : UserControlBase (moduleId, moduleName, rate, p)
{
    build (new ADspParam (this, "Val", kLowest, kLargest, 2.0f, false, true), -1000.0f, 1000.0f, {});
}

UserControlFloat::UserControlFloat (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : UserControlBase (moduleId, moduleName, rate, p)
{
    build (new ADspParam (this, "Value", kLowest, kLargest, 0.0f, false, true), 0.0f, 20000.0f,
           { "UserControlFloat", "UserControlFloatA" });
}

UserControlInt::UserControlInt (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : UserControlBase (moduleId, moduleName, rate, p)
{
    build (new IntegerParam (this, "Value", -2147483648.0f, 2147483648.0f, 0.0f, true), kNoRange, kNoRange,
           { "UserControlInt", "UserControlIntA" });
}

float UserControlInt::output (float v) const
{
    // -2.7 becomes -2, where floor would give -3. Staying in float also lets 2147483648 through,
    // one more than a 32-bit int can hold.
    return std::trunc (v);
}

UserControlDb::UserControlDb (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : UserControlBase (moduleId, moduleName, rate, p)
{
    build (new VolParam (this, "Value", kLowest, kLargest, 1.0f, true), -30.0f, 30.0f, {});
}

float UserControlDb::output (float v) const
{
    // 0 dB gives 1, the default 1 dB about 1.122, and -20 dB gives 0.1.
    return dbToGain (v);
}

// output is not overridden here, so the value in Hz goes out unchanged.
UserControlFrequency::UserControlFrequency (int32_t moduleId, const juce::String& moduleName, double rate,
                                            CompoundModule* p)
    : UserControlBase (moduleId, moduleName, rate, p)
{
    // 0..20000 asked for; the construction range keeps the bottom at 20 Hz.
    build (new FreqParam (this, "Value", 20.0f, 200.0f, true), 0.0f, 20000.0f,
           { "UserControlFrequency", "UserControlFrequency" });
}
