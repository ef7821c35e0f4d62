#pragma once

#include "gui/DmxChannelView.h"
#include "gui/PluginController.h"
#include "gui/PluginLabelView.h"
#include "gui/PluginViewContainer.h"

#include <atomic>

class CompoundModule;
class DmxChannelParam;
class XYControl;

// The colour of a fixture's colour code 0..5 (red, green, blue, yellow, purple, cyan); any other code
// is transparent.
juce::Colour getDmxCol (int code);

// Told when a click on a fixture label changed the fixtures selected on the stage plot.
class FixtureSelectionListener
{
public:
    virtual ~FixtureSelectionListener() = default;
    virtual void fixtureSelectionChanged() = 0;
};

// One fader of the rack: the channel's fader with the fixture label above it and the function and
// value labels below. Notifications, from any thread, only set flags: the 100 ms refresh moves the
// fader, the 500 ms one renews texts and layout and, after a selection change, the panel's
// secondary controls. The views belong to the panel; the controller takes them out of it when it
// goes.
class DmxChannelController : public ObservingController, public PluginObjectListener
{
public:
    static constexpr float kFontSize = 16.0f;

    // The fader at (x, 10), faderWidth x 600, in the panel; xy (may be null) follows the selection.
    DmxChannelController (PluginViewContainer* container, DmxChannelParam* param, CompoundModule* compound,
                          XYControl* xy, int x, int faderWidth);
    ~DmxChannelController() override;

    void setVisible (bool shouldBeVisible) override;
    void refreshGraphics() override;
    void refreshGraphicsSlower() override;
    void setBounds (juce::Rectangle<int>) override;
    // Places the labels around the fader: the fixture label spans the fixture's faders.
    void refreshLayout();

    void beginValueChanged (const PluginObject*) override;
    void valueChanged (const PluginObject*) override;
    void endValueChanged (const PluginObject*) override;
    void actionRequired (PluginObject*, ActionType) override;
    void wantsNewPosition (const PluginObject*, int x, int y) override;
    void behaviourTypeChanged (ControlBehaviour) override;
    void clicked (const PluginObject*, const juce::MouseEvent&) override;
    void changed (Observable*, ObsReason) override;

    // The channel last used by a selection action (-1 none) and the one whose fixture label was
    // clicked last; both outlive the faders.
    static inline int lastCh = -1;
    static inline int lastChNumClicked = -1;
    // Who is told about fixture-label clicks (the stage plot); may be null.
    static inline FixtureSelectionListener* fixtureListener = nullptr;

    juce::Component::SafePointer<PluginViewContainer> container;
    DmxChannelParam* channelParam; // null once the parameter is gone
    CompoundModule* compound;
    XYControl* xyControl;
    juce::Component::SafePointer<DmxChannelView> view;
    juce::Component::SafePointer<PluginLabelView> fixtureLabel, functionLabel, valueLabel;
    int fixtureOffsetX = 0, fixtureOffsetY = -34;
    int lowerOffsetX = 0, lowerOffsetY = 0;
    std::atomic<bool> slowDirty { true };
    std::atomic<bool> selectionChanged { false };
    bool skipHidden = false;

protected:
    void forgetParam() override;

private:
    void select (DmxChannelParam* p, bool on);
    // Every channel of the universe of this fader, 1-based, null entries skipped.
    template <class Fn>
    void forEachChannel (Fn&& fn);
};
