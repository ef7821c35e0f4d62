#pragma once

#include <juce_graphics/juce_graphics.h>

// The installed family that draws text asked for in a family: the family itself when it is
// installed, otherwise the one fontconfig substitutes for it, otherwise the default sans-serif.
// Answers are remembered; any thread may ask.
juce::String installedFamilyFor (const juce::String& family);
