#pragma once
// A VST2 host's look at an instrument's parameters, by name and by the text it shows.
// For translation units compiled alone: fst's types at file scope.

#include "plugin/vst2/Vst2Opcodes.h"

#include <string>

namespace hosttest
{
// The host index of the parameter of that name; -1 for none.
inline int parameterNamed (AEffect* effect, const std::string& name)
{
    for (int i = 0; i < effect->numParams; ++i)
    {
        char text[256] = {};
        effect->dispatcher (effect, effGetParamName, i, 0, text, 0);
        if (name == text)
            return i;
    }
    return -1;
}

// The text the instrument shows for the parameter's value.
inline std::string parameterText (AEffect* effect, int index)
{
    char text[256] = {};
    effect->dispatcher (effect, effGetParamDisplay, index, 0, text, 0);
    return text;
}
} // namespace hosttest
