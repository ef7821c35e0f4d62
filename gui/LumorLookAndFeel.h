#pragma once

#include "services/StartupServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The interface colours: one base colour and a contrast factor c give four shades, a text colour
// that stands out from the base and the complement of the lighter shade. The panels read the
// globals below; values already copied into a component stay until it is built again.
struct InterfaceColours
{
    float contrast;
    juce::Colour main;
    juce::Colour darker;   // each channel / c
    juce::Colour darkest;  // each channel / (c x c)
    juce::Colour lighter;  // each channel x c
    juce::Colour lightest; // each channel x (c x c)
    juce::Colour text;     // white on a dark base, black on a light one
    juce::Colour textInv;  // the other one
    juce::Colour complement; // the lighter shade with its hue turned half a circle

    static InterfaceColours derive (float contrast, juce::uint32 mainColour);
};

// The hue of a colour turned by half a circle, its saturation and lightness kept (HSL).
juce::Colour complementOf (juce::Colour c);

// Process-wide, written only where a window of ours opens (message thread): LumorLookAndFeelHost.
extern float screenContrast;
extern juce::Colour mainColour, darkerColour, darkestColour, lighterColour, lightestColour;
extern juce::Colour textColour, textInvColour, complementColour;

// The interface's typeface is "Arial", which Linux lacks: Liberation Sans has its metrics. Every
// font name the interface asks for goes through here.
juce::String installedTypefaceName (const juce::String& requested);
juce::Font arialFont (float height, int styleFlags = juce::Font::plain);

// Text in a box too small for it is made smaller rather than cut or wrapped: the font, no taller
// than font (and no smaller than 7 points), at which every line fits width squeezed to 0.8 of its
// natural width at most, and all the lines fit height.
juce::Font fontToFit (const juce::Font& font, const juce::StringArray& lines, float width, float height);
// Draws each line of text (lines end at "\n") on a row of its own in area, in the font fontToFit
// makes of font; the rows together are placed by the justification's vertical part.
void drawLinesFitted (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, const juce::Font& font,
                      juce::Justification justification);

// The look of every component of the plug-in's windows, in the interface colours.
class LumorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit LumorLookAndFeel (const InterfaceColours& colours);
    ~LumorLookAndFeel() override;

    // Objects alive in the process.
    static int liveCount();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool enabled, bool highlighted, bool down) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    juce::Font getAlertWindowFont() override;
    // JUCE's box, in a window made anew once the box has its final size (see the definition).
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message, const juce::String& button1,
                                          const juce::String& button2, const juce::String& button3,
                                          juce::MessageBoxIconType iconType, int numButtons,
                                          juce::Component* associatedComponent) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getMenuBarFont (juce::MenuBarComponent&, int itemIndex, const juce::String& itemText) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    // A slider's value box draws its text fitted to the box (drawLinesFitted); other labels as usual.
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
    void drawTabButtonText (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawPropertyPanelSectionHeader (juce::Graphics&, const juce::String& name, bool isOpen, int width,
                                         int height) override;
    void drawPropertyComponentBackground (juce::Graphics&, int width, int height, juce::PropertyComponent&) override;
    void drawPropertyComponentLabel (juce::Graphics&, int width, int height, juce::PropertyComponent&) override;

    // The font text buttons are drawn with; the framework still measures buttons with its own
    // getTextButtonFont.
    virtual juce::Font getTextButtonDrawFont (juce::TextButton&, int& height);

    // The pointer angle of a rotary slider at a proportion 0..1 of its range, whatever rotary
    // range the slider has: -2.6 rad at 0, +2.6 rad at 1, clockwise from the top.
    static float rotaryAngle (float proportion) { return proportion * 5.2f - 2.6f; }

private:
    void drawBar (juce::Graphics&, int x, int y, int width, int height, float sliderPos, bool vertical,
                  juce::Slider&);
};

// The look-and-feel of every instance, from the settings' contrast and base colour. An instance
// installs it at its start on any thread, which only notes the colours: nothing reaches the message
// thread or the desktop then (JUCE's desktop, once made, opens the display and runs programs to ask
// the desktop's theme). Where a window of ours opens (readyDesktopForWindows, message thread), the
// interface colours are set from the colours noted last, and a look-and-feel made from them (made
// anew only when they changed) becomes JUCE's default. While any installer lives that object stays;
// the last installer to go uninstalls and deletes it on the message thread (and never where no
// message loop takes posts any more; the uninstall then comes with JUCE's shutdown, before the
// desktop goes).
class LumorLookAndFeelHost : public LookAndFeelHost
{
public:
    LumorLookAndFeelHost() = default;
    ~LumorLookAndFeelHost() override;
    void install (float contrast, juce::uint32 mainColour) override;

    // The installed object, or null (message thread).
    static LumorLookAndFeel* installed();
    // Where a window of ours opens (message thread): the colours noted last become the interface
    // colours, and the look-and-feel made from them JUCE's default. Nothing without an installer.
    static void putOnDesktop();

private:
    bool counted = false;
    JUCE_DECLARE_NON_COPYABLE (LumorLookAndFeelHost)
};
