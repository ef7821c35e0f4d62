#include "framework/text/XmlLists.h"

XmlAttributeIndex::XmlAttributeIndex (const juce::XmlElement& element)
{
    // JUCE's one pass over the list that gives names and values as they stand. It takes a value
    // whose name starts with "base64:" as bytes (under the name without that start) where it reads
    // as such: no reader asks for those names, and such entries are left out.
    juce::NamedValueSet attributes;
    attributes.setFromXmlAttributes (element);
    values.reserve ((size_t) attributes.size());
    for (int i = 0; i < attributes.size(); ++i)
        if (const auto& value = *attributes.getVarPointerAt (i); ! value.isBinaryData())
            values.emplace (attributes.getName (i).toString(), value.toString());
}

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
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        parent.prependChildElement (it->release());
    children.clear();
}

juce::XmlElement& XmlChildAppender::add (std::unique_ptr<juce::XmlElement> child)
{
    children.push_back (std::move (child));
    return *children.back();
}
