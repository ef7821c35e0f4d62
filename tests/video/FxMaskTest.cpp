/*
 * Draws masks over a white 320 x 240 image and checks how much white is left at chosen pixels.
 * Each test sets a mask's properties first and then builds a MaskedWhite, whose constructor draws
 * the mask once. Later changes to the mask don't reach that image, so a new state needs a new
 * MaskedWhite.
 */
#include "tests/video/EffectFixtures.h"
#include "video/FxMask.h"

#include <gtest/gtest.h>

namespace
{
// How much of a white background a mask over the whole 320 x 240 lights image leaves: 1 white,
// 0 black.
struct MaskedWhite
{
    explicit MaskedWhite (FxMask& mask) : image (target (320, 240))
    {
        // The target starts transparent; filled with white, an untouched pixel has red 255 and
        // reads as level 1.
        image.clear (image.getBounds(), juce::Colours::white);
        // The full unit box makes the clip the whole image, so probe coordinates are plain image
        // pixels.
        mask.setPosition ({ 0.0f, 0.0f, 1.0f, 1.0f });
        drawInto (mask, image);
    }
    float level (int x, int y) const { return image.getPixelAt (x, y).getRed() / 255.0f; }
    juce::Image image;
};

struct Probe
{
    int x, y;
    float level;
};
} // namespace

TEST (FxMask, TypesSidesAndFades)
{
    EffectClock clock;
    struct Case
    {
        const char* what;
        // Size 0.5 makes a left band 160 pixels wide, half dark at x = 80 with blur 1, and a
        // circle of radius 100: x = 255 is inside, 265 outside. A frame of size 0.75 is 40 pixels
        // wide at the sides and 30 at top and bottom.
        float type, invert, size, blur;
        std::vector<Probe> probes;
    };
    // Half-diagonal of 320 x 240: 200 pixels from the centre (160, 120).
    const Case cases[] = {
        { "left band, fading to the middle", 1, 0, 0.5f, 1, { { 0, 120, 0.0f }, { 80, 120, 0.5f }, { 159, 5, 1.0f }, { 200, 120, 1 }, { 319, 239, 1 } } },
        { "right band", 1, 1, 0.5f, 1, { { 319, 120, 0.0f }, { 240, 120, 0.5f }, { 160, 120, 1 }, { 100, 120, 1 }, { 0, 0, 1 } } },
        { "bottom band", 2, 0, 0.5f, 1, { { 160, 239, 0.0f }, { 160, 180, 0.5f }, { 160, 100, 1 }, { 5, 5, 1 } } },
        { "top band", 2, 1, 0.5f, 1, { { 160, 0, 0.0f }, { 160, 60, 0.5f }, { 160, 140, 1 }, { 5, 235, 1 } } },
        { "sharp clear circle", 3, 0, 0.5f, 0, { { 160, 120, 1 }, { 255, 120, 1 }, { 160, 215, 1 }, { 265, 120, 0 }, { 0, 0, 0 }, { 319, 239, 0 } } },
        { "dark centre", 3, 1, 0.5f, 0, { { 160, 120, 0 }, { 255, 120, 0 }, { 265, 120, 1 }, { 0, 0, 1 }, { 319, 0, 1 } } },
        { "default frame", 0, 0, 0.75f, 1, { { 0, 120, 0 }, { 20, 120, 0.5f }, { 319, 120, 0 }, { 299, 120, 0.5f }, { 160, 0, 0 }, { 160, 15, 0.5f }, { 160, 239, 0 }, { 160, 224, 0.5f }, { 45, 120, 1 }, { 160, 35, 1 }, { 160, 120, 1 } } },
        { "blur 0 frame, solid to its inner edge", 0, 0, 0.75f, 0, { { 38, 120, 0 }, { 42, 120, 1 }, { 160, 28, 0 }, { 160, 32, 1 } } },
        { "between types", 1.5f, 0, 0.5f, 1, { { 0, 120, 1 }, { 319, 120, 1 }, { 160, 239, 1 }, { 0, 0, 1 } } },
        { "invert 0.5 as not inverted", 1, 0.5f, 0.5f, 1, { { 0, 120, 0 }, { 319, 120, 1 } } },
    };
    for (const auto& c : cases)
    {
        // A new mask for each case, so no value carries over from the one before.
        FxMask mask;
        mask.maskType->setValue (c.type);
        mask.maskInvert->setValue (c.invert);
        mask.dimension->setValue (c.size);
        mask.blur->setValue (c.blur);
        const MaskedWhite m (mask);
        // The tolerance of 0.03 is about five pixels of a 160 pixel fade.
        for (const auto& p : c.probes)
            EXPECT_NEAR (m.level (p.x, p.y), p.level, 0.03f) << c.what << " at " << p.x << "," << p.y;
    }
}

TEST (FxMask, DarknessFollowsTheMixAndIgnoresTheColour)
{
    EffectClock clock;
    FxMask mask;
    mask.maskType->setValue (1);
    mask.dimension->setValue (0.5f);
    mask.blur->setValue (0);
    mask.colour.setColour (juce::Colours::green, juce::Colours::yellow);
    mask.opacity->setValue (0.5f);
    const MaskedWhite half (mask);
    EXPECT_NEAR (half.level (40, 120), 0.5f, 0.01f);
    // A green tint would leave more green than red; equal channels show a neutral darkening.
    EXPECT_EQ (half.image.getPixelAt (40, 120).getRed(), half.image.getPixelAt (40, 120).getGreen());
    mask.muted = true;
    EXPECT_EQ (MaskedWhite (mask).level (40, 120), 1.0f);
}
