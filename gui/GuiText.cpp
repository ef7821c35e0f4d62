/*
 * Decodes UTF-8 bytes whole, or byte by byte as Latin-1 once a single sequence is invalid.
 */
#include "gui/GuiText.h"

juce::String textFromBytes (const char* data, size_t size)
{
    if (size == 0)
        return {};
    if (juce::CharPointer_UTF8::isValidString (data, (int) size))
        return juce::String::fromUTF8 (data, (int) size);
    juce::String latin;
    // Two UTF-8 bytes hold any value up to 0xFF.
    latin.preallocateBytes (size * 2);
    for (size_t i = 0; i < size; ++i)
        latin += juce::String::charToString ((juce::juce_wchar) (unsigned char) data[i]);
    return latin;
}
