#pragma once

#include "framework/graph/ADspModule.h"
#include "framework/graph/ADspParam.h"
#include "framework/threads/Snapshot.h"

#include <atomic>
#include <memory>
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
//
// The lists change only on the message thread (setTargets, a target's destruction), while `changed`
// may walk them on the audio thread. So a change builds new lists off to the side and publishes them
// with an atomic swap as a snapshot; a reader announces itself before it loads the lists, and
// replaced lists are freed only once no reader is left that could still hold them. The audio thread
// neither allocates nor waits.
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

    // The live lists (message thread).
    const std::vector<ADspParam*>& getXTargets() const noexcept { return live.load()->x; }
    const std::vector<ADspParam*>& getYTargets() const noexcept { return live.load()->y; }

    XYParam* xParam;
    XYParam* yParam;

private:
    struct Targets : Snapshot
    {
        Targets() = default;
        Targets (std::vector<ADspParam*> xs, std::vector<ADspParam*> ys) : x (std::move (xs)), y (std::move (ys)) {}
        std::vector<ADspParam*> x, y;
    };

    std::atomic<Targets*> live;

    // Re-entrancy guard shared by every X-Y control: writes made while relaying are not relayed again,
    // and a notification arriving on another thread while one is relayed is dropped.
    static inline std::atomic<bool> isChanging { false };

    // Makes the lists live; the replaced ones are freed once no reader can hold them.
    void publish (std::vector<ADspParam*> x, std::vector<ADspParam*> y);
    void forget (Observable* deleted);
};
