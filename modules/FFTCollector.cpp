/*
 * Sets up the two input pins and the one switch, and keeps the module on the slow clock from
 * construction to destruction.
 */
#include "modules/FFTCollector.h"

#include "framework/graph/TypedParams.h"
#include "modules/FilterSupport.h"

FFTCollector::FFTCollector (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p)
{
    addInputS (new InputPinS (this, "In", &FFTCollector::process2, false));
    addInput (new InputPinM (this, "In", &FFTCollector::process, false));
    static const char* const modes[] = { "Off", "ON" };
    windowing = new EnumParam (this, "Windowing", modes, 2);
    addParam (windowing);
    // Entry 1 is "ON", so the switch starts on although "Off" leads the list.
    windowing->setEnumVal (1, obsValueChanged);
    filtermodules::joinSlowClock (this);
}

FFTCollector::~FFTCollector()
{
    filtermodules::leaveClock (this);
}
