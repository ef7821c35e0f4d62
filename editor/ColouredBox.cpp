/*
 * Backs a single-colour panel that owns its attached children and repaints when its colour
 * changes.
 */
#include "editor/ColouredBox.h"

ColouredBox::ColouredBox (juce::Colour c) : juce::Component ("ColouredBox"), colour (c) {}

ColouredBox::~ColouredBox()
{
    // A deleted child detaches itself from its parent, so counting down keeps the remaining
    // indices valid.
    for (int i = getNumChildComponents(); --i >= 0;)
        delete getChildComponent (i);
}

void ColouredBox::setColour (juce::Colour c)
{
    colour = c;
    repaint();
}
