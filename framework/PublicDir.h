#pragma once

#include <juce_core/juce_core.h>

// The installation folder, filled by the processor at start-up before anything asks for the public
// folder.
extern juce::String installDir;

// The installation folder followed by "/": shows, presets, macros, fixture profiles and media lie
// below it.
juce::String getPublicDir();
