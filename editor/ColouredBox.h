#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A panel filled with one colour. When destroyed it deletes the children still attached to it,
// last child first.
class ColouredBox : public juce::Component
{
public:
    explicit ColouredBox (juce::Colour colour);
    ~ColouredBox() override;

    void setColour (juce::Colour c);
    juce::Colour getColour() const noexcept { return colour; }
    void paint (juce::Graphics& g) override { g.fillAll (colour); }

private:
    juce::Colour colour;
};
