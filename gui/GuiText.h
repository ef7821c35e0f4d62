#pragma once

#include <juce_core/juce_core.h>

#include <string>

// Engine texts and files are byte strings in UTF-8. A juce::String must hold valid text: bytes that
// are UTF-8 are decoded, and a byte sequence that is not shows one character per byte (0x80..0xFF
// as U+0080..U+00FF).
juce::String textFromBytes (const char* data, size_t size);
inline juce::String textFromBytes (const std::string& bytes)
{
    return textFromBytes (bytes.data(), bytes.size());
}
