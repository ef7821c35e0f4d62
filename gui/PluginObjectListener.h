#pragma once

#include "gui/PluginObject.h"

#include <string>

class PluginObjectView;

// How a view reports to its controller. Only valueChanged and wantsNewPosition must be given.
class PluginObjectListener
{
public:
    virtual ~PluginObjectListener() = default;

    // A user gesture on the view starts, changes the view value, ends.
    virtual void beginValueChanged (const PluginObject*) {}
    virtual void valueChanged (const PluginObject*) = 0;
    virtual void endValueChanged (const PluginObject*) {}
    // The view asks its controller to act on the selection (channel faders).
    virtual void actionRequired (PluginObject*, ActionType) {}
    // The panel's edit mode moved the view to (x, y), in panel coordinates.
    virtual void wantsNewPosition (const PluginObject*, int x, int y) = 0;
    virtual void hasNewImage (PluginObjectView*, const std::string& /*file*/) {}
    virtual void behaviourTypeChanged (ControlBehaviour) {}
    // A click the view does not handle itself.
    virtual void clicked (const PluginObject*, const juce::MouseEvent&) {}
};
