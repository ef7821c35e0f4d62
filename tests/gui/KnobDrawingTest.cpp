/*
 * Paints PluginKnobView in its drawing styles into images and checks single pixels, brightness
 * steps or whole pictures against expected colours. Views are built straight from a style, size
 * and value, with no controller around them. The enabled and selected flags are set on the shared
 * parameter and affect the views painted afterwards, so tests that reuse it put the flags back.
 * Further tests cover the cache that repaints are copied from, and drawing when there is no
 * parameter, list entry or usable graphic.
 */
#include "ControlFixtures.h"
#include "gui/LumorLookAndFeel.h"
#include "gui/PluginKnobView.h"
#include "gui/SliderPictures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace gui_test;

namespace
{
struct KnobDrawingTest : ControlsFixture, testing::Test
{
    // The fixture base is constructed before this member, so the host already exists when the
    // parameter is added.
    ADspParam* param = host->add ("Level");

    // Yellow has no blue in it, which pointer() relies on to tell the grey pointer from the rest
    // of the knob; pass another colour only to tests that do not measure the pointer.
    std::unique_ptr<PluginKnobView> view (VectorDrawStyle style, int w, int h, float value, ADspParam* p,
                                          juce::Colour colour = juce::Colours::yellow)
    {
        return std::make_unique<PluginKnobView> (nullptr, nullptr, p, juce::String(), 0, 0, value, style, w, h, 6, colour);
    }
};

// The view drawn over an opaque black background.
juce::Image onBlack (juce::Component& c)
{
    // With an opaque background, transparency shows up as lower brightness, so a half transparent
    // pointer can be measured by its blue channel.
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    c.paintEntireComponent (g, true);
    return image;
}

// Where the grey pointer of a yellow knob points (radians clockwise from the top), and how bright its
// blue channel gets: only the pointer has blue.
std::pair<float, int> pointer (const juce::Image& image)
{
    // The direction comes from the centre of gravity of the blue, weighted by its strength and
    // taken at pixel centres, hence the + 0.5. Passing x first and the upward distance second to
    // atan2 makes the top 0 and the right +pi/2. An image without blue gives 0 / 0, a NaN angle
    // that no EXPECT_NEAR accepts.
    double sx = 0.0, sy = 0.0, weights = 0.0;
    int maxBlue = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const int blue = image.getPixelAt (x, y).getBlue();
            maxBlue = std::max (maxBlue, blue);
            sx += blue * (x + 0.5);
            sy += blue * (y + 0.5);
            weights += blue;
        }
    const double cx = image.getWidth() / 2.0, cy = image.getHeight() / 2.0;
    return { (float) std::atan2 (sx / weights - cx, cy - sy / weights), maxBlue };
}
} // namespace

TEST_F (KnobDrawingTest, KnobPointerAndDimming)
{
    // The angle is (value - 0.5) * 5.2: the pointer sweeps 5.2 radians, and 0.5 points straight
    // up.
    for (auto [value, angle] : { std::pair { 0.0f, -2.6f }, { 0.5f, 0.0f }, { 1.0f, 2.6f } })
    {
        auto knob = view (drawKnob, 80, 80, value, param);
        const auto [a, blue] = pointer (onBlack (*knob));
        EXPECT_NEAR (a, angle, 0.05f) << value;
        EXPECT_GE (blue, 0xCE);
    }
    // A disabled parameter's knob draws its pointer at alpha 0x80; a knob without a parameter too.
    param->enabled = false;
    auto dimmed = view (drawKnob, 80, 80, 0.5f, param);
    // Over black, 208 * 128 / 255 leaves a blue of 104.
    EXPECT_NEAR (pointer (onBlack (*dimmed)).second, 0xD0 * 0x80 / 0xFF, 3);
    param->enabled = true;
    auto free = view (drawKnob, 80, 80, 0.5f, nullptr);
    EXPECT_NEAR (pointer (onBlack (*free)).second, 0xD0 * 0x80 / 0xFF, 3);
}

TEST_F (KnobDrawingTest, VerticalSliderThumbAndFill)
{
    auto slider = view (drawSlider, 34, 114, 0.5f, param);
    const auto image = paintOnce (*slider);
    // The four samples lie on the centre line x 17: the groove above the thumb, the thumb's first
    // rows, its inside, and the fill below it. At 0.5 the thumb sits around y 57, the middle of
    // 114.
    const auto groove = image.getPixelAt (17, 48), thumbTop = image.getPixelAt (17, 52), thumb = image.getPixelAt (17, 58),
               fill = image.getPixelAt (17, 90);
    EXPECT_TRUE (near (thumbTop, thumb, 3)) << "the thumb starts at y 52";
    EXPECT_FALSE (near (image.getPixelAt (17, 51), thumb, 20));
    EXPECT_GT (thumb.getBrightness(), fill.getBrightness() + 0.05f);
    EXPECT_GT (fill.getBrightness(), groove.getBrightness() + 0.05f) << "the fill runs from the thumb to the bottom";

    // Horizontal: the fill runs from the left end to the thumb.
    auto bar = view (drawBarH, 114, 34, 0.5f, param);
    const auto h = paintOnce (*bar);
    // The thumb is near x 57, so x 30 lies in the fill and x 90 in the empty groove.
    EXPECT_GT (h.getPixelAt (30, 17).getBrightness(), h.getPixelAt (90, 17).getBrightness() + 0.05f);
}

// Bar sliders are put together from pictures shared by every slider of a look and a band drawn
// around the thumb; the result matches the slider drawn whole, within a step or two of rounding.
TEST_F (KnobDrawingTest, BarSlidersMatchTheirWholeDrawing)
{
    struct Case
    {
        VectorDrawStyle style;
        int w, h;
    };
    // The sizes include a long slider, a tiny square one and a horizontal bar that is taller than
    // wide.
    const Case cases[] = { { drawSlider, 34, 600 }, { drawSlider, 34, 114 }, { drawBarV, 60, 90 },
                           { drawBarH, 114, 34 },   { drawBarH, 60, 90 },    { drawBarV, 16, 16 } };
    // The largest difference of one channel, premultiplied as stored.
    const auto largestStep = [] (const juce::Image& a, const juce::Image& b)
    {
        // The raw pixels are read as PixelARGB, so both images must be ARGB and the second at
        // least as large as the first. Premultiplied values keep faint pixels from exaggerating a
        // difference: at alpha 5, one stored step would become 51 once the alpha is divided out.
        const juce::Image::BitmapData da (a, 0, 0, a.getWidth(), a.getHeight()), db (b, 0, 0, b.getWidth(), b.getHeight());
        int worst = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = reinterpret_cast<const juce::PixelARGB*> (da.getPixelPointer (x, y))->getNativeARGB();
                const auto q = reinterpret_cast<const juce::PixelARGB*> (db.getPixelPointer (x, y))->getNativeARGB();
                for (int shift = 0; shift < 32; shift += 8)
                    worst = std::max (worst, std::abs ((int) ((p >> shift) & 0xFF) - (int) ((q >> shift) & 0xFF)));
            }
        return worst;
    };

    for (const auto& c : cases)
        for (auto [enabled, selected] : { std::pair { true, false }, { false, false }, { true, true } })
        {
            param->enabled = enabled;
            param->selected = selected;
            auto first = view (c.style, c.w, c.h, 0.0f, param), second = view (c.style, c.w, c.h, 0.0f, param);
            // The last value repeats an earlier one, so the sliders must also return correctly to
            // a picture they have shown before.
            for (float value : { 0.0f, 0.004f, 0.31f, 0.5f, 0.77f, 0.999f, 1.0f, 0.31f })
            {
                SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h) + " style " + juce::String (c.style)
                              + " value " + juce::String (value) + (enabled ? "" : " disabled")
                              + (selected ? " selected" : ""));
                // The direction follows the style, not the shape: a 60 x 90 drawBarH is still
                // horizontal. The value is no part of the look and is passed to the drawing
                // separately.
                const SliderLook look { c.w, c.h, c.style != drawBarH, ! enabled, selected,
                                        complementColour.getARGB(), darkerColour.getARGB() };
                juce::Image whole (juce::Image::ARGB, c.w, c.h, true);
                {
                    // The inner block ends the drawing context before the picture's pixels are
                    // read.
                    juce::Graphics g (whole);
                    drawSliderPicture (g, look, value);
                }
                // The second view at the same value takes the band the first one drew.
                for (auto* v : { first.get(), second.get() })
                {
                    v->setViewValue (value);
                    EXPECT_LE (largestStep (paintOnce (*v), whole), 2);
                }
            }
        }
    param->enabled = true;
    param->selected = false;
}

TEST_F (KnobDrawingTest, ButtonFaceFollowsTheValue)
{
    const juce::Colour colour (0xFF40A0E0);
    for (auto [value, base] : { std::pair { 0.0f, colour.darker (0.4f) }, { 0.5f, colour } })
    {
        auto button = view (drawButton, 60, 30, value, param, colour);
        button->caption = "Go";
        // The face is a vertical gradient from the base colour to a darker one. Row 3 has its
        // centre at 3.5 of 30 rows, about 12 percent of the way down.
        const auto expected = base.interpolatedWith (base.darker (0.4f), 3.5f / 30.0f);
        const auto seen = paintOnce (*button).getPixelAt (10, 3);
        EXPECT_TRUE (near (seen, expected, 3)) << value << ": " << describe (seen) << " for " << describe (expected);
    }
}

TEST_F (KnobDrawingTest, SwitchThumbSitsAtTheSelectedEntry)
{
    auto* list = host->addList ("Mode", { "a", "b", "c", "d" });
    list->setEnumVal (1, obsValueChanged);
    const int w = 100, h = 20;
    auto sw = view (drawButton, w, h, 0.0f, list, juce::Colours::yellow);
    const auto image = paintOnce (*sw);
    // The middle of the second of four entries is 1.5 / 4 = 0.375. Of the 80 px of travel that is
    // 30, plus a 1 px border gives 31. The thumb then covers x 31 to 48, so the samples at 32 and
    // 47 hit it while 29 and 51 miss it. The view's own value is 0, so the place comes from the
    // list.
    const int thumbX = (int) std::floor ((w - h) * 0.375) + 1;
    EXPECT_TRUE (near (image.getPixelAt (thumbX + 1, h / 2), juce::Colour (0xFFDDDDDD), 6)) << describe (image.getPixelAt (thumbX + 1, h / 2));
    EXPECT_FALSE (near (image.getPixelAt (thumbX - 2, h / 2), juce::Colour (0xFFDDDDDD), 30));
    EXPECT_TRUE (near (image.getPixelAt (thumbX + h - 4, h / 2), juce::Colour (0xFFDDDDDD), 6)) << "the thumb is h - 2 wide";
    EXPECT_FALSE (near (image.getPixelAt (thumbX + h, h / 2), juce::Colour (0xFFDDDDDD), 30));
}

TEST_F (KnobDrawingTest, DropDownShowsTheEntryUpToItsDetails)
{
    // The text is cut at the slash first, then at the last dot: "Strobe.png/fast" becomes
    // "Strobe.png" and then "Strobe".
    EXPECT_EQ (PluginKnobView::entryText ("Chase/slow"), "Chase");
    EXPECT_EQ (PluginKnobView::entryText ("Strobe.png/fast"), "Strobe");
    EXPECT_EQ (PluginKnobView::entryText ("a.b.c"), "a.b");
    EXPECT_EQ (PluginKnobView::entryText ("Plain"), "Plain");

    // A drop-down without entries, or not on a list, draws its box without text.
    auto* empty = host->addList ("Empty", {});
    for (ADspParam* p : { (ADspParam*) empty, param, (ADspParam*) nullptr })
    {
        auto box = view (drawDropDown, 80, 20, 0.0f, p);
        const auto image = paintOnce (*box);
        EXPECT_GT (image.getPixelAt (40, 10).getAlpha(), 0);
    }
}

TEST_F (KnobDrawingTest, GraphicKeepsItsAspectCentredAndRecoloured)
{
    ScopedResources resources;
    // The dot of the file name becomes an underscore in the resource name, so "bar.svg" is looked
    // up as "bar_svg".
    resources->put ("bar_svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="20" viewBox="0 0 10 20">
                                   <rect x="0" y="0" width="10" height="20" fill="#000000"/></svg>)");
    PluginKnobView graphic (nullptr, nullptr, nullptr, "bar.svg", 0, 0, 1.0f, drawGraphic, 40, 40, 6, juce::Colours::red);
    ASSERT_NE (graphic.graphic, nullptr);
    const auto image = paintOnce (graphic);
    // The picture's fill is black, so red here proves that the view's colour replaced it.
    EXPECT_EQ (image.getPixelAt (20, 20), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (11, 1), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (8, 20).getAlpha(), 0) << "a 10 x 20 graphic fills x 10 to 30 of 40";
    EXPECT_EQ (image.getPixelAt (32, 20).getAlpha(), 0);

    graphic.setViewValue (0.2f); // at or below 0.5 the graphic is drawn at opacity 0.6
    // 0.6 * 255 = 153.
    EXPECT_NEAR (paintOnce (graphic).getPixelAt (20, 20).getAlpha(), 153, 2);

    // A graphic that is missing or no picture draws nothing.
    resources->put ("junk_svg", "<svg");
    for (auto* file : { "missing.svg", "junk.svg" })
    {
        PluginKnobView none (nullptr, nullptr, nullptr, file, 0, 0, 1.0f, drawGraphic, 40, 40, 6, juce::Colours::red);
        EXPECT_EQ (paintOnce (none).getPixelAt (20, 20).getAlpha(), 0) << file;
    }
}

TEST_F (KnobDrawingTest, CacheRedrawsOnlyOnChange)
{
    // Each change is painted twice: the first paint must redraw the cache once and the second must
    // only copy it. The counts therefore go 1, 2, 3, 4 for the first paint, a new value, a new
    // size and a disabled parameter.
    for (auto style : { drawKnob, drawButton, drawSlider, drawBarH, drawBarV, drawDropDown })
    {
        SCOPED_TRACE (style);
        auto v = view (style, 60, 90, 0.3f, param);
        paintOnce (*v);
        EXPECT_EQ (v->cacheRedraws, 1);
        paintOnce (*v);
        EXPECT_EQ (v->cacheRedraws, 1) << "an unchanged repaint copies the cache";
        v->setViewValue (0.6f);
        paintOnce (*v);
        paintOnce (*v);
        EXPECT_EQ (v->cacheRedraws, 2);
        v->setSize (50, 80);
        paintOnce (*v);
        paintOnce (*v);
        EXPECT_EQ (v->cacheRedraws, 3);
        EXPECT_EQ (v->cache.getWidth(), 50);
        // No notification is sent, so the paint itself has to notice the changed flag.
        param->enabled = false;
        paintOnce (*v);
        paintOnce (*v);
        EXPECT_EQ (v->cacheRedraws, 4);
        // The next style's view must start with an enabled parameter, or its last step would
        // change nothing.
        param->enabled = true;
    }
}

TEST_F (KnobDrawingTest, UnknownStyleDrawsOnlyTheSelection)
{
    auto v = view ((VectorDrawStyle) 12, 30, 30, 0.5f, param);
    EXPECT_EQ (paintOnce (*v).getPixelAt (15, 15).getAlpha(), 0);
    // This is the view's own flag, not the parameter's. It draws a frame in the view's colour and
    // leaves the middle transparent.
    v->selected = true;
    const auto image = paintOnce (*v);
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::yellow);
    EXPECT_EQ (image.getPixelAt (15, 15).getAlpha(), 0);
}
