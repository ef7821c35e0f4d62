#pragma once

// Effect panels on real shapes under a display: a message loop to let the panels' asynchronous
// value changes and 200 ms timers run, and helpers to read what a panel wrote into a shape.

#include "support/gui/GuiTestSupport.h"
#include "support/gui/MessageLoop.h"
#include "video/panels/FxShapePanel.h"

#include <gtest/gtest.h>

namespace fx_test
{
// Runs the message loop for ms milliseconds: for checks that something does not happen in that time.
// What must happen is waited for (support/gui/MessageLoop.h).
inline void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

inline double attribute (const FxProperty* p, FxProperty::Attribute a)
{
    return (double) p->tracker->tree.getProperty (p->attributeName (a));
}

// Counts the writes of one attribute of a tree.
struct WriteCounter : juce::ValueTree::Listener
{
    WriteCounter (juce::ValueTree t, const juce::Identifier& id) : tree (t), name (id) { tree.addListener (this); }
    ~WriteCounter() override { tree.removeListener (this); }
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& p) override { writes += p == name ? 1 : 0; }

    juce::ValueTree tree;
    juce::Identifier name;
    int writes = 0;
};

// A slider's value box, and the text it shows.
inline juce::Label* valueBox (juce::Slider& s)
{
    for (auto* child : s.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}
inline juce::String shownText (juce::Slider& s)
{
    auto* box = valueBox (s);
    return box != nullptr ? box->getText() : juce::String();
}

// The bounds of a component relative to an ancestor.
inline juce::Rectangle<int> boundsIn (const juce::Component& c, const juce::Component& ancestor)
{
    return ancestor.getLocalArea (&c, c.getLocalBounds());
}
} // namespace fx_test
