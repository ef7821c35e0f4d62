#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The texts of this system's files have always been read in the grammar of JUCE's XML parser,
// which takes much that XML does not: an end tag closes the element open whatever it names; a name
// may start with a digit, "-" or "."; an attribute may be given twice; a comment may hold "--" and
// stand inside a tag; a value may hold "<" and line ends as they stand; a character reference may
// name any number, U+FFFF and U+D800 among them; an unknown entity reads as its name.
//
// mendXml reads a text in that grammar, as JUCE's parser reads it, in one pass and without
// recursion, and writes it out as well-formed XML that expat (framework/text/XmlTreeReader.h) reads
// to the tree JUCE's parser built; or it says where and why JUCE's parser would not have read it.
// What XML cannot hold travels as the reader's stand-ins: a character XML has no room for
// (appendHeldXmlCharacter, appendHeldCodePoint), and a name XML does not allow, or one given twice in
// a tag, as a placeholder name (kPlaceholderName, then a number for an attribute) whose own name
// follows in XmlMended::names, in the order the names come in the text.
//
// Names: JUCE's name characters (letters, digits, "_", "-", ":" and "."; beyond ASCII the letters
// and digits of the C library's locale), and beyond ASCII also every character XML allows in a name,
// so that a text expat reads as it stands gives the same tree mended or not, in any locale.
inline constexpr std::string_view kPlaceholderName = "_.";

struct XmlMendingOptions
{
    // A leading document type declaration without an internal subset is passed over, as JUCE's
    // parser did (a document from elsewhere); otherwise it is no element name, and not read.
    bool documentTypeSkipped = false;
    // Levels of elements written; the first element deeper ends the text there (the reader
    // refuses it).
    size_t maxNesting = SIZE_MAX;
    // Where the wrapper's end tag starts in a wrapped text ("<ROOT>" + file + "</ROOT>"): an
    // element it closes is the one the file leaves open.
    size_t wrapperEndTag = std::string_view::npos;
    // The place of an offset of the text in words ("line 3"), for the messages.
    std::function<juce::String (size_t offset)> placeOf;
    // With a value: the text is read up to the start tag written at this offset of the output,
    // to find where it stands in the text (XmlMended::located).
    size_t locate = std::string_view::npos;
};

struct XmlMended
{
    std::string xml;                     // the text as XML, with the reader's stand-ins
    std::vector<std::string_view> names; // the names behind the placeholders, in order (views of the text)
    juce::String slip;                   // why JUCE's parser would not have read the text; empty when it would
    size_t slipAt = 0;                   // where, in the text
    size_t xmlAtSlip = 0;                // how much XML was written by then
    bool slipIsBound = false;            // the slip is a bound the tree would pass, not a text JUCE's parser refused
    bool noElement = false;              // the text holds no element (JUCE's parser gave nothing, without a slip)
    size_t located = std::string_view::npos; // the start tag asked for by XmlMendingOptions::locate
};

XmlMended mendXml (std::string_view text, const XmlMendingOptions& options);

// The characters beyond ASCII that XML allows in a name: names of them read in any locale.
bool isXmlNameLetter (uint32_t c);

// Where the reference starting at text[at] ("&") ends (the index after its ";"), or npos when it is
// no well-formed reference: "&name;", "&#digits;" or "&#xhexdigits;". Any other "&" reads as itself.
size_t endOfXmlReference (std::string_view text, size_t at);
