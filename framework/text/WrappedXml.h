#pragma once

#include "framework/files/BoundedRead.h"
#include "framework/text/XmlMending.h"
#include "framework/text/XmlTreeReader.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string_view>

// framework/text/: bytes to text, numbers as text, and XML read and written in work bounded by the
// text. The rule: it uses only framework/files/ and framework/threads/ below it, never the graph,
// presets or algorithms.

// Reading the XML texts of this system's files: every XML text read from outside the running
// program goes through one of the parsers below, which read it with expat
// (framework/text/XmlTreeReader.h) in time and memory in proportion to the text, into the tree
// these files have always given: the tree JUCE's XML parser built from the text. Processing
// instructions ("<?...?>", the declaration among them) are dropped, and bytes that are not UTF-8 are
// read as Latin-1; an "&" that starts no well-formed reference is read as a plain "&". What JUCE's
// parser took beyond XML reads as it did (framework/text/XmlMending.h): an end tag closing whatever
// element is open, names starting with a digit, an attribute given twice, "--" in a comment and a
// comment inside a tag, references to U+FFFF or to no character at all, unknown entities as their
// names, in any case the five XML knows. A text is refused with a reason when its tree would cost
// more than its bounds (framework/text/XmlNesting.h: nested deeper than kMaxXmlNesting levels, the
// wrapper not counted; more than kMaxXmlNames different element and attribute names; a "base64:"
// value declaring more bytes than it holds), and is not read, with where and why, when JUCE's
// parser would not have read it either: a tag, value, comment or CDATA section the text's end cuts
// short, an element never closed, a name missing after "<", an attribute without "=" and value, a
// character in a tag where an attribute belongs, a document type declaration in a whole document.
// Besides JUCE's parser, a whole document is not read when its text ends inside its start tag or
// in an end tag: it was cut short, and JUCE's parser took it as whole.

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

// Where and why a read gave no tree, in words: "line 12, column 5: the text ends inside <Order>
// (line 3), which has no end tag"; empty when it gave one.
juce::String xmlReadFailure (const XmlTreeRead& read);

// Readers of files call this after reading one: a file whose text the parser may not be given
// becomes a refused read, its message naming the file and why, so it takes the reader's own way
// for a file it refuses.
void refuseIfUnreadableXml (BoundedRead& read, const juce::File& file, const FileKind& kind, XmlForm form);

// A file's text and the tree the parser of its form builds from it, in one read.
struct XmlFileRead
{
    juce::String text;                      // as BoundedRead::text() gives it (empty unless read and not refused)
    std::unique_ptr<juce::XmlElement> root; // what the parser of that form gives for that text
    juce::String whyNotRead;                // where and why the text read gives no tree (xmlReadFailure)
};

// refuseIfUnreadableXml and the parse that follows it in one pass: a text the parser refuses makes
// the read a refused one, with the same message, and reads as an empty text.
XmlFileRead readXmlOfFile (BoundedRead& read, const juce::File& file, const FileKind& kind, XmlForm form);

// Why a file read as XML is not one of its kind, in words: where and why its text is not read;
// "it is empty"; or that it holds no element of the kind ("it holds no " + what).
juce::String xmlFileNotOfItsKind (const XmlFileRead& read, const juce::String& what);
