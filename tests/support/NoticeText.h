#pragma once

// Notices name a file that was not read with where and why: "<file> was not read: line 3,
// column 14: <why>".
#include <juce_core/juce_core.h>

#include <regex>
#include <string>

inline std::string regexQuoted (const std::string& text)
{
    static const std::regex special (R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace (text, special, R"(\$&)");
}

// Whether told names the file as not read, at a line and column, for a reason starting with why.
inline bool namesPlaceAndReason (const std::string& told, const std::string& file, const std::string& why)
{
    return std::regex_search (told, std::regex (regexQuoted (file) + " was not read: line [0-9]+, column [0-9]+: " + regexQuoted (why)));
}

inline std::string regexQuoted (const juce::String& text)
{
    return regexQuoted (text.toStdString());
}

inline bool namesPlaceAndReason (const juce::String& told, const juce::String& file, const juce::String& why)
{
    return namesPlaceAndReason (told.toStdString(), file.toStdString(), why.toStdString());
}
