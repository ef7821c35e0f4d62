/*
 * Checks how a contrast factor and a base colour become the interface shades, how several hosts
 * share one installed look-and-feel, and what that look-and-feel draws. The drawing tests build a
 * LumorLookAndFeel straight from derived shades, paint a slider into an image and read its pixels.
 * The host test works on state that the whole process shares (the global colours, the default
 * look, the count of live objects), so it compares with the count at its start and puts the
 * built-in colours back at its end.
 */
#include "gui/LumorLookAndFeel.h"
#include "support/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace gui_test;

namespace
{
std::array<int, 3> rgb (juce::Colour c)
{
    return { c.getRed(), c.getGreen(), c.getBlue() };
}

// Installs the look-and-feel like a processor does, and leaves the built-in colours behind (a window
// of ours opening sets them).
struct InstalledLook
{
    // The body runs while host is still alive, since members go after it. The built-in colours are
    // therefore installed and set once more before this host is released, and a later test that
    // reads the globals finds them.
    ~InstalledLook()
    {
        host.install (1.4f, 0xFF303848);
        LumorLookAndFeelHost::putOnDesktop();
    }
    LumorLookAndFeelHost host;
};

// The angle (clockwise from the top) of the white pointer of a rotary slider drawn into image.
float pointerAngle (const juce::Image& image)
{
    // Everything else is grey at most 0x66: weigh each pixel by how much brighter it is.
    double sx = 0.0, sy = 0.0, weights = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const double w = image.getPixelAt (x, y).getBrightness() - 0.5; w > 0.0)
            {
                sx += w * (x + 0.5);
                sy += w * (y + 0.5);
                weights += w;
            }
    // One pixel adds at most 0.5, so this asks for more than six bright ones. The check doesn't
    // stop the function: with no bright pixel 0 / 0 gives NaN, and the caller's EXPECT_NEAR fails
    // as well.
    EXPECT_GT (weights, 3.0) << "no pointer drawn";
    const double cx = image.getWidth() / 2.0, cy = image.getHeight() / 2.0;
    // Image rows grow downwards, hence cy minus y. With the horizontal difference first, zero is
    // straight up and a pointer to the right gives a positive angle.
    return (float) std::atan2 (sx / weights - cx, cy - sy / weights);
}
} // namespace

TEST (InterfaceColours, DerivedShades)
{
    struct Case
    {
        float contrast;
        juce::uint32 main;
        std::array<int, 3> darker, darkest, lighter, lightest, complement;
        juce::uint32 text;
    };
    // The expected values divide by the contrast once and twice, or multiply by it, and cut off
    // fractions: 48 / 1.4 is 34, 48 / 1.96 is 24, 48 * 1.4 is 67, 48 * 1.96 is 94. The complement
    // is that of lighter, each channel being highest plus lowest minus itself: { 67, 78, 100 }
    // gives { 100, 89, 67 }.
    const Case cases[] = {
        // The built-in colours.
        { 1.4f, 0xFF303848, { 34, 40, 51 }, { 24, 28, 36 }, { 67, 78, 100 }, { 94, 109, 141 }, { 100, 89, 67 }, 0xFFFFFFFF },
        // Contrast 1: the base four times; its complement turns the hue.
        { 1.0f, 0xFF303848, { 48, 56, 72 }, { 48, 56, 72 }, { 48, 56, 72 }, { 48, 56, 72 }, { 72, 64, 48 }, 0xFFFFFFFF },
        // A grey is its own complement.
        { 1.4f, 0xFF404040, { 45, 45, 45 }, { 32, 32, 32 }, { 89, 89, 89 }, { 125, 125, 125 }, { 89, 89, 89 }, 0xFFFFFFFF },
        // Channels over 255 stay 255; a light base takes black text. The alpha of the base plays no part.
        { 1.4f, 0x10C8A0F0, { 142, 114, 171 }, { 102, 81, 122 }, { 255, 224, 255 }, { 255, 255, 255 }, { 224, 255, 224 }, 0xFF000000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((int) c.main).toStdString() + " x" + std::to_string (c.contrast));
        const auto d = InterfaceColours::derive (c.contrast, c.main);
        EXPECT_EQ (rgb (d.darker), c.darker);
        EXPECT_EQ (rgb (d.darkest), c.darkest);
        EXPECT_EQ (rgb (d.lighter), c.lighter);
        EXPECT_EQ (rgb (d.lightest), c.lightest);
        EXPECT_EQ (rgb (d.complement), c.complement);
        for (auto shade : { d.darker, d.darkest, d.lighter, d.lightest, d.complement })
            EXPECT_EQ (shade.getAlpha(), 0xFF);
        EXPECT_EQ (d.text.getARGB(), c.text);
        // The exclusive or flips the colour channels and leaves alpha alone: white text expects
        // opaque black, 0xFF000000.
        EXPECT_EQ (d.textInv.getARGB(), c.text ^ 0x00FFFFFF);
    }
}

TEST (InterfaceColours, GlobalsStartWithTheBuiltInShades)
{
    // The globals are shared by the tests of one process, so a test that sets other shades has to
    // restore these, as InstalledLook does.
    EXPECT_EQ (rgb (darkerColour), (std::array<int, 3> { 34, 40, 51 }));
    EXPECT_EQ (rgb (complementColour), (std::array<int, 3> { 100, 89, 67 }));
    EXPECT_EQ (textColour.getARGB(), 0xFFFFFFFFu);
}

TEST (LumorLookAndFeelHost, OneObjectStaysInstalledWhileAnyInstallerLives)
{
    const int before = LumorLookAndFeel::liveCount();
    {
        InstalledLook first;
        first.host.install (1.4f, 0xFF303848);
        {
            LumorLookAndFeelHost second;
            second.install (1.2f, 0xFF205080);
            // An instance's start only notes its colours; a window of ours opening sets them.
            EXPECT_EQ (LumorLookAndFeel::liveCount(), before);
            EXPECT_EQ (LumorLookAndFeelHost::installed(), nullptr);
            LumorLookAndFeelHost::putOnDesktop();
            EXPECT_EQ (LumorLookAndFeel::liveCount(), before + 1);
            EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), LumorLookAndFeelHost::installed());
            // The later install wins: 0x20, 0x50 and 0x80 are 32, 80 and 128, and times 1.2 they
            // give 38, 96 and 153 with fractions cut off.
            EXPECT_EQ (rgb (lighterColour), (std::array<int, 3> { 38, 96, 153 }));
            EXPECT_EQ (LumorLookAndFeelHost::installed()->findColour (juce::ComboBox::backgroundColourId), darkerColour);
        }
        // The second installer went; the first still uses the object.
        EXPECT_EQ (LumorLookAndFeel::liveCount(), before + 1);
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), LumorLookAndFeelHost::installed());
    }
    // InstalledLook's destructor has installed once more before its host went, so this also shows
    // that a repeated install leaves no object behind.
    EXPECT_EQ (LumorLookAndFeel::liveCount(), before);
    EXPECT_EQ (LumorLookAndFeelHost::installed(), nullptr);
    EXPECT_EQ (dynamic_cast<LumorLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST (LumorLookAndFeel, FontsAreArialThroughItsInstalledCounterpart)
{
    // A name with a counterpart is replaced; one without, such as Courier, comes back unchanged.
    EXPECT_EQ (installedTypefaceName ("Arial"), "Liberation Sans");
    EXPECT_EQ (installedTypefaceName ("Courier"), "Courier");
    EXPECT_TRUE (juce::Font::findAllTypefaceNames().contains ("Liberation Sans")) << "fonts-liberation2 missing";

    LumorLookAndFeel look (InterfaceColours::derive (1.4f, 0xFF303848));
    EXPECT_EQ (look.getPopupMenuFont().getTypefaceName(), "Liberation Sans");
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 16.0f);
    EXPECT_FLOAT_EQ (look.getAlertWindowFont().getHeight(), 14.0f);
}

TEST (LumorLookAndFeel, RotaryPointerSpansTheSameAnglesWhateverTheSliderRange)
{
    LumorLookAndFeel look (InterfaceColours::derive (1.4f, 0xFF303848));
    struct Case
    {
        double lo, hi, value;
        float startAngle, endAngle;
        float expected;
    };
    // Expected angles are radians clockwise from the top. The value's share of the range is laid
    // over -2.6 to 2.6: 0 within -1 to 1 is one half, and -2.6 + 0.5 * 5.2 is 0. The slider's own
    // start and end angles vary and must not matter.
    const Case cases[] = {
        { 10.0, 20.0, 10.0, 0.0f, juce::MathConstants<float>::pi, -2.6f },
        { 10.0, 20.0, 20.0, 0.0f, juce::MathConstants<float>::pi, 2.6f },
        { -1.0, 1.0, 0.0, 1.0f, 2.0f, 0.0f },
        { 0.0, 100.0, 100.0, 3.5f, 9.0f, 2.6f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&look);
        slider.setRange (c.lo, c.hi);
        slider.setRotaryParameters (c.startAngle, c.endAngle, true);
        slider.setValue (c.value, juce::dontSendNotification);
        slider.setBounds (0, 0, 80, 80);
        EXPECT_NEAR (pointerAngle (snapshot (slider)), c.expected, 0.06f);
        slider.setLookAndFeel (nullptr);
    }
}

TEST (LumorLookAndFeel, RedBarBackgroundDrawsTheHueSpectrumWithoutValueBar)
{
    LumorLookAndFeel look (InterfaceColours::derive (1.4f, 0xFF303848));
    auto draw = [&look] (juce::Colour background)
    {
        juce::Slider slider (juce::Slider::LinearBar, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&look);
        slider.setColour (juce::Slider::backgroundColourId, background);
        slider.setRange (0.0, 1.0);
        // At 0.9 a value bar would reach to about x = 270 of 300 and cover all the points probed
        // below, so pure hues there show that none is drawn.
        slider.setValue (0.9, juce::dontSendNotification);
        slider.setBounds (0, 0, 300, 40);
        auto image = snapshot (slider);
        slider.setLookAndFeel (nullptr);
        return image;
    };

    const auto spectrum = draw (juce::Colour (0xFFFF0000));
    // The hue goes round once over the width: x = 100 of 300 is a third, which is green; 150 is
    // half, cyan; 200 is two thirds, blue.
    EXPECT_TRUE (near (spectrum.getPixelAt (100, 20), juce::Colour (0xFF00FF00), 8)) << describe (spectrum.getPixelAt (100, 20));
    EXPECT_TRUE (near (spectrum.getPixelAt (150, 20), juce::Colour (0xFF00FFFF), 8)) << describe (spectrum.getPixelAt (150, 20));
    EXPECT_TRUE (near (spectrum.getPixelAt (200, 20), juce::Colour (0xFF0000FF), 8)) << describe (spectrum.getPixelAt (200, 20));

    // Any other background: the value bar covers the bar up to the handle near 0.9.
    const auto plain = draw (juce::Colour (0xFFFFFF00));
    EXPECT_TRUE (near (plain.getPixelAt (100, 20), plain.getPixelAt (200, 20), 12));
    EXPECT_FALSE (near (plain.getPixelAt (100, 20), juce::Colour (0xFF00FF00), 60));
}
