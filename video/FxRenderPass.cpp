#include "lighting/DmxUniverse.h"
#include "video/FxShape.h"

#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;

// A pixel coordinate from a float product, truncated toward zero; NaN gives 0 and anything beyond
// a million pixels its limit, so that a box read from a file cannot overflow the conversion.
int pixelOf (float v)
{
    if (! (v == v))
        return 0;
    return (int) std::clamp (v, -1.0e6f, 1.0e6f);
}

// Advances a scroll position by one pass: speed^2 / 10 of the box, backwards when reversed, kept
// in (0, 1] so that a position landing on 0 or 1 reads 1.
float scrolled (float position, float speed, bool reversed, double passScale)
{
    float d = speed * speed * 0.1f;
    if (reversed)
        d = -d;
    auto p = (float) ((double) position + (double) d * passScale);
    if (p >= 1.0f)
        p -= 1.0f;
    if (p <= 0.0f)
        p += 1.0f;
    return p;
}
} // namespace

FxShape::PassMotion FxShape::advancePass (float width, float height, int refreshRate)
{
    pixelBounds = { pixelOf (x.load() * width), pixelOf (y.load() * height), pixelOf (w.load() * width),
                    pixelOf (h.load() * height) };

    const double passScale = 20.0 / (double) refreshRate;
    const float clockSpeed = oscillatorClock.modClockSpeed;

    const float s = rotator.spin->getValueWithMods() * clockSpeed;
    const auto step = (float) ((double) (s * 0.25f * std::abs (s)) * passScale);
    spinAngle = step + spinAngle;
    if (spinAngle > (float) twoPi)
        spinAngle -= (float) twoPi;
    const auto theta = (float) ((double) spinAngle + (double) rotator.rotation->getValueWithMods() * twoPi);

    const float hs = scroller.speedH->getValueWithMods() * clockSpeed;
    const float vs = scroller.speedV->getValueWithMods() * clockSpeed;
    if (hs != 0.0f)
        scrollH = scrolled (scrollH, hs, scroller.reverseH->getValueWithMods() != 0.0f, passScale);
    if (vs != 0.0f)
        scrollV = scrolled (scrollV, vs, scroller.reverseV->getValueWithMods() != 0.0f, passScale);
    return { theta, hs, vs };
}

void FxShape::renderShape (juce::Graphics& g, bool videoTarget, float width, float height, int refreshRate)
{
    const auto [theta, hs, vs] = advancePass (width, height, refreshRate);

    // A box of no or negative extent clips everything away: animated, never drawn.
    if (pixelBounds.getWidth() <= 0 || pixelBounds.getHeight() <= 0)
        return;

    const juce::Graphics::ScopedSaveState outer (g);
    g.reduceClipRegion (pixelBounds);
    const auto box = pixelBounds.toFloat();
    const auto centre = box.getCentre();
    const auto rotation = juce::AffineTransform::rotation (theta, centre.x, centre.y);

    if (hs == 0.0f && vs == 0.0f)
    {
        const juce::Graphics::ScopedSaveState copy (g);
        g.addTransform (rotation);
        drawShape (g, videoTarget);
        return;
    }

    const auto offX = std::floor (scrollH * box.getWidth()), offY = std::floor (scrollV * box.getHeight());
    const float pw = box.getWidth(), ph = box.getHeight();
    juce::Point<float> copies[4];
    int count = 0;
    if (vs == 0.0f)
    {
        copies[count++] = { offX, 0.0f };
        copies[count++] = { offX - pw, 0.0f };
    }
    else if (hs == 0.0f)
    {
        copies[count++] = { 0.0f, offY };
        copies[count++] = { 0.0f, offY - ph };
    }
    else
    {
        copies[count++] = { offX - pw, offY - ph };
        copies[count++] = { offX, offY - ph };
        copies[count++] = { offX - pw, offY };
        copies[count++] = { offX, offY };
    }

    // Each copy is clipped to the box shifted by its offset, unrotated.
    juce::Path unrotatedBox;
    unrotatedBox.addRectangle (box);
    unrotatedBox.applyTransform (juce::AffineTransform::rotation (-theta, centre.x, centre.y));
    for (int k = 0; k < count; ++k)
    {
        const juce::Graphics::ScopedSaveState copy (g);
        g.addTransform (rotation.translated (copies[k]));
        g.reduceClipRegion (unrotatedBox);
        drawShape (g, videoTarget);
    }
}
