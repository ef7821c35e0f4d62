#include "gui/PluginViewContainer.h"

PluginViewContainer::PluginViewContainer (juce::Component* view, const juce::String& picture, bool isPresetPage,
                                          bool, int fallbackWidth, int fallbackHeight)
    : PluginObjectView (nullptr), presetPage (isPresetPage), mainView (view)
{
    image = loadImage (picture);
    const int w = (int) image->frameWidth, h = (int) image->frameHeight;
    setBounds (0, 0, w != 0 ? w : fallbackWidth, h != 0 ? h : fallbackHeight);
}

PluginViewContainer::~PluginViewContainer()
{
    views.clear();
}

void PluginViewContainer::addView (PluginObjectView* view)
{
    if (view != nullptr)
        addAndMakeVisible (view);
    views.emplace_back (view);
}

void PluginViewContainer::setLocked (bool shouldBeLocked)
{
    PluginObject::setLocked (shouldBeLocked); // the panel itself keeps taking clicks: edit mode needs them
    for (auto& v : views)
        if (v != nullptr)
            v->setLocked (shouldBeLocked);
}

void PluginViewContainer::paint (juce::Graphics& g)
{
    if (image != nullptr && image->loaded)
        g.drawImageAt (image->frames->front(), 0, 0);
}
