#pragma once

#include "gui/PluginObjectView.h"

#include <memory>
#include <vector>

// The panel base of the editor: owns the views of one panel (knobs, lists, labels, faders, the X-Y
// pad) and draws the panel's picture behind them. Controllers hand their views over with addView;
// from then on the panel deletes them.
class PluginViewContainer : public PluginObjectView
{
public:
    // The main view is the parent of the panel's message boxes. The panel takes the size of its
    // picture, or the fallback size for a side the picture lacks.
    PluginViewContainer (juce::Component* mainView, const juce::String& picture, bool presetPage, bool statusLamp,
                         int fallbackWidth, int fallbackHeight);
    ~PluginViewContainer() override;

    // Shows the view as a child and takes ownership of it. A null view is only listed.
    void addView (PluginObjectView* view);
    // False enters the edit mode, true leaves it; passed on to every view.
    void setLocked (bool shouldBeLocked) override;

    void paint (juce::Graphics&) override;

    std::vector<std::unique_ptr<PluginObjectView>> views;
    bool presetPage;
    juce::Component* mainView; // not owned
};
