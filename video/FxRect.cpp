/*
 * Fills one box inside the shape's pixel area. Size and alignment are read from four animatable
 * properties at each draw, so sound and oscillators can move them, and the gradient is laid over
 * the same box.
 */
#include "video/FxRect.h"

FxRect::FxRect() : FxShape (fxShapeRect, tag, "Rectangle")
{
    initialise();
}

FxRect::FxRect (const juce::XmlElement& e) : FxRect()
{
    // The delegated constructor has already created the four properties, so their pointers are
    // valid here.
    loadFromXml (&e);
    for (auto* p : { width, height, alignW, alignH })
        p->loadFromXml (&e);
}

void FxRect::initialise()
{
    width = addProperty ("Rectangle : Width", "width", 1.0f, 0.0f, 4.0f);
    height = addProperty ("Rectangle : Height", "height", 1.0f, 0.0f, 4.0f);
    alignW = addProperty ("Rectangle : Align W", "alignw", 1.0f, 0.0f, 2.0f);
    alignH = addProperty ("Rectangle : Align H", "alignh", 1.0f, 0.0f, 2.0f);
}

std::unique_ptr<FxShape> FxRect::clone() const
{
    return std::make_unique<FxRect> (*toXml());
}

juce::Rectangle<float> FxRect::filledArea() const
{
    const auto box = pixelBounds.toFloat();
    const float rw = width->getValueWithMods() * box.getWidth();
    const float rh = height->getValueWithMods() * box.getHeight();
    const int aw = (int) alignW->getValueWithMods(), ah = (int) alignH->getValueWithMods();
    // For a box 200 wide at x = 100 and a width of 0.5, left is 100, 150 or 200. Widths above 1
    // overhang the box.
    const float left = aw == 0 ? box.getX() : aw == 1 ? box.getX() + (box.getWidth() - rw) / 2.0f : box.getRight() - rw;
    // Bottom means the larger y.
    const float top = ah == 1 ? box.getY() + (box.getHeight() - rh) / 2.0f : ah == 0 ? box.getBottom() - rh : box.getY();
    return { left, top, rw, rh };
}

void FxRect::drawShape (juce::Graphics& g, bool videoTarget)
{
    const float a = drawingAlpha (videoTarget);
    if (a == 0.0f)
        return;
    const auto r = filledArea();
    colour.applyGradient (&g, (int) r.getX(), (int) r.getY(), (int) r.getWidth(), (int) r.getHeight(), a);
    g.fillRect (r);
}
