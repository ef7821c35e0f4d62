#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <utility>
#include <vector>

// The deepest level of elements in a parsed tree (the root is level 1), counted without recursion.
inline size_t xmlTreeDepth (const juce::XmlElement& root)
{
    size_t deepest = 0;
    std::vector<std::pair<const juce::XmlElement*, size_t>> open { { &root, 1 } };
    while (! open.empty())
    {
        const auto [e, level] = open.back();
        open.pop_back();
        deepest = std::max (deepest, level);
        for (auto* child : e->getChildIterator())
            if (! child->isTextElement())
                open.push_back ({ child, level + 1 });
    }
    return deepest;
}
