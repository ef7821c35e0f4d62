#pragma once

// The controls effect panels are built from: a bar slider bound to one animatable property of a
// shape, its variant that steps through names, a titled frame and two labels. A slider writes its
// property as it moves and shows whether the property has a sound trigger or an oscillator.
//
// Properties belong to shapes that a preset load, "Delete" or switching the effects off frees while
// a panel shows them: the controls hold weak references and go idle once their property is gone.
// Destroying a control never touches its property.

#include "video/FxProperty.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The property whose slider was pressed last: what the sound-trigger and oscillator panel edits.
// Null at start, and again once that property is gone or the panel is destroyed. Message thread.
extern juce::WeakReference<FxProperty> lastProp;

class FxSlider : public juce::Slider, public juce::Timer, public juce::Slider::Listener
{
public:
    // A bar (horizontal or vertical) over minimum .. maximum in steps of step (0: none), set to
    // value; the change reaches the property asynchronously, so a bound property is written back
    // once on the step grid. hueBar paints the spectrum of hues along the bar.
    FxSlider (FxProperty* property, const juce::String& label, bool horizontal, float minimum, float maximum,
              float step, float value, bool hueBar);
    ~FxSlider() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    // Percent text: the typed number is a percentage of percentTop - minimum; text that holds no
    // finite number keeps the value.
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void timerCallback() override;

    FxProperty* boundProperty() const { return property.get(); }

    // The value shown as 100.0% (the maximum unless set), and whether the text is a percentage or
    // the plain number. The value box shows the new text at once.
    void setPercentTop (float top);
    void setPercentText (bool percent);

    juce::Image speaker, speakerShadow, oscillate, oscillateShadow;
    bool soundTriggerOn = false;
    bool oscillatorOn = false;
    juce::String label;
    const bool horizontal;
    float minimum;

private:
    float percentTop;
    bool percentText = true;
    juce::WeakReference<FxProperty> property;
    const bool bound;
};

// A slider over the indices of a list of names, showing the name. A click (press and release at
// most 2 pixels apart) steps to the next name, wrapping; two empty names make an on/off switch.
class FxEnumSlider : public FxSlider
{
public:
    FxEnumSlider (FxProperty* property, const juce::String& label, bool horizontal, const juce::StringArray& items,
                  int selected);

    void mouseUp (const juce::MouseEvent& e) override;
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;

    const juce::StringArray items;
};

// A panel's header: centred text on a rounded, grained plate.
class FxTitle : public juce::Label
{
public:
    explicit FxTitle (const juce::String& text);
    void paint (juce::Graphics& g) override;
    void lookAndFeelChanged() override;

    juce::Image noise;
};

// A titled frame: the title over a content area that users fill with controls. Without a title
// text the content starts at the top.
class FxPanel : public juce::Component
{
public:
    FxPanel (const juce::String& title, int titleHeight);
    void resized() override;

    juce::Component content;
    const int titleHeight;
    std::unique_ptr<FxTitle> title;
};

// A label on a rounded plate of the complement colour: the hints of the panels.
class RoundedLbl : public juce::Label
{
public:
    explicit RoundedLbl (const juce::String& text);
    void paint (juce::Graphics& g) override;
};

// The picture of an embedded resource; null when it is missing or too short to be one.
juce::Image fxResourceImage (const char* name);
