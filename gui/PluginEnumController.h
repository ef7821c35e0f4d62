#pragma once

#include "gui/PluginEnumView.h"
#include "gui/PluginViewContainer.h"
#include "gui/PublishedParamController.h"

class EnumParam;

// A list control (a switch, a drop-down box or a bar) bound to one published list parameter of the
// root compound, with its labels; the look comes from the GUI preferences. Every notification
// marks it for the next refresh, also during the user's own gesture. Lists of one module that share
// a panel under the published behaviour ctlExclusive reset one another: the one changed last holds
// its maximum, the others their minimum.
class PluginEnumController : public PublishedParamController
{
public:
    // The two ints and the listener are not used: the creator sets paramListener afterwards.
    PluginEnumController (PluginViewContainer* container, CompoundModule* compound, EnumParam* param, int, int,
                          ADspParamListener*);

    void beginValueChanged (const PluginObject* o) override;
    void valueChanged (const PluginObject* o) override;
    void endValueChanged (const PluginObject* o) override;

    juce::Component::SafePointer<PluginViewContainer> container;
    EnumParam* enumParam;

protected:
    void forgetParam() override;

private:
    void applyExclusiveGroup();
};
