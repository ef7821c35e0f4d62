#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A section title: the text centred in a 14-point interface font on a rounded plate of the
// lightest interface colour with a tiled grain.
class FxTitle : public juce::Component
{
public:
    explicit FxTitle (const juce::String& text);

    void paint (juce::Graphics&) override;

    juce::String text;

private:
    juce::Image grain;
};
