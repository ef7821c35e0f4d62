#include "framework/text/WrappedXml.h"
#include "framework/text/TextBytes.h"
#include "framework/text/XmlNesting.h"

#include <cctype>
#include <string>

namespace
{
// The XML parser reads past the end of a text that is not valid UTF-8: such text is read as Latin-1.
juce::String asValidUtf8 (const juce::String& text)
{
    const std::string_view bytes (text.toRawUTF8()); // the bytes as stored: JUCE counts decoded characters
    return isStrictUtf8 (bytes) ? text : textFromBytes (bytes.data(), bytes.size());
}

// Takes out every "<?" ... "?>" (to the end of the text when unclosed), in one pass: a "<" and a
// "?" that come together where one was taken out start another, so none is left for the parser,
// which never returns after an instruction followed by text.
juce::String withoutProcessingInstructions (const juce::String& text)
{
    if (! text.contains ("<?"))
        return text;
    const std::string bytes = text.toStdString();
    std::string body;
    body.reserve (bytes.size());
    for (size_t i = 0; i < bytes.size();)
    {
        const bool opens = bytes[i] == '<' && i + 1 < bytes.size() && bytes[i + 1] == '?';
        const bool joins = bytes[i] == '?' && ! body.empty() && body.back() == '<';
        if (! opens && ! joins)
        {
            body += bytes[i++];
            continue;
        }
        if (joins)
            body.pop_back();
        const size_t end = bytes.find ("?>", i + (opens ? 2 : 1));
        i = end == std::string::npos ? bytes.size() : end + 2;
    }
    return juce::String::fromUTF8 (body.data(), (int) body.size());
}

bool isNameByte (unsigned char c, bool first)
{
    return std::isalpha (c) || c == '_' || c == ':' || c >= 0x80 || (! first && (std::isdigit (c) || c == '.' || c == '-'));
}

// Where the reference starting at bytes[at] ("&") ends (the index after its ";"), or npos when it is
// no well-formed reference: "&name;", "&#digits;" or "&#xhexdigits;".
size_t endOfReference (const std::string& bytes, size_t at)
{
    size_t i = at + 1;
    const auto digitsThenSemicolon = [&] (auto isDigit) {
        const size_t first = i;
        while (i < bytes.size() && isDigit ((unsigned char) bytes[i]))
            ++i;
        return i > first && i < bytes.size() && bytes[i] == ';' ? i + 1 : std::string::npos;
    };
    if (i < bytes.size() && bytes[i] == '#')
    {
        ++i;
        if (i < bytes.size() && (bytes[i] == 'x' || bytes[i] == 'X'))
            return ++i, digitsThenSemicolon ([] (unsigned char c) { return std::isxdigit (c) != 0; });
        return digitsThenSemicolon ([] (unsigned char c) { return std::isdigit (c) != 0; });
    }
    if (i >= bytes.size() || ! isNameByte ((unsigned char) bytes[i], true))
        return std::string::npos;
    while (i < bytes.size() && isNameByte ((unsigned char) bytes[i], false))
        ++i;
    return i < bytes.size() && bytes[i] == ';' ? i + 1 : std::string::npos;
}

// Writes every "&" that starts no well-formed reference as "&amp;". The parser reads the text of an
// unknown entity up to the next ";" as a document of its own when it starts with "<", and steps past
// the end of that piece on a character reference the ";" cut short.
juce::String withStrayAmpersandsEscaped (const juce::String& text)
{
    if (! text.containsChar ('&'))
        return text;
    const std::string bytes = text.toStdString();
    std::string out;
    out.reserve (bytes.size() + 16);
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (bytes[i] != '&')
            out += bytes[i];
        else if (const size_t end = endOfReference (bytes, i); end != std::string::npos)
            out.append (bytes, i, end - i), i = end - 1;
        else
            out += "&amp;";
    }
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}
} // namespace

namespace
{
// The texts exactly as the parser gets them: the wrapped form, and a whole document (empty when
// the document is refused before it is parsed).
juce::String wrappedForParser (const juce::String& text)
{
    return "<ROOT>" + withStrayAmpersandsEscaped (withoutProcessingInstructions (asValidUtf8 (text))) + "</ROOT>";
}

// The checks look at the text as the parser gets it: without its instructions, a reference followed
// by an unfinished one ends the text.
juce::String documentForParser (const juce::String& text)
{
    const auto valid = withoutProcessingInstructions (asValidUtf8 (text));
    if (valid.contains ("<!DOCTYPE") || hasCutCharacterReference (valid.toRawUTF8()))
        return {};
    return withStrayAmpersandsEscaped (valid);
}

// The parser is given only a text it reads in time and memory in proportion to the text
// (framework/text/XmlNesting.h): nested no deeper than it may recurse, no search repeated at every level,
// not too many attribute names for the string pool. wrappers: levels put around the file's text.
std::unique_ptr<juce::XmlElement> parseWithin (const juce::String& prepared, size_t wrappers)
{
    if (prepared.isEmpty() || xmlReadRefusal (prepared, wrappers).isNotEmpty())
        return nullptr;
    // Names left in the pool by trees already gone leave it first: without that, texts read one after
    // another would each insert into a pool holding all their predecessors' names.
    juce::StringPool::getGlobalPool().garbageCollect();
    return juce::XmlDocument::parse (prepared);
}
} // namespace

std::unique_ptr<juce::XmlElement> parseWrappedXml (const juce::String& text)
{
    return parseWithin (wrappedForParser (text), 1);
}

bool hasStrayAmpersand (std::string_view bytes)
{
    const std::string text (bytes);
    for (size_t at = text.find ('&'); at != std::string::npos; at = text.find ('&', at + 1))
        if (endOfReference (text, at) == std::string::npos)
            return true;
    return false;
}

bool hasCutCharacterReference (std::string_view bytes)
{
    for (size_t at = bytes.find ("&#"); at != std::string_view::npos; at = bytes.find ("&#", at + 2))
    {
        size_t i = at + 2;
        if (i >= bytes.size() || (bytes[i] != 'x' && bytes[i] != 'X'))
            continue;
        ++i;
        size_t digits = 0;
        while (i < bytes.size() && digits <= 8 && juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) bytes[i]) >= 0)
            ++i, ++digits;
        if (digits <= 8 && (i >= bytes.size() || bytes[i] == 0))
            return true;
    }
    return false;
}

std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text)
{
    return parseWithin (documentForParser (text), 0);
}

std::unique_ptr<juce::XmlElement> parseForeignXmlText (const juce::String& text)
{
    const auto valid = withoutProcessingInstructions (asValidUtf8 (text));
    // Each declaration's end and the next "[" are found once for all declarations after them.
    const std::string_view bytes (valid.toRawUTF8());
    constexpr auto none = std::string_view::npos;
    size_t end = 0, subset = 0;
    bool searched = false;
    for (size_t at = bytes.find ("<!DOCTYPE"); at != none; at = bytes.find ("<!DOCTYPE", at + 1))
    {
        if (! searched || (end != none && end < at))
            end = bytes.find ('>', at);
        if (! searched || (subset != none && subset < at))
            subset = bytes.find ('[', at);
        searched = true;
        if (end == none || subset < end)
            return nullptr;
    }
    if (hasCutCharacterReference (bytes))
        return nullptr;
    return parseWithin (withStrayAmpersandsEscaped (valid), 0);
}

juce::String xmlTextForParser (const juce::String& text, XmlForm form)
{
    return form == XmlForm::wrapped ? wrappedForParser (text) : documentForParser (text);
}

juce::String xmlFileReadRefusal (const juce::String& text, XmlForm form)
{
    const auto prepared = xmlTextForParser (text, form);
    return prepared.isEmpty() ? juce::String() : xmlReadRefusal (prepared, form == XmlForm::wrapped ? 1 : 0);
}

void refuseIfUnreadableXml (BoundedRead& read, const juce::File& file, const FileKind& kind, XmlForm form)
{
    if (! read.ok())
        return;
    if (const auto why = xmlFileReadRefusal (read.text(), form); why.isNotEmpty())
    {
        read.outcome = BoundedRead::Outcome::refused;
        read.reason = why;
        read.message = "The " + juce::String (kind.name) + " " + file.getFullPathName() + " was not read: " + why + ".";
        read.bytes.reset();
    }
}
