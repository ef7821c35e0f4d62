#pragma once

#include "framework/files/BoundedRead.h"
#include "framework/text/XmlTreeReader.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string_view>

// framework/text/: bytes to text, numbers as text, and XML read and written in work bounded by the
// text. The rule: it uses only framework/files/ and framework/threads/ below it, never the graph,
// presets or algorithms.

// Reading the XML texts of this system's files: every XML text read from outside the running
// program goes through one of the parsers below, which read it with expat
// (framework/text/XmlTreeReader.h) in one pass, in time and memory in proportion to the text, into
// the tree these files have always given. Processing instructions ("<?...?>", the declaration among
// them) are dropped; an "&" that starts no well-formed reference is read as a plain "&", a reference
// to an unknown name as the name, the five known names in any case. A text is refused with a reason
// when its tree would cost more than its bounds (framework/text/XmlNesting.h: nested deeper than
// kMaxXmlNesting levels, the wrapper not counted; more than kMaxXmlNames different element and
// attribute names; a "base64:" value declaring more bytes than it holds), and is not read when it is
// not well-formed XML (an end tag that closes another element, a name that starts with a digit, an
// attribute given twice, a document that stops short).

// Parses "<ROOT>" + text + "</ROOT>", the way bank files and the universe configuration are read,
// so that the file's elements become the wrapper's children. Null when the text does not parse.
std::unique_ptr<juce::XmlElement> parseWrappedXml (const juce::String& text);

// Parses a whole document (preset files, their custom data). A document type declaration, which
// none of our files has, makes the text unreadable. Null when the text does not parse.
std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text);

// Parses a whole document that comes from elsewhere and may name its document type (SVG images).
// A declaration that only names the type is kept: the reader never loads what it names. One with an
// internal subset, whose entities could expand without bound, makes the text unreadable.
std::unique_ptr<juce::XmlElement> parseForeignXmlText (const juce::String& text);

// An "&" that starts no well-formed reference ("&name;", "&#digits;", "&#xhexdigits;").
bool hasStrayAmpersand (std::string_view bytes);

// A hexadecimal character reference ("&#x" and up to eight hex digits) that runs into a zero byte
// or the end of the bytes: the mark of a text cut short.
bool hasCutCharacterReference (std::string_view bytes);

// How a reader parses a file's text: as a whole document (parseXmlText) or wrapped (parseWrappedXml).
enum class XmlForm
{
    document,
    wrapped
};

// The text as the parser of that form hands it to expat when it mends it (wrapped, and mended as
// described above); empty for a document refused before that (a document type declaration). A text
// the mending would leave as it is reaches expat as it stands, its instructions left out.
juce::String xmlTextForParser (const juce::String& text, XmlForm form);

// The parser of that form, with what the read met: the tree, or why the text was refused.
XmlTreeRead readXmlFileText (const juce::String& text, XmlForm form);
// The same read with the text always mended first, as every text once was: it gives what
// readXmlFileText gives.
XmlTreeRead readMendedXmlFileText (const juce::String& text, XmlForm form);

// Why the parser above for that form refuses the text ("it is nested deeper than 256 levels" ...),
// or empty (it reads, or it is not well-formed). Builds no tree.
juce::String xmlFileReadRefusal (const juce::String& text, XmlForm form);

// Readers of files call this after reading one: a file whose text the parser may not be given
// becomes a refused read, its message naming the file and why, so it takes the reader's own way
// for a file it refuses.
void refuseIfUnreadableXml (BoundedRead& read, const juce::File& file, const FileKind& kind, XmlForm form);

// A file's text and the tree the parser of its form builds from it, in one read.
struct XmlFileRead
{
    juce::String text;                      // as BoundedRead::text() gives it (empty unless read and not refused)
    std::unique_ptr<juce::XmlElement> root; // what the parser of that form gives for that text
};

// refuseIfUnreadableXml and the parse that follows it in one pass: a text the parser refuses makes
// the read a refused one, with the same message, and reads as an empty text.
XmlFileRead readXmlOfFile (BoundedRead& read, const juce::File& file, const FileKind& kind, XmlForm form);
