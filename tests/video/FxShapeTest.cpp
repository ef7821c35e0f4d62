/*
 * Checks what a shape puts on screen and how it follows its tree. Colours are stored as hue,
 * saturation and brightness properties, from which a gradient is built and painted; a circle is
 * drawn into an image and probed at single pixels just inside and outside its expected edge. The
 * last test goes the other way and edits the tree to see the box and name follow.
 */
#include "tests/video/EffectFixtures.h"
#include "video/FxCircle.h"

#include <gtest/gtest.h>


TEST (FxColour, SetColourStoresHueSaturationAndAlpha)
{
    EffectClock clock;
    FxColour c;
    struct Case
    {
        juce::Colour a, b;
        float hueA, saturationA, brightnessA, hueB, saturationB;
    };
    // Brightness holds the colour's alpha: the fully transparent green gives 0 although green
    // itself is at full brightness. For 0xff8888ff the hue is 240 / 360 = 2/3 and the saturation
    // (255 - 136) / 255 = 119/255.
    const Case cases[] = {
        { juce::Colours::red, juce::Colours::blue, 0.0f, 1.0f, 1.0f, 2.0f / 3.0f, 1.0f },
        { juce::Colour (0xff8888ffu), juce::Colour (0x80ffffffu), 2.0f / 3.0f, 119.0f / 255.0f, 1.0f, 0.0f, 0.0f },
        { juce::Colour (0x0000ff00u), juce::Colour (0xffff00ffu), 1.0f / 3.0f, 1.0f, 0.0f, 5.0f / 6.0f, 1.0f },
    };
    // One FxColour serves all cases, so each setColour call must replace everything the previous
    // one stored.
    for (const auto& k : cases)
    {
        c.setColour (k.a, k.b);
        EXPECT_FLOAT_EQ (c.hueA->getValueWithMods(), k.hueA);
        EXPECT_FLOAT_EQ (c.saturationA->getValueWithMods(), k.saturationA);
        EXPECT_FLOAT_EQ (c.brightnessA->getValueWithMods(), k.brightnessA);
        EXPECT_FLOAT_EQ (c.hueB->getValueWithMods(), k.hueB);
        EXPECT_FLOAT_EQ (c.saturationB->getValueWithMods(), k.saturationB);
    }
}

TEST (FxColour, GradientStripesDrawnIntoAnImage)
{
    EffectClock clock;
    // applyGradient only sets the fill; fillAll then paints the image with it.
    auto paint = [] (FxColour& c) {
        auto image = target (100, 100);
        juce::Graphics g (image);
        c.applyGradient (&g, 0, 0, 100, 100, 1.0f);
        g.fillAll();
        return image;
    };
    FxColour c;
    c.setColour (juce::Colours::red, juce::Colours::blue);
    // Repeat 0: colour A alone.
    EXPECT_EQ (c.gradient ({ 0, 0 }, { 100, 0 }, false, 1.0f).getNumColours(), 2);
    for (int x : { 0, 50, 99 })
        EXPECT_EQ (paint (c).getPixelAt (x, 50), juce::Colours::red) << x;

    // Repeat 2, blur 0: A at 0, B at 0.5, A at 1, each flat for 0.5 / 2.1 on both sides.
    c.repeat->setValue (2.0f);
    c.blur->setValue (0.0f);
    // Each of the three stripes has a start and an end stop. Since 0.5 / 2.1 is 0.238, A is flat
    // to 0.238, B from 0.262 to 0.738, and A again from 0.762.
    EXPECT_EQ (c.gradient ({ 0, 0 }, { 100, 0 }, false, 1.0f).getNumColours(), 6);
    const auto stripes = paint (c);
    for (int x : { 1, 20, 80, 98 })
        EXPECT_EQ (stripes.getPixelAt (x, 50), juce::Colours::red) << x;
    for (int x : { 28, 50, 72 })
        EXPECT_EQ (stripes.getPixelAt (x, 50), juce::Colours::blue) << x;
    // Pixel 25 lies in the narrow blend between 23.8 and 26.2, so it has to contain some of both
    // colours.
    const auto blend = stripes.getPixelAt (25, 50);
    EXPECT_TRUE (blend.getRed() > 60 && blend.getBlue() > 60) << blend.toString();
    EXPECT_EQ (stripes.getPixelAt (50, 0), stripes.getPixelAt (50, 99)); // style 0 runs left to right

    // Style 7 draws as style 0; style 1 runs top to bottom.
    c.style->setValue (7.0f);
    const auto seven = paint (c);
    for (int x = 0; x < 100; x += 3)
        ASSERT_EQ (seven.getPixelAt (x, 40), stripes.getPixelAt (x, 40)) << x;
    c.style->setValue (1.0f);
    EXPECT_EQ (paint (c).getPixelAt (50, 50), juce::Colours::blue);
    EXPECT_EQ (paint (c).getPixelAt (50, 5), juce::Colours::red);

    // Brightness B 0 makes colour B transparent and keeps its hue and saturation.
    c.style->setValue (0.0f);
    // The brightness property acts as alpha when painting, matching what setColour stores in it.
    c.brightnessB->setValue (0.0f);
    EXPECT_EQ (paint (c).getPixelAt (50, 50).getAlpha(), 0);
    EXPECT_FLOAT_EQ (c.hueB->getValueWithMods(), 2.0f / 3.0f);
}

TEST (FxCircle, DrawsItsEllipseInTheBox)
{
    EffectClock clock;
    FxCircle circle;
    EXPECT_EQ (circle.getPosition(), juce::Rectangle<float> (0.1f, 0.1f, 0.8f, 0.8f));
    // A new circle: a red disc of diameter 192 centred at (160, 120) in a 320 x 240 lights image.
    const auto disc = drawn (circle, 320, 240);
    EXPECT_EQ (disc.getPixelAt (160, 120), juce::Colours::red);
    for (auto [dx, dy] : { std::pair { 1, 0 }, std::pair { -1, 0 }, std::pair { 0, 1 }, std::pair { 0, -1 } })
    {
        EXPECT_TRUE (lit (disc, 160 + 94 * dx, 120 + 94 * dy)) << dx << "," << dy;
        EXPECT_FALSE (lit (disc, 160 + 100 * dx, 120 + 100 * dy)) << dx << "," << dy;
    }
    // 70 across and 70 down is 99 from the centre, just beyond the radius of 96.
    EXPECT_FALSE (lit (disc, 160 + 70, 120 + 70)); // outside the disc, inside its box

    struct Case
    {
        float shape;
        float width, height;
    };
    // A positive shape flattens the height by that fraction and a negative one narrows the width:
    // 0.5 leaves 50 of 100, and 0.99 leaves 1. The centre stays put.
    for (const auto& c : { Case { 0.5f, 100, 50 }, Case { -0.5f, 50, 100 }, Case { 0.99f, 100, 1 } })
    {
        circle.shape->setValue (c.shape);
        // ellipse() is called without drawing, so the pixel area it works from is set by hand.
        circle.pixelBounds = { 0, 0, 100, 100 };
        const auto e = circle.ellipse();
        EXPECT_NEAR (e.getWidth(), c.width, 1e-3f) << c.shape;
        EXPECT_NEAR (e.getHeight(), c.height, 1e-3f) << c.shape;
        EXPECT_NEAR (e.getCentreY(), 50.0f, 1e-3f);
        EXPECT_NEAR (e.getCentreX(), 50.0f, 1e-3f);
    }
}

TEST (FxCircle, MixPropertiesAndMutingKeepItOut)
{
    EffectClock clock;
    // The centre pixel stands for the whole shape, since the disc covers it whenever it is drawn.
    auto anyInk = [] (const juce::Image& image) { return lit (image, 160, 120); };
    FxCircle circle;
    EXPECT_TRUE (anyInk (drawn (circle, 320, 240, true)));
    // The video property works as a switch here: 0.99 is already off. It affects only the video
    // image, so the lights image still shows the circle.
    circle.video->setValue (0.99f);
    EXPECT_FALSE (anyInk (drawn (circle, 320, 240, true)));
    EXPECT_TRUE (anyInk (drawn (circle, 320, 240, false)));
    circle.lights->setValue (0.0f);
    EXPECT_FALSE (anyInk (drawn (circle, 320, 240, false)));
    circle.lights->setValue (1.0f);
    circle.muted = true;
    EXPECT_FALSE (anyInk (drawn (circle, 320, 240, false)));
    circle.muted = false;
    circle.opacity->setValue (0.5f);
    // Half of 255 is 127.5, so 1 is allowed for rounding.
    EXPECT_NEAR (drawn (circle, 320, 240).getPixelAt (160, 120).getAlpha(), 128, 1);
}

TEST (FxShape, BoxAndNameFollowTheTree)
{
    EffectClock clock;
    FxCircle circle;
    // Written as text, the way a loaded attribute arrives; the box must take up the number and
    // leave the other three sides alone.
    circle.tree.setProperty ("x", "0.25", nullptr);
    EXPECT_EQ (circle.getPosition(), juce::Rectangle<float> (0.25f, 0.1f, 0.8f, 0.8f));
    EXPECT_EQ (circle.name, "Circle");
    circle.setName ("Sun");
    EXPECT_EQ (circle.name, "Sun");
    // A change to an unrelated attribute must not disturb the box.
    circle.tree.setProperty ("opacity", 0.3, nullptr);
    EXPECT_EQ (circle.getPosition().getX(), 0.25f);
    // The modifiers' trees follow the shape's attributes, colour first.
    ASSERT_EQ (circle.tree.getNumChildren(), 4);
    const char* order[] = { "FxColour", "FxScroller", "FxRotator", "FxTrails" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (circle.tree.getChild (i).getType().toString(), order[i]);
}
