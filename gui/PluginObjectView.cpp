/*
 * Supplies what control views have in common: the selection outline, mouse clicks that follow the
 * lock state, and behaviour changes passed on to an optional listener.
 */
#include "gui/PluginObjectView.h"

PluginObjectView::PluginObjectView (PluginObjectListener* l) : listener (l) {}

juce::Image PluginObjectView::getCurrentSubImage()
{
    return {};
}

std::unique_ptr<PluginImage> PluginObjectView::loadImage (const juce::String& file)
{
    return std::make_unique<PluginImages> (file);
}

void PluginObjectView::paint (juce::Graphics& g)
{
    paintSelection (g);
}

void PluginObjectView::paintSelection (juce::Graphics& g) const
{
    if (! selected)
        return;
    g.setColour (juce::Colours::yellow);
    g.drawRect (0, 0, getWidth(), getHeight(), 1);
}

void PluginObjectView::setLocked (bool shouldBeLocked)
{
    PluginObject::setLocked (shouldBeLocked);
    setInterceptsMouseClicks (shouldBeLocked, shouldBeLocked);
}

void PluginObjectView::setBehaviourType (ControlBehaviour b)
{
    // Stored before the listener is told, so a listener that reads the view back finds the new
    // behaviour.
    PluginObject::setBehaviourType (b);
    if (listener != nullptr)
        listener->behaviourTypeChanged (b);
}
