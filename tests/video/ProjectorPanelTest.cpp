/*
 * Publishes a video frame of four coloured quarters, lets paintProjection draw it into a small
 * panel and compares pixels near two corners. The universe supplies both inputs: projectedArea
 * picks the part of the frame that fills the panel, and the grand master sets its opacity over
 * black. The frame is shared beyond the test, so clearFrames drops it at the end.
 */
#include "tests/video/EffectsRig.h"
#include "video/FxFrames.h"
#include "video/VideoPanel.h"

#include <gtest/gtest.h>

TEST (ProjectorPanel, ShowsTheProjectedAreaAtTheGrandMastersOpacity)
{
    EffectsRig rig;
    // A video image of four quarters: red, green / blue, white.
    juce::Image video (juce::Image::ARGB, 80, 60, true, juce::SoftwareImageType());
    {
        // The inner block ends the Graphics before the image is published, so its drawing is
        // finished by then.
        juce::Graphics g (video);
        const juce::Colour quarters[] = { juce::Colours::red, juce::Colour (0xff00ff00u), juce::Colours::blue, juce::Colours::white };
        for (int k = 0; k < 4; ++k)
        {
            g.setColour (quarters[k]);
            g.fillRect ((k % 2) * 40, (k / 2) * 30, 40, 30);
        }
    }
    publishFrame (1, video);

    auto paint = [&] (SpaceFx* engine) {
        juce::Image panel (juce::Image::ARGB, 40, 30, true, juce::SoftwareImageType());
        juce::Graphics g (panel);
        paintProjection (g, panel.getBounds(), engine);
        return panel;
    };
    auto& u = *rig.universe;
    const float whole[4] = { 0.0f, 0.0f, 1.0f, 1.0f }, lowerRight[4] = { 0.5f, 0.5f, 0.5f, 0.5f };
    struct Case
    {
        const char* what;
        const float* area;
        float grandMaster;
        juce::Colour topLeft, bottomRight;
    };
    // The whole image shrinks by half, so panel pixel (3, 3) shows the red quarter and (36, 26)
    // the white one. The lower-right area is white throughout.
    const Case cases[] = {
        { "grand master 0", whole, 0.0f, juce::Colours::black, juce::Colours::black },
        { "the whole image", whole, 1.0f, juce::Colours::red, juce::Colours::white },
        { "its lower-right quarter", lowerRight, 1.0f, juce::Colours::white, juce::Colours::white },
    };
    for (const auto& c : cases)
    {
        std::copy (c.area, c.area + 4, u.projectedArea);
        u.arrays->grandMaster = c.grandMaster;
        const auto panel = paint (&rig.engine);
        EXPECT_EQ (panel.getPixelAt (3, 3), c.topLeft) << c.what;
        EXPECT_EQ (panel.getPixelAt (36, 26), c.bottomRight) << c.what;
    }
    u.arrays->grandMaster = 0.5f;
    std::copy (whole, whole + 4, u.projectedArea);
    // Half of 255 is about 128, which reads back only if opaque black lies beneath.
    EXPECT_NEAR (paint (&rig.engine).getPixelAt (3, 3).getRed(), 128, 2);

    rig.universe.reset();
    EXPECT_EQ (paint (&rig.engine).getPixelAt (3, 3), juce::Colours::black) << "no universe";
    clearFrames();
}
