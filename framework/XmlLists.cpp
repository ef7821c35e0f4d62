/*
 * Looks up, builds and fills XML elements that carry long lists of attributes or children.
 * XmlAttributeIndex gathers an element's attributes once for repeated lookups,
 * elementWithAttributes() lets the parser build a whole attribute list from text, and
 * XmlChildAppender collects children until finish() hands them to the parent.
 */
#include "framework/XmlLists.h"

XmlAttributeIndex::XmlAttributeIndex (const juce::XmlElement& element)
{
    forEachAttribute (element, [this] (const juce::String& name, const juce::String& value) { values.emplace (name, value); });
}

// The fallback stands in for a missing attribute only; one that is present but empty gives its
// empty value.
juce::String XmlAttributeIndex::get (const juce::String& name, const juce::String& fallback) const
{
    const auto found = values.find (name);
    return found != values.end() ? found->second : fallback;
}

namespace
{
// A value as the XML parser reads it back unchanged: it takes every character as it stands but
// the quote that ends the value and the references starting with "&".
void appendQuoted (juce::MemoryOutputStream& out, const juce::String& value)
{
    out << '"';
    for (auto p = value.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '&')
            out << "&amp;";
        else if (c == '"')
            out << "&quot;";
        else if (c == '<')
            out << "&lt;";
        else if (c == '>')
            out << "&gt;";
        else
            out.appendUTF8Char (c);
    }
    out << '"';
}
} // namespace

std::unique_ptr<juce::XmlElement> elementWithAttributes (const juce::String& tag, const XmlAttributeList& attributes)
{
    juce::MemoryOutputStream text;
    text << '<' << tag;
    for (const auto& [name, value] : attributes)
    {
        text << ' ' << name << '=';
        appendQuoted (text, value);
    }
    text << "/>";
    // Falls back to setting attributes singly when the text does not parse or its tag reads back
    // differently.
    if (auto parsed = juce::parseXML (text.toUTF8()); parsed != nullptr && parsed->getTagName() == tag)
        return parsed;
    auto element = std::make_unique<juce::XmlElement> (tag);
    for (const auto& [name, value] : attributes)
        element->setAttribute (name, value);
    return element;
}

XmlChildAppender::XmlChildAppender (juce::XmlElement& parentElement) : parent (parentElement)
{
    jassert (parent.getFirstChildElement() == nullptr);
}

void XmlChildAppender::finish()
{
    // Prepending in reverse keeps the order: A, B, C go in as C, B, A. No step has to walk the
    // siblings already there.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        parent.prependChildElement (it->release());
    children.clear();
}

// The child must not be null. The reference stays valid as the list grows, since only the pointers
// move.
juce::XmlElement& XmlChildAppender::add (std::unique_ptr<juce::XmlElement> child)
{
    children.push_back (std::move (child));
    return *children.back();
}
