#pragma once

#include "gui/PluginObjectView.h"

// The X-Y pad: a yellow dot with a cross that the user drags; x grows to the right, y downwards,
// each 0..1. A drag is measured from the press, a quarter as far with Shift held.
class XYView : public PluginObjectView
{
public:
    explicit XYView (PluginObjectListener* listener);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    float x = 0.5f, y = 0.5f;
    float xAtPress = 0.5f, yAtPress = 0.5f;
    int pressX = 0, pressY = 0;
};
