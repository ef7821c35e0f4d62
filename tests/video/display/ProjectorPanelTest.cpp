/*
 * Publishes one frame, red at its top left and white at its bottom right, and paints it with
 * paintProjection into a small image whose pixels are then compared. The cases change only the
 * universe's projected area and grand master, which reach the painter through the engine.
 */
#include "tests/video/EffectsRig.h"
#include "tests/video/ProjectorFixtures.h"
#include "video/FxFrames.h"
#include "video/VideoPanel.h"

#include <gtest/gtest.h>

#include <limits>

TEST (ProjectorPanel, ShowsTheProjectedAreaAtTheGrandMastersOpacity)
{
    EffectsRig rig;
    const auto video = quarteredVideo (80, 60);
    publishFrame (1, video);

    auto paint = [&] (SpaceFx* engine) {
        // Starts out transparent, so a pixel equal to opaque black shows that the painter filled
        // it.
        juce::Image panel (juce::Image::ARGB, 40, 30, true, juce::SoftwareImageType());
        juce::Graphics g (panel);
        paintProjection (g, panel.getBounds(), engine);
        return panel;
    };
    auto& u = *rig.universe;
    // Left, top, width and height as fractions of the image: lowerRight takes the 40 by 30 pixels
    // from (40, 30) of the 80 by 60 frame.
    const float whole[4] = { 0.0f, 0.0f, 1.0f, 1.0f }, lowerRight[4] = { 0.5f, 0.5f, 0.5f, 0.5f };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float huge[4] = { 0.0f, 0.0f, 1e30f, 1e30f }, beyond[4] = { 0.5f, 0.5f, 1.0f, 1.0f };
    const float noNumbers[4] = { nan, nan, nan, nan }, outside[4] = { 2.0f, 2.0f, 0.5f, 0.5f };
    struct Case
    {
        const char* what;
        const float* area;
        float grandMaster;
        juce::Colour topLeft, bottomRight;
    };
    const Case cases[] = {
        { "grand master 0", whole, 0.0f, juce::Colours::black, juce::Colours::black },
        { "the whole image", whole, 1.0f, juce::Colours::red, juce::Colours::white },
        { "its lower-right quarter", lowerRight, 1.0f, juce::Colours::white, juce::Colours::white },
        { "an area of 1e30 cut at the image", huge, 1.0f, juce::Colours::red, juce::Colours::white },
        { "an area reaching beyond the image cut there", beyond, 1.0f, juce::Colours::white, juce::Colours::white },
        { "an area of no numbers: nothing", noNumbers, 1.0f, juce::Colours::black, juce::Colours::black },
        { "an area outside the image: nothing", outside, 1.0f, juce::Colours::black, juce::Colours::black },
    };
    for (const auto& c : cases)
    {
        std::copy (c.area, c.area + 4, u.projectedArea);
        u.arrays->grandMaster = c.grandMaster;
        const auto panel = paint (&rig.engine);
        // This pixel and (36, 26) mirror each other, well away from the seams between quarters,
        // where scaling could blend colours.
        EXPECT_EQ (panel.getPixelAt (3, 3), c.topLeft) << c.what;
        EXPECT_EQ (panel.getPixelAt (36, 26), c.bottomRight) << c.what;
    }
    u.arrays->grandMaster = 0.5f;
    std::copy (whole, whole + 4, u.projectedArea);
    // Red 255 at half opacity over black gives 127.5, hence the tolerance.
    EXPECT_NEAR (paint (&rig.engine).getPixelAt (3, 3).getRed(), 128, 2);

    // The engine outlives its universe here; u must not be used from this point.
    rig.universe.reset();
    EXPECT_EQ (paint (&rig.engine).getPixelAt (3, 3), juce::Colours::black) << "no universe";
    clearFrames();
}
