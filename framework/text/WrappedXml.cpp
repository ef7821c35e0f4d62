#include "framework/text/WrappedXml.h"
#include "framework/text/TextBytes.h"
#include "framework/text/XmlNesting.h"
#include "framework/text/XmlTreeReader.h"

#include <algorithm>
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

constexpr std::string_view wrapperOpen = "<ROOT>", wrapperClose = "</ROOT>";

// The line and column of text[at], in characters: a line ends with LF, CR LF or CR.
XmlTextPlace placeInText (std::string_view text, size_t at)
{
    XmlTextPlace place { 1, 1 };
    size_t lineStart = 0;
    for (size_t k = 0; k < at && k < text.size(); ++k)
        if (text[k] == '\n' || (text[k] == '\r' && (k + 1 >= text.size() || text[k + 1] != '\n')))
            ++place.line, lineStart = k + 1;
    for (size_t k = lineStart; k < at && k < text.size(); ++k)
        place.column += ((unsigned char) text[k] & 0xC0) != 0x80 ? 1 : 0;
    return place;
}

// A file's text as the parser of its form reads it: valid UTF-8, its instructions left out, the
// wrapper around it for the wrapped form; and where each offset of that stands in the file's text.
class ParserText
{
public:
    ParserText (const juce::String& text, XmlForm f) : form (f), valid (asValidUtf8 (text))
    {
        kept = keptAroundInstructions (this->text());
        if (form == XmlForm::wrapped)
        {
            pieces.push_back (wrapperOpen);
            pieces.insert (pieces.end(), kept.begin(), kept.end());
            pieces.push_back (wrapperClose);
        }
        else
            pieces = kept;
    }

    const Pieces& asPieces() const { return pieces; }

    // The text in one piece (as the mending reads it).
    std::string joined() const { return ::joined (pieces); }

    // The place of an offset of the pieces, one after the other, in the file's text.
    XmlTextPlace placeOf (size_t offset) const
    {
        const auto text = this->text();
        size_t at = text.size();
        for (const auto piece : pieces)
        {
            if (offset < piece.size())
            {
                at = piece.data() == wrapperOpen.data() ? 0 : piece.data() == wrapperClose.data() ? text.size() : (size_t) (piece.data() - text.data()) + offset;
                break;
            }
            offset -= piece.size();
        }
        return placeInText (text, at);
    }

    // The bytes as stored (JUCE's own count decodes every character).
    std::string_view text() const { return valid.toRawUTF8(); }

    const XmlForm form;

private:
    juce::String valid;
    Pieces kept, pieces;
};

juce::String placeText (const XmlTextPlace& place)
{
    return "line " + juce::String (place.line) + ", column " + juce::String (place.column);
}

// A whole document with a document type declaration, which none of our files has, is refused before
// it is read.
bool refusedUnread (const juce::String& text, XmlForm form)
{
    return form == XmlForm::document && std::string_view (text.toRawUTF8()).find ("<!DOCTYPE") != std::string_view::npos;
}

XmlTreeRead documentTypeRefused (const juce::String& text)
{
    XmlTreeRead read;
    read.slip = "it holds a document type declaration (\"<!DOCTYPE\"), which the plug-in does not read";
    const auto valid = asValidUtf8 (text);
    const std::string_view all (valid.toRawUTF8());
    read.where = placeInText (all, all.find ("<!DOCTYPE"));
    return read;
}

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

XmlMendingOptions mendingOptionsFor (const ParserText& parsed, const std::string& text, const XmlTreeOptions& options)
{
    XmlMendingOptions mending;
    mending.maxNesting = options.maxNesting;
    mending.documentTypeSkipped = options.documentTypeAllowed;
    if (parsed.form == XmlForm::wrapped)
        mending.wrapperEndTag = text.size() - wrapperClose.size();
    mending.placeOf = [&parsed] (size_t offset) { return "line " + juce::String (parsed.placeOf (offset).line); };
    return mending;
}

// The text mended (framework/text/XmlMending.h), then read by expat: the tree JUCE's parser built,
// or why not, and where. A bound the tree passes before the text's first slip is what refuses it.
XmlTreeRead readMended (const ParserText& parsed, XmlTreeOptions options)
{
    const auto text = parsed.joined();
    auto mendingOptions = mendingOptionsFor (parsed, text, options);
    auto mended = mendXml (text, mendingOptions);
    if (mended.noElement)
    {
        XmlTreeRead read;
        const auto all = parsed.text();
        read.slip = std::all_of (all.begin(), all.end(), [] (char c) { return juce::CharacterFunctions::isWhitespace (c); })
                        ? "it is empty"
                        : "it holds no element: it is not XML";
        return read;
    }
    options.strictUtf8 = true;
    options.placeholderNames = &mended.names;
    std::string_view xml = mended.xml;
    if (mended.slip.isNotEmpty())
        xml = xml.substr (0, mended.xmlAtSlip), options.build = false;
    auto read = readXmlTree (xml, options);
    if (read.refusal.isNotEmpty())
    {
        mendingOptions.locate = (size_t) std::max (read.refusedAt, 0L);
        const auto located = mendXml (text, mendingOptions).located;
        if (located != std::string_view::npos)
            read.where = parsed.placeOf (located);
        read.root.reset();
        return read;
    }
    if (mended.slip.isNotEmpty())
    {
        read.root.reset();
        read.wellFormed = false;
        (mended.slipIsBound ? read.refusal : read.slip) = mended.slip;
        read.where = parsed.placeOf (mended.slipAt);
        return read;
    }
    if (! read.wellFormed)
        read.slip = "the plug-in could not read what it made of it (" + read.parserError + ")";
    return read;
}

// Whether the mending might cut a tag of the text (one of more names than there may be, see
// framework/text/XmlMending.h): some stretch between two "<" holds more quotes than two for each
// name. Expat gathers a whole tag before it hands any of it on: a tag of many thousand new names
// costs it more than a plain text of its size. Only a stretch longer than that many quotes is
// counted; one that runs across pieces counts its shorter parts as if they were all quotes.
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

// A file's text as the parser of its form reads it. Most texts are well-formed XML that needs no
// mending (no character XML cannot hold, no "&" but well-formed references to the names XML knows,
// no tab or line end inside a value, no CDATA section): expat reads them as they stand, the
// instructions left out, with the reader stopping at the first thing the mending would have
// changed. Such a text, and one expat cannot read as it stands, is read again mended, which gives
// what the mended reading always gives; so is one with a tag the mending might cut, at once. A text
// expat reads as it stands to its end, or to a bound it passes, gives what the mended reading
// gives: up to there the two texts differ only where the reader would have stopped, in a ">" that
// stands for itself, or in what JUCE's parser took beyond XML (names written as placeholders).
XmlTreeRead readFileText (const juce::String& text, XmlForm form, const XmlTreeOptions& options)
{
    if (refusedUnread (text, form))
        return documentTypeRefused (text);
    const ParserText parsed (text, form);
    collectUnusedNames (options);
    auto asItStands = options;
    asItStands.strictUtf8 = true;
    asItStands.unmended = true;
    if (! mayCutATag (parsed.asPieces()))
    {
        auto read = readXmlTree (parsed.asPieces(), asItStands);
        if (! read.mendingNeeded && (read.wellFormed || read.refusal.isNotEmpty()))
        {
            if (read.refusal.isNotEmpty())
                read.where = parsed.placeOf ((size_t) std::max (read.refusedAt, 0L));
            return read;
        }
    }
    return readMended (parsed, options);
}
} // namespace

XmlTreeRead readXmlFileText (const juce::String& text, XmlForm form)
{
    return readFileText (text, form, optionsFor (form, true));
}

XmlTreeRead readMendedXmlFileText (const juce::String& text, XmlForm form)
{
    if (refusedUnread (text, form))
        return documentTypeRefused (text);
    const auto options = optionsFor (form, true);
    collectUnusedNames (options);
    return readMended (ParserText (text, form), options);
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
    collectUnusedNames (options);
    return readMended (ParserText (text, XmlForm::document), options).root;
}

bool hasStrayAmpersand (std::string_view bytes)
{
    for (size_t at = bytes.find ('&'); at != std::string_view::npos; at = bytes.find ('&', at + 1))
        if (endOfXmlReference (bytes, at) == std::string::npos)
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
    if (refusedUnread (text, form))
        return {};
    const ParserText parsed (text, form);
    const auto joined = parsed.joined();
    const auto mended = mendXml (joined, mendingOptionsFor (parsed, joined, optionsFor (form, false)));
    return juce::String::fromUTF8 (mended.xml.data(), (int) mended.xml.size());
}

juce::String xmlReadFailure (const XmlTreeRead& read)
{
    const auto why = read.refusal.isNotEmpty() ? read.refusal : read.slip;
    if (why.isEmpty() || read.root != nullptr)
        return {};
    return read.where.line > 0 ? placeText (read.where) + ": " + why : why;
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

juce::String xmlFileNotOfItsKind (const XmlFileRead& read, const juce::String& what)
{
    if (read.whyNotRead.isNotEmpty())
        return read.whyNotRead;
    return read.text.trim().isEmpty() ? "it is empty" : "it holds no " + what;
}

juce::String xmlFileReadRefusal (const juce::String& text, XmlForm form)
{
    return readFileText (text, form, optionsFor (form, false)).refusal;
}

void refuseIfUnreadableXml (BoundedRead& read, const juce::File& file, const FileKind& kind, XmlForm form)
{
    if (! read.ok())
        return;
    if (const auto tree = readFileText (read.text(), form, optionsFor (form, false)); tree.refusal.isNotEmpty())
        refuseRead (read, file, kind, xmlReadFailure (tree));
}

XmlFileRead readXmlOfFile (BoundedRead& read, const juce::File& file, const FileKind& kind, XmlForm form)
{
    XmlFileRead result { read.text(), nullptr, {} };
    auto tree = readXmlFileText (result.text, form);
    if (read.ok() && tree.refusal.isNotEmpty())
    {
        refuseRead (read, file, kind, xmlReadFailure (tree));
        result.text = read.text();
        tree = readXmlFileText (result.text, form);
    }
    if (read.ok())
        result.whyNotRead = xmlReadFailure (tree);
    result.root = std::move (tree.root);
    return result;
}
