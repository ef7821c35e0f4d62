/*
 * Turns a text and a font name into a cached picture and draws that. The setters write into the
 * tree, and its change callback copies the new value into the fields drawing reads, under
 * loadingCritSect. Each draw compares those fields, the area's size and the evaluated width,
 * height and fill with what the target's picture was painted from, and repaints on a difference.
 */
#include "video/FxText.h"

#include "video/FxFonts.h"
#include "video/FxLocks.h"

namespace
{
const juce::Identifier textId ("text"), fontId ("font");

// Above this many pixels the picture covers only the part of the area that the clip shows.
constexpr int64_t largestWholePicture = 2048 * 2048;
} // namespace

FxText::FxText() : FxShape (fxShapeText, tag, "Text")
{
    initialise();
}

FxText::FxText (const juce::XmlElement& e) : FxText()
{
    loadFromXml (&e);
    width->loadFromXml (&e);
    height->loadFromXml (&e);
    if (auto t = e.getStringAttribute (textId); t.isNotEmpty())
        setText (t);
    if (auto f = e.getStringAttribute (fontId); f.isNotEmpty())
        setFontName (f);
}

void FxText::initialise()
{
    width = addProperty ("Rectangle : Width", "width", 1.0f, 0.0f, 4.0f);
    height = addProperty ("Rectangle : Height", "height", 1.0f, 0.0f, 4.0f);
    // Set here directly, not through setFontName, so choosing the default writes no "font" into
    // the tree.
    fontName = defaultFontName;
    const auto face = installedFaceFor (fontName);
    {
        const juce::ScopedLock sl (loadingCritSect);
        drawnFace = face;
    }
    setText ("The text...");
}

std::unique_ptr<FxShape> FxText::clone() const
{
    return std::make_unique<FxText> (*toXml());
}

void FxText::setText (const juce::String& newText)
{
    tree.setProperty (textId, newText, nullptr);
}

void FxText::setFontName (const juce::String& family)
{
    tree.setProperty (fontId, family, nullptr);
}

void FxText::valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& property)
{
    FxShape::valueTreePropertyChanged (t, property);
    // A tree's listener also hears changes in its sub-trees; those go to the base class but must
    // not be taken for this shape's text or font.
    if (t != tree)
        return;
    if (property == textId)
    {
        text = tree.getProperty (textId).toString();
        const juce::ScopedLock sl (loadingCritSect);
        drawnText = text;
    }
    else if (property == fontId)
    {
        fontName = tree.getProperty (fontId).toString();
        // Looked up before the lock is taken, so a draw in progress does not hold up the lookup,
        // nor the lookup a draw.
        const auto face = installedFaceFor (fontName);
        const juce::ScopedLock sl (loadingCritSect);
        drawnFace = face;
    }
}

void FxText::paint (Picture& p, juce::Rectangle<int> covered, int areaWidth, int areaHeight, float wf, float hf,
                    const float (&fill)[9])
{
    // A picture of the right size is reused but must be cleared first, or the old text would show
    // through the new.
    if (! p.image.isValid() || p.image.getBounds() != covered.withZeroOrigin())
        p.image = juce::Image (juce::Image::ARGB, covered.getWidth(), covered.getHeight(), true,
                               juce::SoftwareImageType());
    else
        p.image.clear (p.image.getBounds());

    // Drawn in the area's coordinates: the fill starts at the area's left edge, wherever the
    // picture's part of it lies.
    juce::Graphics ig (p.image);
    ig.setOrigin (-covered.getPosition());
    colour.applyGradient (&ig, 0, 0, areaWidth, areaHeight, 1.0f);
    const float pw = (float) areaWidth, ph = (float) areaHeight, fh = hf * ph;
    // In an area of 400 x 200 with both factors 0.5, the font is 100 high and the box is 200 x 100
    // at (100, 50). A width factor of 2 gives x = -200 and a width of 800, and the picture's edges
    // cut off the overhang.
    const juce::Rectangle<int> box ((int) ((pw - wf * pw) / 2.0f), (int) ((ph - fh) / 2.0f), (int) (wf * pw), (int) fh);
    if (! box.isEmpty())
    {
        ig.setFont (juce::Font (drawnFace.family, fh, drawnFace.style));
        ig.drawFittedText (drawnText, box, juce::Justification::centred, 1, 0.01f);
    }

    // Every input drawShape compares has to be recorded here, also when the box was empty, or the
    // picture would be painted again on each draw.
    p.covered = covered;
    p.text = drawnText;
    p.face = drawnFace;
    p.areaWidth = areaWidth;
    p.areaHeight = areaHeight;
    p.widthFactor = wf;
    p.heightFactor = hf;
    std::copy (std::begin (fill), std::end (fill), p.fill);
    p.drawn = true;
}

void FxText::drawShape (juce::Graphics& g, bool videoTarget)
{
    const float a = drawingAlpha (videoTarget);
    const auto area = pixelBounds;
    if (a == 0.0f || area.isEmpty())
        return;
    const auto visible = area.getIntersection (g.getClipBounds());
    if (visible.isEmpty())
        return;
    // Kept relative to the area, so moving a wholly painted shape needs no repaint. An area of
    // 4000 x 2000 at (-500, 0) under a 1920 x 1080 clip is over the limit: covered is 1920 x 1080
    // at (500, 0), and it is drawn at -500 + 500 = 0.
    const auto covered = (int64_t) area.getWidth() * area.getHeight() <= largestWholePicture
                             ? area.withZeroOrigin()
                             : visible - area.getPosition();

    // Held to the end, so text and face cannot change between the comparison, the painting and the
    // recording of what was painted.
    const juce::ScopedLock sl (loadingCritSect);
    if (drawnText.isEmpty())
        return;
    const float wf = width->getValueWithMods(), hf = height->getValueWithMods();
    const float fill[9] = { colour.hueA->getValueWithMods(),        colour.saturationA->getValueWithMods(),
                            colour.brightnessA->getValueWithMods(), colour.hueB->getValueWithMods(),
                            colour.saturationB->getValueWithMods(), colour.brightnessB->getValueWithMods(),
                            colour.repeat->getValueWithMods(),      colour.blur->getValueWithMods(),
                            colour.style->unlimitedValueWithMods() };
    // One picture for each target, as their areas may differ in size and a shared one would then
    // be repainted at every switch.
    auto& p = pictures[videoTarget ? 1 : 0];
    if (! p.drawn || p.covered != covered || p.areaWidth != area.getWidth() || p.areaHeight != area.getHeight()
        || p.widthFactor != wf || p.heightFactor != hf || p.text != drawnText || p.face != drawnFace
        || ! std::equal (std::begin (fill), std::end (fill), p.fill))
        paint (p, covered, area.getWidth(), area.getHeight(), wf, hf, fill);

    // Opacity is applied here and not in the picture, so a fade causes no repaint.
    g.setOpacity (a);
    g.drawImageAt (p.image, area.getX() + covered.getX(), area.getY() + covered.getY());
}
