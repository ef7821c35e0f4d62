#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

// Long lists of attributes and children of a juce::XmlElement, each item handled once.
//
// JUCE keeps an element's attributes and its children in linked lists. getStringAttribute,
// hasAttribute and setAttribute walk the attribute list from its start for every name,
// getAttributeName (i) walks it to the i-th, and addChildElement walks the children to the last:
// a reader asking a long list for many names, or a writer adding many items one by one, takes time
// growing with the square of the list's length.

// Calls visit (name, value) for each attribute of the element, in order, taking each off the front
// of the list as it goes: the element is left without attributes.
template <typename Visit>
void takeEachAttribute (juce::XmlElement& element, Visit&& visit)
{
    for (auto name = element.getAttributeName (0); name.isNotEmpty(); name = element.getAttributeName (0))
    {
        visit (name, element.getAttributeValue (0));
        element.removeAttribute (name); // the first of that name: the one just visited
    }
}

// An element's attributes by name, indexed in one pass: the value of the first attribute of a
// name, as getStringAttribute finds it. Attributes whose names start with "base64:" and whose
// values read as JUCE's binary form are left out; the element comes from the readers of
// framework/text/WrappedXml.h, which refuse a binary value declaring more bytes than it holds.
class XmlAttributeIndex
{
public:
    explicit XmlAttributeIndex (const juce::XmlElement& element);

    bool has (const juce::String& name) const { return values.find (name) != values.end(); }
    juce::String get (const juce::String& name, const juce::String& fallback = {}) const;

private:
    std::unordered_map<juce::String, juce::String> values;
};

using XmlAttributeList = std::vector<std::pair<juce::String, juce::String>>;

// An element with these attributes in this order, none of them searched for: JUCE's XML parser,
// the one part of JUCE that appends to the list, reads them from a text written for it. The names
// are XML names (an attribute whose name the parser would not take is set the slow way).
std::unique_ptr<juce::XmlElement> elementWithAttributes (const juce::String& tag, const XmlAttributeList& attributes);

// Adds children to an element that has none yet, without walking the list for each: they are
// held, and put in place from the last one (prepending is at once) by finish() or when the
// appender ends.
class XmlChildAppender
{
public:
    explicit XmlChildAppender (juce::XmlElement& parent);
    ~XmlChildAppender() { finish(); }
    XmlChildAppender (const XmlChildAppender&) = delete;
    XmlChildAppender& operator= (const XmlChildAppender&) = delete;

    juce::XmlElement& add (std::unique_ptr<juce::XmlElement> child);
    juce::XmlElement& create (const juce::String& tag) { return add (std::make_unique<juce::XmlElement> (tag)); }
    void finish();

private:
    juce::XmlElement& parent;
    std::vector<std::unique_ptr<juce::XmlElement>> children;
};
