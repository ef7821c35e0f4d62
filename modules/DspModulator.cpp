/*
 * Builds three control oscillators that turn a wavetable into blocks scaled between a minimum and
 * a maximum. The constructors create the parameters, then the table record, and join the slow
 * clock only after that, because updateParams needs both. Control and audio are split:
 * updateParams copies modulated values into osc, while render only steps osc and scales what it
 * reads, so osc is the state they share. DspModulator and TempoModulator differ in how they set
 * the cycle, and DspModulator2 has its own record type and a trigger input.
 */
#include "modules/DspModulator.h"

#include "framework/graph/GlobalClock.h"
#include "framework/graph/TypedParams.h"
#include "modules/FilterSupport.h"
#include "modules/NoteUnits.h"

#include <cmath>

namespace
{
const char* const shapeNames[] = { "Sine", "Square", "Triangle", "Saw Up", "Saw Dn" };
const char* const offOn[] = { "OFF", "ON" };

int selectedIndex (EnumParam* p)
{
    return p->indexOfValue (p->getModulatedVal (0));
}

// Returns the concrete type P, so the result can go straight into an EnumParam* or ADspParam*
// member without a cast; with no help argument the key is left untouched.
template <class P>
P* added (ADspModule* m, P* p, const char* help = nullptr)
{
    m->addParam (p);
    if (help != nullptr)
        p->helpKey = help;
    return p;
}
} // namespace

EnumParam* addShapeParam (ADspModule* owner)
{
    return added (owner, new EnumParam (owner, "Type", shapeNames, 5));
}

//==============================================================================
SteppedOscillator::SteppedOscillator (int32_t moduleId, const juce::String& moduleName, double rate,
                                      CompoundModule* parentModule)
    : ControlSource (moduleId, moduleName, rate, parentModule)
{
}

void SteppedOscillator::createRecord()
{
    osc = std::make_unique<Modulator>();
    osc->initLookupTable();
    osc->edgeRamp = 1;
}

void SteppedOscillator::applyWidthAndShape()
{
    osc->setDepth (width->getModulatedVal (0));
    osc->setShape (selectedIndex (type));
}

void SteppedOscillator::render (float* block, int n, float min, float max)
{
    // The sum stays in double until the final cast. With min -1 and max 3 the span is 4, so a
    // table value of 0.25 comes out as 0.
    const auto span = (double) (max - min);
    for (int i = 0; i < n; ++i)
        block[i] = (float) (span * osc->nextValue() + (double) min);
}

//==============================================================================
DspModulator::DspModulator (int32_t moduleId, const juce::String& moduleName, double rate,
                            CompoundModule* parentModule)
    : SteppedOscillator (moduleId, moduleName, rate, parentModule)
{
    addMinMax (-1000000.0f, 1000000.0f, 0.0f, 1.0f, true);
    speed = added (this, new FreqParam (this, "Speed", 0.01f, 2.0f, true));
    width = added (this, new PercentParam (this, "Width", 0.5f));
    phase = added (this, new PercentParam (this, "Phase", 0.0f));
    type = addShapeParam (this);
    addOut();
    createRecord();
    osc->setSampleRate (rate);
    filtermodules::joinSlowClock (this);
}

void DspModulator::reset()
{
    osc->setSampleRate (sampleRate);
    osc->resetPhase();
}

void DspModulator::updateParams (int)
{
    osc->setFrequency (speed->getModulatedVal (0));
    applyWidthAndShape();
    osc->setPhase (phase->getModulatedVal (0));
}

//==============================================================================
TempoModulator::TempoModulator (int32_t moduleId, const juce::String& moduleName, double rate,
                                CompoundModule* parentModule)
    : SteppedOscillator (moduleId, moduleName, rate, parentModule)
{
    addMinMax (0.0f, 1000000.0f, 0.0f, 1.0f, false);
    width = added (this, new PercentParam (this, "Width", 0.5f));
    tempo = added (this, new ADspParam (this, "Tempo", 30.0f, 250.0f, 120.0f, false, false));
    unit = added (this, new EnumParam (this, "Unit", noteUnitNames, (int) noteUnitDivisors.size()));
    period = added (this, new IntegerParam (this, "Period", 1.0f, 32.0f, 1.0f, false));
    type = addShapeParam (this);
    addOut();
    createRecord();
    filtermodules::joinSlowClock (this);
}

// A new rate (or any reset) measures the cycle again at the next update.
void TempoModulator::reset()
{
    // The "Tempo" range starts at 30, so a stored 0 matches no reading and the comparison in
    // updateParams fails, which forces a fresh period.
    lastTempo = 0.0f;
}

void TempoModulator::updateParams (int)
{
    // Runs ahead of the early return, so width and shape still follow their parameters while the
    // timing stands still.
    applyWidthAndShape();
    const float t = tempo->getModulatedVal (0);
    const int u = selectedIndex (unit);
    const float p = period->getModulatedVal (0);
    if (t == lastTempo && (float) u == lastUnit && p == lastPeriod)
        return;
    lastTempo = t;
    lastUnit = (float) u;
    lastPeriod = p;
    const auto divisor = (float) noteUnitDivisor (u);
    // Samples per beat, cut to a whole number before the period multiplies it. At 44100 Hz and
    // tempo 130, 2646000 / 130 = 20353.8 becomes 20353; with "Period" 2 and a divisor of 4 the
    // cycle is 2 * 20353 / 4 = 10176.5 samples.
    const float beat = std::trunc ((float) ((int64_t) (float) sampleRate * 60) / t);
    osc->setPeriodSamples (p * beat / divisor);
}

//==============================================================================
DspModulator2::DspModulator2 (int32_t moduleId, const juce::String& moduleName, double rate,
                              CompoundModule* parentModule)
    : ControlSource (moduleId, moduleName, rate, parentModule)
{
    addMinMax (-1000000.0f, 1000000.0f, 0.0f, 1.0f, true);
    minParam->helpKey = "DspModulator2A";
    maxParam->helpKey = "DspModulator2B";
    period = added (this, new TimeParam (this, "Period", 0.001f, 200000.0f, 100.0f, true), "DspModulator2C");
    period->setRange (0.1f, 60000.0f);
    width = added (this, new PercentParam (this, "Width", 1.0f), "DspModulator2D");
    phase = added (this, new PercentParam (this, "Phase", 0.0f), "DspModulator2E");
    type = addShapeParam (this);
    type->helpKey = "DspModulator2F";
    pulseWidth = added (this, new PercentParam (this, "Pulsewidth", 0.5f), "DspModulator2G");
    sync = added (this, new EnumParam (this, "Sync", offOn, 2), "DspModulator2H");
    auto* trig = new InputPinM (this, "Trig", &DspModulator2::process, false);
    addInput (trig);
    trig->helpKey = "DspModulator2I";
    interpolate = added (this, new EnumParam (this, "Interpolate", offOn, 2));
    bandLimited = added (this, new EnumParam (this, "Bandlimited", offOn, 2));
    addOut();
    osc = std::make_unique<Modulator2> (Modulator2::Storage::own);
    osc->initLookupTable();
    osc->setSampleRate ((float) rate);
    filtermodules::joinSlowClock (this);
    helpKey = "DspModulator2";
}

void DspModulator2::reset()
{
    osc->setSampleRate ((float) sampleRate);
    // Here the global flag alone decides, whereas updateParams also wants "Sync" switched on.
    if (oscillatorClock.useSyncToClock)
        osc->syncToGlobalClock (oscillatorClock.modClockSpeed);
}

void DspModulator2::updateParams (int)
{
    const float speed = oscillatorClock.modClockSpeed;
    if (selectedIndex (sync) == 1 && oscillatorClock.useSyncToClock)
        osc->syncToGlobalClock (speed);

    // A period of 100 ms at 44100 Hz is 4410 samples, which gives 10 Hz. A zero period would
    // divide to infinity, so a result that is not finite and positive leaves the previous
    // frequency in place.
    const auto samples = (float) ((double) period->getModulatedVal (0) * 0.001 * sampleRate);
    const float f = osc->sampleRate / samples;
    if (std::isfinite (f) && f > 0.0f)
        osc->setFrequency (f);

    osc->setDepth (width->getModulatedVal (0));
    osc->setShape (selectedIndex (type));
    osc->setPhaseOffset (phase->getModulatedVal (0));
    osc->setWidth (pulseWidth->getModulatedVal (0));
    osc->setInterpolate (interpolate->getModulatedVal (0) != 0.0f);
    osc->setBandLimited (bandLimited->getModulatedVal (0) != 0.0f);
}

uint32_t DspModulator2::process (float* block, int n, uint32_t latency, bool)
{
    if (n <= 0)
        return latency;
    for (int i = 0; i < n; ++i)
    {
        // Only an upward crossing restarts the cycle: 0.2, 0.8, 0.9, 0.1, 0.7 does so at 0.8 and
        // at 0.7.
        const float x = block[i];
        if (x > 0.5f && lastTrig < 0.5f)
            osc->resetPhase();
        // Kept across calls, so a trigger held high over a block boundary does not restart the
        // cycle again.
        lastTrig = x;
    }
    return 0;
}

void DspModulator2::render (float* block, int n, float min, float max)
{
    const float speed = oscillatorClock.modClockSpeed;
    const float span = max - min;
    for (int i = 0; i < n; ++i)
    {
        // Advancing comes before reading, so the first sample of a block is already one step on
        // from the last one rendered.
        osc->advance (speed);
        block[i] = span * osc->readValue() + min;
    }
}
