#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class DmxChannelParam;
struct DmxChMod;
class TweakChannelsPanel;

// The transfer from fader value to DMX output of one channel's modification: the 256 dots of the
// curve between the minimum and maximum lines, and the channel's live value, refreshed every 40 ms.
class CurveEditor : public juce::Component, private juce::Timer
{
public:
    static constexpr int kTimerMs = 40;
    static constexpr const char* kNoChannelText = "Select one or more channels in the list\nor the 'Controls' tab of the main window.";

    CurveEditor();

    void setChannel (DmxChannelParam* channel);
    DmxChannelParam* getChannel() const noexcept { return channel; }
    int faderValue() const noexcept { return fader; }

    // The text the view shows: the prompt, the override notice, or "Fader: f\nDMX out: o".
    juce::String shownText() const;
    // y of a DMX value in the plot box.
    float yOf (int dmx) const;

    void paint (juce::Graphics& g) override;
    void enablementChanged() override;
    void timerPass() { timerCallback(); }

private:
    void timerCallback() override;

    DmxChannelParam* channel = nullptr;
    bool enabled = true;
    int fader = 0;
};

// Edits one modification for every selected channel: override, curve shape and symmetry, the
// DMX window, scale and shift. Every edit reaches the editing profile and the output at once.
class TweakEditor : public juce::Component, private juce::Button::Listener, private juce::Slider::Listener
{
public:
    static constexpr int kMinGap = 10;   // minimum and maximum stay this far apart

    explicit TweakEditor (TweakChannelsPanel& owner);
    ~TweakEditor() override;

    // The channels the edits go to, the first one shown.
    void setSelectedChannels (std::vector<DmxChannelParam*> channels);
    const std::vector<DmxChannelParam*>& selectedChannels() const noexcept { return selected; }
    // The editing profile's entry of the first channel, or null.
    DmxChMod* currentMod() const;

    // Loads the controls from the current modification (or the defaults) and enables them.
    void initControls();
    // Copies the current modification to every selected channel and into the output.
    void saveToSelParams();

    void paint (juce::Graphics& g) override;
    void resized() override;

    CurveEditor curve;
    juce::Slider curveShape, minVal, maxVal, overrideVal, scale, shift;
    juce::TextButton symmetric { "Symmetric" }, overrideButton { "Override" }, reset { "Reset" };

    // Edits as the controls make them (tests call them with the control's state set).
    void buttonClicked (juce::Button* b) override;
    void sliderValueChanged (juce::Slider* s) override;

private:
    // Gives the first channel an entry with the defaults when it has none.
    DmxChMod* ensureEntry();
    void afterEdit();

    TweakChannelsPanel& panel;
    std::vector<DmxChannelParam*> selected;
    DmxChannelParam* first = nullptr;
};
