#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// The bounds on what an XML text read from outside may cost as a tree (framework/text/XmlTreeReader.h).
//
// Levels of elements: far deeper than anything this system writes (a preset with its effect scene
// nests 5 levels, the universe configuration 4), and shallow enough for the code that walks a tree
// recursively (JUCE's writer and comparisons among it) on any thread a host may call us on.
//
// Different element and attribute names: JUCE keeps every one in its process-wide string pool, a
// sorted array that moves its entries up for each name it has not seen, so a text of many different
// names costs time growing with the square of their number. What this system writes uses at most
// the 8,193 attribute names of the largest performance panel and a few dozen element names.
inline constexpr size_t kMaxXmlNesting = 256;
inline constexpr size_t kMaxXmlNames = 10000;

// The deepest level of elements in a document (the document element is level 1; 0 for a text that
// is not a well-formed document up to its first element), up to limit + 1.
size_t xmlNestingDepth (const juce::String& text, size_t limit = kMaxXmlNesting);
