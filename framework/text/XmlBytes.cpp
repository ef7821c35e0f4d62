/*
 * Computes how many bytes an XML element takes once written, without writing it. A recursion over
 * the children hands each element's name and escaped value lengths to an ElementStart, which keeps
 * the running byte count and current line length. Attributes must arrive in writing order, since
 * each line break depends on those before it.
 */
#include "framework/text/XmlBytes.h"

#include "framework/text/XmlLists.h"

namespace xml_bytes
{
namespace
{
// Written as they are; a few others as named entities, the rest as decimal character references.
bool writtenAsItIs (juce::juce_wchar c)
{
    // Without c > 0, strchr would match a null character against the string's own terminating
    // zero.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || (c > 0 && c < 128 && std::strchr (" .,;:-()_+=?!$#@[]/|*%~{}'\\", (int) c) != nullptr);
}
} // namespace

size_t escaped (const juce::String& text)
{
    size_t bytes = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Characters in no branch below count as decimal references: U+00E9 is "&#233;", 3 + 3 = 6
        // bytes.
        if (writtenAsItIs (c))
            bytes += 1;
        else if (c == '&')
            bytes += 5;
        else if (c == '"')
            bytes += 6;
        else if (c == '<' || c == '>')
            bytes += 4;
        else
            bytes += 3 + (size_t) juce::String ((int) c).length();
    }
    return bytes;
}

size_t escapedUtf8 (const std::string& text)
{
    return escaped (juce::String::fromUTF8 (text.data(), (int) text.size()));
}

namespace
{
// The same for an element of a copy, whose attributes it takes off as it counts them.
size_t elementTakingAttributes (juce::XmlElement& e, int indent)
{
    if (e.isTextElement())
        return escaped (e.getText());
    ElementStart start (indent, e.getTagName().toRawUTF8());
    takeEachAttribute (e, [&start] (const juce::String& name, const juce::String& value) {
        start.attribute ((size_t) name.getNumBytesAsUTF8(), escaped (value));
    });
    if (e.getFirstChildElement() == nullptr)
        return start.empty();
    size_t children = 0;
    for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        children += elementTakingAttributes (*child, indent + 2);
    return start.withChildren (children);
}
} // namespace

size_t element (const juce::XmlElement& e, int indent)
{
    // Counting strips attributes, so it runs on a deep copy; this one copy serves the whole
    // subtree.
    juce::XmlElement copy (e);
    return elementTakingAttributes (copy, indent);
}

ElementStart::ElementStart (int indentation, const char* tagName)
    : indent ((size_t) indentation), tag (std::strlen (tagName)), bytes (indent + 1 + tag)
{
}

ElementStart& ElementStart::attribute (size_t nameLength, size_t valueLength)
{
    // Tested before adding, so the attribute that crosses the limit stays whole on its line and
    // the next one breaks.
    if (lineLength > lineWrapLength)
    {
        bytes += newLine + indent + tag + 1;
        lineLength = 0;
    }
    // A space, the name, =", the value and the closing quote: gain="0.5" gives 1 + 4 + 2 + 3 + 1 =
    // 11.
    const size_t written = 1 + nameLength + 2 + valueLength + 1;
    bytes += written;
    lineLength += written;
    return *this;
}
} // namespace xml_bytes
