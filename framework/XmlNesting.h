#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// How deeply elements nest in an XML text, for the texts this system reads from files and hosts.
//
// JUCE's XML reader (juce::XmlDocument) recurses once per level of nesting, so a text nested deep
// enough ends its thread's stack. Every text is measured first and refused past kMaxXmlNesting:
// far deeper than anything this system writes (a preset with its effect scene nests 5 levels, the
// universe configuration 4), and shallow enough for the reader's recursion on any thread a host
// may call us on.
inline constexpr size_t kMaxXmlNesting = 256;

// The deepest level of elements the XML reader reaches parsing the text as a document (the
// document element is level 1; 0 for a text without one), found without recursion and without
// building anything: the text is walked the way the reader walks it (its whitespace, comments,
// processing instructions, names, quoted values, references, CDATA, and the elements an unknown
// entity reference that starts with "<" turns into). Walking stops at limit + 1. A text on which the
// reader never returns (it loops on a processing instruction followed by text), steps past the end
// of its text, or could expand entities its document type declares counts as limit + 1 too.
// Linear in the text's length for a fixed limit.
size_t xmlNestingDepth (const juce::String& text, size_t limit = kMaxXmlNesting);

// Why a text is refused for its nesting, as a message goes on ("it is nested deeper than 256
// levels"), or empty when the reader may take it. wrappers: levels a reader put around the text
// (they do not count).
juce::String xmlNestingRefusal (const juce::String& text, size_t wrappers = 0);
