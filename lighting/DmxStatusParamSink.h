#pragma once

#include "framework/graph/TypedParams.h"
#include "lighting/DmxDriverServices.h"

// Shows the driver's status texts on the root's status parameter (observed by the editor): a live
// text only when it differs from the parameter's, the last text again whenever a new sink is
// registered; either only when no newer text of its kind was set meanwhile.
class DmxStatusParamSink : public DmxStatusListener
{
public:
    explicit DmxStatusParamSink (StatusParam& target) : param (target) {}

    void dmxStatusChanged (const juce::String& text, bool replay, std::uint64_t sentAs) override
    {
        param.setSent (text, replay, sentAs);
    }

private:
    StatusParam& param;
};
