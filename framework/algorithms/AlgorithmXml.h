#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A small XML reader for algorithm texts. It keeps elements and attributes, drops text, comments,
// CDATA and processing instructions, and refuses document type declarations and nesting deeper than
// kMaxDepth, so a damaged text can neither recurse deeply nor expand entities. It reads without
// recursion; each byte is one character (ISO 8859-1).
class AlgorithmXml
{
public:
    static constexpr size_t kMaxDepth = 64;

    struct Element
    {
        juce::String tag;
        std::vector<std::pair<juce::String, juce::String>> attributes;
        std::vector<std::unique_ptr<Element>> children;

        // The value of the first attribute of exactly that name; empty when there is none.
        juce::String attribute (const char* attributeName) const;
        // The direct children whose tag equals tagName, ignoring case, in document order.
        std::vector<const Element*> childrenTagged (const char* tagName) const;
    };

    // The document element, or null with a text in error.
    static std::unique_ptr<Element> parse (std::string_view text, std::string& error);
};
