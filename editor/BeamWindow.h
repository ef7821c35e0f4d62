#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class DeviceIcon;
class DevicePanel;

// The "Beam properties" window of the stage plot: the beam settings of the selected heads. It shows
// the first selected head's settings; a change by the user goes at once to every selected head, and
// only the settings that were changed.
class BeamWindow : public juce::DocumentWindow, private juce::Slider::Listener, private juce::Button::Listener
{
public:
    explicit BeamWindow (DevicePanel& owner);
    ~BeamWindow() override;

    // Shows the selection's settings (the first icon's values) without applying anything.
    void showSelection (const std::vector<DeviceIcon*>& selection);
    // Gives every icon (and its head) the settings changed since the last call.
    void applyTo (const std::vector<DeviceIcon*>& selection);
    // Stacks the visible rows and fits the window's height to them.
    void layOut();

    void closeButtonPressed() override;
    bool keyPressed (const juce::KeyPress& key) override;

    juce::Slider hue, saturation, direction, distance, beamWidth, panRange, tiltRange, orientX, orientY, orientZ;
    juce::TextButton panReverse { "Reverse" }, tiltReverse { "Reverse" }, movingHead { "Moving head" }, scanner { "Scanner" };

private:
    void sliderValueChanged (juce::Slider* s) override;
    void buttonClicked (juce::Button* b) override;

    struct Pending
    {
        bool colour = false, distance = false, direction = false, width = false, pan = false, tilt = false,
             orientX = false, orientY = false, orientZ = false, movingHead = false, scanner = false;
    };
    Pending pending;
    float directionValue = 180, distanceValue = 0, widthValue = 30, hueValue = 0.17f, saturationValue = 0.2f,
          panRangeValue = 0, tiltRangeValue = 0, orientXValue = 0, orientYValue = 0, orientZValue = 0;
    bool panReverseValue = false, tiltReverseValue = false, movingHeadValue = true, scannerValue = false;
    DevicePanel& owner;
    juce::Component content;
};
