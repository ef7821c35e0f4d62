#include "framework/text/WrappedXml.h"
#include "framework/text/TextBytes.h"
#include "framework/text/XmlNesting.h"
#include "framework/text/XmlTreeReader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// Bytes that are not valid UTF-8 (an older 8-bit file, or bytes cut short) are read as Latin-1, as
// they always were.
juce::String asValidUtf8 (const juce::String& text)
{
    const std::string_view bytes (text.toRawUTF8()); // the bytes as stored: JUCE counts decoded characters
    return isStrictUtf8 (bytes) ? text : textFromBytes (bytes.data(), bytes.size());
}

// The text without its processing instructions: every "<?" ... "?>" (to the end of the text when
// unclosed) taken out, in one pass, where a "<" and a "?" that come together where one was taken out
// start another. Wrapped texts hold their file's declaration in the middle; instructions anywhere were
// always dropped. The pieces that stay, in order, none empty.
using Pieces = std::vector<std::string_view>;
Pieces keptAroundInstructions (std::string_view bytes)
{
    Pieces kept;
    const auto keep = [&] (std::string_view piece) {
        if (! piece.empty())
            kept.push_back (piece);
    };
    for (size_t i = 0;;)
    {
        const auto at = bytes.find ("<?", i);
        if (at == std::string_view::npos)
        {
            keep (bytes.substr (i));
            return kept;
        }
        keep (bytes.substr (i, at - i));
        for (auto from = at + 2;;)
        {
            const auto end = bytes.find ("?>", from);
            i = end == std::string_view::npos ? bytes.size() : end + 2;
            if (i >= bytes.size() || bytes[i] != '?' || kept.empty() || kept.back().back() != '<')
                break;
            // The "<" before it and this "?" open another.
            if (kept.back().remove_suffix (1); kept.back().empty())
                kept.pop_back();
            from = i + 1;
        }
    }
}

std::string joined (const Pieces& pieces)
{
    std::string text;
    size_t size = 0;
    for (const auto piece : pieces)
        size += piece.size();
    text.reserve (size);
    for (const auto piece : pieces)
        text.append (piece);
    return text;
}

bool isNameByte (unsigned char c, bool first)
{
    return std::isalpha (c) || c == '_' || c == ':' || c >= 0x80 || (! first && (std::isdigit (c) || c == '.' || c == '-'));
}

// Where the reference starting at bytes[at] ("&") ends (the index after its ";"), or npos when it is
// no well-formed reference: "&name;", "&#digits;" or "&#xhexdigits;".
size_t endOfReference (std::string_view bytes, size_t at)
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

bool isHeldControl (uint64_t c)
{
    return c > 0 && c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// A character of content or of a value as it stands, but the ones XML cannot hold (see
// appendHeldXmlCharacter). Returns the index after it.
size_t appendLiteral (std::string& out, std::string_view bytes, size_t i)
{
    const auto c = (unsigned char) bytes[i];
    if (isHeldControl (c))
    {
        appendHeldXmlCharacter (out, c);
        return i + 1;
    }
    if (bytes.compare (i, kHeldXmlCharacterPrefix.size(), kHeldXmlCharacterPrefix) == 0 && i + 2 < bytes.size()
        && ((unsigned char) bytes[i + 2] & 0xC0) == 0x80)
    {
        appendHeldXmlCharacter (out, 0xE000 + ((unsigned char) bytes[i + 2] & 0x3F));
        return i + 3;
    }
    out += (char) c;
    return i + 1;
}

// Whether the name is the known one in any case, as JUCE compares them.
bool isNamed (std::string_view name, std::string_view known)
{
    if (name.size() > 4 * known.size())
        return false;
    if (std::all_of (name.begin(), name.end(), [] (char c) { return (unsigned char) c < 0x80; }))
        return name.size() == known.size()
               && std::equal (name.begin(), name.end(), known.begin(), [] (char a, char b) { return std::tolower ((unsigned char) a) == b; });
    return juce::String::fromUTF8 (name.data(), (int) name.size()).equalsIgnoreCase (juce::String (known.data(), known.size()));
}

// The reference at bytes[at] ("&") as it was always read: one that is not well-formed is a plain
// "&" (held); the five named ones are known in any case ("&AMP;"); any other name stands for itself; a
// character reference to a control character is held, one to character 0 is nothing. Returns the
// index after it.
size_t appendReference (std::string& out, std::string_view bytes, size_t at)
{
    const auto end = endOfReference (bytes, at);
    if (end == std::string::npos)
    {
        appendHeldXmlCharacter (out, '&'); // one run of text for expat, where "&amp;" is a call of its own
        return at + 1;
    }
    const auto name = bytes.substr (at + 1, end - at - 2);
    if (name[0] == '#')
    {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const auto digits = name.substr (hex ? 2 : 1);
        if (digits.size() <= (hex ? 8u : 12u))
        {
            uint64_t code = 0;
            for (const char d : digits)
                code = code * (hex ? 16 : 10) + (uint64_t) juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) d);
            if (code == 0)
                return end;
            if (isHeldControl (code) || (code >= 0xE000 && code < 0xE040))
            {
                appendHeldXmlCharacter (out, (juce::juce_wchar) code);
                return end;
            }
        }
        out += hex ? "&#x" : "&#"; // XML knows only a lower-case "x"
        out.append (digits);
        out += ';'; // expat reads it, or refuses it as no character
        return end;
    }
    for (const std::string_view known : { "amp", "quot", "apos", "lt", "gt" })
        if (isNamed (name, known))
        {
            out += '&';
            out += known;
            out += ';';
            return end;
        }
    for (size_t i = 0; i < name.size();)
        i = appendLiteral (out, name, i);
    return end;
}

// Copies bytes from i up to and including the first `close` found from `from` on (to the end when
// there is none).
size_t copyThrough (std::string& out, std::string_view bytes, size_t i, size_t from, std::string_view close)
{
    const auto found = bytes.find (close, std::min (from, bytes.size()));
    const auto stop = found == std::string_view::npos ? bytes.size() : found + close.size();
    out.append (bytes.substr (i, stop - i));
    return stop;
}

// A markup declaration ("<!DOCTYPE ...>") with its quoted texts and its internal subset.
size_t copyDeclaration (std::string& out, std::string_view bytes, size_t i)
{
    const auto start = i;
    char quote = 0;
    int brackets = 0;
    for (i += 2; i < bytes.size(); ++i)
    {
        const char c = bytes[i];
        if (quote != 0)
            quote = c == quote ? 0 : quote;
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[')
            ++brackets;
        else if (c == ']')
            --brackets;
        else if (c == '>' && brackets <= 0)
        {
            ++i;
            break;
        }
    }
    out.append (bytes.substr (start, i - start));
    return i;
}

// Where the mending below is: among an element's children, inside a tag, inside a quoted value.
enum class Place
{
    content,
    tag,
    value
};

// For each place (content, tag, value in double and in single quotes), the bytes the mending below
// copies as they stand.
std::array<std::array<bool, 256>, 4> plainBytes()
{
    std::array<std::array<bool, 256>, 4> plain {};
    for (int c = 1; c < 256; ++c)
    {
        const bool held = isHeldControl ((uint64_t) c) || c == 0xEE; // 0xEE: where a private stand-in would start
        const bool valueSpecial = held || c == '&' || c == '<' || c == '\t' || c == '\n' || c == '\r';
        plain[0][(size_t) c] = ! held && c != '<' && c != '>' && c != '&';
        plain[1][(size_t) c] = c != '"' && c != '\'' && c != '>';
        plain[2][(size_t) c] = ! valueSpecial && c != '"';
        plain[3][(size_t) c] = ! valueSpecial && c != '\'';
    }
    return plain;
}

// The text as expat is to read it so that it gives the tree this system's files always gave, in one
// pass: references as above; in a quoted value a literal tab, line end or "<" as a reference (they
// were always kept as they stand, where expat would turn the first three into spaces and refuse the
// last); a ">" among an element's children as "&gt;" (for "]]>", which XML does not allow there).
// Comments, CDATA sections and declarations are copied as they stand. A tag of more attributes than
// there may be names ends the text there, closed: expat gathers a whole tag before it hands it on,
// and those first ones decide already (a name given twice is not XML, and otherwise they are more
// names than the bound).
std::string mendedForReader (std::string_view bytes)
{
    std::string out;
    out.reserve (bytes.size() + bytes.size() / 16 + 16);
    auto place = Place::content;
    char quote = 0;
    size_t valuesInTag = 0;
    static const auto plain = plainBytes();
    // Bytes that stay as they stand are copied in one go, from `kept` up to where something changes.
    size_t kept = 0;
    bool changed = false; // this step wrote something of its own after the bytes kept
    const auto keepUpTo = [&] (size_t i) { out.append (bytes.substr (kept, i - kept)), changed = true; };
    for (size_t i = 0; i < bytes.size();)
    {
        const auto& table = plain[place == Place::value ? (quote == '"' ? 2 : 3) : (size_t) place];
        while (i < bytes.size() && table[(unsigned char) bytes[i]])
            ++i;
        if (i == bytes.size())
            break;
        const char c = bytes[i];
        if (place == Place::content)
        {
            if (c == '<' && bytes.compare (i, 4, "<!--") == 0)
                keepUpTo (i), i = copyThrough (out, bytes, i, i + 4, "-->");
            else if (c == '<' && bytes.compare (i, 9, "<![CDATA[") == 0)
                keepUpTo (i), i = copyThrough (out, bytes, i, i + 9, "]]>");
            else if (c == '<' && bytes.compare (i, 2, "<!") == 0)
                keepUpTo (i), i = copyDeclaration (out, bytes, i);
            else if (c == '<')
                place = Place::tag, valuesInTag = 0, ++i;
            else if (c == '>')
                keepUpTo (i), out += "&gt;", ++i;
            else if (c == '&')
                keepUpTo (i), i = appendReference (out, bytes, i);
            else
                keepUpTo (i), i = appendLiteral (out, bytes, i);
        }
        else if (place == Place::tag)
        {
            if (c == '"' || c == '\'')
                place = Place::value, quote = c;
            else if (c == '>')
                place = Place::content;
            ++i;
        }
        else if (c == quote)
        {
            place = Place::tag, ++i;
            if (++valuesInTag > kMaxXmlNames)
            {
                keepUpTo (i);
                return out + "/>";
            }
        }
        else if (c == '&')
            keepUpTo (i), i = appendReference (out, bytes, i);
        else if (c == '\t' || c == '\n' || c == '\r' || c == '<')
            keepUpTo (i), out += c == '\t' ? "&#9;" : c == '\n' ? "&#10;" : c == '\r' ? "&#13;" : "&lt;", ++i;
        else
            keepUpTo (i), i = appendLiteral (out, bytes, i);
        if (changed)
            kept = i, changed = false;
    }
    keepUpTo (bytes.size());
    return out;
}

// The bytes as expat reads them when mended: valid UTF-8, without instructions, mended.
std::string mended (const juce::String& text)
{
    return mendedForReader (joined (keptAroundInstructions (asValidUtf8 (text).toRawUTF8())));
}

// A whole document with a document type declaration, which none of our files has, is refused before
// it is read.
bool refusedUnread (const juce::String& text, XmlForm form)
{
    return form == XmlForm::document && std::string_view (text.toRawUTF8()).find ("<!DOCTYPE") != std::string_view::npos;
}

// The texts exactly as the mended reading gets them, the wrapper aside (empty for a document
// refused unread).
std::string preparedText (const juce::String& text, XmlForm form)
{
    return refusedUnread (text, form) ? std::string() : mended (text);
}

constexpr std::string_view wrapperOpen = "<ROOT>", wrapperClose = "</ROOT>";

XmlTreeOptions optionsFor (XmlForm form, bool build)
{
    XmlTreeOptions options;
    options.maxNesting = kMaxXmlNesting + (form == XmlForm::wrapped ? 1 : 0);
    options.build = build;
    return options;
}

// Names left in JUCE's pool by trees already gone leave it before a tree is built: without that,
// texts read one after another would each insert into a pool holding all their predecessors' names.
void collectUnusedNames (const XmlTreeOptions& options)
{
    if (options.build)
        juce::StringPool::getGlobalPool().garbageCollect();
}

XmlTreeRead readPieces (const Pieces& pieces, XmlForm form, const XmlTreeOptions& options)
{
    if (form == XmlForm::document)
        return readXmlTree (pieces, options);
    Pieces wrapped { wrapperOpen };
    wrapped.insert (wrapped.end(), pieces.begin(), pieces.end());
    wrapped.push_back (wrapperClose);
    return readXmlTree (wrapped, options);
}

XmlTreeRead readPrepared (const std::string& prepared, XmlForm form, XmlTreeOptions options)
{
    if (prepared.empty() && form == XmlForm::document)
        return {};
    collectUnusedNames (options);
    options.strictUtf8 = true;
    return readPieces ({ prepared }, form, options);
}

// Whether the mending might cut a tag of the text (one of more values than there may be names,
// see mendedForReader): some stretch between two "<" holds more quotes than two for each name.
// Expat gathers a whole tag before it hands any of it on: a tag of many thousand new names costs it
// more than a plain text of its size. Only a stretch longer than that many quotes is counted; one
// that runs across pieces counts its shorter parts as if they were all quotes.
bool mayCutATag (const Pieces& pieces)
{
    constexpr size_t kMostQuotes = 2 * kMaxXmlNames;
    size_t quotes = 0; // since the last "<"
    for (const auto piece : pieces)
        for (size_t at = 0; at < piece.size();)
        {
            const auto next = std::min (piece.find ('<', at), piece.size());
            const auto part = piece.substr (at, next - at);
            quotes += part.size() <= kMostQuotes ? part.size()
                                                 : (size_t) std::count_if (part.begin(), part.end(), [] (char c) { return c == '"' || c == '\''; });
            if (quotes > kMostQuotes)
                return true;
            if (next < piece.size())
                quotes = 0;
            at = next + 1;
        }
    return false;
}

// A file's text as the parser of its form reads it. Most texts need no mending (no character XML
// cannot hold, no "&" but well-formed references to the names XML knows, no tab or line end inside a
// value): expat reads them as they stand, the instructions left out, with the reader stopping at the
// first thing the mending would have changed. Such a text, and one expat cannot read as it stands,
// is read again mended, which gives what the mended reading always gives; so is one with a tag the
// mending might cut, at once. A text expat reads as it stands to its end, or to a bound it passes,
// gives what the mended reading gives: up to there the two texts differ only where the reader would
// have stopped, or in a ">" that stands for itself.
XmlTreeRead readFileText (const juce::String& text, XmlForm form, const XmlTreeOptions& options)
{
    if (refusedUnread (text, form))
        return {};
    const auto valid = asValidUtf8 (text);
    const auto kept = keptAroundInstructions (valid.toRawUTF8());
    collectUnusedNames (options);
    auto asItStands = options;
    asItStands.strictUtf8 = true;
    asItStands.unmended = true;
    if (! mayCutATag (kept))
    {
        auto read = readPieces (kept, form, asItStands);
        if (! read.mendingNeeded && (read.wellFormed || read.refusal.isNotEmpty()))
            return read;
    }
    return readPrepared (mendedForReader (joined (kept)), form, options);
}
} // namespace

XmlTreeRead readXmlFileText (const juce::String& text, XmlForm form)
{
    return readFileText (text, form, optionsFor (form, true));
}

XmlTreeRead readMendedXmlFileText (const juce::String& text, XmlForm form)
{
    return readPrepared (preparedText (text, form), form, optionsFor (form, true));
}

std::unique_ptr<juce::XmlElement> parseWrappedXml (const juce::String& text)
{
    return readXmlFileText (text, XmlForm::wrapped).root;
}

std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text)
{
    return readXmlFileText (text, XmlForm::document).root;
}

std::unique_ptr<juce::XmlElement> parseForeignXmlText (const juce::String& text)
{
    auto options = optionsFor (XmlForm::document, true);
    options.documentTypeAllowed = true;
    return readPrepared (mended (text), XmlForm::document, options).root;
}

bool hasStrayAmpersand (std::string_view bytes)
{
    for (size_t at = bytes.find ('&'); at != std::string_view::npos; at = bytes.find ('&', at + 1))
        if (endOfReference (bytes, at) == std::string::npos)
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

juce::String xmlTextForParser (const juce::String& text, XmlForm form)
{
    auto prepared = preparedText (text, form);
    if (form == XmlForm::wrapped)
        prepared = std::string (wrapperOpen) + prepared + std::string (wrapperClose);
    return juce::String::fromUTF8 (prepared.data(), (int) prepared.size());
}

namespace
{
void refuseRead (BoundedRead& read, const juce::File& file, const FileKind& kind, const juce::String& why)
{
    read.outcome = BoundedRead::Outcome::refused;
    read.reason = why;
    read.message = "The " + juce::String (kind.name) + " " + file.getFullPathName() + " was not read: " + why + ".";
    read.bytes.reset();
}
} // namespace

juce::String xmlFileReadRefusal (const juce::String& text, XmlForm form)
{
    return readFileText (text, form, optionsFor (form, false)).refusal;
}

void refuseIfUnreadableXml (BoundedRead& read, const juce::File& file, const FileKind& kind, XmlForm form)
{
    if (! read.ok())
        return;
    if (const auto why = xmlFileReadRefusal (read.text(), form); why.isNotEmpty())
        refuseRead (read, file, kind, why);
}

XmlFileRead readXmlOfFile (BoundedRead& read, const juce::File& file, const FileKind& kind, XmlForm form)
{
    XmlFileRead result { read.text(), nullptr };
    auto tree = readXmlFileText (result.text, form);
    if (read.ok() && tree.refusal.isNotEmpty())
    {
        refuseRead (read, file, kind, tree.refusal);
        result.text = read.text();
        tree = readXmlFileText (result.text, form);
    }
    result.root = std::move (tree.root);
    return result;
}
