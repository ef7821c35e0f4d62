#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstring>

// What JUCE's XML writer gives, in bytes, with the options of xmlDocumentText (CR LF line ends,
// attributes broken into lines past 1000 characters): for a text as it is escaped, an element as it
// stands, and an element's start attribute by attribute, so that a writer can tell what the
// largest file it may write holds before the reader's bound is met.
namespace xml_bytes
{
inline constexpr size_t lineWrapLength = 1000;
inline constexpr size_t newLine = 2;        // CR LF
inline constexpr size_t longestInt = 11;    // -2147483648
inline constexpr size_t longestReal = 24;   // -2.2250738585072014e-308
inline constexpr size_t longestFlag = 1;
inline constexpr size_t longestFileName = 255 * 6;   // 255 bytes, each a quote at worst

// A text as the writer escapes it in an attribute.
size_t escaped (const juce::String& text);
size_t escapedUtf8 (const std::string& text);
// An element with its children at that indent.
size_t element (const juce::XmlElement& e, int indent);

// One element's start: its tag and attributes, broken into lines as the writer breaks them.
struct ElementStart
{
    ElementStart (int indentation, const char* tag);

    ElementStart& attribute (size_t nameLength, size_t valueLength);
    ElementStart& attribute (const char* name, size_t valueLength) { return attribute (std::strlen (name), valueLength); }

    // Without children: "/>" and the line end.
    size_t empty() const { return bytes + 2 + newLine; }
    // With children: ">" and the line end, the children, then the closing tag's line.
    size_t withChildren (size_t children) const { return bytes + 1 + newLine + children + indent + 2 + tag + 1 + newLine; }

    size_t indent, tag, bytes, lineLength = 0;
};
} // namespace xml_bytes
