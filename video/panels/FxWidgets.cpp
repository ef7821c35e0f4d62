/*
 * Supplies the controls shared by the effect panels: value sliders, sliders over a list of names,
 * titles, titled sections and rounded labels. FxSlider listens to itself, so a drag or typed value
 * passes through sliderValueChanged into the bound property, while a timer polls that property for
 * the trigger and oscillator marks. Pressing a bound slider also records its property in lastProp,
 * which FxSaPanel polls. FxEnumSlider uses the same path with the list index as its value.
 */
#include "video/panels/FxWidgets.h"

#include "gui/GuiResources.h"
#include "gui/ImageDecoding.h"
#include "gui/LumorLookAndFeel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// The property of the bound slider pressed last, or null once that property is deleted. Sliders
// without a property leave it alone, so pressing FxSaPanel's own controls does not displace the
// property they edit.
juce::WeakReference<FxProperty> lastProp;

juce::Image fxResourceImage (const char* name)
{
    const auto bytes = guiResources().getNamedResource (name);
    // Fewer than 5 bytes give an invalid image, so the drawing code tests isValid first.
    return bytes.size() < 5 ? juce::Image() : decodeImage (bytes.data(), bytes.size());
}

namespace
{
// The leading number of typed text; false when it has none or it is not finite.
bool leadingNumber (const juce::String& text, double& number)
{
    const auto s = text.trimStart().toStdString();
    char* end = nullptr;
    number = std::strtod (s.c_str(), &end);
    // strtod leaves end at the start when it reads no number, and it accepts "inf" and "nan",
    // hence both tests. "12.5%" gives 12.5, as reading stops at the sign.
    return end != s.c_str() && std::isfinite (number);
}
} // namespace

//==============================================================================
FxSlider::FxSlider (FxProperty* p, const juce::String& name, bool isHorizontal, float min, float max, float step,
                    float value, bool hueBar)
    : juce::Slider (juce::Slider::LinearBar, juce::Slider::TextBoxLeft),
      label (name),
      horizontal (isHorizontal),
      minimum (min),
      percentTop (max),
      property (p),
      bound (p != nullptr)
{
    setSliderStyle (horizontal ? juce::Slider::LinearBar : juce::Slider::LinearBarVertical);
    addListener (this);
    setName (label);
    setRange (min, max, step);
    // The range must be set first, because setValue clamps to it. The notification arrives from
    // the message loop, after derived constructors have finished, so sliderValueChanged passes on
    // the value the finished slider holds.
    setValue (value, juce::sendNotificationAsync);
    // A press alone leaves the value as it is and only a drag moves it. FxEnumSlider relies on
    // this to advance by one entry per click.
    setSliderSnapsToMousePosition (false);
    if (hueBar)
        setColour (juce::Slider::backgroundColourId, juce::Colour (0xFFFF0000));
    speaker = fxResourceImage ("speaker_png");
    speakerShadow = fxResourceImage ("speakershadow_png");
    oscillate = fxResourceImage ("oscillate_png");
    oscillateShadow = fxResourceImage ("oscillateshadow_png");
    startTimer (200);
}

// The juce::Slider base is destroyed after this part, so it must not keep it as a listener.
FxSlider::~FxSlider() { removeListener (this); }

void FxSlider::setPercentTop (float top)
{
    percentTop = top;
    updateText();
}

void FxSlider::setPercentText (bool percent)
{
    percentText = percent;
    updateText();
}

void FxSlider::mouseDown (const juce::MouseEvent& e)
{
    if (auto* p = property.get())
        lastProp = p;
    juce::Slider::mouseDown (e);
}

void FxSlider::resized()
{
    juce::Slider::resized();
    // Sets the drag distance for the full range: a slider 100 pixels long needs 300, one of 400
    // pixels needs 400.
    setMouseDragSensitivity (std::max (300, horizontal ? getWidth() : getHeight()));
}

double FxSlider::getValueFromText (const juce::String& text)
{
    double t = 0.0;
    if (! leadingNumber (text, t))
        return getValue();
    const bool percent = percentText && percentTop != minimum;
    // Inverts getTextFromValue: with minimum 0.01 and percentTop 1, "50%" gives 0.5 * 0.99 + 0.01
    // = 0.505. Text without a usable number returns the current value, so it changes nothing.
    const double v = percent ? t * 0.01 * ((double) percentTop - minimum) + minimum : t;
    return std::isfinite (v) ? v : getValue();
}

juce::String FxSlider::getTextFromValue (double value)
{
    // Equal ends would divide by zero below, so the plain value is shown instead.
    if (! percentText || percentTop == minimum)
        return juce::Slider::getTextFromValue (value);
    const float p = ((float) value - minimum) * 100.0f / (percentTop - minimum);
    char text[64];
    std::snprintf (text, sizeof (text), "%.1f%%", (double) p);
    return text;
}

void FxSlider::sliderValueChanged (juce::Slider*)
{
    // With no property, or one already deleted, nothing is written here; edits to FxSaPanel's
    // controls are handled by the panel's own listener.
    if (auto* p = property.get())
        p->setValue ((float) getValue());
}

void FxSlider::timerCallback()
{
    auto* p = property.get();
    if (p == nullptr)
    {
        // Unbound, or its shape is gone: nothing to follow any more.
        if (bound)
            stopTimer();
        return;
    }
    const bool sound = (int) p->mirror (FxProperty::saType) > 0;
    const bool osc = (int) p->mirror (FxProperty::oscType) > 0;
    // Repaints only when a mark appears or disappears, not on every tick.
    if (sound != soundTriggerOn || osc != oscillatorOn)
    {
        soundTriggerOn = sound;
        oscillatorOn = osc;
        repaint();
    }
}

void FxSlider::paint (juce::Graphics& g)
{
    juce::Slider::paint (g);
    if (! soundTriggerOn && ! oscillatorOn)
        return;
    const int cx = getWidth() / 2, cy = getHeight() / 2;
    g.setOpacity (0.7f);
    auto draw = [&g] (const juce::Image& image, int x, int y) {
        if (image.isValid())
            g.drawImageWithin (image, x, y, 18, 18, juce::RectanglePlacement::centred);
    };
    if (soundTriggerOn && oscillatorOn)
    {
        // Shadows lie one pixel right of and below their icons and are drawn first. The 18-pixel
        // icons span cx - 20 to cx - 2 and cx + 2 to cx + 20, leaving 4 pixels between them.
        draw (oscillateShadow, cx - 19, cy - 8);
        draw (oscillate, cx - 20, cy - 9);
        draw (speakerShadow, cx + 3, cy - 8);
        draw (speaker, cx + 2, cy - 9);
    }
    else if (soundTriggerOn)
    {
        draw (speakerShadow, cx - 8, cy - 8);
        draw (speaker, cx - 9, cy - 9);
    }
    else
    {
        draw (oscillateShadow, cx - 8, cy - 8);
        draw (oscillate, cx - 9, cy - 9);
    }
}

//==============================================================================
FxEnumSlider::FxEnumSlider (FxProperty* p, const juce::String& name, bool isHorizontal, const juce::StringArray& names,
                            int selected)
    : FxSlider (p, name, isHorizontal, 0.0f, 1.0f, 1.0f, 0.0f, false), items (names)
{
    // Replaces the range given to the base constructor, which could not depend on the list yet.
    // The upper end is at least 1, because a range needs an end above its start even with one name
    // or none.
    setRange (0.0, std::max (1, items.size() - 1), 1.0);
    setTextBoxIsEditable (false);
    if (selected >= 0 && selected < items.size())
        setValue (selected, juce::sendNotificationAsync);
    // Both text conversions are overridden in this class, so the flag does not affect them; the
    // call refreshes the text box with the entry's name.
    setPercentText (false);
}

void FxEnumSlider::mouseUp (const juce::MouseEvent& e)
{
    // Up to 2 pixels of movement counts as a click and selects the next entry, wrapping at the
    // end: with five entries, 3 goes to 4 and 4 to 0. A longer move is a drag, which has already
    // set the value.
    if (e.getDistanceFromDragStart() <= 2)
    {
        const int next = (int) getValue() + 1;
        setValue (next < items.size() ? next : 0, juce::sendNotificationAsync);
    }
    FxSlider::mouseUp (e);
}

// An unknown name has index -1, which becomes entry 0.
double FxEnumSlider::getValueFromText (const juce::String& text) { return std::max (0, items.indexOf (text)); }

juce::String FxEnumSlider::getTextFromValue (double value)
{
    const int i = (int) value;
    return i >= 0 && i < items.size() ? items[i] : juce::String();
}

//==============================================================================
FxTitle::FxTitle (const juce::String& text) : juce::Label (text, text), noise (fxResourceImage ("noise_png"))
{
    setFont (arialFont (14.0f));
    setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, textColour);
    setJustificationType (juce::Justification::centred);
}

void FxTitle::paint (juce::Graphics& g)
{
    // The outline is 2 pixels wide and centred on this edge, so the inset of 1 keeps it from being
    // clipped.
    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (lightestColour);
    g.fillRoundedRectangle (area, 6.0f);
    if (noise.isValid())
    {
        g.setTiledImageFill (noise, 0, 0, 0.03f);
        g.fillRoundedRectangle (area, 6.0f);
    }
    g.setColour (darkerColour);
    g.drawRoundedRectangle (area, 6.0f, 2.0f);
    // Each line of the title on a row of its own, made smaller rather than wrapped or cut.
    g.setColour (findColour (juce::Label::textColourId));
    drawLinesFitted (g, getText(), getBorderSize().subtractedFrom (getLocalBounds()), getFont(), getJustificationType());
}

void FxTitle::lookAndFeelChanged()
{
    juce::Label::lookAndFeelChanged();
    setColour (juce::Label::textColourId, textColour);
}

//==============================================================================
FxPanel::FxPanel (const juce::String& titleText, int height) : titleHeight (height)
{
    addAndMakeVisible (content);
    // With empty text title stays null and the content gets the full height. A subclass that sets
    // the title later, as FxSaPanel does, must pass text here.
    if (titleText.isNotEmpty())
    {
        title = std::make_unique<FxTitle> (titleText);
        addAndMakeVisible (*title);
    }
}

void FxPanel::resized()
{
    const int w = getWidth() < 11 ? 0 : getWidth() - 10;
    const int h = getHeight();
    if (title == nullptr)
    {
        content.setBounds (5, 0, w, h);
        return;
    }
    // At height 200 with a 22-pixel title, the content starts at 27 and is 173 high. At height 10
    // the title takes everything and the content gets 0.
    const int th = std::min (h, titleHeight);
    const int gap = std::min (h - th, 5);
    title->setBounds (5, 0, w, th);
    content.setBounds (5, th + gap, w, h - th - gap);
}

//==============================================================================
RoundedLbl::RoundedLbl (const juce::String& text) : juce::Label (text, text) {}

void RoundedLbl::paint (juce::Graphics& g)
{
    g.setColour (complementColour);
    // Filled before the base class paints, so that the text lands on top.
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
    juce::Label::paint (g);
}
