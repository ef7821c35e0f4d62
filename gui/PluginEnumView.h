#pragma once

#include "gui/PluginKnobView.h"

class EnumParam;

// A list control: the knob view's drawing and dragging, with clicks that step through the entries.
// A click without movement selects the next entry (with Shift the previous one, wrapping both
// ways); a toggle press steps forward; the parameter's published behaviour can also pick the entry
// by click position (ctlPickX, ctlPickY) or make the list one of an exclusive group.
class PluginEnumView : public PluginKnobView
{
public:
    PluginEnumView (PluginViewContainer* container, PluginObjectListener* listener, EnumParam* param,
                    const juce::String& graphicFile, int x, int y, float value, int count, VectorDrawStyle style,
                    int w, int h, juce::Colour colour);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void forgetEnumParam();

    EnumParam* enumParam;
    bool isChannel;                // channel faders never step on a click
    ControlBehaviour rootBehaviour; // the parameter's published behaviour

private:
    // The view value of the entry `steps` away from the selected one, wrapping both ways.
    float steppedValue (int steps) const;
    bool pressTaken = false;    // the last press was not ignored
    bool pressMaySteps = false; // ... and started as a knob press, so its release may step
};
