/*
 * Steps one lit output through eight constant outputs. updateParams turns the speed into a step
 * length in samples through takeSpeed and notes the chosen order. tick counts samples, calls step
 * once a step's length has gathered, and then sends stepValues whether or not a step was taken.
 * Nothing is lit until updateParams has chosen an order.
 */
#include "lighting/DmxSequencer.h"

#include "modules/ControlSupport.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const orders[] = { "OFF", "Up", "Down", "PingPong", "Random" };
constexpr float defaultSpeedMs = 250.0f;
} // namespace

DmxSequencer::DmxSequencer (int32_t, const juce::String& moduleName, double rate, CompoundModule* p)
    : ADspModule (kModuleId, moduleName, rate, p)
{
    className = helpKey = "DmxSequencer";
    for (int i = 0; i < stepCount; ++i)
        addOutput (new OutputPinM (this, "Output " + juce::String (i), false));
    speedParam = new ADspParam (this, "Speed", 10.0f, 10000.0f, defaultSpeedMs, false, true);
    addParam (speedParam);
    typeParam = new EnumParam (this, "Type", orders, (int) std::size (orders));
    addParam (typeParam);
    // Gives stepLength a real value before the first updateParams or tick.
    takeSpeed (defaultSpeedMs);
    if (auto* clock = getParamClock())
        clock->addObserver (this);
    reset();
}

DmxSequencer::~DmxSequencer()
{
    if (auto* clock = getParamClock())
        clock->removeObserver (this);
}

void DmxSequencer::takeSpeed (float speed)
{
    lastSpeed = speed;
    // The default 250 ms at 44100 samples per second gives 11025 samples.
    const float samples = std::trunc (speed * 0.001f * (float) sampleRate);
    // A step shorter than a sample would step on every tick anyway.
    stepLength = samples >= 1.0f ? (int) std::min (samples, 2147483647.0f) : 1;
}

void DmxSequencer::setSampleRate (long rate)
{
    ADspModule::setSampleRate (rate);
    // stepLength is counted in samples, so the unchanged speed has to be converted again.
    takeSpeed (lastSpeed);
}

void DmxSequencer::updateParams (int)
{
    const float speed = speedParam->getModulatedVal (0);
    if (speed != lastSpeed)
        takeSpeed (speed);
    const int order = typeParam->indexOfValue (typeParam->getModulatedVal (0));
    if (order != mode)
    {
        mode = order;
        // A full count makes the next tick step at once instead of waiting out a whole step.
        sampleCount = stepLength;
        currentStep = 0;
    }
}

void DmxSequencer::step()
{
    stepValues[(size_t) currentStep] = 0.0f;
    switch (mode)
    {
        case 0:
            stepValues.fill (0.0f);
            return;
        case 1:
            currentStep = (currentStep + 1) % stepCount;
            break;
        case 2:
            // Adding stepCount first keeps the remainder from going negative: step 0 gives 7.
            currentStep = (currentStep + stepCount - 1) % stepCount;
            break;
        case 3:
            // Each end is lit for one step only: 6, 7, 6 at the top and 1, 0, 1 at the bottom.
            if (goingUp && ++currentStep == stepCount)
            {
                currentStep = stepCount - 2;
                goingUp = false;
            }
            else if (! goingUp && --currentStep < 0)
            {
                currentStep = 1;
                goingUp = true;
            }
            break;
        case 4:
        {
            int next;
            // Draws again until the step differs, so that each random step moves the light.
            do
                next = random.next() % stepCount;
            while (next == currentStep);
            currentStep = next;
            break;
        }
        // Mode is still -1 before the first updateParams, and no output is lit.
        default:
            return;
    }
    stepValues[(size_t) currentStep] = 1.0f;
}

void DmxSequencer::tick (int n)
{
    n = std::clamp (n, 0, control::kMaxBlock);
    sampleCount += n;
    if (sampleCount >= stepLength)
    {
        // Steps shorter than a tick cannot all be taken: at most one is kept waiting.
        sampleCount = std::min (sampleCount - stepLength, stepLength);
        step();
    }
    for (int i = 0; i < stepCount; ++i)
        control::sendConstant (monoOutputs[(size_t) i], stepValues[(size_t) i], n);
}
