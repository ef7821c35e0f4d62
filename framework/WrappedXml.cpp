/*
 * Prepares XML text for the JUCE parser and parses it. Both parse functions first make the text
 * valid UTF-8 and then cut out processing instructions; the wrapped form adds its root element
 * last, so that a declaration at the start of the text is gone by then. Only parseXmlText() also
 * refuses some texts outright, before it cuts anything.
 */
#include "framework/WrappedXml.h"

namespace
{
// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8 (std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size();)
    {
        const auto lead = (unsigned char) bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        size_t extra = 0;
        unsigned char low = 0x80, high = 0xBF; // the range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF)
            extra = 1;
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            extra = 2;
            // After E0 a second byte below A0 would be an overlong form, and after ED one above 9F
            // would be a surrogate.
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
        // i + extra is the position of the sequence's last byte, so a character cut off by the end
        // is refused before its bytes are read.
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

// The XML parser reads past the end of a text that is not valid UTF-8. Such a file is read as
// Latin-1 instead, one character per byte, which is what an older 8-bit file most likely holds.
juce::String asValidUtf8 (const juce::String& text)
{
    const std::string_view bytes (text.toRawUTF8()); // the bytes as stored: JUCE counts decoded characters
    if (isValidUtf8 (bytes))
        return text;
    std::string recoded;
    recoded.reserve (bytes.size() * 2);
    for (const char c : bytes)
    {
        const auto b = (unsigned char) c;
        if (b < 0x80)
            recoded += (char) b;
        else
        {
            // The top two bits go into the first byte and the lower six into the second: 0xE9
            // becomes 0xC3 0xA9.
            recoded += (char) (0xC0 | (b >> 6));
            recoded += (char) (0x80 | (b & 0x3F));
        }
    }
    return juce::String::fromUTF8 (recoded.data(), (int) recoded.size());
}

juce::String withoutProcessingInstructions (const juce::String& text)
{
    if (! text.contains ("<?"))
        return text;
    juce::String body;
    int from = 0;
    for (int at = text.indexOf ("<?"); at >= 0; at = text.indexOf (from, "<?"))
    {
        body += text.substring (from, at);
        // The search starts behind the "<?", so that its question mark cannot double as part of
        // the end. An instruction that is never closed takes the rest of the text with it.
        const int end = text.indexOf (at + 2, "?>");
        from = end < 0 ? text.length() : end + 2;
    }
    body += text.substring (from);
    return body;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseWrappedXml (const juce::String& text)
{
    return juce::XmlDocument::parse ("<ROOT>" + withoutProcessingInstructions (asValidUtf8 (text)) + "</ROOT>");
}

// True when a hexadecimal reference runs into the end of the text: "&#x41" and a bare "&#x" count,
// "&#x41;" does not. Decimal references are passed over.
bool hasCutCharacterReference (std::string_view bytes)
{
    for (size_t at = bytes.find ("&#"); at != std::string_view::npos; at = bytes.find ("&#", at + 2))
    {
        size_t i = at + 2;
        if (i >= bytes.size() || (bytes[i] != 'x' && bytes[i] != 'X'))
            continue;
        ++i;
        size_t digits = 0;
        // Counts up to nine digits, so that nine stands for "too many" and eight at the very end
        // still counts as cut.
        while (i < bytes.size() && digits <= 8 && juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) bytes[i]) >= 0)
            ++i, ++digits;
        if (digits <= 8 && (i >= bytes.size() || bytes[i] == 0))
            return true;
    }
    return false;
}

std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text)
{
    const auto valid = asValidUtf8 (text);
    // A plain text search, so the word refuses the document wherever it stands, even in a comment.
    if (valid.contains ("<!DOCTYPE") || hasCutCharacterReference (valid.toRawUTF8()))
        return nullptr;
    return juce::XmlDocument::parse (withoutProcessingInstructions (valid));
}
