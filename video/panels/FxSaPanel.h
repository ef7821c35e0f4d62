#pragma once

#include "video/panels/FxWidgets.h"

class FxShape;

// The sound-trigger and oscillator settings of the property whose slider was pressed last
// (lastProp): its band, direction and depth, and its wave, depth, phase and speed. It follows
// lastProp within 200 ms and shows a hint while there is none.
class FxSaPanel : public FxPanel, public juce::Slider::Listener, public juce::Timer
{
public:
    explicit FxSaPanel (FxShape* shape);
    ~FxSaPanel() override;

    void resized() override;
    void timerCallback() override;
    // An edit writes all seven settings onto the property shown. When lastProp has moved on since,
    // the panel first shows lastProp and drops the edit.
    void sliderValueChanged (juce::Slider* slider) override;
    // Reloads the title and the controls from the property shown.
    void refresh();

    FxProperty* shownProperty() const { return shown.get(); }

    std::unique_ptr<FxEnumSlider> audio, dir, oscillate, speed;
    std::unique_ptr<FxSlider> level, oscLevel, phase;
    std::unique_ptr<RoundedLbl> hint;

private:
    juce::WeakReference<FxProperty> shown;
    bool showing = false;   // shown was set (it may have gone since)
};
