#pragma once

#include "framework/graph/ADspModule.h"

#include <cmath>

// Small helpers shared by the filter modules.
namespace filtermodules
{
// Registers a module on the slow list of its root's parameter clock.
inline void joinSlowClock(ADspModule* m)
{
    if (auto* clock = m->getParamClock())
        clock->addObserver(m);
}

// Takes a module off both lists of its root's parameter clock (in its destructor).
inline void leaveClock(ADspModule* m)
{
    if (auto* clock = m->getParamClock())
        clock->removeObserver(m);
}

// The pins of a module that comes in a mono and a stereo form: "In", bound to the process member
// of the form, and "Out".
template <class Module>
void createInOut(Module* m, bool stereo, uint32_t (Module::*mono)(float*, int, uint32_t, bool),
                 uint32_t (Module::*both)(float*, float*, int, uint32_t, bool), OutputPinM*& monoOut, OutputPinS*& stereoOut)
{
    if (stereo)
    {
        m->addInputS(new InputPinS(m, "In", both, false));
        m->addOutputS(stereoOut = new OutputPinS(m, "Out", false));
    }
    else
    {
        m->addInput(new InputPinM(m, "In", mono, false));
        m->addOutput(monoOut = new OutputPinM(m, "Out", false));
    }
}

// 10^(db / 20), computed in double precision.
inline float dbToGain(float db)
{
    return float(std::pow(10.0, db * 0.05));
}
} // namespace filtermodules
