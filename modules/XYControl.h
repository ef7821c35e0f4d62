#pragma once

#include "framework/ADspModule.h"
#include "framework/ADspParam.h"

#include <atomic>
#include <vector>

// Parameter of the X-Y control: any value, default 0; the algorithm gives it its real range.
class XYParam : public ADspParam
{
public:
    XYParam (ADspModule* owner, const juce::String& name);
};

// The module behind the editor's X-Y pad: a relay between "X Value" / "Y Value" and two lists of
// linked parameters (the selected fixtures' pan and tilt channels). A change of "X Value" is copied
// to every enabled X target; a target changed from elsewhere moves "X Value"; the same for Y. It has
// no pins and works inside `changed`, on whichever thread changed the parameter.
class XYControl : public ADspModule, public Observer
{
public:
    static constexpr int32_t kModuleId = 11005;

    XYControl (const juce::String& name, double sampleRate, CompoundModule* parent);
    ~XYControl() override;

    void postLoad() override {}
    void reset() override {}
    void updateParams (int) override {}
    void changed (Observable* source, ObsReason reason) override;

    // Replaces both target lists; "X Value" and "Y Value" take the value of the last target of each.
    void setTargets (const std::vector<ADspParam*>& newX, const std::vector<ADspParam*>& newY);

    const std::vector<ADspParam*>& getXTargets() const noexcept { return xTargets; }
    const std::vector<ADspParam*>& getYTargets() const noexcept { return yTargets; }

    XYParam* xParam;
    XYParam* yParam;

private:
    std::vector<ADspParam*> xTargets;
    std::vector<ADspParam*> yTargets;

    // Re-entrancy guard shared by every X-Y control: writes made while relaying are not relayed again,
    // and a notification arriving on another thread while one is relayed is dropped.
    static inline std::atomic<bool> isChanging { false };

    void unlink (std::vector<ADspParam*>& targets);
    void link (const std::vector<ADspParam*>& newTargets, std::vector<ADspParam*>& targets);
    void forget (Observable* deleted);
};
