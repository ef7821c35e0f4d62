/*
 * Checks what FxDisplay paints over the stage plot and which frames it asks the renderer for. The
 * fixture puts known four-colour images into the global grabs, paints the display into an image
 * and reads single pixels back, while two flags answer its questions about the live view and the
 * projector. Timer ticks are called by hand, since repaints and frame requests are expected after
 * them. The mode, the grabs and the frame counters are globals that outlive a test, so changes to
 * them can reach the next one.
 */
#include "editor/EditorGlobals.h"
#include "editor/FxDisplay.h"
#include "support/gui/GuiTestSupport.h"
#include "tests/video/EffectsRig.h"
#include "video/FxFrames.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace
{
// Four quarters: red, green (top), blue, white (bottom).
juce::Image quarters (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    // Every channel is 0 or 255, so a colour can still be compared exactly after it was painted
    // with a low alpha. juce::Colours::green is the darker 0xff008000, hence the literal.
    const juce::Colour colours[] = { juce::Colours::red, juce::Colour (0xff00ff00), juce::Colours::blue, juce::Colours::white };
    for (int k = 0; k < 4; ++k)
    {
        g.setColour (colours[k]);
        g.fillRect ((k % 2) * w / 2, (k / 2) * h / 2, w / 2, h / 2);
    }
    return image;
}

struct Overlay : ::testing::Test
{
    Overlay()
    {
        display.setSize (640, 480);
        fxMode = false;
        setGrabs (quarters (320, 240), quarters (800, 600));
        rig.load (R"(<SpaceFx><FxRect name="A"/></SpaceFx>)", 0.0f);
    }
    ~Overlay() override
    {
        fxMode = false;
        clearFrames();
    }

    // Swaps both images under one hold of fxCritSect, so code that takes the same lock sees a
    // matching pair.
    static void setGrabs (const juce::Image& lights, const juce::Image& video)
    {
        const juce::ScopedLock sl (fxCritSect);
        fxImageGrab = lights;
        videoImageGrab = video;
    }

    // Takes fractions of the whole image, not pixels: x 0.25 of an 800 wide video is 200.
    void setArea (float x, float y, float w, float h)
    {
        auto* a = rig.universe->projectedArea;
        a[0] = x, a[1] = y, a[2] = w, a[3] = h;
    }

    juce::Image paint() { return gui_test::paintOnce (display); }

    // Samples every third pixel each way, so a painted patch of at least 3 by 3 pixels is found,
    // while a single stray pixel may not be.
    static bool blank (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); y += 3)
            for (int x = 0; x < image.getWidth(); x += 3)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;
        return true;
    }

    // The order of these members matters: the display points to the rig's engine and its lambdas
    // read both flags. Members are destroyed in reverse, so the display goes first.
    EffectsRig rig;
    bool liveView = false, projectorOpen = false;
    FxDisplay display { &rig.engine, { [this] { return liveView; }, [this] { return projectorOpen; } } };
};
} // namespace

TEST_F (Overlay, TheLightsImageCoversThePlot)
{
    // With no current shape, no outline or handle can cover the pixels read below.
    rig.engine.liveScene->currentIndex = -1;
    for (bool effectsTab : { false, true })
    {
        fxMode = effectsTab;
        const auto image = paint();
        // The lights are stronger on the Effects tab, about 70 percent of 255 against a quarter
        // elsewhere.
        const int alpha = effectsTab ? 178 : 64;
        const std::pair<juce::Point<int>, juce::Colour> corners[] = { { { 2, 2 }, juce::Colours::red },
                                                                      { { 637, 2 }, juce::Colour (0xff00ff00) },
                                                                      { { 2, 477 }, juce::Colours::blue },
                                                                      { { 637, 477 }, juce::Colours::white } };
        for (const auto& [at, colour] : corners)
        {
            const auto pixel = image.getPixelAt (at.x, at.y);
            EXPECT_NEAR (pixel.getAlpha(), alpha, 2) << at.toString();
            EXPECT_EQ (pixel.withAlpha ((juce::uint8) 255), colour) << at.toString();
        }
        // The quarters meet in the middle: the image is stretched over the whole plot.
        EXPECT_EQ (image.getPixelAt (318, 238).withAlpha ((juce::uint8) 255), juce::Colours::red);
        EXPECT_EQ (image.getPixelAt (322, 242).withAlpha ((juce::uint8) 255), juce::Colours::white);
    }
}

TEST_F (Overlay, AnEmptySceneDrawsNothingUnlessACrossfadeRuns)
{
    rig.load (R"(<SpaceFx/>)", 0.0f);
    EXPECT_TRUE (blank (paint()));
    // The scene is still empty here; the fading flag alone makes the overlay paint the grab.
    rig.engine.fading = true;
    EXPECT_FALSE (blank (paint()));
    rig.engine.fading = false;

    // No image at all: nothing, and no harm.
    rig.load (R"(<SpaceFx><FxRect/></SpaceFx>)", 0.0f);
    rig.engine.liveScene->currentIndex = -1;
    setGrabs ({}, {});
    EXPECT_TRUE (blank (paint()));
    liveView = true;
    setArea (0.25f, 0.25f, 0.5f, 0.5f);
    EXPECT_TRUE (blank (paint()));
}

TEST_F (Overlay, LiveViewShowsTheProjectedPartOfTheVideo)
{
    liveView = true;
    setArea (0.25f, 0.25f, 0.5f, 0.5f);
    const auto image = paint();
    // The area (200, 150, 400, 300) of the video into (160, 120, 320, 240), its quarters meeting at
    // the centre.
    EXPECT_EQ (image.getPixelAt (158, 200).getAlpha(), 0);
    // The four probes lie two pixels outside the target's edges, for example 482 = 160 + 320 + 2.
    EXPECT_EQ (image.getPixelAt (200, 118).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (482, 200).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (200, 362).getAlpha(), 0);
    EXPECT_NEAR (image.getPixelAt (162, 122).getAlpha(), 229, 2);
    EXPECT_EQ (image.getPixelAt (162, 122).withAlpha ((juce::uint8) 255), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (477, 357).withAlpha ((juce::uint8) 255), juce::Colours::white);

    // An open projector window silences the live view, although area and video are unchanged.
    projectorOpen = true;
    EXPECT_TRUE (blank (paint()));
}

TEST_F (Overlay, ProjectedAreasAreClippedToTheImage)
{
    struct Case
    {
        float area[4];
        juce::Rectangle<int> region;
    };
    const float nan = std::nanf ("");
    // Areas are cut to the image: -1 with width 1.5 ends at 0.5, giving 0 to 400 of 800. The huge
    // but finite 1e30 is cut the same way, and must be before any conversion to int, which it
    // would overflow. NaN and infinity give an empty region instead.
    const Case cases[] = {
        { { 0.25f, 0.25f, 0.5f, 0.5f }, { 200, 150, 400, 300 } },
        { { 0.5f, 0.5f, 1e30f, 1e30f }, { 400, 300, 400, 300 } },
        { { -1.0f, -1.0f, 1.5f, 3.0f }, { 0, 0, 400, 600 } },
        { { 0.5f, 0.5f, 0.0f, 0.5f }, {} },
        { { 1.5f, 0.0f, 1.0f, 1.0f }, {} },
        { { nan, 0.0f, 1.0f, 1.0f }, {} },
        { { 0.0f, 0.0f, INFINITY, 1.0f }, {} },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (FxDisplay::projectedRegion (c.area, { 800, 600 }), c.region) << c.area[0] << " " << c.area[2];
        liveView = true;
        setArea (c.area[0], c.area[1], c.area[2], c.area[3]);
        // Painting must agree with the computed region: something shows exactly when the region
        // isn't empty.
        EXPECT_EQ (blank (paint()), c.region.isEmpty()) << c.area[0] << " " << c.area[2];
    }
}

TEST_F (Overlay, TheEditedShapeIsMarked)
{
    // Without grabs, every pixel that isn't clear comes from the shape's marking.
    setGrabs ({}, {});
    fxMode = true;
    auto& scene = *rig.engine.liveScene;
    scene.currentIndex = 0;
    // On the 640 x 480 plot this is (64, 48, 512, 384), so the outline's right edge is read at 64
    // + 512 - 1 = 575.
    rig.engine.setPosition (0.1f, 0.1f, 0.8f, 0.8f);
    auto image = paint();
    const juce::Point<int> white[] = { { 65, 240 }, { 575, 240 }, { 300, 49 }, { 300, 431 },   // outline (64, 48, 512, 384)
                                       { 70, 59 },  { 75, 54 },   { 570, 59 },  { 70, 421 } }; // handle edges
    for (auto at : white)
        EXPECT_EQ (image.getPixelAt (at.x, at.y), juce::Colours::white) << at.toString();
    // Handles are hollow, so (70, 54) inside one stays clear. The other two points lie on or near
    // the diagonals, which only the marker has.
    for (auto at : { juce::Point<int> (70, 54), juce::Point<int> (198, 150), juce::Point<int> (320, 240) })
        EXPECT_EQ (image.getPixelAt (at.x, at.y).getAlpha(), 0) << at.toString();

    // The marker: diagonals at alpha 64 and its name.
    scene.currentIndex = 1;
    // Set again now that the marker is current, so that it takes the same rectangle as the shape
    // before.
    rig.engine.setPosition (0.1f, 0.1f, 0.8f, 0.8f);
    image = paint();
    EXPECT_EQ (image.getPixelAt (65, 240), juce::Colours::white);
    EXPECT_NEAR (image.getPixelAt (198, 150).getAlpha(), 64, 8);
    // Counts pixels around the centre (320, 240). The threshold of 100 lies well above a single
    // diagonal's 64, so the lines alone don't pass for text.
    int textPixels = 0;
    for (int y = 225; y < 255; ++y)
        for (int x = 250; x < 390; ++x)
            textPixels += image.getPixelAt (x, y).getAlpha() > 100 ? 1 : 0;
    EXPECT_GT (textPixels, 30);

    // None in the live view, none outside the Effects tab.
    liveView = true;
    setArea (0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE (blank (paint()));
    liveView = false;
    fxMode = false;
    EXPECT_TRUE (blank (paint()));
}

TEST_F (Overlay, RepaintsOnlyAfterANewFrame)
{
    // Ticks without a new frame ask for nothing; later, two ticks after one new frame ask once.
    for (int k = 0; k < 10; ++k)
        display.timerCallback();
    EXPECT_EQ (display.repaintsAsked, 0);
    ++fxImageCounter;
    display.timerCallback();
    display.timerCallback();
    EXPECT_EQ (display.repaintsAsked, 1);
    ++videoImageCounter;
    display.timerCallback();
    EXPECT_EQ (display.repaintsAsked, 2);

    const int saved = fxImageCounter.load();
    // A changed counter means a new frame, whether it went up or down. The wrap from INT_MAX to
    // INT_MIN counts too, which a greater-than test would miss; two changes take the total from 2
    // to 4.
    fxImageCounter = INT_MAX;
    display.timerCallback();
    fxImageCounter = INT_MIN; // wrapped
    display.timerCallback();
    EXPECT_EQ (display.repaintsAsked, 4);
    fxImageCounter = saved;
    // Clicks must pass through the overlay to whatever lies beneath it.
    bool self = true, children = true;
    display.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
}

// While the overlay shows, the renderer draws the image it shows: the lights image, or in the live
// view the video image unless the projector window wants it already; hidden or gone, it wants
// nothing drawn.
TEST_F (Overlay, WantsDrawnWhatItShowsWhileItShows)
{
    const auto wanted = [] { return std::pair<bool, bool> (fxFramesWanted (0), fxFramesWanted (1)); };
    display.timerCallback();
    EXPECT_EQ (wanted(), std::pair (false, false)) << "not on the screen";

    juce::Component window;
    // A JUCE component counts as showing only if it and its parents are visible and the top one is
    // on the desktop, so the display needs a real window here.
    window.setSize (640, 480);
    window.addAndMakeVisible (display);
    window.addToDesktop (0);
    window.setVisible (true);
    struct Case
    {
        bool liveView, projectorOpen, shown;
        std::pair<bool, bool> lightsAndVideo;
    };
    const Case cases[] = {
        { false, false, true, { true, false } },
        { true, false, true, { false, true } },
        { true, true, true, { false, false } },
        { false, true, true, { true, false } },
        { false, false, false, { false, false } },
        { true, false, false, { false, false } },
    };
    for (const auto& c : cases)
    {
        liveView = c.liveView;
        projectorOpen = c.projectorOpen;
        display.setVisible (c.shown);
        // The request is read only after a tick, so a change of flag or visibility has been taken
        // in.
        display.timerCallback();
        EXPECT_EQ (wanted(), c.lightsAndVideo) << c.liveView << c.projectorOpen << c.shown;
    }
    // The lights are wanted again first, so the next tick has a request to withdraw.
    display.setVisible (true);
    liveView = false;
    display.timerCallback();
    window.removeFromDesktop();
    display.timerCallback();
    EXPECT_EQ (wanted(), std::pair (false, false)) << "off the screen";

    window.addToDesktop (0);
    {
        // The fixture's display hasn't ticked since the window came back, so the video request is
        // the new overlay's alone.
        FxDisplay other { &rig.engine, { [] { return true; }, [] { return false; } } };
        window.addAndMakeVisible (other);
        other.timerCallback();
        EXPECT_EQ (wanted(), std::pair (false, true));
        window.removeChildComponent (&other);
    }
    // No tick has run since the overlay left the window, so its removal and destruction must have
    // withdrawn the request themselves.
    EXPECT_EQ (wanted(), std::pair (false, false)) << "an overlay deleted while it showed";
    window.removeFromDesktop();
}
