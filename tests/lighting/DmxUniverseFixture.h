#pragma once

#include "lighting/DmxModules.h"
#include "tests/support/FxEngineState.h"

#include <gtest/gtest.h>

#include <memory>

// A root compound with one universe of the given size, built on channel arrays, user settings and
// an effects engine of its own: no driver thread, no device, no settings file.
struct UniverseRig
{
    explicit UniverseRig (int universes = 1, double sampleRate = 44100.0)
        : arrays (universes)
    {
        dmxGlobals = DmxEngineGlobals {};
        oscillatorClock = OscillatorClock {};
        build (sampleRate);
    }

    void build (double sampleRate = 44100.0)
    {
        universe.reset();
        universe = std::make_unique<DmxUniverse> (DmxUniverse::kModuleId, "DMX Univ", sampleRate, &root,
                                                  DmxUniverseServices { &arrays, &settings, &fx });
    }

    DmxChannelParam& channel (int globalChannel) { return *universe->channels[(size_t) (globalChannel - 1)]; }

    CompoundModule root { "Pellaro", 44100, nullptr, true };
    DmxChannelArrays arrays;
    juce::PropertySet settings;
    FxEngineState fx;
    std::unique_ptr<DmxUniverse> universe;
};
