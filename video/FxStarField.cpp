/*
 * Scatters random stars into an off-screen image and stretches that image over the shape's box on
 * each draw. drawShape collects what the image depends on into a key and scatters anew only when
 * the key changes, so moving, resizing or fading the shape keeps the same stars.
 */
#include "video/FxStarField.h"

#include "video/FxLocks.h"

FxStarField::FxStarField() : FxShape (fxShapeStarField, tag, "Starfield")
{
    initialise();
}

FxStarField::FxStarField (const juce::XmlElement& e) : FxStarField()
{
    loadFromXml (&e);
    for (auto* p : { width, height, numStars, starSize })
        p->loadFromXml (&e);
}

void FxStarField::initialise()
{
    width = addProperty ("Starfield : Width", "width", 1.0f, 0.0f, 4.0f);
    height = addProperty ("Starfield : Height", "height", 1.0f, 0.0f, 4.0f);
    numStars = addProperty ("Starfield : Count", "numStars", 30.0f, 20.0f, 3000.0f);
    starSize = addProperty ("Starfield : Size", "starSize", 0.01f, 0.001f, 0.05f);
    // Replaces the base class's red and blue; it runs before any XML is loaded, so stored colours
    // still win.
    colour.setColour (juce::Colours::white, juce::Colour (0xff8888ffu));
}

std::unique_ptr<FxShape> FxStarField::clone() const
{
    return std::make_unique<FxStarField> (*toXml());
}

void FxStarField::scatterStars (const Key& key)
{
    if (! starImage.isValid())
        starImage = juce::Image (juce::Image::ARGB, imageWidth, imageHeight, true, juce::SoftwareImageType());
    else
        starImage.clear (starImage.getBounds());

    // A fresh seed each time means that any change of the key moves all the stars, and that a
    // clone has its own pattern.
    random.setSeedRandomly();
    stars.clear();
    stars.setUsingNonZeroWinding (true);
    const float d = key.size * (float) imageHeight;
    for (int i = 0; i < key.count; ++i)
    {
        // x and y are the ellipse's top left corner, so taking d off the range keeps each star
        // whole within the image.
        const float x = random.nextFloat() * ((float) imageWidth - d);
        const float y = random.nextFloat() * ((float) imageHeight - d);
        stars.addEllipse (x, y, d, d);
    }
    scattered = stars.getBounds();

    juce::Graphics ig (starImage);
    // Painted at full alpha because the mix is applied when the image is drawn; a fade therefore
    // needs no new scatter.
    colour.applyGradient (&ig, 0, 0, imageWidth, imageHeight, 1.0f);
    if (! stars.isEmpty())
        ig.fillPath (stars);
    starImageKey = key;
}

void FxStarField::drawShape (juce::Graphics& g, bool videoTarget)
{
    const float a = drawingAlpha (videoTarget);
    if (a == 0.0f)
        return;
    // Taken only once there is something to draw. The lock is re-entrant, so a render pass that
    // already holds it can come through here.
    const juce::ScopedLock sl (loadingCritSect);
    const auto [colourA, colourB] = colour.colours (1.0f);
    // Count and style enter by their whole part, so modulation between two whole numbers does not
    // trigger a scatter.
    const Key key { fxWholePart (numStars->getValueWithMods()),
                    starSize->getValueWithMods(),
                    colourA.getARGB(),
                    colourB.getARGB(),
                    colour.repeat->mirror (FxProperty::value),
                    colour.blur->mirror (FxProperty::value),
                    fxWholePart (colour.style->mirror (FxProperty::value)) };
    if (! starImage.isValid() || ! (key == starImageKey))
        scatterStars (key);

    const auto area = pixelBounds.toFloat();
    const float boxW = width->getValueWithMods() * area.getWidth(), boxH = height->getValueWithMods() * area.getHeight();
    if (boxW <= 0.0f || boxH <= 0.0f || g.isClipEmpty())
        return;
    g.setOpacity (a);
    // Scales the image to the box, then centres it on the area. With width 2 on an area 100 wide,
    // boxW is 200 and the offset (100 - 200) / 2 = -50, so 50 pixels overhang on each side.
    g.drawImageTransformed (starImage,
                            juce::AffineTransform::scale (boxW / (float) imageWidth, boxH / (float) imageHeight)
                                .translated (area.getX() + (area.getWidth() - boxW) / 2.0f,
                                             area.getY() + (area.getHeight() - boxH) / 2.0f));
}
