/*
 * Checks how a picture's file name becomes a resource name and a frame count, and how PluginImages
 * cuts the loaded picture into frames. Most pictures are put into ScopedResources by the tests,
 * with every column in its own colour, so a pixel tells which source column it came from. Images
 * of one name share their frames; the lookup counts show when a picture was fetched again.
 */
#include "gui/PluginImage.h"
#include "support/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

using namespace gui_test;

namespace
{
// Column x of the picture in a colour of its own: red x & 255, green x >> 8.
juce::Colour columnColour (int x)
{
    // Red alone repeats after 256 columns, and one strip is 760 wide. Column 749 is 2 * 256 + 237,
    // so it gets red 237 and green 2.
    return juce::Colour ((juce::uint8) (x & 255), (juce::uint8) (x >> 8), (juce::uint8) 0x40, (juce::uint8) 0xFF);
}
} // namespace

TEST (PluginImageNames, ResourceNamesAndFrameCounts)
{
    struct Case
    {
        const char* file;
        const char* resource;
        int frames;
    };
    // The folder goes with either kind of slash, hyphens vanish and inner dots turn into
    // underscores. The count is read from the three characters before the extension: 075 gives 75,
    // and -12 keeps its sign.
    const Case cases[] = {
        { "knob-075.png", "knob075_png", 75 },
        { "folder\\slider-091.png", "slider091_png", 91 },
        { "a\\b/c.d-002.png", "c_d002_png", 2 },
        { "lamp-001.png", "lamp001_png", 1 },
        { "bg.png", "bg_png", 1 },        // shorter than 7 characters
        { "logo.png", "logo_png", 1 },    // no digits before the extension
        { "x-000.png", "x000_png", 0 },   // cut as one frame
        { "neg-12.png", "neg12_png", -12 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        EXPECT_EQ (PluginImage::resourceName (c.file), c.resource);
        EXPECT_EQ (PluginImage::frameCountOf (c.file), c.frames);
    }
}

TEST (PluginImage, FilmStripIsCutOnceAndShared)
{
    ScopedResources resources;
    resources->putImage ("knob075_png", columns (760, 40, columnColour));

    // 760 / 75 is cut down to 10 whole columns a frame, so frame 3 starts at column 30.
    PluginImages first ("knob-075.png");
    ASSERT_TRUE (first.loaded);
    ASSERT_EQ (first.frames->size(), 75u);
    EXPECT_EQ (first.frameWidth, 10.0);
    EXPECT_EQ (first.frameHeight, 40.0);
    const auto& frame3 = (*first.frames)[3];
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ (frame3.getPixelAt (x, 20), columnColour (30 + x)) << x;
    // The last frame ends at column 749: columns 750 to 759 belong to no frame.
    EXPECT_EQ (first.frames->back().getPixelAt (9, 0), columnColour (749));

    PluginImages second ("knob-075.png");
    EXPECT_EQ (second.frames, first.frames);
    EXPECT_TRUE (second.loaded);
    EXPECT_EQ (resources->lookups["knob075_png"], 1) << "the second image decodes nothing";
}

TEST (PluginImage, PicturesThatAreOneFrame)
{
    ScopedResources resources;
    // The last name asks for 50 frames from 20 columns, less than one column each, so the picture
    // stays whole, as it does for a count of 0.
    const char* files[] = { "bg.png", "logo.png", "x-000.png", "narrow-050.png" };
    for (auto* file : files)
        resources->putImage (PluginImage::resourceName (file), columns (20, 7, columnColour));
    for (auto* file : files)
    {
        SCOPED_TRACE (file);
        PluginImages image (file);
        ASSERT_TRUE (image.loaded);
        ASSERT_EQ (image.frames->size(), 1u);
        EXPECT_EQ (image.frameWidth, 20.0);
        EXPECT_EQ (image.frameHeight, 7.0);
        EXPECT_EQ (image.frames->front().getPixelAt (19, 3), columnColour (19));
    }
}

TEST (PluginImage, FailedLoadsLeaveNoFramesAndAreTriedAgain)
{
    ScopedResources resources;
    resources->put ("notapicture_png", "plain text, not a picture");
    const auto png = pngBytes (columns (30, 30, columnColour));
    // Half the bytes keep the PNG's start but lose its end, so the data passes for a picture until
    // it is decoded.
    resources->put ("cut_png", std::string ((const char*) png.getData(), png.getSize() / 2));

    for (auto* file : { "later.png", "notapicture.png", "cut.png" })
    {
        SCOPED_TRACE (file);
        PluginImages image (file);
        EXPECT_FALSE (image.loaded);
        EXPECT_TRUE (image.frames->empty());
        EXPECT_EQ (image.frameWidth, 0.0);
        EXPECT_EQ (image.frameHeight, 0.0);
        EXPECT_EQ (image.text, "No text available");
    }

    resources->putImage ("later_png", columns (12, 5, columnColour));
    PluginImages present ("later.png");
    EXPECT_TRUE (present.loaded);
    EXPECT_EQ (present.frameWidth, 12.0);
    // One failed lookup and one that succeeds: a failure is not remembered, so a resource that
    // turns up later still loads.
    EXPECT_EQ (resources->lookups["later_png"], 2);
}

TEST (PluginImage, EmbeddedStatusLamps)
{
    // The test puts in no resources: the lamps have to load without any.
    PluginImages unlit ("statuslamp_off.png");
    PluginImages lit ("statuslamp_on.png");
    for (auto* lamp : { &unlit, &lit })
    {
        ASSERT_TRUE (lamp->loaded);
        EXPECT_EQ (lamp->frames->size(), 1u);
        EXPECT_EQ (lamp->frameWidth, 21.0);
        EXPECT_EQ (lamp->frameHeight, 23.0);
    }
    // The lit lamp is the brighter one at its centre.
    const auto off = unlit.frames->front().getPixelAt (10, 11), on = lit.frames->front().getPixelAt (10, 11);
    EXPECT_GT (on.getBrightness(), off.getBrightness() + 0.3f);
    EXPECT_EQ (unlit.frames->front().getPixelAt (0, 0).getAlpha(), 0) << "a round lamp leaves its corners clear";
}
