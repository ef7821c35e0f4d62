#pragma once

#include <juce_graphics/juce_graphics.h>

// The installed face that draws text asked for in a family: the family itself when it is installed,
// otherwise the one fontconfig substitutes for it, otherwise the default sans-serif, in plain style.
// A family not installed whose name ends in a weight ("Arial Black", "Futura Heavy", "Gill Sans
// Bold") draws in the bold face of what the name before that weight stands for. Answers are
// remembered; any thread may ask.
struct InstalledFace
{
    juce::String family;
    int style = juce::Font::plain;

    bool operator== (const InstalledFace& other) const { return family == other.family && style == other.style; }
    bool operator!= (const InstalledFace& other) const { return ! operator== (other); }
};
InstalledFace installedFaceFor (const juce::String& family);
