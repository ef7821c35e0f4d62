#pragma once

#include "gui/GuiPrefs.h"
#include "gui/PluginController.h"
#include "gui/PluginKnobView.h"
#include "gui/PluginLabelView.h"

class CompoundModule;
class PluginViewContainer;

// What the knob and list controllers share: a view of one published parameter of the root compound
// with a name label and, when the parameter's settings show its value, a value label, all handed to
// one panel; their looks from the GUI preferences; and their layout as a bar with the labels inside
// (drawBarH, drawBarV) or beside the view.
//
// The panel owns the view and the labels: the controller reaches them through safe pointers, which
// turn null when the panel has deleted them.
class PublishedParamController : public ObservingController, public PluginObjectListener
{
public:
    ~PublishedParamController() override;

    // Gives the name label its own text, which the refresh then leaves alone.
    void setName (const juce::String& text);
    // The tip shown while the pointer rests on the view or its labels (with a tooltip window).
    void setTooltip (const juce::String& tip);

    void setVisible (bool shouldBeVisible) override;
    // When the parameter notified: the view takes its value, the value label its display text and
    // shows only while the parameter is enabled; the name label its name (unless set with setName).
    void refreshGraphics() override;
    // Bars only: the view takes the rectangle, the labels lie inside it.
    void setBounds (juce::Rectangle<int> r) override;

    void wantsNewPosition (const PluginObject* o, int x, int y) override;
    void behaviourTypeChanged (ControlBehaviour b) override;

    // The parameter's value as a view value 0..1 (0 for an empty range).
    static float viewValueOf (const ADspParam& p);

    CompoundModule* compound;
    juce::Component::SafePointer<PluginKnobView> view;
    juce::Component::SafePointer<PluginLabelView> nameLabel, valueLabel;
    bool nameOverridden = false;
    int nameOffsetX = 0, nameOffsetY = 0, valOffsetX = 0, valOffsetY = 0;
    VectorDrawStyle drawStyle = drawFilmStrip;

protected:
    PublishedParamController (CompoundModule* compound, ADspParam* param, ADspParamListener* paramListener);

    bool isBar() const { return drawStyle == drawBarH || drawStyle == drawBarV; }
    // Adds the view to the panel, fills the label offsets the look leaves at 0 and creates the labels.
    // The value label, when shown, is editable and has a box when asked for; inside a bar it takes
    // typed values only when barValueTyped (a click without a drag opens its editor, a drag moves
    // the bar).
    void addViewAndLabels (PluginViewContainer* container, PluginKnobView* newView, const ControlLook& look,
                           bool valueBox, bool barValueTyped);
    // An edit of the view: the parameter takes its value and the main view hears of it. An edit typed
    // into the value label: the parameter reads the text, and nobody is told.
    void takeEdit (const PluginObject* o);
    // Sets the value label to the parameter's display text (without notification); false, leaving
    // the label as it is, while the label's edit box is open.
    bool showValueText();
    // The parameter's look: its graphic file, or the look's icon in its place.
    juce::String graphicFileOf (const ControlLook& look);

    void forgetParam() override;
};
