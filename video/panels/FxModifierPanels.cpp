/*
 * Builds the slider panels for a shape's colour, rotation and scrolling modifiers and lays them
 * out in rows that shrink with the space. In the colour panel, a moved slider calls both its
 * FxColourEditor, which repaints the swatch, and the FxColourPanel, which writes all the values to
 * the modifier. The rotation and scrolling panels only hand properties to their sliders and listen
 * to nothing themselves. Colours travel with the brightness in alpha, from fxEditorColour through
 * sliderColour to the modifier.
 */
#include "video/panels/FxModifierPanels.h"

#include "gui/LumorLookAndFeel.h"

#include <cmath>

namespace
{
// Lays boxes of the given heights top to bottom within height, 5-pixel gaps between them; each
// height and gap shrinks to what is left, and a height of -1 takes the rest.
template <size_t n>
std::array<std::pair<int, int>, n> stack (int height, const std::array<int, n>& heights)
{
    // Example: height 100 with 30, 30, -1 gives rows at 0, 35 and 70, each 30 high. Height 32 with
    // 20, 20, -1 gives 20, then 7, then 0.
    std::array<std::pair<int, int>, n> rows {};
    int y = 0;
    for (size_t k = 0; k < n; ++k)
    {
        if (k > 0)
            y += std::max (0, std::min (height - y, 5));
        const int rest = std::max (0, height - y);
        // Any negative height counts as the rest, not just -1.
        rows[k] = { y, heights[k] < 0 ? rest : std::max (0, std::min (rest, heights[k])) };
        y += rows[k].second;
    }
    return rows;
}

int entryOf (const FxProperty* p, int count)
{
    // The stored number as a list index, cut to its whole part: with 7 entries, 2.7 gives 2, while
    // 9 or -1 falls back to 0. NaN and infinity are sorted out first because converting them to
    // int is undefined.
    const float v = storedValue (p);
    const int i = std::isfinite (v) ? (int) v : 0;
    return i >= 0 && i < count ? i : 0;
}
} // namespace

juce::Colour fxEditorColour (float hue, float saturation, float brightness)
{
    // Brightness 0.5 becomes alpha 128, and anything above 1 stops at 255. Zero, negative and NaN
    // all fail the comparison and give 0.
    const int alpha = brightness > 0.0f ? std::min (255, (int) std::lround (brightness * 255.0f)) : 0;
    return juce::Colour::fromHSV (hue, saturation, 1.0f, 1.0f).withAlpha ((juce::uint8) alpha);
}

//==============================================================================
FxColourEditor::FxColourEditor (juce::Slider::Listener* outerListener, juce::Colour initial, FxProperty* h, FxProperty* s,
                                FxProperty* b)
    : colour (initial), outer (outerListener)
{
    hue = std::make_unique<FxSlider> (h, "Hue", true, 0.0f, 1.0f, 0.001f, storedValue (h), true);
    saturation = std::make_unique<FxSlider> (s, "Saturation", true, 0.0f, 1.0f, 0.001f, storedValue (s), false);
    brightness = std::make_unique<FxSlider> (b, "Brightness", true, 0.0f, 1.0f, 0.001f, storedValue (b), false);
    for (auto* slider : { hue.get(), saturation.get(), brightness.get() })
    {
        // Two listeners sit on each slider: the owner, to store the value, and this editor, to
        // refresh the swatch. The editor does not own outer and takes it off again in its
        // destructor.
        slider->addListener (outer);
        slider->addListener (this);
        addAndMakeVisible (*slider);
    }
    // A plain component that draws nothing; it only marks the area that paint fills.
    addAndMakeVisible (swatch);
}

FxColourEditor::~FxColourEditor()
{
    for (auto* slider : { hue.get(), saturation.get(), brightness.get() })
    {
        slider->removeListener (this);
        slider->removeListener (outer);
    }
}

juce::Colour FxColourEditor::sliderColour() const
{
    // Read from the sliders themselves, so the result is current even before sliderValueChanged
    // has updated the colour field.
    return fxEditorColour ((float) hue->getValue(), (float) saturation->getValue(), (float) brightness->getValue());
}

void FxColourEditor::sliderValueChanged (juce::Slider*)
{
    colour = sliderColour();
    repaint();
}

void FxColourEditor::paint (juce::Graphics& g)
{
    const auto area = swatch.getBounds().toFloat();
    // Alpha holds the brightness, so it is turned into a darker opaque colour. Filling with the
    // alpha itself would let the background show through instead.
    g.setColour (colour.withAlpha (1.0f).withMultipliedBrightness (colour.getFloatAlpha()));
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (darkerColour);
    g.drawRoundedRectangle (area, 6.0f, 2.0f);
}

void FxColourEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    const int sw = std::min (w, w / 6);
    // Swatch sides under 5 pixels collapse to 0.
    auto side = [] (int v) { return v < 5 ? 0 : v; };
    swatch.setBounds (w - sw + 2, 2, side (sw - 4), side (h - 4));
    // With a width of 300 the swatch column is 50, so the sliders get 245 and a 5-pixel gap
    // remains.
    const int ws = w - sw < 5 ? 0 : w - sw - 5;
    const int rh = (h - 10) / 3;
    const auto rows = stack<3> (h, { rh, rh, rh });
    hue->setBounds (0, rows[0].first, ws, rows[0].second);
    saturation->setBounds (0, rows[1].first, ws, rows[1].second);
    brightness->setBounds (0, rows[2].first, ws, rows[2].second);
}

//==============================================================================
FxColourPanel::FxColourPanel (FxColour* c) : FxPanel ("Colour", 22), alive (c->hueA), modifier (c)
{
    // Passing this as the outer listener brings the editor's three sliders to this panel's
    // sliderValueChanged as well.
    colourA = std::make_unique<FxColourEditor> (this, fxEditorColour (storedValue (c->hueA), storedValue (c->saturationA), storedValue (c->brightnessA)),
                                                c->hueA, c->saturationA, c->brightnessA);
    colourB = std::make_unique<FxColourEditor> (this, fxEditorColour (storedValue (c->hueB), storedValue (c->saturationB), storedValue (c->brightnessB)),
                                                c->hueB, c->saturationB, c->brightnessB);
    repeat = std::make_unique<FxSlider> (c->repeat, "Repeat", false, 0.0f, 40.0f, 0.001f, storedValue (c->repeat), false);
    repeat->setPercentText (false);
    blur = std::make_unique<FxSlider> (c->blur, "Blur", false, 0.0f, 1.0f, 0.001f, storedValue (c->blur), false);
    // The middle of the slider's travel stands for 0.1, which leaves half of it for fine control
    // of small blurs.
    blur->setSkewFactorFromMidPoint (0.1);
    style = std::make_unique<FxEnumSlider> (c->style, "Style", false,
                                            juce::StringArray { "Vert", "Hor", "Circle", "TL", "TR", "BL", "BR" },
                                            entryOf (c->style, 7));
    for (FxSlider* slider : std::initializer_list<FxSlider*> { repeat.get(), blur.get(), style.get() })
        slider->addListener (this);
    for (juce::Component* child : std::initializer_list<juce::Component*> { colourA.get(), colourB.get(), repeat.get(), style.get(), blur.get() })
        content.addAndMakeVisible (*child);
}

FxColourPanel::~FxColourPanel()
{
    // Only the sliders held directly are handled here; the editors remove this panel from theirs
    // when they are destroyed.
    for (FxSlider* slider : std::initializer_list<FxSlider*> { repeat.get(), blur.get(), style.get() })
        slider->removeListener (this);
}

void FxColourPanel::sliderValueChanged (juce::Slider*)
{
    // The modifier is a plain pointer, so nothing may be written once its hueA property is gone.
    if (alive == nullptr)
        return;
    // Whichever slider moved, everything is written. The editors' sliderColour is used rather than
    // their colour field, so it does not matter which of a slider's two listeners is called first.
    modifier->setColour (colourA->sliderColour(), colourB->sliderColour());
    if (auto* p = repeat->boundProperty())
        p->setValue ((float) repeat->getValue());
    if (auto* p = blur->boundProperty())
        p->setValue ((float) blur->getValue());
    // The style is an entry number, so any fraction is cut off before it is stored.
    if (auto* p = style->boundProperty())
        p->setValue ((float) (int) style->getValue());
}

void FxColourPanel::resized()
{
    FxPanel::resized();
    const int w = content.getWidth(), h = content.getHeight();
    const int cw = std::min (w, w / 8);
    const int rh = (h - 10) / 3;
    // With a content of 400 by 100, the left column is 50 wide with rows of 30 at 0, 35 and 70.
    // The editors start at x 55, 345 wide, with heights 47 and 48: the -1 gives the odd pixel to
    // the last one.
    const auto rows = stack<3> (h, { rh, rh, -1 });
    style->setBounds (0, rows[0].first, cw, rows[0].second);
    repeat->setBounds (0, rows[1].first, cw, rows[1].second);
    blur->setBounds (0, rows[2].first, cw, rows[2].second);
    const int x = cw + std::max (0, std::min (w - cw, 5));
    const auto editors = stack<2> (h, { (h - 5) / 2, -1 });
    colourA->setBounds (x, editors[0].first, std::max (0, w - x), editors[0].second);
    colourB->setBounds (x, editors[1].first, std::max (0, w - x), editors[1].second);
}

//==============================================================================
FxRotatorPanel::FxRotatorPanel (FxRotator* r) : FxPanel ("Effects", 22)
{
    // Rotation moves in steps ten times finer than spin over the same range of -1 to 1.
    rotate = std::make_unique<FxSlider> (r->rotation, "Rotate", true, -1.0f, 1.0f, 0.0001f, storedValue (r->rotation), false);
    spin = std::make_unique<FxSlider> (r->spin, "Spin", true, -1.0f, 1.0f, 0.001f, storedValue (r->spin), false);
    content.addAndMakeVisible (*rotate);
    content.addAndMakeVisible (*spin);
}

void FxRotatorPanel::resized()
{
    FxPanel::resized();
    const int w = content.getWidth(), h = content.getHeight();
    const auto rows = stack<2> (h, { (h - 5) / 2, -1 });
    rotate->setBounds (0, rows[0].first, w, rows[0].second);
    spin->setBounds (0, rows[1].first, w, rows[1].second);
}

//==============================================================================
FxScrollerPanel::FxScrollerPanel (FxScroller* s) : FxPanel ({}, 22)
{
    const juce::StringArray onOff { "", "" };
    h = std::make_unique<FxSlider> (s->speedH, "H", true, 0.0f, 1.0f, 0.001f, storedValue (s->speedH), false);
    // With two entries, a stored value whose whole part is neither 0 nor 1 opens as entry 0.
    hReverse = std::make_unique<FxEnumSlider> (s->reverseH, "Reverse", true, onOff, entryOf (s->reverseH, 2));
    v = std::make_unique<FxSlider> (s->speedV, "V", true, 0.0f, 1.0f, 0.001f, storedValue (s->speedV), false);
    vReverse = std::make_unique<FxEnumSlider> (s->reverseV, "Reverse", true, onOff, entryOf (s->reverseV, 2));
    for (FxSlider* child : std::initializer_list<FxSlider*> { h.get(), v.get(), (FxSlider*) hReverse.get(), vReverse.get() })
        content.addAndMakeVisible (*child);
}

void FxScrollerPanel::resized()
{
    FxPanel::resized();
    const int w = content.getWidth(), ht = content.getHeight();
    const int cw = std::min (w, w / 4);
    // The height is called ht because h is a slider here. With 400 by 100, the switches are 100
    // wide and the speed sliders 295 from x 105; the rows are 47 and 48 high. Each gap is cut to
    // what is left, so at ht 3 both rows are 0 high rather than negative.
    const int rh = std::max (0, std::min (ht, (ht - 5) / 2));
    const int gx = std::min (w - cw, 5), gy = std::min (ht - rh, 5);
    hReverse->setBounds (0, 0, cw, rh);
    h->setBounds (cw + gx, 0, w - cw - gx, rh);
    vReverse->setBounds (0, rh + gy, cw, ht - rh - gy);
    v->setBounds (cw + gx, rh + gy, w - cw - gx, ht - rh - gy);
}
