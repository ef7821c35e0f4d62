#pragma once

#include "framework/graph/ParamTweaks.h"

#include <juce_gui_basics/juce_gui_basics.h>

// What a view asks its controller to do with the channel selection (channel faders).
enum ActionType : int32_t
{
    actSelectSameLabel = 0, // every channel of the clicked channel's function name
    actSelect = 1,
    actDeselect = 2,
    actDeselectAll = 3,
    actSelectRange = 4,     // from the last clicked channel to this one
    actCopyToSelected = 5   // every selected channel takes the moved fader's value
};

// How a knob view draws itself (the "draw" preference of a control).
enum VectorDrawStyle : int32_t
{
    drawFilmStrip = 0, // the parameter's film strip, drawn as a knob of its size
    drawKnob = 1,
    drawButton = 2,    // a push button with a caption, a pill-shaped switch without
    drawSlider = 3,    // vertical bar
    drawBarH = 4,      // horizontal bar with the labels inside
    drawBarV = 5,      // vertical bar with the labels inside
    drawDropDown = 6,
    drawGraphic = 7    // an embedded vector graphic in the control's colour
};

// A component that shows a value 0..1. Locked in normal use; unlocked while its panel is being
// rearranged.
class PluginObject : public juce::Component
{
public:
    // No clamping and no repaint: callers repaint.
    virtual void setViewValue (float v) { viewValue = v; }
    virtual void setLocked (bool shouldBeLocked) { locked = shouldBeLocked; }
    virtual void setBehaviourType (ControlBehaviour b) { behaviour = b; }

    ControlBehaviour behaviour = ctlDrag;
    float viewValue = 0.0f;
    bool locked = true;
};
