/*
 * Paints the controls in one palette worked out from a contrast and a main colour, and swaps that
 * palette at run time. LumorLookAndFeelHost::install only records the wanted pair, from any
 * thread; putOnDesktop later derives the InterfaceColours on the message thread, writes them to
 * the global colours and makes a new LumorLookAndFeel JUCE's default. The drawing methods read
 * both the colours set in the constructor and the globals, so the two must change together. A
 * count of the hosts that installed decides when the shared object is deleted.
 */
#include "gui/LumorLookAndFeel.h"

#include "gui/WindowAtItsSize.h"

#include "framework/threads/MessageThreadWork.h"
#include "gui/KeepsKeyboardLabel.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace
{
// Clamped before the cast, since a float above 255 has no defined uint8 value: 200 x 1.4 = 280
// gives 255, and 48 x 1.4 = 67.2 gives 67.
juce::uint8 scaledChannel (juce::uint8 channel, float factor)
{
    return (juce::uint8) juce::jlimit (0.0f, 255.0f, (float) channel * factor); // truncated
}

// Each RGB channel times the factor, opaque.
juce::Colour scaledShade (juce::Colour c, float factor)
{
    return juce::Colour (scaledChannel (c.getRed(), factor), scaledChannel (c.getGreen(), factor),
                         scaledChannel (c.getBlue(), factor), (juce::uint8) 0xFF);
}

// Each RGB channel moved towards white (255 - (255 - c) x f) or towards black (c x f), alpha kept.
juce::Colour towardsWhite (juce::Colour c, float f)
{
    // With f from 0 to 1 the result stays within 0..255, so the cast needs no clamp: 100 with f =
    // 0.714 gives 255 - 155 x 0.714 = 144.3, cut to 144.
    auto ch = [f] (juce::uint8 v) { return (juce::uint8) (255.0f - (255.0f - (float) v) * f); };
    return juce::Colour (ch (c.getRed()), ch (c.getGreen()), ch (c.getBlue()), c.getAlpha());
}

juce::Colour towardsBlack (juce::Colour c, float f)
{
    // 100 with f = 0.714 gives 71; an f above 1 could leave the range of the cast.
    auto ch = [f] (juce::uint8 v) { return (juce::uint8) ((float) v * f); };
    return juce::Colour (ch (c.getRed()), ch (c.getGreen()), ch (c.getBlue()), c.getAlpha());
}

// The palette before a host has installed another. The same pair starts screenContrast, mainColour
// and WantedColours, so all of them have to be changed together.
InterfaceColours builtInColours()
{
    return InterfaceColours::derive (1.4f, 0xFF303848);
}

// juce::ColourSelector::backgroundColourId, of a module the tests do not build.
constexpr int colourSelectorBackgroundId = 0x1007000;

// Raised by the constructor and lowered by the destructor; atomic, so that liveCount may be read
// on any thread.
std::atomic<int> liveLookAndFeels { 0 };
// Hosts that called install and still exist, each counted once however often it installs.
std::atomic<int> installers { 0 };

// The colours the installers asked for last (any thread).
struct WantedColours
{
    std::mutex lock;
    float contrast = 1.4f;
    juce::uint32 main = 0xFF303848;
};

// Never deleted, so the mutex outlives every static object and a late caller still finds it.
WantedColours& wantedColours()
{
    static auto* const wanted = new WantedColours();
    return *wanted;
}

// Message thread.
LumorLookAndFeel* installedLookAndFeel = nullptr;
InterfaceColours installedColours {};  // what installedLookAndFeel was made from
bool installedIsJucesDefault = false; // JUCE's desktop holds it as its default look-and-feel
} // namespace

// The globals start from the built-in pair and are then rewritten together by putOnDesktop. They
// have no lock: reading them on the message thread is what keeps a reader from seeing half of an
// old palette and half of a new one.
float screenContrast = 1.4f;
juce::Colour mainColour { 0xFF303848 };
juce::Colour darkerColour = builtInColours().darker;
juce::Colour darkestColour = builtInColours().darkest;
juce::Colour lighterColour = builtInColours().lighter;
juce::Colour lightestColour = builtInColours().lightest;
juce::Colour textColour = builtInColours().text;
juce::Colour textInvColour = builtInColours().textInv;
juce::Colour complementColour = builtInColours().complement;

// Turns the hue by half a circle and keeps lightness and saturation, by way of HSL and back. The
// bluish (67, 78, 100) becomes about (100, 89, 67): the same largest and smallest channel, on the
// opposite side. The result is opaque whatever the alpha of c.
juce::Colour complementOf (juce::Colour c)
{
    const double r = c.getRed() / 255.0, g = c.getGreen() / 255.0, b = c.getBlue() / 255.0;
    const double hi = std::max ({ r, g, b }), lo = std::min ({ r, g, b });
    const double d = hi - lo, l = (hi + lo) / 2.0;
    // Equal channels have no hue, and the divisions by d below would be by zero. A grey is its own
    // complement: (hi + lo) x 127.5 is the common channel value again.
    if (d == 0.0)
    {
        const auto grey = (juce::uint8) ((hi + lo) * 127.5);
        return juce::Colour (grey, grey, grey);
    }

    // For (67, 78, 100) this is 33 / 167 = 0.198. The second divisor is 0 only for white, which
    // has already returned as a grey.
    const double s = l < 0.5 ? d / (hi + lo) : d / (2.0 - hi - lo);
    // Each of the three is 1/2 for the largest channel and 2/3 for the smallest, so a difference
    // of two of them moves the hue by at most a sixth of a turn.
    const double dr = ((hi - r) / 6.0 + d / 2.0) / d;
    const double dg = ((hi - g) / 6.0 + d / 2.0) / d;
    const double db = ((hi - b) / 6.0 + d / 2.0) / d;
    // The hue in turns, counted from the largest channel: red at 0, green at 1/3, blue at 2/3. For
    // (67, 78, 100) it is 2/3 + 0.611 - 0.667 = 0.611. Comparing doubles with == is exact here,
    // because hi is a copy of one of them.
    double h = r == hi ? db - dg : (g == hi ? 1.0 / 3.0 + dr - db : 2.0 / 3.0 + dg - dr);
    if (h < 0.0)
        h += 1.0;
    if (h > 1.0)
        h -= 1.0;
    // The half turn that makes the complement: 0.611 becomes 1.111 and is brought back to 0.111.
    h += 0.5;
    if (h > 1.0)
        h -= 1.0;

    // m2 and m1 are the largest and the smallest channel of the result. In the example they are
    // 0.392 and 0.263, which is 100 and 67 out of 255, as in the input.
    const double m2 = l < 0.5 ? l * (1.0 + s) : (l + s) - l * s;
    const double m1 = 2.0 * l - m2;
    // Over one turn a channel climbs from m1 to m2 in the first sixth, stays at m2 up to the half,
    // falls until two thirds and rests at m1. With h = 0.111 red has t = 0.444 and gets m2, green
    // has 0.111 and lies two thirds of the way up, and blue has -0.222, wrapped to 0.778, and gets
    // m1.
    auto channel = [m1, m2] (double t)
    {
        if (t < 0.0)
            t += 1.0;
        if (t > 1.0)
            t -= 1.0;
        double v = m1;
        if (6.0 * t < 1.0)
            v = m1 + (m2 - m1) * 6.0 * t;
        else if (2.0 * t < 1.0)
            v = m2;
        else if (3.0 * t < 2.0)
            v = m1 + (m2 - m1) * (2.0 / 3.0 - t) * 6.0;
        return (juce::uint8) (v * 255.0);
    };
    return juce::Colour (channel (h + 1.0 / 3.0), channel (h), channel (h - 1.0 / 3.0));
}

// The contrast must be above 0, as it is a divisor. With 1.4 a main channel of 48 gives 34 and 24
// for the darker shades and 67 and 94 for the lighter ones.
InterfaceColours InterfaceColours::derive (float contrast, juce::uint32 mainArgb)
{
    InterfaceColours c;
    c.contrast = contrast;
    c.main = juce::Colour (mainArgb);
    // Every shade is scaled from main and not from its neighbour, so that truncation does not add
    // up: 48 x 1.96 gives 94, while 67 x 1.4 would give 93.
    c.darker = scaledShade (c.main, 1.0f / contrast);
    c.darkest = scaledShade (c.main, 1.0f / (contrast * contrast));
    c.lighter = scaledShade (c.main, contrast);
    c.lightest = scaledShade (c.main, contrast * contrast);
    // The plain mean of the channels picks black or white text. For the built-in main colour it is
    // (48 + 56 + 72) / 3 = 58.7, so its text is white.
    const float mean = (float) (c.main.getRed() + c.main.getGreen() + c.main.getBlue()) * 0.33333334f;
    c.text = mean > 128.0f ? juce::Colour (0xFF000000) : juce::Colour (0xFFFFFFFF);
    c.textInv = mean > 128.0f ? juce::Colour (0xFFFFFFFF) : juce::Colour (0xFF000000);
    // The complement comes from the lighter shade, so it shares that shade's lightness and stands
    // out from main in brightness as well as hue.
    c.complement = complementOf (c.lighter);
    return c;
}

// Liberation Sans has the same character widths as Arial, so layouts measured for Arial still fit.
// The name must match exactly; any other is passed on unchanged.
juce::String installedTypefaceName (const juce::String& requested)
{
    return requested == "Arial" ? juce::String ("Liberation Sans") : requested;
}

juce::Font arialFont (float height, int styleFlags)
{
    return juce::Font (installedTypefaceName ("Arial"), height, styleFlags);
}

namespace
{
// Text may be squeezed to this share of its width before its height is reduced. fontToFit counts
// on it and the drawing calls must allow the same squeeze, or a fitted line would still be cut.
constexpr float tightestSqueeze = 0.8f;
// Below this height text is no longer shrunk; what still does not fit is left to the drawing call.
constexpr float smallestFittedHeight = 7.0f;
} // namespace

// Returns the font at the largest height, up to its own, at which all lines fit the box when
// squeezed to tightestSqueeze. The floor has the last word: a font that comes in below 7 is raised
// to 7.
juce::Font fontToFit (const juce::Font& font, const juce::StringArray& lines, float width, float height)
{
    float widest = 0.0f;
    for (const auto& line : lines)
        widest = std::max (widest, font.getStringWidthFloat (line));
    float scale = 1.0f;
    if (widest * tightestSqueeze > width && widest > 0.0f)
        scale = width / (widest * tightestSqueeze);
    const float tall = (float) std::max (1, lines.size()) * font.getHeight();
    // Height cannot be squeezed, so it scales directly: two lines of 14 in 21 give 0.75. The
    // smaller of both scales wins.
    if (tall > height && tall > 0.0f)
        scale = std::min (scale, height / tall);
    // A box narrowed to a negative size gives a negative scale, which the inner limit turns into 0
    // and the floor into 7.
    return font.withHeight (std::max (smallestFittedHeight, font.getHeight() * std::max (0.0f, scale)));
}

// Places the lines as one block and draws each in a strip of its own. One font is fitted for all
// of them, so a long line makes the short ones smaller too.
void drawLinesFitted (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, const juce::Font& font,
                      juce::Justification justification)
{
    const auto lines = juce::StringArray::fromLines (text);
    const auto fitted = fontToFit (font, lines, (float) area.getWidth(), (float) area.getHeight());
    const float lineHeight = fitted.getHeight();
    const float block = lineHeight * (float) lines.size();
    float y = (float) area.getY();
    // The block is placed here as a whole: two lines of 14 in an area 40 high leave 12, so centred
    // text starts 6 below the top. Without either flag it starts at the top.
    if (justification.testFlags (juce::Justification::bottom))
        y = (float) area.getBottom() - block;
    else if (justification.testFlags (juce::Justification::verticallyCentred))
        y += ((float) area.getHeight() - block) * 0.5f;
    // Only the horizontal part is passed on. The vertical part has already been spent on the
    // block, and each strip is exactly one line high.
    const auto across = juce::Justification (justification.getOnlyHorizontalFlags() | juce::Justification::verticallyCentred);
    g.setFont (fitted);
    for (const auto& line : lines)
    {
        g.drawFittedText (line, juce::Rectangle<float> ((float) area.getX(), y, (float) area.getWidth(), lineHeight).toNearestInt(),
                          across, 1, tightestSqueeze);
        // The sum stays in floats and only the strip is rounded, so rounding does not build up
        // from line to line.
        y += lineHeight;
    }
}

//==============================================================================
LumorLookAndFeel::LumorLookAndFeel (const InterfaceColours& c)
{
    ++liveLookAndFeels;
    // This has to come first: setting the scheme makes JUCE fill in its component colours anew,
    // which would overwrite the setColour calls below.
    setColourScheme ({ 0xFF505050, c.lightest.getARGB(), 0xFF606060, 0xFFA6A6A6, 0xFFFFFFFF, 0xFF21BA90,
                       0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF });

    // Alpha 0x99 is 60 percent, so the panel behind a button shows through.
    const auto button = c.complement.withAlpha ((juce::uint8) 0x99);
    setColour (juce::TextButton::buttonColourId, button);
    setColour (juce::TextButton::buttonOnColourId, button.withMultipliedBrightness (1.8f));
    setColour (juce::TextButton::textColourOffId, c.text);
    setColour (juce::TextButton::textColourOnId, c.text);
    setColour (juce::AlertWindow::backgroundColourId, c.main);
    setColour (juce::AlertWindow::textColourId, c.text);
    setColour (juce::AlertWindow::outlineColourId, c.darkest);
    setColour (juce::Slider::textBoxBackgroundColourId, c.darkest);
    // drawBar takes an opaque red in this slot as the sign for a hue spectrum, so the default must
    // be a different colour.
    setColour (juce::Slider::backgroundColourId, juce::Colour (0xFFFFFF00));
    setColour (juce::Slider::thumbColourId, c.complement.withMultipliedBrightness (3.0f));
    setColour (juce::Slider::trackColourId, c.lightest);
    setColour (juce::Slider::rotarySliderFillColourId, c.complement.withMultipliedBrightness (1.5f));
    setColour (juce::Slider::rotarySliderOutlineColourId, c.complement.withMultipliedBrightness (0.2f));
    setColour (juce::Slider::textBoxTextColourId, c.text);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::textBoxHighlightColourId, juce::Colour (0x00000000));
    setColour (juce::Label::textColourId, c.text);
    setColour (juce::CaretComponent::caretColourId, c.text);
    setColour (juce::TextEditor::backgroundColourId, c.darkest);
    setColour (juce::TextEditor::textColourId, c.text);
    setColour (juce::TextEditor::highlightColourId, juce::Colours::grey.withAlpha ((juce::uint8) 0x80));
    setColour (juce::TextEditor::highlightedTextColourId, c.text);
    setColour (juce::TextEditor::focusedOutlineColourId, c.lightest);
    setColour (juce::ToggleButton::textColourId, c.text);
    setColour (juce::ComboBox::backgroundColourId, c.darker);
    setColour (juce::ComboBox::textColourId, c.text);
    setColour (juce::ComboBox::outlineColourId, c.darker);
    setColour (juce::ComboBox::buttonColourId, c.darker);
    setColour (juce::ComboBox::arrowColourId, c.lightest);
    setColour (juce::ScrollBar::thumbColourId, c.lightest);
    setColour (colourSelectorBackgroundId, c.main);
    setColour (juce::TabbedComponent::backgroundColourId, c.main);
    setColour (juce::Toolbar::backgroundColourId, c.main);
    setColour (juce::Toolbar::labelTextColourId, c.text);
    setColour (juce::TreeView::linesColourId, c.text);
    setColour (juce::ListBox::outlineColourId, c.darkest);
    setColour (juce::ListBox::backgroundColourId, c.darker);
    setColour (juce::TreeView::backgroundColourId, c.darker);
    setColour (juce::BooleanPropertyComponent::backgroundColourId, c.main);
}

LumorLookAndFeel::~LumorLookAndFeel()
{
    --liveLookAndFeels;
}

int LumorLookAndFeel::liveCount()
{
    return liveLookAndFeels.load();
}

// Paints shadow, face and edge in that order. The face is inset by 1 on each side, which leaves
// room for the stroke and for the shadow 1 below; the limits at 0 cover buttons less than 2 wide
// or high.
void LumorLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                             bool, bool down)
{
    const float w = (float) button.getWidth(), h = (float) button.getHeight();
    juce::Path face;
    face.addRoundedRectangle (1.0f, 1.0f, std::max (0.0f, w - 2.0f), std::max (0.0f, h - 2.0f), 3.0f);
    juce::DropShadow (juce::Colour (0x20000000), 1, { 0, 1 }).drawForPath (g, face);

    auto top = background;
    // A button that is switched on already has its brighter colour, so only one that is off lights
    // up while pressed.
    if (down && ! button.getToggleState())
        top = towardsWhite (top, 0.71428573f);
    // Derived from top after the press was applied, so the whole gradient lightens: a top of 100
    // ends in 71.
    auto bottom = towardsBlack (top, 0.71428573f);
    const bool enabled = button.isEnabled();
    if (! enabled)
    {
        top = top.withAlpha ((juce::uint8) 0x33);
        bottom = bottom.withAlpha ((juce::uint8) 0x33);
    }
    g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, h, false));
    g.fillPath (face);

    // The edge follows the global colour that putOnDesktop sets, not the background passed in.
    auto edge = towardsBlack (darkestColour, 0.5f);
    g.setColour (enabled ? edge : edge.withAlpha ((juce::uint8) 0x33));
    g.strokePath (face, juce::PathStrokeType (1.0f));
}

juce::Font LumorLookAndFeel::getTextButtonDrawFont (juce::TextButton&, int&)
{
    return arialFont (14.0f);
}

// The side margins follow the smaller side of the button but not beyond 0.6 of the font height. At
// 80 x 24 half the side is 12, so each margin is min (8, 2 + 12 / 2) = 8 and 64 are left for the
// text. A side joined to a neighbouring button takes 2 + 12 / 4 = 5.
void LumorLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    int height = button.getHeight();
    const auto font = getTextButtonDrawFont (button, height);
    g.setFont (font);
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    const int w = button.getWidth(), h = button.getHeight();
    const int yIndent = std::min (4, juce::roundToInt (0.3f * (float) h));
    const int halfSide = std::min (w, h) / 2;
    const int fontIndent = juce::roundToInt (font.getHeight() * 0.6f);
    const int leftIndent = std::min (fontIndent, 2 + halfSide / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = std::min (fontIndent, 2 + halfSide / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = w - leftIndent - rightIndent;
    // On a very narrow button the margins can use up the width, and then no text is drawn.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, h - 2 * yIndent,
                          juce::Justification::centred, 2);
}

void LumorLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const int w = button.getWidth(), h = button.getHeight();
    if (button.hasKeyboardFocus (true))
    {
        g.setColour (button.findColour (juce::TextEditor::focusedOutlineColourId));
        g.drawRect (0, 0, w, h);
    }

    // At a height of 24 this is min (15, 18) x 1.1 = 16.5, so the tick area starts 3.75 down and
    // the text at 16 + 5 = 21. Low rows shrink the tick with them.
    const float tick = std::min (15.0f, (float) h * 0.75f) * 1.1f;
    drawTickBox (g, button, 4.0f, ((float) h - tick) * 0.5f, tick, tick, button.getToggleState(), button.isEnabled(),
                 highlighted, down);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (arialFont (14.0f));
    // Must follow setColour, which would put the opacity back to that of the colour.
    if (! button.isEnabled())
        g.setOpacity (0.5f);
    const int textX = (int) tick + 5;
    g.drawFittedText (button.getButtonText(), textX, 0, w - textX - 2, h, juce::Justification::centredLeft, 10);
}

// The sphere takes 0.7 of the width and is centred in the height, while the tick uses its own
// scale over the same area, so it can reach beyond the sphere.
void LumorLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                    bool ticked, bool enabled, bool highlighted, bool down)
{
    const float boxSize = w * 0.7f;
    auto colour = component.findColour (juce::TextButton::buttonColourId)
                      .withMultipliedAlpha (enabled ? 1.0f : 0.5f)
                      .withMultipliedSaturation (1.3f);
    if (down)
        colour = colour.contrasting (0.2f);
    else if (highlighted)
        colour = colour.contrasting (0.1f);
    const float outline = enabled ? ((down || highlighted) ? 1.1f : 0.5f) : 0.3f;
    juce::LookAndFeel_V2::drawGlassSphere (g, x, y + (h - boxSize) * 0.5f, boxSize, colour, outline);

    if (ticked)
    {
        juce::Path tick;
        tick.startNewSubPath (1.5f, 3.0f);
        tick.lineTo (3.0f, 6.0f);
        tick.lineTo (6.0f, 0.0f);
        g.setColour (enabled ? textColour : textColour.withAlpha ((juce::uint8) 0x80));
        // The tick is drawn on a grid of 9 units and spans 1.5 to 6 across. In an area 16.5 wide a
        // unit is 1.83, so it runs from about 2.75 to 11.
        const auto placed = juce::AffineTransform::scale (w / 9.0f, h / 9.0f).translated (x, y);
        g.strokePath (tick, juce::PathStrokeType (2.5f), placed);
    }
}

// Draws the background, then the translucent icon, then the text and the frame, so that text lying
// over the icon stays readable.
void LumorLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                     juce::TextLayout& layout)
{
    const auto background = alert.findColour (juce::AlertWindow::backgroundColourId);
    g.setGradientFill (juce::ColourGradient (towardsWhite (background, 0.9090909f), 0.0f, 0.0f,
                                             towardsBlack (background, 0.9090909f), 0.0f, (float) alert.getHeight(),
                                             false));
    g.fillAll();

    int iconSpace = 0;
    int iconSize = std::min (130, alert.getHeight() + 20);
    // Extra fields or a third button make the box taller without giving the text more room, so the
    // icon is held to the text's height plus 50.
    if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
        iconSize = std::min (iconSize, textArea.getHeight() + 50);
    // The icon starts a tenth of its size outside the top left corner: a box 90 high has an icon
    // of 110 placed at -11, -11.
    const juce::Rectangle<int> iconArea (iconSize / -10, iconSize / -10, iconSize, iconSize);

    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        juce::Path icon;
        juce::uint32 colour;
        char symbol;
        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            colour = 0x55FF5555;
            symbol = '!';
            const auto r = iconArea.toFloat();
            icon.addTriangle (r.getCentreX(), r.getY(), r.getRight(), r.getBottom(), r.getX(), r.getBottom());
            icon = icon.createPathWithRoundedCorners (5.0f);
        }
        else
        {
            const bool info = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon;
            colour = info ? 0x605555FF : 0x40B69900;
            symbol = info ? 'i' : '?';
            icon.addEllipse (iconArea.toFloat());
        }

        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (juce::Font ((float) iconArea.getHeight() * 0.9f, juce::Font::bold),
                              juce::String::charToString ((juce::juce_wchar) (juce::uint8) symbol), (float) iconArea.getX(),
                              (float) iconArea.getY(), (float) iconArea.getWidth(), (float) iconArea.getHeight(),
                              juce::Justification::centred, false);
        glyphs.createPath (icon);
        // The symbol was added to the same path as the shape around it. Even-odd filling turns
        // that overlap into a hole, so the background shows through as the sign.
        icon.setUsingNonZeroWinding (false);
        g.setColour (juce::Colour (colour));
        g.fillPath (icon);
        iconSpace = 80;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    layout.draw (g, textArea.withTrimmedLeft (iconSpace).toFloat());
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (0, 0, alert.getWidth(), alert.getHeight());
}

juce::AlertWindow* LumorLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                       const juce::String& button1, const juce::String& button2,
                                                       const juce::String& button3, juce::MessageBoxIconType iconType,
                                                       int numButtons, juce::Component* associatedComponent)
{
    auto* box = juce::LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, iconType, numButtons,
                                                         associatedComponent);
    // The box grew as its text and buttons came; its window is made at its final size.
    if (box != nullptr)
        window_at_its_size::renewNativeWindow (*box);
    return box;
}

juce::Font LumorLookAndFeel::getAlertWindowFont()
{
    return arialFont (14.0f);
}

juce::Font LumorLookAndFeel::getPopupMenuFont()
{
    return arialFont (16.0f);
}

juce::Font LumorLookAndFeel::getMenuBarFont (juce::MenuBarComponent&, int, const juce::String&)
{
    return arialFont (14.0f);
}

juce::Font LumorLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return arialFont (14.0f);
}

void LumorLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                         juce::Slider& slider)
{
    // Both bar styles are drawn here; the other linear styles stay with JUCE's look, which takes
    // its colours from the constructor.
    if (style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical)
        drawBar (g, x, y, width, height, sliderPos, style == juce::Slider::LinearBarVertical, slider);
    else
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
}

// Layers the track, the filled part, a handle 10 long, the outline and the slider's name. The name
// is drawn last so that the fill does not cover it.
void LumorLookAndFeel::drawBar (juce::Graphics& g, int xi, int yi, int wi, int hi, float sliderPos, bool vertical,
                                juce::Slider& slider)
{
    const float x = (float) xi, y = (float) yi, w = (float) wi, h = (float) hi;
    const bool enabled = slider.isEnabled();
    // A disabled bar drops from 60 to 18 percent opacity; the colours built from base below
    // inherit that alpha.
    const auto base = complementColour.withAlpha ((juce::uint8) (enabled ? 0x99 : 0x2E));
    auto lighterOf = [] (juce::Colour c) { return towardsWhite (c, 0.8333333f); };
    const auto bar = base.withMultipliedBrightness (1.4f);

    if (vertical)
    {
        // Scales the position so that the handle stays inside: at a height of 110, position 110
        // gives 100 and position 55 gives 50. Positions count from the top, so the fill runs from
        // p down to the end.
        const float p = (h - 10.0f) * sliderPos / h;
        g.setGradientFill (juce::ColourGradient (base, x, y, lighterOf (base), w, h, false));
        g.fillRoundedRectangle (x, y, w, h, 6.0f);
        g.setGradientFill (juce::ColourGradient (bar, x, h, lighterOf (bar), w, h, false));
        g.fillRoundedRectangle (x, p, w, h - p, 6.0f);
        g.setColour (base.withMultipliedBrightness (1.8f));
        g.fillRoundedRectangle (x, p, w, 10.0f, 6.0f);
    }
    else
    {
        const float p = (w - 10.0f) * sliderPos / w;
        // An opaque red background colour is the marker by which a slider asks for the hue
        // spectrum; the red itself is not used as a background.
        const bool spectrum = slider.findColour (juce::Slider::backgroundColourId) == juce::Colour (0xFFFF0000);
        if (spectrum)
        {
            // Starts and ends in red, since the hue scale is a circle; the stops between lie a
            // sixth of the width apart.
            juce::ColourGradient hues (juce::Colour (0xFFFF0000), x, y, juce::Colour (0xFFFF0000), w, y, false);
            hues.addColour (1.0 / 6.0, juce::Colour (0xFFFFFF00));
            hues.addColour (1.0 / 3.0, juce::Colour (0xFF00FF00));
            hues.addColour (1.0 / 2.0, juce::Colour (0xFF00FFFF));
            hues.addColour (2.0 / 3.0, juce::Colour (0xFF0000FF));
            hues.addColour (5.0 / 6.0, juce::Colour (0xFFFF00FF));
            g.setGradientFill (hues);
        }
        else
        {
            g.setGradientFill (juce::ColourGradient (base, x, y, lighterOf (base), w, h, false));
        }
        g.fillRoundedRectangle (x, y, w, h, 6.0f);

        // A fill would hide the hues to the left of the handle, so a spectrum shows its position
        // by the handle alone.
        if (! spectrum)
        {
            g.setGradientFill (juce::ColourGradient (bar, x, y, lighterOf (bar), w, h, false));
            // Reaches under the whole handle, so no gap shows at the handle's rounded corners.
            g.fillRoundedRectangle (x, y, p + 10.0f, h, 6.0f);
        }
        // On the spectrum the handle is opaque, or the hue below would tint it.
        g.setColour (spectrum ? bar.withAlpha ((juce::uint8) 0xFF) : base.withMultipliedBrightness (1.8f));
        g.fillRoundedRectangle (p, y, 10.0f, h, 6.0f);
    }

    g.setColour (darkerColour);
    g.drawRoundedRectangle (1.0f, 1.0f, w, h, 6.0f, 2.0f);

    // The name shrinks to fit a narrow bar; a vertical bar may break it into two lines at spaces.
    const juce::Font font (14.0f);
    const auto name = slider.getName();
    g.setColour (enabled ? textColour : textColour.withMultipliedAlpha (0.3f));
    if (vertical)
    {
        // Each word is measured as a line of its own: "Low Cut" must fit by its wider word and by
        // the height of two lines. With three words the height of three is reserved although at
        // most two lines are drawn, so the font can only come out smaller.
        g.setFont (fontToFit (font, juce::StringArray::fromTokens (name, " ", ""), (float) (wi - 4), (float) (hi - 10)));
        g.drawFittedText (name, 2, 10, wi - 4, hi - 10, juce::Justification::centredTop, 2, 0.8f);
    }
    else
    {
        // One line only, measured with the same squeeze of 0.8 that the drawing call allows; the
        // two values have to stay equal.
        g.setFont (fontToFit (font, { name }, (float) (wi - 10), (float) hi));
        g.drawFittedText (name, 10, 0, wi - 10, hi, juce::Justification::centredLeft, 1, 0.8f);
    }
}

// Builds the knob from a fixed body and a turning ridge with its pointer. It fills the given width
// and height from the component's origin and ignores the slider's own colours.
void LumorLookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float sliderPos, float,
                                         float, juce::Slider&)
{
    const float w = (float) width, h = (float) height;
    const int a = width - 12, b = height - 12;
    // Ridge, ridge shadow and pointer are built upright and turned by this one transform about the
    // centre, which keeps them in line. The body's gradient is not turned, so the light stays at
    // the top left.
    const auto turn = juce::AffineTransform::rotation (rotaryAngle (sliderPos), w / 2.0f, h / 2.0f);
    const juce::Colour grey (0xFF333333);

    juce::Path body;
    body.addEllipse (6.0f, 6.0f, (float) a, (float) b);
    // Drawn before the clip is set, because this shadow falls outside the body.
    juce::DropShadow (juce::Colour (0xC0000000), 5, { 2, 2 }).drawForPath (g, body);
    g.setGradientFill (juce::ColourGradient (grey.withMultipliedBrightness (2.0f), 6.0f, 6.0f,
                                             grey.withMultipliedBrightness (0.5f), (float) a, (float) b, false));
    g.fillPath (body);

    juce::Graphics::ScopedSaveState clipped (g);
    juce::Path clip;
    clip.addEllipse (4.0f, 4.0f, w - 8.0f, h - 8.0f);
    // Cuts the ridge and its shadow to an ellipse 2 wider than the body on every side; the saved
    // state lifts the clip again on return.
    g.reduceClipRegion (clip);

    juce::Path shadow;
    // Centred on the knob: with a width of 60, a is 48 and the ellipse spans 18 to 42. The ridge
    // below spans 22 to 38, so 4 of shadow show on either side.
    shadow.addEllipse ((float) (a / 4 + 6), 4.0f, (float) (a / 2), h - 8.0f);
    shadow.applyTransform (turn);
    juce::DropShadow (juce::Colour (0x9C000000), 5, { 0, 0 }).drawForPath (g, shadow);

    juce::Path ridge;
    ridge.addEllipse ((float) (6 + a / 3), 4.0f, (float) (a / 3), h - 8.0f);
    ridge.applyTransform (turn);
    g.setGradientFill (juce::ColourGradient (grey.withMultipliedBrightness (2.0f), 6.0f, 6.0f,
                                             grey.withMultipliedBrightness (0.8f), (float) a, (float) b, false));
    g.fillPath (ridge);

    juce::Path pointer;
    pointer.startNewSubPath (w / 2.0f, 6.0f);
    pointer.lineTo (w / 2.0f, 6.0f + (float) b / 3.0f);
    g.setColour (juce::Colours::white);
    g.strokePath (pointer, juce::PathStrokeType (1.0f), turn);
}

namespace
{
// A slider's text box as JUCE's look-and-feel makes it (the wheel moves the slider, not the text),
// whose edit box keeps the keyboard while it is open.
struct SliderTextBox : KeepsKeyboardLabel
{
    SliderTextBox() : KeepsKeyboardLabel ({}, {}) {}
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    // Keeps the box from appearing to assistive tools as an element of its own beside its slider.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return createIgnoredAccessibilityHandler (*this);
    }
};
} // namespace

juce::Label* LumorLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // JUCE's box, its settings copied onto ours.
    std::unique_ptr<juce::Label> juces (juce::LookAndFeel_V4::createSliderTextBox (slider));
    // A raw pointer, as JUCE expects: the slider takes ownership of the returned label. JUCE's own
    // box serves only as a source of settings and is deleted on return.
    auto* label = new SliderTextBox();
    label->setJustificationType (juces->getJustificationType());
    label->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    // Only colours set explicitly are copied, so the others keep following the look-and-feel when
    // the palette changes.
    for (int id : { (int) juce::Label::textColourId, (int) juce::Label::backgroundColourId, (int) juce::Label::outlineColourId,
                    (int) juce::TextEditor::textColourId, (int) juce::TextEditor::backgroundColourId,
                    (int) juce::TextEditor::outlineColourId, (int) juce::TextEditor::highlightColourId })
        if (juces->isColourSpecified (id))
            label->setColour (id, juces->findColour (id));
    label->setFont (arialFont (14.0f));
    label->setBorderSize (juce::BorderSize<int> (6));
    // Overrides the justification copied above, because in a bar the value shares the space with
    // the name: it goes to the end opposite to where drawBar writes the name.
    if (slider.getSliderStyle() == juce::Slider::LinearBar)
        label->setJustificationType (juce::Justification::centredRight);
    else if (slider.getSliderStyle() == juce::Slider::LinearBarVertical)
    {
        // Centred text needs no side margin of its own: narrow bars keep their width for it.
        label->setBorderSize (juce::BorderSize<int> (6, 2, 6, 2));
        label->setJustificationType (juce::Justification::centredBottom);
    }
    return label;
}

void LumorLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Only a label directly inside a slider is fitted here. While its edit box is open JUCE draws
    // the label without its text, which would otherwise show behind the typed one.
    if (label.isBeingEdited() || dynamic_cast<juce::Slider*> (label.getParentComponent()) == nullptr)
    {
        juce::LookAndFeel_V4::drawLabel (g, label);
        return;
    }
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    const float alpha = label.isEnabled() ? 1.0f : 0.5f;
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
    // The border comes off first: a box 24 high with a border of 6 leaves 12, so the 14-point font
    // is reduced to 12 instead of being cut.
    drawLinesFitted (g, label.getText(), getLabelBorderSize (label).subtractedFrom (label.getLocalBounds()),
                     getLabelFont (label), label.getJustificationType());
    g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    g.drawRect (label.getLocalBounds());
}

// Changes only where a bar's text box lies; the slider's own area stays as JUCE laid it out.
juce::Slider::SliderLayout LumorLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    auto layout = juce::LookAndFeel_V4::getSliderLayout (slider);
    const int w = slider.getWidth(), h = slider.getHeight();
    if (slider.getSliderStyle() == juce::Slider::LinearBar)
    {
        // The value gets up to 60, but not more than half the bar: 200 wide gives 60 starting at
        // 140, and 80 wide gives 40, which leaves room for the name.
        const int boxWidth = std::min (60, (int) (0.5f * (float) w));
        layout.textBoxBounds = { w - boxWidth, 0, boxWidth, h };
    }
    else if (slider.getSliderStyle() == juce::Slider::LinearBarVertical)
    {
        // The same rule for height with a limit of 30: a bar 100 high gives 30, and one 40 high
        // gives 20.
        const int boxHeight = std::min (30, (int) (0.5f * (float) h));
        layout.textBoxBounds = { 0, h - boxHeight, w, boxHeight };
    }
    return layout;
}

void LumorLookAndFeel::drawTabButtonText (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver,
                                          bool isMouseDown)
{
    const auto area = button.getTextArea().toFloat();
    float length = area.getWidth(), depth = area.getHeight();
    auto& bar = button.getTabbedButtonBar();
    // Length runs along the text. On a vertical bar the text is turned, so the height of the tab
    // becomes its length.
    if (bar.isVertical())
        std::swap (length, depth);

    auto font = arialFont (14.0f);
    font.setUnderline (button.hasKeyboardFocus (false));

    juce::AffineTransform t;
    switch (bar.getOrientation())
    {
        case juce::TabbedButtonBar::TabsAtLeft:
            // The text is laid out from 0, 0, so it is turned first and moved afterwards. Here it
            // starts at the bottom left and reads upwards.
            t = t.rotated (juce::MathConstants<float>::pi * -0.5f).translated (area.getX(), area.getBottom());
            break;
        case juce::TabbedButtonBar::TabsAtRight:
            // Starts at the top right and reads downwards.
            t = t.rotated (juce::MathConstants<float>::pi * 0.5f).translated (area.getRight(), area.getY());
            break;
        default:
            t = t.translated (area.getX(), area.getY());
            break;
    }

    juce::Colour colour;
    if (button.isFrontTab() && (button.isColourSpecified (juce::TabbedButtonBar::frontTextColourId)
                                || isColourSpecified (juce::TabbedButtonBar::frontTextColourId)))
        colour = findColour (juce::TabbedButtonBar::frontTextColourId);
    else if (button.isColourSpecified (juce::TabbedButtonBar::tabTextColourId)
             || isColourSpecified (juce::TabbedButtonBar::tabTextColourId))
        colour = findColour (juce::TabbedButtonBar::tabTextColourId);
    else
        colour = button.getTabBackgroundColour().contrasting();

    const float alpha = button.isEnabled() ? ((isMouseOver || isMouseDown) ? 1.0f : 0.8f) : 0.3f;
    g.setColour (colour.withMultipliedAlpha (alpha));
    g.setFont (font);
    g.addTransform (t);
    g.drawFittedText (button.getButtonText().trim(), 0, 0, (int) length, (int) depth, juce::Justification::centred,
                      std::max (1, (int) depth / 12));
}

void LumorLookAndFeel::drawPropertyPanelSectionHeader (juce::Graphics& g, const juce::String& name, bool isOpen,
                                                       int width, int height)
{
    // At a height of 20 the box is 15 with an indent of 2, so the name starts at 2 x 2 + 15 + 2 =
    // 21.
    const int size = height * 3 / 4;
    const int indent = (height - size) / 2;
    drawTreeviewPlusMinusBox (g, juce::Rectangle<int> (indent, indent, size, size).toFloat(), juce::Colours::white,
                              isOpen, false);
    const int textX = 2 * indent + size + 2;
    g.setColour (textColour);
    g.setFont (arialFont (14.0f));
    g.drawText (name, textX, 0, width - 4 - textX, height, juce::Justification::centredLeft, true);
}

void LumorLookAndFeel::drawPropertyComponentBackground (juce::Graphics& g, int width, int height,
                                                        juce::PropertyComponent&)
{
    g.setColour (darkerColour);
    // The last row of pixels is left out, so a line of the panel behind separates one property
    // from the next.
    g.fillRect (0, 0, width, height - 1);
}

void LumorLookAndFeel::drawPropertyComponentLabel (juce::Graphics& g, int, int, juce::PropertyComponent& component)
{
    g.setColour (textColour.withMultipliedAlpha (component.isEnabled() ? 1.0f : 0.6f));
    g.setFont (arialFont (14.0f));
    const auto content = getPropertyComponentContentPosition (component);
    // Starting at 3 with a width of x - 5, the label ends 2 before the content at x.
    g.drawFittedText (component.getName(), 3, content.getY(), content.getX() - 5, content.getHeight(),
                      juce::Justification::centredLeft, 2);
}

//==============================================================================
LumorLookAndFeelHost::~LumorLookAndFeelHost()
{
    // A host that did not install leaves the count alone. The decrement gives the new value, so
    // only the last counted host goes on to the clean-up.
    if (! counted || --installers > 0)
        return;
    // An installer that came meanwhile keeps it.
    finishOnMessageThread ([] {
        // The count is read again on the message thread, because an install may have run since the
        // decrement. The pointer is null when putOnDesktop was not called in between.
        if (installers.load() > 0 || installedLookAndFeel == nullptr)
            return;
        // Has to come before the delete, or JUCE would go on painting with a destroyed object;
        // null puts JUCE's own look back.
        if (installedIsJucesDefault)
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        installedIsJucesDefault = false;
        delete installedLookAndFeel;
        installedLookAndFeel = nullptr;
    });
}

// Takes effect at the next putOnDesktop. There is one wanted pair for the process, so the last
// caller decides for all hosts.
void LumorLookAndFeelHost::install (float contrast, juce::uint32 mainArgb)
{
    // Repeated calls change the colours but not the count, which the destructor lowers only once.
    if (! counted)
    {
        counted = true;
        ++installers;
    }
    auto& wanted = wantedColours();
    // Both values are written under one lock, so putOnDesktop cannot pair a new contrast with an
    // old main colour.
    const std::lock_guard<std::mutex> hold (wanted.lock);
    wanted.contrast = contrast;
    wanted.main = mainArgb;
}

void LumorLookAndFeelHost::putOnDesktop()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (installers.load() == 0)
        return;
    InterfaceColours c;
    {
        // The lock is held only while deriving. It is free before the default look is changed,
        // which calls into components that may install colours themselves.
        auto& wanted = wantedColours();
        const std::lock_guard<std::mutex> hold (wanted.lock);
        c = InterfaceColours::derive (wanted.contrast, wanted.main);
    }
    // Comparing the pair is enough, as the other colours follow from it. An unchanged palette
    // keeps its object, so components are not told of a new look without need.
    if (installedLookAndFeel != nullptr && c.contrast == installedColours.contrast && c.main == installedColours.main)
    {
        // Other code may have set a different default since; setting it only then avoids needless
        // notifications.
        if (&juce::LookAndFeel::getDefaultLookAndFeel() != installedLookAndFeel)
            juce::LookAndFeel::setDefaultLookAndFeel (installedLookAndFeel);
        installedIsJucesDefault = true;
        return;
    }

    // Windows on the desktop paint with these colours and the default look-and-feel.
    screenContrast = c.contrast;
    mainColour = c.main;
    darkerColour = c.darker;
    darkestColour = c.darkest;
    lighterColour = c.lighter;
    lightestColour = c.lightest;
    textColour = c.text;
    textInvColour = c.textInv;
    complementColour = c.complement;

    // The old object is kept until JUCE has the new one, since the components use it up to the
    // switch.
    auto* replaced = installedLookAndFeel;
    installedLookAndFeel = new LumorLookAndFeel (c);
    installedColours = c;
    // Notifies the components on the desktop, which may read the globals at once, so those had to
    // be written before this line.
    juce::LookAndFeel::setDefaultLookAndFeel (installedLookAndFeel);
    installedIsJucesDefault = true;
    delete replaced;
}

// Null before the first putOnDesktop and after the last host has gone. The pointer ends with the
// next change of palette, so ask again rather than keep it; message thread only.
LumorLookAndFeel* LumorLookAndFeelHost::installed()
{
    return installedLookAndFeel;
}
