#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

// Engine texts and files are byte strings in UTF-8. A juce::String must hold valid text (JUCE's
// string and XML code reads past the end of some invalid sequences): bytes that are strict UTF-8
// are decoded, and a byte sequence that is not shows one character per byte (0x80..0xFF as
// U+0080..U+00FF), which is also what an older 8-bit file most likely holds.

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no sequence cut short.
bool isStrictUtf8 (std::string_view bytes);

juce::String textFromBytes (const char* data, size_t size);
inline juce::String textFromBytes (const std::string& bytes)
{
    return textFromBytes (bytes.data(), bytes.size());
}
