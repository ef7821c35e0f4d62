#include "tests/video/EffectFixtures.h"
#include "video/FxFonts.h"
#include "video/FxLocks.h"
#include "video/FxSceneFormat.h"
#include "video/FxText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// A text shape filling the middle of a 320 x 240 lights image: the area 32, 24, 256 x 192.
juce::Rectangle<int> textInk (FxText& t, int threshold = 64)
{
    return inkBounds (drawn (t, 320, 240), threshold);
}

// The line's box is centred; glyphs sit on its baseline, so the ink's middle may lie a little
// above or below the box's by a share of the font height.
void expectCentredIn (juce::Rectangle<int> ink, juce::Rectangle<int> area, float fontHeight)
{
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_TRUE (area.contains (ink)) << ink.toString();
    EXPECT_NEAR (ink.getCentreX(), area.getCentreX(), 3) << ink.toString();
    EXPECT_NEAR (ink.getCentreY(), area.getCentreY(), std::max (3.0f, 0.04f * fontHeight)) << ink.toString();
}
} // namespace

TEST (FxText, InkFillsItsBoxCentred)
{
    EffectClock clock;
    FxText text;
    EXPECT_EQ (text.getText(), "The text...");
    const juce::Rectangle<int> area (32, 24, 256, 192);
    const auto full = textInk (text);
    expectCentredIn (full, area, 192);
    // The line is squeezed to fit the box and stands as tall as the font allows.
    EXPECT_GT (full.getWidth(), 200);
    EXPECT_GT (full.getHeight(), 100);
    const auto image = drawn (text, 320, 240);
    const auto solid = image.getPixelAt (full.getCentreX(), full.getY() + 5);
    EXPECT_TRUE (solid.getAlpha() == 0 || solid.withAlpha ((juce::uint8) 255) == juce::Colours::red) << solid.toString();

    text.height->setValue (0.5f);
    const auto half = textInk (text);
    expectCentredIn (half, area, 96);
    EXPECT_NEAR (half.getHeight(), full.getHeight() / 2.0, 3.0);

    // A long line in a box half as wide: squeezed into it, centred.
    text.height->setValue (1.0f);
    text.width->setValue (0.5f);
    text.setText ("A LINE FAR TOO LONG FOR THE BOX IT MUST FIT IN AND STILL ON ONE LINE");
    const auto narrow = textInk (text, 0);
    expectCentredIn (narrow, area, 192);
    EXPECT_TRUE (juce::Rectangle<int> (96, 24, 128, 192).contains (narrow)) << narrow.toString();
    EXPECT_GT (narrow.getWidth(), 100);
}

// Families the system lacks draw in installed faces; a heavy family ("Arial Black", the default)
// in a bold one, so text shapes keep their weight.
TEST (FxText, FamiliesDrawInInstalledFacesOfTheirWeight)
{
    const InstalledFace sans { "Liberation Sans", juce::Font::plain };
    EXPECT_EQ (installedFaceFor ("Liberation Sans"), sans);
    EXPECT_EQ (installedFaceFor ("Arial"), sans);
    EXPECT_EQ (installedFaceFor ("Arial Black"), (InstalledFace { "Liberation Sans", juce::Font::bold }));
    EXPECT_EQ (installedFaceFor ("No Such Family 9 Heavy").style, juce::Font::bold);
    EXPECT_EQ (installedFaceFor ("No Such Family 9").style, juce::Font::plain);

    // Drawn: the default font lays down far more ink than the regular face of the same family.
    EffectClock clock;
    auto inkOf = [] (FxText& t) {
        const auto image = drawn (t, 320, 240);
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
        return count;
    };
    FxText heavy, regular;
    regular.setFontName ("Liberation Sans");
    EXPECT_GT (inkOf (heavy), inkOf (regular) * 5 / 4);
}

TEST (FxText, DrawsNothingForAnEmptyTextAreaOrClip)
{
    EffectClock clock;
    FxText text;
    text.setText ("");
    EXPECT_TRUE (textInk (text, 0).isEmpty());
    text.setText ("Back");
    EXPECT_FALSE (textInk (text, 0).isEmpty());

    for (auto box : { juce::Rectangle<float> (0.5f, 0.5f, 0.0f, 0.3f), juce::Rectangle<float> (0.5f, 0.5f, 0.3f, 0.0f),
                      juce::Rectangle<float> (0.5f, 0.5f, -0.3f, 0.3f) })
    {
        text.setPosition (box);
        EXPECT_TRUE (textInk (text, 0).isEmpty()) << box.toString();
    }
    // A clip that misses the area.
    text.setPosition ({ 0.1f, 0.1f, 0.8f, 0.8f });
    auto image = target (320, 240);
    juce::Graphics g (image);
    g.reduceClipRegion (0, 0, 10, 10);
    text.pixelBounds = { 32, 24, 256, 192 };
    text.drawShape (g, false);
    EXPECT_TRUE (inkBounds (image).isEmpty());
}

TEST (FxText, FillFollowsTheAreaAndRedrawsOnChange)
{
    EffectClock clock;
    FxText text;
    text.setText ("WWWW");
    text.colour.setColour (juce::Colours::red, juce::Colours::blue);
    text.colour.repeat->setValue (3.0f);
    // The stripes start at the area's left edge wherever the area lies.
    text.setPosition ({ 0.0f, 0.25f, 0.5f, 0.5f });
    const auto left = drawn (text, 320, 240);
    text.setPosition ({ 0.375f, 0.25f, 0.5f, 0.5f });
    const auto shifted = drawn (text, 320, 240);
    ASSERT_FALSE (inkBounds (left).isEmpty());
    for (int y = 60; y < 180; y += 7)
        for (int x = 0; x < 160; x += 3)
            ASSERT_EQ (left.getPixelAt (x, y), shifted.getPixelAt (x + 120, y)) << x << "," << y;

    // A new colour, text or mix shows at the next draw; the video image keeps its own picture.
    text.colour.repeat->setValue (0.0f);
    text.colour.setColour (juce::Colours::blue, juce::Colours::blue);
    auto blue = drawn (text, 320, 240);
    const auto ink = inkBounds (blue, 254);
    ASSERT_FALSE (ink.isEmpty());
    const auto inkPixel = [&ink] (const juce::Image& i) {
        for (int y = ink.getY(); y < ink.getBottom(); ++y)
            for (int x = ink.getX(); x < ink.getRight(); ++x)
                if (i.getPixelAt (x, y).getAlpha() == 255)
                    return i.getPixelAt (x, y);
        return juce::Colour();
    };
    EXPECT_EQ (inkPixel (blue), juce::Colours::blue);
    EXPECT_FALSE (inkBounds (drawn (text, 800, 600, true)).isEmpty());
    text.opacity->setValue (0.5f);
    EXPECT_EQ (inkBounds (drawn (text, 320, 240), 128), juce::Rectangle<int>());
    text.setText ("");
    EXPECT_TRUE (inkBounds (drawn (text, 320, 240)).isEmpty());
}

TEST (FxText, FontWrittenOnlyOnceChosen)
{
    EffectClock clock;
    FxText text;
    text.setText ("Hello <&> \"world\"");
    auto written = text.toXml();
    EXPECT_FALSE (written->hasAttribute ("font"));
    EXPECT_EQ (written->getStringAttribute ("text"), "Hello <&> \"world\"");
    auto read = createShapeFromXml (*juce::parseXML (written->toString()));
    ASSERT_NE (read, nullptr);
    auto& copy = dynamic_cast<FxText&> (*read);
    EXPECT_EQ (copy.getFontName(), "Arial Black");
    EXPECT_EQ (copy.getText(), "Hello <&> \"world\"");

    text.setFontName ("Liberation Serif");
    written = text.toXml();
    EXPECT_EQ (written->getStringAttribute ("font"), "Liberation Serif");
    read = createShapeFromXml (*written);
    EXPECT_EQ (dynamic_cast<FxText&> (*read).getFontName(), "Liberation Serif");
    // An empty text or font in the file keeps the defaults.
    read = createShapeFromXml (*juce::parseXML (R"(<FxText text="" font=""/>)"));
    EXPECT_EQ (dynamic_cast<FxText&> (*read).getText(), "The text...");
    EXPECT_EQ (dynamic_cast<FxText&> (*read).getFontName(), "Arial Black");
    // A family that is not installed draws in a substitute.
    text.setFontName ("No Such Family 9");
    EXPECT_FALSE (textInk (text).isEmpty());
}

TEST (FxText, OddTextsDrawInsideTheArea)
{
    EffectClock clock;
    const char invalidUtf8[] = { 'a', (char) 0xC3, (char) 0x28, (char) 0xFF, 'z', 0 };
    const juce::String texts[] = { juce::String::repeatedString ("abc ", 25000), juce::String ("\x01\t\r\n\x1b[0m"),
                                   juce::String::fromUTF8 (invalidUtf8) };
    for (const auto& t : texts)
    {
        FxText text;
        text.setText (t);
        const auto ink = textInk (text, 0);
        EXPECT_TRUE (juce::Rectangle<int> (32, 24, 256, 192).contains (ink)) << ink.toString();
    }
}

TEST (FxText, TextChangesWhileTheRenderThreadDraws)
{
    EffectClock clock;
    FxText text;
    std::atomic<bool> done { false };
    std::thread render ([&] {
        auto image = target (64, 48);
        while (! done)
        {
            juce::Graphics g (image);
            const juce::ScopedLock sl (loadingCritSect);
            text.pixelBounds = { 0, 0, 64, 48 };
            text.drawShape (g, false);
        }
    });
    for (int i = 0; i < 300; ++i)
    {
        text.setText (juce::String (i) + " frames");
        text.setFontName (i % 2 == 0 ? "Liberation Sans" : "DejaVu Sans");
    }
    done = true;
    render.join();
    EXPECT_EQ (text.getText(), "299 frames");
}
