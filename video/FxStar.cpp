/*
 * Builds a star as a closed outline that alternates between outer tips and inner notches, and
 * fills it with the shape's gradient. The XML constructor runs the default one first, so the
 * properties exist before their values are read.
 */
#include "video/FxStar.h"

#include <algorithm>
#include <cmath>

FxStar::FxStar() : FxShape (fxShapeStar, tag, "Star")
{
    initialise();
}

FxStar::FxStar (const juce::XmlElement& e) : FxStar()
{
    loadFromXml (&e);
    points->loadFromXml (&e);
    weight->loadFromXml (&e);
}

void FxStar::initialise()
{
    points = addProperty ("Star : Points", "npoints", 5.0f, 2.0f, 20.0f);
    weight = addProperty ("Star : Weight", "weight", 0.5f, 0.1f, 1.0f);
}

std::unique_ptr<FxShape> FxStar::clone() const
{
    return std::make_unique<FxStar> (*toXml());
}

void FxStar::outline (juce::Path& p) const
{
    p.clear();
    p.setUsingNonZeroWinding (true);
    const auto area = pixelBounds.toFloat();
    const float R = std::min (area.getWidth(), area.getHeight()) / 2.0f;
    const float cx = area.getCentreX(), cy = area.getCentreY();
    const int whole = fxWholePart (points->getValueWithMods());
    // Values below 3 become 2, so the division for step never meets 0.
    const int n = whole < 3 ? 2 : whole;
    const float r = std::max (weight->getValueWithMods(), 0.01f) * R;
    // Five points give a step of 72 degrees, with each notch 36 degrees after its tip. In a 100 x
    // 60 area R is 30, and weight 0.5 puts the notches at 15.
    const float step = juce::MathConstants<float>::twoPi / (float) n, half = step / 2.0f;
    auto at = [&] (float angle, float radius) {
        // Angle 0 points straight up and angles grow clockwise, because y runs downwards.
        return juce::Point<float> (cx + radius * std::sin (angle), cy - radius * std::cos (angle));
    };
    p.startNewSubPath (at (0.0f, R));
    p.lineTo (at (half, r));
    for (int i = 1; i < n; ++i)
    {
        p.lineTo (at ((float) i * step, R));
        p.lineTo (at ((float) i * step + half, r));
    }
    p.closeSubPath();
}

void FxStar::drawShape (juce::Graphics& g, bool videoTarget)
{
    const float a = drawingAlpha (videoTarget);
    const auto& area = pixelBounds;
    if (a == 0.0f || area.isEmpty())
        return;
    colour.applyGradient (&g, area.getX(), area.getY(), area.getWidth(), area.getHeight(), a);
    outline (path);
    g.setOpacity (a);
    if (! g.isClipEmpty())
        g.fillPath (path);
}
