#pragma once

#include <juce_core/juce_core.h>

#include <string>

// The committed fixtures in tests/fixtures/<area>/, found through the source tree.
inline juce::File fixtureFolder (const char* area)
{
    return juce::File (PELLARO_SOURCE_DIR).getChildFile ("tests/fixtures").getChildFile (area);
}

inline std::string fixtureText (const char* area, const char* name)
{
    return fixtureFolder (area).getChildFile (name).loadFileAsString().toStdString();
}
