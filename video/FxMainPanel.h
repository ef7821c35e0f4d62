#pragma once

// The holder the Effects tab shows a shape's editor panel in.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class FxShape;

// Holds at most one shape's editor panel over its whole area.
class FxMainPanel : public juce::Component
{
public:
    void resized() override;
    std::unique_ptr<juce::Component> panel;
};

// The editor panel of the shape at current in shapes, in an FxMainPanel added to parent (which
// sizes it): none for index -1, an empty one past the list or for a shape without a panel.
std::unique_ptr<FxMainPanel> createEditPanel (const std::vector<FxShape*>& shapes, int current, juce::Component& parent);
