#pragma once

#include "framework/ADspModule.h"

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

// 10^(db / 20), computed in double precision.
inline float dbToGain(float db)
{
    return float(std::pow(10.0, db * 0.05));
}
} // namespace filtermodules
