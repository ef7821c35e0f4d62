#pragma once

// The panels of a shape's modifiers: its two colours with their gradient, its rotation and spin,
// and its scrolling.

#include "video/FxShape.h"
#include "video/panels/FxWidgets.h"

// One colour as hue, saturation and brightness sliders with a swatch. Its colour holds the hue and
// saturation at full brightness in red, green and blue and the brightness in alpha.
class FxColourEditor : public juce::Component, public juce::Slider::Listener
{
public:
    FxColourEditor (juce::Slider::Listener* outer, juce::Colour initial, FxProperty* hue, FxProperty* saturation,
                    FxProperty* brightness);
    ~FxColourEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void sliderValueChanged (juce::Slider* slider) override;

    // The colour of the three sliders, in the form above.
    juce::Colour sliderColour() const;

    juce::Colour colour;
    juce::Slider::Listener* outer;
    std::unique_ptr<FxSlider> hue, saturation, brightness;
    juce::Component swatch;
};

// Colours A and B of the colour modifier with the gradient's repeat count, blur and style. Any
// edit rewrites both colours through 8-bit colours, then the repeat, blur and style.
class FxColourPanel : public FxPanel, public juce::Slider::Listener
{
public:
    explicit FxColourPanel (FxColour* colour);
    ~FxColourPanel() override;

    void resized() override;
    void sliderValueChanged (juce::Slider* slider) override;

    std::unique_ptr<FxColourEditor> colourA, colourB;
    std::unique_ptr<FxSlider> repeat;
    std::unique_ptr<FxEnumSlider> style;
    std::unique_ptr<FxSlider> blur;

private:
    juce::WeakReference<FxProperty> alive;   // the modifier lives while its first property does
    FxColour* modifier;
};

class FxRotatorPanel : public FxPanel
{
public:
    explicit FxRotatorPanel (FxRotator* rotator);
    void resized() override;

    std::unique_ptr<FxSlider> rotate, spin;
};

class FxScrollerPanel : public FxPanel
{
public:
    explicit FxScrollerPanel (FxScroller* scroller);
    void resized() override;

    std::unique_ptr<FxSlider> h, v;
    std::unique_ptr<FxEnumSlider> hReverse, vReverse;
};

// The stored value of a property as panels open on it (its default when the stored text is no
// finite number).
inline float storedValue (const FxProperty* p) { return p != nullptr ? p->mirror (FxProperty::value) : 0.0f; }

// The colour of hue and saturation at full brightness with the brightness as alpha.
juce::Colour fxEditorColour (float hue, float saturation, float brightness);
