#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A text button without text that shows a picture: scaled to fit its bounds less 6 pixels on every
// side (enlarged too) and centred there.
class IcButton : public juce::TextButton
{
public:
    explicit IcButton (juce::Image picture);

    // Where a picture of that size is drawn in a button of those bounds; empty when nothing shows.
    static juce::Rectangle<float> pictureArea (juce::Rectangle<int> bounds, int pictureWidth, int pictureHeight);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    juce::Image image;
};

// An embedded picture of the editor by its resource name; an empty image when it is missing or
// cannot be read.
juce::Image editorImage (const char* resourceName);
