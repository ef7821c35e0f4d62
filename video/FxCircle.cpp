/*
 * Draws an ellipse worked out afresh from two properties at each draw, and copies itself by way of
 * its XML form.
 */
#include "video/FxCircle.h"

FxCircle::FxCircle() : FxShape (fxShapeCircle, tag, "Circle")
{
    initialise();
}

// Delegating first creates the properties, so shape and size are set before the XML is loaded
// through them.
FxCircle::FxCircle (const juce::XmlElement& e) : FxCircle()
{
    loadFromXml (&e);
    shape->loadFromXml (&e);
    size->loadFromXml (&e);
}

void FxCircle::initialise()
{
    shape = addProperty ("Circle : Shape", "shape", 0.0f, -0.99f, 0.99f);
    size = addProperty ("Circle : Size", "size", 1.0f, 0.0f, 2.0f);
}

std::unique_ptr<FxShape> FxCircle::clone() const
{
    // The XML constructor gives the copy properties of its own; copied pointers would still lead
    // to this shape's.
    return std::make_unique<FxCircle> (*toXml());
}

juce::Rectangle<float> FxCircle::ellipse() const
{
    const auto box = pixelBounds.toFloat();
    const float s = size->getValueWithMods(), c = shape->getValueWithMods();
    // A 200 by 100 box with size 1 and shape 0.5 gives m = 100, width 100 and height 50, set 50 in
    // and 25 down; size 2 with shape 0 reaches 50 past the top and bottom.
    const float m = std::min (s * box.getWidth(), s * box.getHeight());
    const float width = c < 0.0f ? (1.0f + c) * m : m;
    const float height = c > 0.0f ? (1.0f - c) * m : m;
    return { box.getX() + (box.getWidth() - width) / 2.0f, box.getY() + (box.getHeight() - height) / 2.0f, width, height };
}

void FxCircle::drawShape (juce::Graphics& g, bool videoTarget)
{
    const float a = drawingAlpha (videoTarget);
    if (a == 0.0f)
        return;
    const auto e = ellipse();
    // The gradient takes bounds cut to whole pixels, while the fill keeps the fractions.
    colour.applyGradient (&g, (int) e.getX(), (int) e.getY(), (int) e.getWidth(), (int) e.getHeight(), a);
    g.fillEllipse (e);
}
