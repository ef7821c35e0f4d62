#pragma once

#include "framework/files/BoundedRead.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string_view>

// framework/text/: bytes to text, numbers as text, and XML read and written in work bounded by the
// text. The rule: it uses only framework/files/ and framework/threads/ below it, never the graph,
// presets or algorithms.

// Reading the XML texts of this system's files: every XML text read from a file goes through one of
// the parsers below, which hand JUCE's XML parser only what it reads in time and memory in
// proportion to the text. Processing instructions ("<?...?>", the declaration among them) are
// dropped first: the XML parser loops forever on one that is followed by text. An "&" that starts no
// well-formed reference is read as a plain "&" (the parser would read what follows it up to the next
// ";" as a document of its own). A text the XML parser would not read in proportion
// (framework/text/XmlNesting.h: nested deeper than kMaxXmlNesting levels, the wrapper not counted; a
// search it would repeat at every level; more than kMaxXmlAttributeNames attribute names; a
// "base64:" value declaring more bytes than it holds) is not parsed.

// Parses "<ROOT>" + text + "</ROOT>", the way bank files and the universe configuration are read,
// so that the file's elements become the wrapper's children. Null when the text does not parse.
std::unique_ptr<juce::XmlElement> parseWrappedXml (const juce::String& text);

// Parses a whole document (preset files, their custom data). A document type declaration, which
// none of our files has, makes the text unreadable: its entities could expand without bound.
// Null when the text does not parse.
std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text);

// Parses a whole document that comes from elsewhere and may name its document type (SVG images).
// A declaration that only names the type is kept: the parser never loads what it names from a text.
// One with an internal subset, whose entities could expand without bound, makes the text unreadable.
std::unique_ptr<juce::XmlElement> parseForeignXmlText (const juce::String& text);

// An "&" that starts no well-formed reference ("&name;", "&#digits;", "&#xhexdigits;"). For each
// one the XML parser searches the rest of the text for a ";", so a text of many takes it time
// growing with the square of its length.
bool hasStrayAmpersand (std::string_view bytes);

// A hexadecimal character reference ("&#x" and up to eight hex digits) that runs into a zero byte
// or the end of the bytes: the XML parser steps past the end of its text on one.
bool hasCutCharacterReference (std::string_view bytes);

// How a reader parses a file's text: as a whole document (parseXmlText) or wrapped (parseWrappedXml).
enum class XmlForm
{
    document,
    wrapped
};

// The text exactly as the parser of that form hands it to JUCE's XML parser (wrapped, or mended as
// described above), once it passes xmlFileReadRefusal; empty for a document refused before that
// (a document type declaration, a character reference cut short).
juce::String xmlTextForParser (const juce::String& text, XmlForm form);

// Why the parser above for that form would refuse the text before parsing it ("it is nested deeper
// than 256 levels" ...), or empty.
juce::String xmlFileReadRefusal (const juce::String& text, XmlForm form);

// Readers of files call this after reading one: a file whose text the parser may not be given
// becomes a refused read, its message naming the file and why, so it takes the reader's own way
// for a file it refuses.
void refuseIfUnreadableXml (BoundedRead& read, const juce::File& file, const FileKind& kind, XmlForm form);
