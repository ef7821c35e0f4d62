/*
 * Checks bytes in one forward pass, then decodes them whole or recodes them whole: a single bad
 * sequence makes the fallback apply to the valid ones too.
 */
#include "framework/text/TextBytes.h"

#include <cstdint>
#include <cstring>

bool isStrictUtf8 (std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size();)
    {
        // Plain ASCII, the most of any text, eight bytes at a time.
        uint64_t eight = 0;
        // memcpy reads the eight bytes at any alignment; the mask tests the top bit of each, so
        // byte order does not matter.
        if (i + sizeof eight <= bytes.size() && (std::memcpy (&eight, bytes.data() + i, sizeof eight), (eight & 0x8080808080808080u) == 0))
        {
            i += sizeof eight;
            continue;
        }
        const auto lead = (unsigned char) bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        size_t extra = 0;
        unsigned char low = 0x80, high = 0xBF; // the range of the second byte
        // C0 and C1 could only start overlong forms, so they fall through to the refusal, as does
        // a stray continuation byte.
        if (lead >= 0xC2 && lead <= 0xDF)
            extra = 1;
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            extra = 2;
            // E0 needs A0 or more to reach U+0800; ED stops at 9F, ending at U+D7FF before the
            // surrogates.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            extra = 3;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        else
            return false;
        // The last byte needed is at i + extra, so this must precede the loop that reads it.
        if (i + extra >= bytes.size())
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            const auto b = (unsigned char) bytes[i + k];
            if (k == 1 ? (b < low || b > high) : (b & 0xC0) != 0x80)
                return false;
        }
        i += extra + 1;
    }
    return true;
}

juce::String textFromBytes (const char* data, size_t size)
{
    const std::string_view bytes (data, size);
    if (isStrictUtf8 (bytes))
        return juce::String::fromUTF8 (data, (int) size);
    std::string recoded;
    recoded.reserve (size * 2);
    for (const char c : bytes)
    {
        const auto b = (unsigned char) c;
        if (b < 0x80)
            recoded += (char) b;
        else
        {
            // E9 becomes C3 A9, which decodes to U+00E9.
            recoded += (char) (0xC0 | (b >> 6));
            recoded += (char) (0x80 | (b & 0x3F));
        }
    }
    return juce::String::fromUTF8 (recoded.data(), (int) recoded.size());
}
