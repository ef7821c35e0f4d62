#pragma once

#include "gui/PublishedParamController.h"

#include <atomic>

// A knob, slider or button bound to one published parameter of the root compound, with its labels;
// the look comes from the GUI preferences (a 12-point font unless they say otherwise). While the
// user drags, notifications of the parameter do not move the view; the first one after the release
// does. Of "SChain" and "SChain34", the one this control takes to its maximum sets the other to its
// minimum.
class PluginKnobController : public PublishedParamController
{
public:
    // The two ints are not used. The parameter must exist.
    PluginKnobController (PluginViewContainer* container, CompoundModule* compound, ADspParam* param, int, int,
                          ADspParamListener* paramListener);

    void beginValueChanged (const PluginObject* o) override;
    void valueChanged (const PluginObject* o) override;
    void endValueChanged (const PluginObject* o) override;

    // The label above the value of a DMX channel; nothing updates it.
    juce::Component::SafePointer<PluginLabelView> channelLabel;
    std::atomic<bool> dragging { false };

protected:
    bool marksDirty() const override { return ! dragging; }

private:
    // The root's own parameter of that name, looked up when needed.
    ADspParam* rootParam (const char* name) const;
    void applySidechainRule();
};
