#pragma once

#include "framework/graph/ADspModule.h"
#include "framework/graph/ADspParam.h"

// Announcing an output's sleep state downstream, for modules that decide it themselves.
namespace sleepstate
{
// Sets the input's sleeping flag and lets its owner pass the state on.
inline void tell (ADspConnectable* input, bool asleep)
{
    input->sleeping = asleep;
    input->owner->inputSleeping (input, asleep);
}

// Every connected input pin, then every modulated parameter.
inline void tellAll (OutputPinM* out, bool asleep)
{
    for (size_t i = 0; i < out->inputs.size(); ++i)
        tell (out->inputs[i], asleep);
    for (size_t i = 0; i < out->params.size(); ++i)
        tell (out->params[i], asleep);
}

inline void tellAll (OutputPinS* out, bool asleep)
{
    for (size_t i = 0; i < out->inputs.size(); ++i)
        tell (out->inputs[i], asleep);
}
} // namespace sleepstate
