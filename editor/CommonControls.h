#pragma once

#include "gui/PluginKnobController.h"
#include "gui/PluginViewContainer.h"
#include "lighting/TapTempo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class EditorServices;

// The control strip at the right of the upper row: logo, tap tempo, the crossfade override with its
// time, the audio input level and the buttons of the remote-control and media dialogs.
class CommonControls : public PluginViewContainer,
                       private juce::Slider::Listener,
                       private juce::Button::Listener
{
public:
    static constexpr int kTimerMs = 250;
    static constexpr double kStartTempo = 120.0;

    CommonControls (juce::Component* mainView, EditorServices& processor);
    ~CommonControls() override;

    // A knob bound to the root's parameter of that name, labelled with the text and reporting its
    // edits to the listener; the strip keeps it. Null when the root has no such parameter.
    PluginKnobController* addKnobControl (const juce::String& paramName, const juce::String& label,
                                          ADspParamListener* listener);
    // The "Master Speed" and "Grand Master" knobs, added to the refresh in that order.
    void createKnobs (ADspParamListener* listener, ControllerRefresh& refresh);
    // Creates the buttons and sliders after the knobs; layout waits for it.
    void createControls();

    // One tap of the tempo: 150 ms or less after the last tap is ignored, taps up to 1.5 s apart
    // set the host tempo from their mean (60..360 bpm), a longer pause restarts the oscillators and
    // begins a new series.
    void doTap();
    // Switches the crossfade override and saves or restores the crossfade time (the strip's button
    // and the learned key).
    void toggleOverride();

    // Opens the dialogs of the two buttons; set by the panels that provide them.
    std::function<void()> openRemoteControl, openMediaLibrary;

    // One pass of the 250 ms timer (tests call it without a message loop).
    void timerPass() { timerCallback(); }

    void paint (juce::Graphics&) override;
    void resized() override;

    PluginKnobController* speedKnob = nullptr;
    PluginKnobController* masterKnob = nullptr;
    std::unique_ptr<juce::TextButton> tapButton, overrideButton, remoteButton, mediaButton;
    std::unique_ptr<juce::Slider> fadeTimeSlider, audioSlider;
    // The open "Remote Control" dialog, if any.
    juce::Component::SafePointer<juce::Component> remoteDialog;

private:
    void setOverride (bool on);
    void showOverride (bool on);
    void timerCallback() override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override;

    EditorServices& processor;
    juce::Image logo;
    float logoAspect = 1.0f;
    bool initialised = false;
    TapTempo tapTempo { kStartTempo };
    std::vector<std::unique_ptr<PluginKnobController>> knobs;
};
