/*
 * Draws single shapes into a small image through renderShape and checks which pixels are lit and
 * how the animation state moves on. Each pass advances spin and scroll by one step that depends on
 * the refresh rate, then the shape is drawn within its area, once or as several copies when it
 * scrolls. Flood shows how often and where a shape may draw, while FxRect and FxCircle show where
 * real shapes land.
 */
#include "tests/video/EffectFixtures.h"
#include "video/FxCircle.h"
#include "video/FxRect.h"

#include <gtest/gtest.h>

namespace
{
constexpr int passWidth = 100, passHeight = 80;

juce::Image pass (FxShape& s, int refresh = 20)
{
    // Starts out transparent, so in litAt any alpha above 0 means that the shape drew there.
    juce::Image image (juce::Image::ARGB, passWidth, passHeight, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    s.renderShape (g, false, (float) passWidth, (float) passHeight, refresh);
    return image;
}

bool litAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getAlpha() > 0;
}

// Fills whatever it may draw into, counting its draws.
struct Flood : FxShape
{
    // clone returns null, so a Flood can't be used where a copy of the shape is needed.
    Flood() : FxShape (fxShapeRect, "Flood", "Flood") {}
    std::unique_ptr<FxShape> clone() const override { return nullptr; }
    void drawShape (juce::Graphics& g, bool) override
    {
        ++draws;
        g.fillAll (juce::Colours::red);
    }
    int draws = 0;
};

std::unique_ptr<FxRect> rect (std::initializer_list<std::pair<const char*, double>> attributes)
{
    juce::XmlElement e ("FxRect");
    e.setAttribute ("x", 0);
    e.setAttribute ("y", 0);
    e.setAttribute ("w", 1);
    e.setAttribute ("h", 1);
    // Comes after the defaults, so a given x, y, w or h replaces the full area. w and h are the
    // area; width and height size the rectangle within it.
    for (auto& [name, value] : attributes)
        e.setAttribute (name, value);
    return std::make_unique<FxRect> (e);
}
} // namespace

TEST (RenderPass, RotationTurnsTheShapeAboutItsCentre)
{
    EffectClock clock;
    auto left = rect ({ { "width", 0.5 }, { "alignw", 0 } });
    auto image = pass (*left);
    EXPECT_TRUE (litAt (image, 25, 40));
    EXPECT_FALSE (litAt (image, 75, 40));

    // 0.5 is half a turn, which takes the left half about x = 50 to the right half.
    left->rotator.rotation->setValue (0.5f);
    image = pass (*left);
    EXPECT_FALSE (litAt (image, 25, 40));
    EXPECT_TRUE (litAt (image, 75, 40));
}

TEST (RenderPass, SpinAndScrollStepPerPassAtTheRefreshRate)
{
    EffectClock clock;
    struct Case
    {
        int refresh;
        float spin, angle, scroll, position;
    };
    // The steps go with the square of the value and keep its sign: spin 1 at 20 passes a second
    // gives 5 / 20 = 0.25 rad, and scroll 0.5 gives 0.25 x 2 / 20 = 0.025. Twice the rate halves
    // the step.
    const Case cases[] = {
        { 20, 1.0f, 0.25f, 1.0f, 0.1f },
        { 40, 1.0f, 0.125f, 1.0f, 0.05f },
        { 20, -1.0f, -0.25f, 0.5f, 0.025f },
    };
    for (const auto& c : cases)
    {
        Flood s;
        s.rotator.spin->setValue (c.spin);
        s.scroller.speedH->setValue (c.scroll);
        pass (s, c.refresh);
        EXPECT_NEAR (s.spinAngle, c.angle, 1e-6f) << c.refresh;
        EXPECT_NEAR (s.scrollH, c.position, 1e-6f) << c.refresh;
        EXPECT_EQ (s.scrollV, 0.0f);
    }
}

TEST (RenderPass, ScrollWrapsAndALandingOnAnEdgeStoresOne)
{
    EffectClock clock;
    Flood s;
    s.scroller.speedH->setValue (1.0f);
    s.scrollH = 0.9f;
    pass (s);
    // 0.9 + 0.1 lands on the edge and stays 1 instead of becoming 0; the next step reaches 1.1 and
    // wraps to 0.1.
    EXPECT_EQ (s.scrollH, 1.0f);
    pass (s);
    EXPECT_NEAR (s.scrollH, 0.1f, 1e-6f);

    s.scroller.reverseH->setValue (1.0f);
    // 0.05 - 0.1 = -0.05 wraps to 0.95.
    s.scrollH = 0.05f;
    pass (s);
    EXPECT_NEAR (s.scrollH, 0.95f, 1e-6f);
}

TEST (RenderPass, ScrolledContentReentersAtTheOppositeEdge)
{
    EffectClock clock;
    auto left = rect ({ { "width", 0.5 }, { "alignw", 0 } });
    left->scroller.speedH->setValue (1.0f);
    left->scrollH = 0.4f;   // one pass on: half the box
    // At 0.5 the pixels from x = 0 to 50 move to 50 to 100, so the light goes from 25 to 75.
    const auto image = pass (*left);
    EXPECT_FALSE (litAt (image, 25, 40));
    EXPECT_TRUE (litAt (image, 75, 40));
}

TEST (RenderPass, CopiesAndEmptyBoxes)
{
    EffectClock clock;
    struct Case
    {
        const char* what;
        juce::Rectangle<float> box;
        float speedH, speedV;
        int draws;
    };
    // Each direction that scrolls doubles the copies, so both give 4. A width of 0.009 is 0.9
    // pixels and truncates to 0, which draws nothing, as do negative and NaN widths; a huge box
    // must still draw its 4 copies.
    const Case cases[] = {
        { "still", { 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, 0.0f, 1 },
        { "horizontal scroll", { 0.0f, 0.0f, 1.0f, 1.0f }, 1.0f, 0.0f, 2 },
        { "vertical scroll", { 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, 0.5f, 2 },
        { "both scrolls", { 0.0f, 0.0f, 1.0f, 1.0f }, 1.0f, 1.0f, 4 },
        { "width truncating to 0", { 0.5f, 0.0f, 0.009f, 1.0f }, 0.0f, 0.0f, 0 },
        { "negative width", { 0.5f, 0.0f, -0.2f, 1.0f }, 0.0f, 0.0f, 0 },
        { "no number", { 0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f }, 0.0f, 0.0f, 0 },
        { "huge", { -1e30f, -1e30f, 1e31f, 1e31f }, 1.0f, 1.0f, 4 },
    };
    for (const auto& c : cases)
    {
        Flood s;
        s.setPosition (c.box);
        s.scroller.speedH->setValue (c.speedH);
        s.scroller.speedV->setValue (c.speedV);
        s.rotator.spin->setValue (0.5f);
        const auto image = pass (s);
        EXPECT_EQ (s.draws, c.draws) << c.what;
        EXPECT_NE (s.spinAngle, 0.0f) << c.what << ": animated even when nothing is drawn";
        if (c.draws == 0)
            EXPECT_FALSE (litAt (image, 50, 40)) << c.what;
    }
}

TEST (RenderPass, CircleSqueezeAndCut)
{
    EffectClock clock;
    FxCircle c;
    c.pixelBounds = { 0, 0, 200, 200 };
    // The shorter axis is 1 - 0.99 = 0.01 of the longer one; the sign chooses height or width.
    c.shape->setValue (0.99f);
    EXPECT_NEAR (c.ellipse().getHeight() * 100.0f, c.ellipse().getWidth(), 1e-2f);
    c.shape->setValue (-0.99f);
    EXPECT_NEAR (c.ellipse().getWidth() * 100.0f, c.ellipse().getHeight(), 1e-2f);

    // Size 2: twice the smaller side, cut at the shape's area.
    c.shape->setValue (0.0f);
    c.size->setValue (2.0f);
    // The area is x 25 to 75 and y 20 to 60. Twice its smaller side of 40 gives a circle of
    // diameter 80 about (50, 40), so (23, 40) and (50, 18) lie inside the circle but are cut off.
    c.setPosition ({ 0.25f, 0.25f, 0.5f, 0.5f });
    const auto image = pass (c);
    EXPECT_TRUE (litAt (image, 26, 40));
    EXPECT_FALSE (litAt (image, 23, 40));
    EXPECT_FALSE (litAt (image, 50, 18));
}

TEST (RenderPass, RectangleSizesAndAlignments)
{
    EffectClock clock;
    struct Case
    {
        double width, height, alignw, alignh;
        // A negative dark.x means that no dark point is checked.
        juce::Point<int> lit, dark;
    };
    const Case cases[] = {
        { 1, 1, 1, 1, { 1, 1 }, { -1, -1 } },      // a new rectangle fills its area
        { 0.5, 1, 0, 1, { 25, 40 }, { 75, 40 } },  // left half
        { 0.5, 1, 1, 1, { 50, 40 }, { 10, 40 } },  // middle
        { 0.5, 1, 2, 1, { 75, 40 }, { 25, 40 } },  // right half
        { 1, 0.5, 1, 0, { 50, 60 }, { 50, 20 } },  // bottom: the larger y
        { 1, 0.5, 1, 2, { 50, 20 }, { 50, 60 } },  // top
        { 1, 0.5, 1, 1, { 50, 40 }, { 50, 5 } },   // middle
    };
    for (const auto& c : cases)
    {
        // Width 0.5 with alignw 1 covers x 25 to 75, so 50 is lit and 10 is dark; alignw 0 and 2
        // move it to the left and right edge.
        auto r = rect ({ { "width", c.width }, { "height", c.height }, { "alignw", c.alignw }, { "alignh", c.alignh } });
        const auto image = pass (*r);
        EXPECT_TRUE (litAt (image, c.lit.x, c.lit.y)) << c.width << " " << c.height << " " << c.alignw << " " << c.alignh;
        if (c.dark.x >= 0)
            EXPECT_FALSE (litAt (image, c.dark.x, c.dark.y)) << c.width << " " << c.height << " " << c.alignw << " " << c.alignh;
    }

    // Width 4 reaches beyond the area; the pass cuts it there.
    auto wide = rect ({ { "width", 4.0 } });
    // The area is x 25 to 75; the rectangle would be 4 x 50 = 200 pixels wide, so 20 and 80 are
    // dark only because of the cut.
    wide->setPosition ({ 0.25f, 0.0f, 0.5f, 1.0f });
    const auto image = pass (*wide);
    EXPECT_TRUE (litAt (image, 30, 40));
    EXPECT_FALSE (litAt (image, 20, 40));
    EXPECT_FALSE (litAt (image, 80, 40));
}
