#pragma once

#include "framework/TypedParams.h"
#include "lighting/DmxDriverServices.h"

// Shows the driver's status texts on a text parameter (the root compound's "Error", observed by the
// editor): a live text only when it differs from the parameter's, the last text again whenever a
// new sink is registered.
class DmxStatusParamSink : public DmxStatusListener
{
public:
    explicit DmxStatusParamSink (StringParam& target) : param (target) {}

    void dmxStatusChanged (const juce::String& text, bool replay) override { param.setValueX (text, replay); }

private:
    StringParam& param;
};
