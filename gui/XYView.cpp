/*
 * Turns a mouse drag into a position on two axes and draws it; mouseDown stores the start that
 * mouseDrag measures from, and the listener hears the press, each step and the release.
 */
#include "gui/XYView.h"

XYView::XYView (PluginObjectListener* l) : PluginObjectView (l)
{
}

void XYView::mouseDown (const juce::MouseEvent& e)
{
    if (listener != nullptr)
        listener->beginValueChanged (this);
    pressX = e.x;
    pressY = e.y;
    xAtPress = x;
    yAtPress = y;
}

void XYView::mouseDrag (const juce::MouseEvent& e)
{
    const float f = e.mods.isShiftDown() ? 4.0f : 1.0f;
    const float w = (float) juce::jmax (1, getWidth()), h = (float) juce::jmax (1, getHeight());
    // With a width of 92 and a press at x 0.5, 23 pixels to the right add 0.25 and give 0.75; with
    // Shift they add 0.0625.
    x = juce::jlimit (0.0f, 1.0f, (float) (e.x - pressX) / (w * f) + xAtPress);
    y = juce::jlimit (0.0f, 1.0f, (float) (e.y - pressY) / (h * f) + yAtPress);
    repaint();
    if (listener != nullptr)
        listener->valueChanged (this);
}

void XYView::mouseUp (const juce::MouseEvent&)
{
    if (listener != nullptr)
        listener->endValueChanged (this);
}

void XYView::paint (juce::Graphics& g)
{
    const int ix = (int) (x * (float) getWidth()), iy = (int) (y * (float) getHeight());
    g.setColour (juce::Colours::yellow);
    g.fillEllipse ((float) (ix - 4), (float) (iy - 4), 8.0f, 8.0f);
    // One pixel wide, from ix - 8 to ix + 8 and iy - 8 to iy + 8.
    g.fillRect (ix, iy - 8, 1, 17);
    g.fillRect (ix - 8, iy, 17, 1);
}
