/*
 * Computes times in milliseconds, and for notes a frequency too, from a few parameters, and sends
 * each as a block of one repeated value. The constructors build pins and parameters and then join
 * the slow clock, whose calls to updateParams do all the work. An update reads its parameters at
 * index 0 only, so modulation within the block has no effect. The tempo and note controls
 * recompute only when an input changes, yet send on every update.
 */
#include "modules/MusicalControls.h"

#include "framework/graph/CompoundModule.h"
#include "framework/graph/HostInfo.h"
#include "framework/graph/TypedParams.h"
#include "modules/ControlSupport.h"
#include "modules/FilterSupport.h"
#include "modules/NoteUnits.h"

#include <algorithm>
#include <cmath>

MusicalControl::MusicalControl (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p)
{
}

MusicalControl::~MusicalControl()
{
    // Leaving here covers the derived classes, which declare no destructor of their own.
    filtermodules::leaveClock (this);
}

void MusicalControl::joinClock()
{
    filtermodules::joinSlowClock (this);
}

//==============================================================================
TempoControl::TempoControl (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : MusicalControl (moduleId, moduleName, rate, p)
{
    msecOut = new OutputPinM (this, "msec", false);
    addOutput (msecOut);
    tempo = new ADspParam (this, "Tempo", 30.0f, 250.0f, 120.0f, false, true);
    addParam (tempo);
    unit = new EnumParam (this, "Unit", noteUnitNames, (int) noteUnitDivisors.size());
    addParam (unit);
    length = new IntegerParam (this, "Length", 1.0f, 512.0f, 1.0f, false);
    addParam (length);
    reset();
    // updateParams dereferences the pin and the three parameters, so they must exist before the
    // clock can call it.
    joinClock();
    helpKey = "TempoControl";
    tempo->helpKey = "TempoControlA";
    unit->helpKey = "TempoControlB";
    length->helpKey = "TempoControlC";
}

void TempoControl::updateParams (int n)
{
    float t = tempo->getModulatedVal (0);
    // The host's tempo rules while it is a tempo at all; "Tempo" shows it within its range.
    auto* root = getRoot();
    if (const double host = root != nullptr && root->hostInfo != nullptr ? root->hostInfo->tempo : 0.0; host > 0.0)
    {
        // The host's own value enters the formula, not the parameter's reading of it: 300 from the
        // host counts as 300 although "Tempo" ends at 250.
        t = (float) host;
        tempo->setVal (t, obsValueChanged);
    }
    const auto u = (uint32_t) unit->indexOfValue (unit->getModulatedVal (0));
    const auto l = (uint32_t) std::floor (length->getModulatedVal (0));
    if (t != lastTempo || u != lastUnit || l != lastLength)
    {
        lastTempo = t;
        lastUnit = u;
        lastLength = l;
        // A beat lasts 60000 / t ms. At tempo 120, one unit of 1/4 gives 1 x 60000 / (4 x 120) =
        // 125 ms.
        msecValue = (float) l * 60000.0f / ((float) noteUnitDivisor ((int) u) * t);
    }
    control::sendConstant (msecOut, msecValue, n);
}

//==============================================================================
FreqControl::FreqControl (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : MusicalControl (moduleId, moduleName, rate, p)
{
    msecOut = new OutputPinM (this, "msec", false);
    addOutput (msecOut);
    freq = new ADspParam (this, "Freq", 0.01f, 20000.0f, 10.0f, false, true);
    addParam (freq);
    reset();
    joinClock();
    helpKey = "FreqControl";
    msecOut->helpKey = "FreqControlB";
    freq->helpKey = "FreqControlA";
}

void FreqControl::updateParams (int n)
{
    lastFreq = freq->getModulatedVal (0);
    // 10 Hz gives 100 ms.
    control::sendConstant (msecOut, 1000.0f / lastFreq, n);
}

//==============================================================================
NoteControl::NoteControl (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : MusicalControl (moduleId, moduleName, rate, p)
{
    msecOut = new OutputPinM (this, "msec", false);
    addOutput (msecOut);
    hzOut = new OutputPinM (this, "Hz", false);
    addOutput (hzOut);
    note = new EnumParam (this, "Note", noteNames, 12);
    addParam (note);
    octave = new IntegerParam (this, "Octave", 0.0f, 9.0f, 3.0f, false);
    addParam (octave);
    reset();
    joinClock();
    helpKey = "NoteControl";
    msecOut->helpKey = "NoteControlC";
    hzOut->helpKey = "NoteControlD";
    note->helpKey = "NoteControlA";
    octave->helpKey = "NoteControlB";
}

void NoteControl::updateParams (int n)
{
    const int32_t k = note->indexOfValue (note->getModulatedVal (0));
    const auto o = (int32_t) std::trunc (octave->getModulatedVal (0));
    // lastOctave starts at -1, outside 0 to 9, so the first update sets hzValue before the
    // division below uses it.
    if (k != lastNote || o != lastOctave)
    {
        lastNote = k;
        lastOctave = o;
        // m counts semitones from the A at 13.75 Hz; k counts from C, where A is entry 9. A in
        // octave 3 gives 9 + 36 - 9 = 36, three octaves up: 13.75 x 8 = 110 Hz.
        const int m = k + 12 * o - 9;
        hzValue = (float) (13.75 * std::pow (2.0, (double) ((float) m * (1.0f / 12.0f))));
    }
    control::sendConstant (msecOut, 1000.0f / hzValue, n);
    control::sendConstant (hzOut, hzValue, n);
}
