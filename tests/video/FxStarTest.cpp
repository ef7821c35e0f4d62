#include "tests/video/EffectFixtures.h"
#include "video/FxSceneFormat.h"
#include "video/FxStar.h"
#include "video/FxStarField.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A star filling a w x h lights image.
juce::Image starImage (FxStar& star, int w = 200, int h = 200)
{
    star.setPosition ({ 0.0f, 0.0f, 1.0f, 1.0f });
    return drawn (star, w, h);
}

// The pixel at angle degrees clockwise from straight up, at radius from (cx, cy).
bool litAt (const juce::Image& image, float cx, float cy, float degrees, float radius)
{
    const float a = juce::degreesToRadians (degrees);
    return lit (image, (int) std::lround (cx + radius * std::sin (a)), (int) std::lround (cy - radius * std::cos (a)));
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Pixels lit in a and dark in b.
int litOnlyIn (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y).getAlpha() > 128 && b.getPixelAt (x, y).getAlpha() == 0 ? 1 : 0;
    return n;
}

juce::Image copyOf (const juce::Image& i)
{
    return i.createCopy();
}
} // namespace

TEST (FxStar, PointsNotchesAndProportions)
{
    EffectClock clock;
    FxStar star;
    const auto five = starImage (star);
    EXPECT_TRUE (litAt (five, 100, 100, 0, 92));    // just below the top point
    EXPECT_FALSE (litAt (five, 100, 100, 36, 80));  // towards a notch, beyond it
    EXPECT_TRUE (litAt (five, 100, 100, 36, 45));
    EXPECT_TRUE (litAt (five, 100, 100, 72, 92));   // the next point
    EXPECT_EQ (five.getPixelAt (100, 100), juce::Colours::red);

    // 5.9 points draw 5.
    star.points->setValue (5.9f);
    EXPECT_TRUE (samePixels (starImage (star), five));

    // 2 points: a diamond, points up and down, notches left and right at half the radius.
    for (float n : { 2.0f, 1.0f, 2.9f })
    {
        star.points->setValue (n);
        const auto diamond = starImage (star);
        EXPECT_TRUE (litAt (diamond, 100, 100, 0, 92)) << n;
        EXPECT_TRUE (litAt (diamond, 100, 100, 180, 92)) << n;
        EXPECT_TRUE (litAt (diamond, 100, 100, 90, 45)) << n;
        EXPECT_FALSE (litAt (diamond, 100, 100, 90, 56)) << n;
        EXPECT_FALSE (litAt (diamond, 100, 100, 45, 50)) << n;
    }

    // Weight 1: a regular polygon of 10 corners.
    star.points->setValue (5.0f);
    star.weight->setValue (1.0f);
    const auto decagon = starImage (star);
    for (float corner : { 0.0f, 36.0f, 72.0f, 216.0f })
        EXPECT_TRUE (litAt (decagon, 100, 100, corner, 96)) << corner;
    EXPECT_TRUE (litAt (decagon, 100, 100, 18, 92));
    EXPECT_FALSE (litAt (decagon, 100, 100, 18, 98));

    // In a wide area the radius is half the height, centred.
    star.weight->setValue (0.5f);
    const auto wide = inkBounds (starImage (star, 400, 200));
    EXPECT_NEAR (wide.getCentreX(), 200, 2);
    EXPECT_NEAR (wide.getY(), 0, 1);
    EXPECT_NEAR (wide.getWidth(), 200 * std::sin (juce::degreesToRadians (72.0)), 2);
    EXPECT_NEAR (wide.getHeight(), 100 + 100 * std::cos (juce::degreesToRadians (36.0)), 2);
}

TEST (FxStar, MixEntersTwice)
{
    EffectClock clock;
    FxStar star;
    star.opacity->setValue (0.5f);
    EXPECT_NEAR (starImage (star).getPixelAt (100, 100).getAlpha(), 64, 2);
    star.opacity->setValue (0.0f);
    EXPECT_TRUE (inkBounds (starImage (star)).isEmpty());
}

TEST (FxStarField, NewFieldShowsWhiteStarsAndKeepsThem)
{
    EffectClock clock;
    FxStarField field;
    EXPECT_TRUE (field.tree.isEquivalentTo (field.clone()->tree));
    EXPECT_FLOAT_EQ (field.colour.hueB->getValueWithMods(), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ (field.colour.saturationB->getValueWithMods(), 119.0f / 255.0f);
    auto first = drawn (field, 320, 240);
    const auto picture = copyOf (field.starPicture());
    EXPECT_EQ (picture.getWidth(), 300);
    EXPECT_EQ (picture.getHeight(), 225);
    EXPECT_EQ (field.starPictureKey().count, 30);
    EXPECT_FLOAT_EQ (field.starPictureKey().size * 225.0f, 2.25f);
    int opaque = 0;
    for (int y = 0; y < 225; ++y)
        for (int x = 0; x < 300; ++x)
            if (picture.getPixelAt (x, y).getAlpha() == 255)
            {
                ++opaque;
                EXPECT_EQ (picture.getPixelAt (x, y), juce::Colours::white);
            }
    // Thirty stars of about two pixels at random places: some overlap or lie on the edge, so fewer
    // whole pixels than stars are opaque now and then (20 seen once).
    EXPECT_GE (opaque, 10);
    // Nothing changed: the same frame again.
    EXPECT_TRUE (samePixels (drawn (field, 320, 240), first));

    // An oscillator on the stripes alone keeps the picture.
    oscillatorClock.useSyncToClock = false;
    field.colour.repeat->setValue (20.0f);
    field.colour.repeat->setOscType (3);
    field.colour.repeat->setOscLevel (1.0f);
    const auto striped = drawn (field, 320, 240);
    EXPECT_FALSE (samePixels (striped, first));
    for (int frame = 0; frame < 10; ++frame)
    {
        const float before = field.colour.repeat->getValueWithMods();
        field.colour.repeat->tickMs (50.0f);
        ASSERT_NE (before, field.colour.repeat->getValueWithMods());
        ASSERT_TRUE (samePixels (drawn (field, 320, 240), striped)) << frame;
    }

    // One more star scatters all of them anew.
    const auto thirty = copyOf (field.starPicture());
    field.numStars->setValue (31.0f);
    drawn (field, 320, 240);
    EXPECT_EQ (field.starPictureKey().count, 31);
    EXPECT_GT (litOnlyIn (thirty, field.starPicture()), opaque / 2);
}

TEST (FxStarField, BoxPlacementAndEdges)
{
    EffectClock clock;
    FxStarField field;
    field.setPosition ({ 0.0f, 0.0f, 1.0f, 1.0f });
    field.width->setValue (0.5f);
    field.height->setValue (0.5f);
    field.numStars->setValue (3000.0f);
    const auto ink = inkBounds (drawn (field, 320, 240));
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (80, 60, 160, 120).contains (ink)) << ink.toString();
    EXPECT_GT (ink.getWidth(), 150);

    // The largest stars lie wholly inside the picture and reach its edges.
    field.starSize->setValue (0.05f);
    drawn (field, 320, 240);
    const auto stars = field.starBounds();
    EXPECT_TRUE (juce::Rectangle<float> (0, 0, 300, 225).contains (stars)) << stars.toString();
    EXPECT_LT (stars.getX(), 1.0f);
    EXPECT_GT (stars.getRight(), 299.0f);
    EXPECT_GT (stars.getBottom(), 224.0f);
}

TEST (FxStarField, CopyKeepsSettingsWithStarsOfItsOwn)
{
    EffectClock clock;
    FxStarField field;
    field.numStars->setValue (200.0f);
    field.starSize->setValue (0.02f);
    field.width->setOscType (2);
    drawn (field, 320, 240);
    auto copy = field.clone();
    EXPECT_TRUE (copy->tree.isEquivalentTo (field.tree));
    auto& copied = dynamic_cast<FxStarField&> (*copy);
    EXPECT_FALSE (copied.starPicture().isValid());
    drawn (copied, 320, 240);
    EXPECT_EQ (copied.starPictureKey(), field.starPictureKey());
    EXPECT_FALSE (samePixels (copied.starPicture(), field.starPicture()));
}

TEST (EffectSceneFormat, OutOfRangeStarsClamp)
{
    EffectClock clock;
    auto star = createShapeFromXml (*juce::parseXML (R"(<FxStar npoints="1e9" weight="nan"/>)"));
    ASSERT_NE (star, nullptr);
    EXPECT_EQ (dynamic_cast<FxStar&> (*star).points->getValueWithMods(), 20.0f);
    EXPECT_EQ (dynamic_cast<FxStar&> (*star).weight->getValueWithMods(), 0.5f);
    EXPECT_FALSE (inkBounds (drawn (*star, 64, 48)).isEmpty());

    auto field = createShapeFromXml (*juce::parseXML (R"(<FxStarField numStars="-5" starSize="NaN" width="nan"/>)"));
    ASSERT_NE (field, nullptr);
    drawn (*field, 64, 48);
    auto& f = dynamic_cast<FxStarField&> (*field);
    EXPECT_EQ (f.starPictureKey().count, 20);
    EXPECT_FLOAT_EQ (f.starPictureKey().size, 0.01f);
    EXPECT_EQ (f.width->getValueWithMods(), 1.0f);
}
