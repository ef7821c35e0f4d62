#include "framework/text/XmlMending.h"

#include "framework/text/XmlNesting.h"
#include "framework/text/XmlTreeReader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>

namespace
{
constexpr auto npos = std::string_view::npos;

bool isNameByte (unsigned char c, bool first)
{
    return std::isalpha (c) || c == '_' || c == ':' || c >= 0x80 || (! first && (std::isdigit (c) || c == '.' || c == '-'));
}
} // namespace

bool isXmlNameLetter (uint32_t c)
{
    return c == 0xB7 || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF)
           || c == 0x200C || c == 0x200D || c == 0x203F || c == 0x2040 || (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF)
           || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

size_t endOfXmlReference (std::string_view text, size_t at)
{
    size_t i = at + 1;
    const auto digitsThenSemicolon = [&] (auto isDigit) {
        const size_t first = i;
        while (i < text.size() && isDigit ((unsigned char) text[i]))
            ++i;
        return i > first && i < text.size() && text[i] == ';' ? i + 1 : npos;
    };
    if (i < text.size() && text[i] == '#')
    {
        ++i;
        if (i < text.size() && (text[i] == 'x' || text[i] == 'X'))
            return ++i, digitsThenSemicolon ([] (unsigned char c) { return std::isxdigit (c) != 0; });
        return digitsThenSemicolon ([] (unsigned char c) { return std::isdigit (c) != 0; });
    }
    if (i >= text.size() || ! isNameByte ((unsigned char) text[i], true))
        return npos;
    while (i < text.size() && isNameByte ((unsigned char) text[i], false))
        ++i;
    return i < text.size() && text[i] == ';' ? i + 1 : npos;
}

namespace
{
// JUCE's parser's name characters below 128: letters, digits, "_", "-", ":" and ".".
constexpr std::array<bool, 128> asciiNameCharacters()
{
    std::array<bool, 128> table {};
    for (int c = 0; c < 128; ++c)
        table[(size_t) c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
                            || c == ':' || c == '.';
    return table;
}
constexpr auto kAsciiName = asciiNameCharacters();

bool isNameCharacter (uint32_t c)
{
    if (c < 128)
        return kAsciiName[c];
    return c >= 160 && (isXmlNameLetter (c) || juce::CharacterFunctions::isLetterOrDigit ((juce::juce_wchar) c));
}

bool isSpace (uint32_t c)
{
    if (c == ' ' || (c >= '\t' && c <= '\r'))
        return true;
    return c >= 128 && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) c);
}

// A name expat reads as it stands, which is not one of the placeholders.
bool isPlainXmlName (std::string_view name)
{
    const auto first = (unsigned char) name[0];
    if (! ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_' || first == ':') || name.starts_with (kPlaceholderName))
        return false;
    return std::all_of (name.begin(), name.end(), [] (char c) { return (unsigned char) c < 128; });
}

bool isNamed (std::string_view name, std::string_view known)
{
    return name.size() == known.size()
           && std::equal (name.begin(), name.end(), known.begin(), [] (char a, char b) { return std::tolower ((unsigned char) a) == b; });
}

bool isHeldControl (uint32_t c)
{
    return c > 0 && c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// A valid character XML cannot hold as it stands (U+FFFE, U+FFFF), or a number that names no
// character at all (a surrogate, past U+10FFFF): JUCE's parser took them all.
bool isBeyondXml (uint32_t c)
{
    return c == 0xFFFE || c == 0xFFFF || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF;
}

struct Decoded
{
    uint32_t c = 0;
    size_t size = 0;
};

// The character at text[i] of valid UTF-8; nothing past the end.
Decoded decodeAt (std::string_view text, size_t i)
{
    if (i >= text.size())
        return {};
    const auto b = (unsigned char) text[i];
    if (b < 0x80)
        return { b, 1 };
    const size_t n = std::min<size_t> (b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2, text.size() - i);
    uint32_t c = b & (0x3Fu >> (n - 1));
    for (size_t k = 1; k < n; ++k)
        c = (c << 6) | ((unsigned char) text[i + k] & 0x3F);
    return { c, n };
}

// A piece of the text for a message, at most 40 bytes of it (cut at a character's start).
juce::String excerpt (std::string_view s)
{
    constexpr size_t kLongest = 40;
    if (s.size() <= kLongest)
        return juce::String::fromUTF8 (s.data(), (int) s.size());
    size_t cut = kLongest;
    while (cut > 0 && ((unsigned char) s[cut] & 0xC0) == 0x80)
        --cut;
    return juce::String::fromUTF8 (s.data(), (int) cut) + "...";
}

juce::String quoted (std::string_view s)
{
    return "\"" + excerpt (s) + "\"";
}

juce::String tagText (std::string_view name)
{
    return "<" + excerpt (name) + ">";
}

// Where the text goes on: content between tags, a value in a tag, a CDATA section.
enum class Place
{
    content,
    value,
    cdata
};

// For each place, and for values in double and in single quotes, the bytes written as they stand.
std::array<std::array<bool, 256>, 4> plainBytes()
{
    std::array<std::array<bool, 256>, 4> plain {};
    for (int c = 1; c < 256; ++c)
    {
        // 0xEE: where a private character of the stand-ins' range starts; 0xEF: where U+FFFE and U+FFFF do.
        const bool special = c < 0x20 || c == 0xEE || c == 0xEF;
        plain[0][(size_t) c] = ! special && c != '<' && c != '>' && c != '&';
        plain[1][(size_t) c] = ! special && c != '<' && c != '&' && c != '"' && c != '\'';
        plain[2][(size_t) c] = plain[1][(size_t) c];
        plain[3][(size_t) c] = ! special && c != ']';
    }
    plain[0]['\t'] = plain[0]['\n'] = true;
    plain[3]['\t'] = plain[3]['\n'] = true;
    return plain;
}

class Mender
{
public:
    Mender (std::string_view text, const XmlMendingOptions& o) : in (text), options (o)
    {
        out.reserve (text.size() + text.size() / 8 + 64);
    }

    XmlMended run()
    {
        if (in.empty())
            return result.noElement = true, finish();
        skipSpace();
        if (options.documentTypeSkipped && in.compare (i, 9, "<!DOCTYPE") == 0 && ! skipDocumentType())
            return finish();
        const auto root = readElement();
        if (root == Read::none)
        {
            result.noElement = ! errorOccurred;
            return finish();
        }
        // JUCE's parser took a root whose start tag the text's end cut short as a whole document:
        // it was cut short, whatever slip came once the text had run out.
        if (root == Read::cutShort && (! errorOccurred || slipAfterTheEnd))
        {
            errorOccurred = false;
            slip (in.size(), "the text ends inside the tag " + tagText (rootName));
        }
        while (! open.empty() && ! stopped)
            readChild();
        return finish();
    }

private:
    enum class Read
    {
        none,     // no element: none there, or a slip
        closed,   // an element without children
        cutShort, // the same, where the text ended inside its tag
        opened    // an element whose children follow
    };

    struct Open
    {
        std::string_view name;
        size_t at = 0;
        bool placeholder = false;
    };

    struct EndTagSeen
    {
        size_t at = npos;
        std::string_view endName;
        Open closed;
    };

    std::string_view in;
    const XmlMendingOptions& options;
    size_t i = 0;
    std::string out;
    std::vector<std::string_view> names;
    std::vector<Open> open;
    XmlMended result;
    std::string_view rootName;
    bool outOfData = false;     // the text ended where more was wanted (JUCE's parser's flag)
    bool errorOccurred = false; // JUCE's parser's flag: a later error it carries on after clears it
    bool stopped = false;
    bool ampersandNamePending = false;
    bool slipAfterTheEnd = false; // the slip that stands came once the text had run out
    size_t unclosedCommentAt = npos;
    size_t unclosedEndTagAt = npos;
    std::string_view tagName; // of the tag read last
    std::string_view cutTag;  // a tag the text's end cut short
    EndTagSeen firstMismatch;  // the first end tag that closed an element of another name
    std::optional<Open> leftOpen; // the element the wrapper's end tag closed
    // Where each search is known to find nothing from on: a search is never repeated over the same stretch.
    size_t noCommentEnd = npos, noTagEnd = npos, noCdataEnd = npos;
    // The attribute names of the tag being read, to find one given twice.
    std::vector<std::string_view> tagNames;
    std::unordered_set<std::string_view> manyTagNames;
    size_t attributesInTag = 0;
    static inline const auto plain = plainBytes();

    XmlMended finish()
    {
        result.xml = std::move (out);
        result.names = std::move (names);
        return std::move (result);
    }

    juce::String placeOf (size_t at) const
    {
        return options.placeOf ? options.placeOf (at) : juce::String();
    }

    // A slip JUCE's parser does not carry on after: the first since it last carried on stands.
    void slip (size_t at, const juce::String& why)
    {
        if (! errorOccurred)
        {
            result.slip = why;
            result.slipAt = at;
            result.xmlAtSlip = out.size();
            slipAfterTheEnd = outOfData;
        }
        errorOccurred = true;
    }

    // An unknown entity, a character reference of too many digits: JUCE's parser noted them and
    // forgot any slip before.
    void carryOn()
    {
        errorOccurred = false;
        result.slip = {};
    }

    size_t find (std::string_view what, size_t from, size_t& noneFrom)
    {
        if (from >= noneFrom)
            return npos;
        const auto at = in.find (what, from);
        if (at == npos)
            noneFrom = std::min (noneFrom, from);
        return at;
    }

    unsigned char byteAt (size_t k) const { return k < in.size() ? (unsigned char) in[k] : 0; }

    uint32_t characterHere() const { return decodeAt (in, i).c; }

    uint32_t readNextCharacter()
    {
        if (i >= in.size())
        {
            outOfData = true;
            return 0;
        }
        const auto d = decodeAt (in, i);
        i += d.size;
        return d.c;
    }

    // The end of the name starting at from, or from + most when it is longer.
    size_t endOfName (size_t from, size_t most = npos) const
    {
        size_t k = from;
        const auto end = most < in.size() - std::min (from, in.size()) ? from + most : in.size();
        while (k < end)
        {
            if (const auto b = (unsigned char) in[k]; b < 128)
            {
                if (! kAsciiName[b])
                    break;
                ++k;
                continue;
            }
            const auto d = decodeAt (in, k);
            if (! isNameCharacter (d.c))
                break;
            k += d.size;
        }
        return k;
    }

    bool startsComment (size_t k) const { return in.compare (k, 4, "<!--") == 0; }

    // Spaces and comments; at the text's end, or in a comment never closed, the text is out.
    void skipSpace()
    {
        for (;;)
        {
            while (i < in.size())
            {
                const auto b = (unsigned char) in[i];
                if (b < 128 ? ! isSpace (b) : ! isSpace (decodeAt (in, i).c))
                    break;
                i += b < 128 ? 1 : decodeAt (in, i).size;
            }
            if (i >= in.size())
            {
                outOfData = true;
                return;
            }
            if (! startsComment (i))
                return;
            const auto commentAt = i;
            i += 4;
            const auto end = find ("-->", i, noCommentEnd);
            if (end == npos)
            {
                outOfData = true;
                unclosedCommentAt = std::min (unclosedCommentAt, commentAt);
                return;
            }
            i = end + 3;
        }
    }

    // "<!DOCTYPE" and what follows to its ">", counting the "<" and ">" inside; one with an internal
    // subset declares entities, which are not read.
    bool skipDocumentType()
    {
        const auto at = i;
        i += 9;
        for (int depth = 1; depth > 0;)
        {
            if (i >= in.size())
                return slip (at, "its document type declaration is never closed"), false;
            const char c = in[i++];
            if (c == '[')
                return slip (at, "its document type declaration declares entities of its own, which are not read"), false;
            depth += c == '<' ? 1 : c == '>' ? -1 : 0;
        }
        return true;
    }

    void writeName (std::string_view name, std::string_view placeholder, bool& isPlaceholder)
    {
        isPlaceholder = ! isPlainXmlName (name);
        if (! isPlaceholder)
            return (void) out.append (name);
        out.append (placeholder);
        names.push_back (name);
    }

    Read readElement()
    {
        skipSpace();
        if (outOfData || in[i] != '<')
            return Read::none;
        const auto tagAt = i++;
        auto end = endOfName (i);
        if (end == i)
        {
            skipSpace(); // JUCE's parser allowed a gap after "<"
            end = endOfName (i);
            if (end == i)
            {
                if (i >= in.size() || i >= options.wrapperEndTag)
                    slip (tagAt, "the text ends after \"<\"");
                else
                {
                    const auto next = in.substr (i, std::min<size_t> (12, in.find_first_of ("\r\n>", i) - i));
                    slip (i, "\"<\" is followed by " + quoted (next) + " where an element's name belongs");
                }
                return Read::none;
            }
        }
        const auto name = in.substr (i, end - i);
        i = end;
        tagName = name;
        if (open.empty())
            rootName = name;
        if (out.size() == options.locate)
        {
            result.located = tagAt;
            stopped = true;
        }
        out += '<';
        Open element { name, tagAt, false };
        writeName (name, kPlaceholderName, element.placeholder);
        tagNames.clear();
        manyTagNames.clear();
        attributesInTag = 0;
        size_t placeholders = 0;
        for (;;)
        {
            skipSpace();
            const auto c = characterHere();
            if (c == '/' && byteAt (i + 1) == '>')
            {
                i += 2;
                out += "/>";
                return Read::closed;
            }
            if (c == '>')
            {
                ++i;
                out += '>';
                open.push_back (element);
                if (open.size() > options.maxNesting)
                    stopped = true; // the reader refuses it
                return Read::opened;
            }
            if (i < in.size() && isNameCharacter (c))
            {
                const auto attributeAt = i;
                const auto attributeEnd = endOfName (i);
                const auto attribute = in.substr (i, attributeEnd - i);
                i = attributeEnd;
                skipSpace();
                const auto afterName = readNextCharacter();
                if (afterName == '&')
                    tookAmpersand();
                if (afterName == '=')
                {
                    skipSpace();
                    if (const auto quote = byteAt (i); quote == '"' || quote == '\'')
                    {
                        if (! writeAttribute (attribute, name, placeholders, attributeAt))
                            return Read::closed;
                        continue;
                    }
                }
                else
                {
                    slip (attributeAt, i > options.wrapperEndTag ? "the text ends inside the tag " + tagText (name)
                                                                 : "the attribute " + quoted (attribute) + " of " + tagText (name) + " has no \"=\" and value");
                    out += "/>";
                    return outOfData ? Read::cutShort : Read::closed;
                }
            }
            else if (! outOfData && i >= options.wrapperEndTag)
                slip (i, "the text ends inside the tag " + tagText (name));
            else if (! outOfData)
                slip (i, tagText (name) + " holds " + quoted (in.substr (i, decodeAt (in, i).size))
                             + " where an attribute, \"/>\" or \">\" belongs");
            break;
        }
        out += "/>";
        return outOfData ? Read::cutShort : Read::closed;
    }

    // JUCE's parser was given a plain "&" as "&amp;": where it took the "&" as a character of a tag,
    // its "amp;" came next.
    void tookAmpersand()
    {
        if (i > 0 && in[i - 1] == '&' && endOfXmlReference (in, i - 1) == npos)
            ampersandNamePending = true;
    }

    bool givenBefore (std::string_view attribute)
    {
        if (tagNames.size() < 16)
        {
            if (std::find (tagNames.begin(), tagNames.end(), attribute) != tagNames.end())
                return true;
            tagNames.push_back (attribute);
            return false;
        }
        if (manyTagNames.empty())
            manyTagNames.insert (tagNames.begin(), tagNames.end());
        return ! manyTagNames.insert (attribute).second;
    }

    // The attribute and its quoted value; false, with the tag closed and the text at its end, once
    // the tag holds more different names than a text may (the reader refuses it), or more
    // attributes (names given again and again: expat keeps a placeholder name for each).
    bool writeAttribute (std::string_view attribute, std::string_view tag, size_t& placeholders, size_t attributeAt)
    {
        const bool repeated = givenBefore (attribute);
        const bool tooManyNames = std::max (tagNames.size(), manyTagNames.size()) > kMaxXmlNames;
        if (tooManyNames || ++attributesInTag > kMaxXmlNames)
        {
            if (! tooManyNames)
            {
                slip (attributeAt, "it gives the element " + tagText (tag) + " more than " + juce::String ((int) kMaxXmlNames) + " attributes");
                result.slipIsBound = true;
            }
            out += "/>";
            stopped = true;
            return false;
        }
        out += ' ';
        if (repeated || ! isPlainXmlName (attribute))
        {
            out.append (kPlaceholderName);
            out += std::to_string (placeholders++);
            names.push_back (attribute);
        }
        else
            out.append (attribute);
        out += "=\"";
        readValue (attribute, tag);
        out += '"';
        return true;
    }

    void readValue (std::string_view attribute, std::string_view tag)
    {
        const auto quoteAt = i;
        const char quote = in[i++];
        if (outOfData)
            return; // in a comment never closed: JUCE's parser read nothing more of the value
        if (i == in.size())
        {
            outOfData = true; // the text ends at the opening quote: JUCE's parser read an empty value
            return;
        }
        const auto& table = plain[quote == '"' ? 1 : 2];
        for (;;)
        {
            copyPlain (table, in.size());
            if (i >= in.size())
            {
                slip (quoteAt, "the value of " + quoted (attribute) + " in " + tagText (tag) + " has no closing quote");
                outOfData = true;
                return;
            }
            if (in[i] == quote)
            {
                ++i;
                return;
            }
            if (in[i] == '&')
                readReference (Place::value);
            else
                i = writeLiteral (Place::value);
        }
    }

    // The bytes from i on, up to end, that the table takes as they stand.
    void copyPlain (const std::array<bool, 256>& table, size_t end)
    {
        const auto from = i;
        while (i < end && table[(unsigned char) in[i]])
            ++i;
        out.append (in.substr (from, i - from));
    }

    // A character of the text at i, where the place may not take it as it stands. Returns the
    // index after it.
    size_t writeLiteral (Place place)
    {
        const auto d = decodeAt (in, i);
        if (d.c == '\r' && place == Place::content)
            out += '\n'; // a line end of CR LF or CR alone is one LF, as JUCE's parser read text
        else if (d.c == '\r' && place == Place::cdata)
            appendHeldXmlCharacter (out, '\r'); // as it stands, which expat would not keep
        else if (d.c == '&')
            appendHeldXmlCharacter (out, '&'); // one run of text for expat, where "&amp;" is a call of its own
        else
            writeCharacter (d.c, place);
        return i + d.size + (d.c == '\r' && place == Place::content && byteAt (i + 1) == '\n' ? 1 : 0);
    }

    // A character the text holds or a reference names, as the place's XML holds it.
    void writeCharacter (uint32_t c, Place place)
    {
        const bool inValue = place == Place::value;
        if (c == 0)
            return;
        if (isBeyondXml (c))
            return appendHeldCodePoint (out, c);
        if (isHeldControl (c) || (c >= 0xE000 && c < 0xE040) || c == '&')
            return appendHeldXmlCharacter (out, (juce::juce_wchar) c);
        if (c == '<' && place != Place::cdata)
            return (void) (out += "&lt;");
        if (c == '>' && place == Place::content)
            return (void) (out += "&gt;"); // "]]>" is no text for expat
        if (inValue && c == '"')
            return (void) (out += "&quot;");
        if (c == '\r' && place != Place::cdata)
            return (void) (out += "&#13;");
        if (inValue && (c == '\t' || c == '\n'))
            return (void) (out += c == '\t' ? "&#9;" : "&#10;");
        char bytes[4];
        auto* end = bytes;
        juce::CharPointer_UTF8 (end).write ((juce::juce_wchar) c);
        out.append (bytes, (size_t) juce::CharPointer_UTF8::getBytesRequiredFor ((juce::juce_wchar) c));
    }

    // "&" in a value or among an element's children, read as JUCE's parser read it.
    void readReference (Place place)
    {
        const auto end = endOfXmlReference (in, i);
        if (end == npos)
        {
            appendHeldXmlCharacter (out, '&'); // an "&" that starts no reference reads as itself
            ++i;
            return;
        }
        const auto name = in.substr (i + 1, end - i - 2);
        if (name[0] == '#')
        {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const auto digits = name.substr (hex ? 2 : 1);
            const size_t most = hex ? 8 : 12;
            uint64_t code = 0;
            for (const char d : digits.substr (0, most))
                code = code * (hex ? 16 : 10) + (uint64_t) juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) d);
            if (digits.size() <= most)
                i = end;
            else
            {
                // The digit after the first `most` goes; the rest and the ";" are text.
                carryOn();
                i = (size_t) (digits.data() - in.data()) + most + 1;
            }
            return writeCharacter ((uint32_t) code, place);
        }
        i = end;
        static constexpr std::pair<std::string_view, char> known[] = { { "amp", '&' }, { "quot", '"' }, { "apos", '\'' }, { "lt", '<' }, { "gt", '>' } };
        for (const auto& [entity, c] : known)
            if (isNamed (name, entity))
                return writeCharacter ((uint32_t) c, place);
        // An entity no declaration names: its name.
        carryOn();
        for (size_t k = 0; k < name.size();)
        {
            const auto d = decodeAt (name, k);
            writeCharacter (d.c, place);
            k += d.size;
        }
    }

    void close (size_t endTagAt = npos, std::string_view endName = {})
    {
        const auto element = open.back();
        open.pop_back();
        if (endTagAt != npos && endTagAt == options.wrapperEndTag && ! open.empty())
            leftOpen = element;
        else if (endTagAt != npos && firstMismatch.at == npos
                 && ! juce::String::fromUTF8 (endName.data(), (int) endName.size())
                          .equalsIgnoreCase (juce::String::fromUTF8 (element.name.data(), (int) element.name.size())))
            firstMismatch = { endTagAt, endName, element };
        out += "</";
        out.append (element.placeholder ? kPlaceholderName : element.name);
        out += '>';
    }

    // The text ended inside an element (told once: every element open ends here).
    void endedInside()
    {
        if (errorOccurred)
            return;
        if (unclosedCommentAt != npos)
            return slip (unclosedCommentAt, "a comment starts here and is never closed (no \"-->\" follows)");
        if (unclosedEndTagAt != npos)
            return slip (unclosedEndTagAt, "an end tag starts here and is never closed (no \">\" follows)");
        if (! cutTag.empty())
            return slip (in.size(), "the text ends inside the tag " + tagText (cutTag));
        // The wrapper's end tag closed the innermost element the file leaves open.
        const auto& element = leftOpen.has_value() ? *leftOpen : open.back();
        auto why = "the text ends inside " + tagText (element.name) + " (" + placeOf (element.at) + "), which has no end tag";
        if (firstMismatch.at != npos)
            why << "; end tags close the elements open in turn, whatever they name: " << tagText (firstMismatch.endName).replace ("<", "</")
                << " (" << placeOf (firstMismatch.at) << ") closes " << tagText (firstMismatch.closed.name) << " ("
                << placeOf (firstMismatch.closed.at) << ")";
        slip (in.size(), why);
    }

    // One step of reading the children of the innermost element open.
    void readChild()
    {
        if (std::exchange (ampersandNamePending, false))
        {
            out += "amp;"; // a text follows (see tookAmpersand)
            return readText();
        }
        const auto before = i;
        skipSpace();
        if (outOfData)
        {
            endedInside();
            return close();
        }
        if (in[i] == '<' && byteAt (i + 1) == '/')
        {
            const auto at = i;
            const auto end = find (">", i, noTagEnd);
            // Its name, as far as it may tell the element's from another or a message shows it (never
            // more of it: a name running on through the text would be read again at every level the
            // text's end closes).
            const auto nameStart = std::min (i + 2, in.size());
            const auto endName = in.substr (nameStart, endOfName (nameStart, std::max<size_t> (open.back().name.size() + 1, 48)) - nameStart);
            if (end != npos)
                i = end + 1;
            else // JUCE's parser ended every element open here, and read a text cut short as whole
                slip (at, "the text ends inside the end tag " + quoted (in.substr (at, 24)));
            if (end != npos && at < options.wrapperEndTag && end > options.wrapperEndTag)
                unclosedEndTagAt = at; // it runs into the wrapper's end tag
            return close (at, endName);
        }
        if (in.compare (i, 9, "<![CDATA[") == 0)
            return readCdata();
        if (in[i] == '<')
        {
            const auto read = readElement();
            if (read == Read::none)
                close();
            else if (read == Read::cutShort)
                cutTag = tagName;
            return;
        }
        i = before;
        readText();
    }

    void readCdata()
    {
        const auto at = i;
        i += 9;
        const auto end = find ("]]>", i, noCdataEnd);
        if (end == npos)
        {
            slip (at, "a CDATA section starts here and is never closed (no \"]]>\" follows)");
            outOfData = true;
            i = in.size();
            return;
        }
        out += "<![CDATA[";
        while (i < end)
        {
            copyPlain (plain[3], end);
            if (i < end)
                i = writeLiteral (Place::cdata);
        }
        out += "]]>";
        i = end + 3;
    }

    // A run of text up to the next tag; comments inside it do not end it.
    void readText()
    {
        for (;;)
        {
            copyPlain (plain[0], in.size());
            if (i >= in.size())
            {
                endedInside();
                outOfData = true;
                return close();
            }
            if (in[i] == '<')
            {
                if (! startsComment (i))
                    return;
                const auto commentAt = i;
                const auto end = find ("-->", i + 4, noCommentEnd);
                if (end == npos)
                {
                    slip (commentAt, "a comment starts here and is never closed (no \"-->\" follows)");
                    outOfData = true;
                    i = in.size();
                    return close();
                }
                i = end + 3;
            }
            else if (in[i] == '&')
                readReference (Place::content);
            else
                i = writeLiteral (Place::content);
        }
    }
};
} // namespace

XmlMended mendXml (std::string_view text, const XmlMendingOptions& options)
{
    return Mender (text, options).run();
}
