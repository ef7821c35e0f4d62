#pragma once

#include "gui/PluginImage.h"
#include "gui/PluginObjectListener.h"

#include <memory>

// A control view: reports the user's actions to its listener, can be selected in its panel's edit
// mode (drawn with a yellow outline) and can own a film strip.
class PluginObjectView : public PluginObject
{
public:
    explicit PluginObjectView (PluginObjectListener* listener);

    // The film-strip frame the view shows; a null image unless a view has frames to show.
    virtual juce::Image getCurrentSubImage();
    // A new film strip of that file; the caller owns it.
    virtual std::unique_ptr<PluginImage> loadImage (const juce::String& file);

    void paint (juce::Graphics&) override;
    // Locked: the view and its children take clicks. Unlocked: clicks go through to the panel.
    void setLocked (bool shouldBeLocked) override;
    // Stores the behaviour and tells the listener.
    void setBehaviourType (ControlBehaviour b) override;

    // The 1-pixel yellow outline of a selected view; concrete views end their painting with it.
    void paintSelection (juce::Graphics&) const;

    PluginObjectListener* listener; // not owned; may be null
    bool selected = false;
    std::unique_ptr<PluginImage> image;
};
