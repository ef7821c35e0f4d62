#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// What JUCE's XML reader (juce::XmlDocument) would do with a text, found before it is given the
// text, for the texts this system reads from files and hosts.
//
// The reader recurses once per level of nesting, so a text nested deep enough ends its thread's
// stack: every text is measured first and refused past kMaxXmlNesting, far deeper than anything
// this system writes (a preset with its effect scene nests 5 levels, the universe configuration 4),
// and shallow enough for the reader's recursion on any thread a host may call us on.
//
// Where a search of the reader finds nothing (the ">" of a "</", the end of a comment), it leaves
// one level and the level above searches the rest of the text again: 255 levels and a "</" without
// ">" cost 255 readings of the text. A text on which the reader would search more than the text's
// own length and kXmlSearchAllowance again is refused, so that a read costs at most about three
// times the text. (A file cut short inside a closing tag costs a few searches of its last bytes,
// and reads.)
//
// The reader keeps every attribute name in JUCE's process-wide string pool, a sorted array that
// moves its entries up for each name it has not seen: a text of many different names costs time
// growing with the square of their number (16,384 took a second). What this system writes uses at
// most the 8,193 names of the largest performance panel; a text with more than kMaxXmlAttributeNames
// is refused.
inline constexpr size_t kMaxXmlNesting = 256;
inline constexpr size_t kMaxXmlAttributeNames = 10000;
inline constexpr size_t kXmlSearchAllowance = 64 << 10;

struct XmlReadCost
{
    // The deepest level of elements the reader reaches parsing the text as a document (the document
    // element is level 1; 0 for a text without one), up to limit + 1. A text on which the reader
    // never returns (it loops on a processing instruction followed by text), steps past the end of
    // its text, or could expand entities its document type declares counts as limit + 1 too.
    size_t depth = 0;
    // Bytes the reader would search a second time and more, and what for (">", "-->" ...); the walk
    // stops once they pass the text's own length and kXmlSearchAllowance.
    size_t searchedAgain = 0;
    const char* searchedAgainFor = "";
    // Different attribute names, up to kMaxXmlAttributeNames + 1.
    size_t attributeNames = 0;
    // The name of an attribute whose value declares more bytes than it holds ("base64:" + name,
    // "<size>.<base64>": juce::ValueTree and juce::NamedValueSet allocate that size when they take
    // the element), or empty.
    juce::String oversizedBinary;
};

// Walks the text the way the reader walks it (its whitespace, comments, processing instructions,
// names, quoted values, references, CDATA, and the elements an unknown entity reference that starts
// with "<" turns into), without recursion and without building anything. Linear in the text's
// length for a fixed limit.
XmlReadCost xmlReadCost (const juce::String& text, size_t limit = kMaxXmlNesting);

// Only the depth, with no bound on searches or names.
size_t xmlNestingDepth (const juce::String& text, size_t limit = kMaxXmlNesting);

// Why the reader may not be given the text, as a message goes on ("it is nested deeper than 256
// levels"), or empty when it may. wrappers: levels a reader put around the text (they do not count).
juce::String xmlReadRefusal (const juce::String& text, size_t wrappers = 0);
