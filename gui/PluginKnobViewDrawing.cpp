// How a knob view draws itself: each style's picture, and the cache that keeps repaints cheap.
#include "gui/PluginKnobView.h"

#include "framework/graph/TypedParams.h"
#include "gui/LumorLookAndFeel.h"
#include "gui/SliderPictures.h"

namespace
{
// The entry a list parameter's value selects (nothing without entries).
int entryIndexOf (const EnumParam& p, float value)
{
    // An empty list is answered before jlimit, whose upper bound would otherwise be -1, below its
    // lower one.
    return p.entries.isEmpty() ? -1 : juce::jlimit (0, p.entries.size() - 1, p.indexOfValue (value));
}
} // namespace

// Each cached style is keyed on the position worked out here; the graphic style alone draws
// straight to the screen. The selection outline comes last and outside the cache, so selecting a
// view needs no new picture.
void PluginKnobView::paint (juce::Graphics& g)
{
    const float p = positionOf (viewValue, curve);
    switch (drawStyle)
    {
        case drawKnob:
            drawThroughCache (g, p, [this, p] (juce::Graphics& cg) { drawKnobPicture (cg, p); });
            break;
        case drawButton:
            drawThroughCache (g, p, [this, p] (juce::Graphics& cg)
                              {
                                  if (caption.isNotEmpty())
                                      drawButtonPicture (cg, p);
                                  else
                                      drawSwitchPicture (cg, p);
                              });
            break;
        case drawSlider:
        case drawBarV:
            renderSlider (g, p, true);
            break;
        case drawBarH:
            renderSlider (g, p, false);
            break;
        case drawDropDown:
            drawThroughCache (g, p, [this] (juce::Graphics& cg) { drawDropDownPicture (cg); });
            break;
        case drawGraphic:
            drawGraphicPicture (g);
            break;
        default:
            break;
    }
    paintSelection (g);
}

void PluginKnobView::renderSlider (juce::Graphics& g, float position, bool vertical)
{
    // The cache holds only the band around the thumb; the rest comes from the pictures that every
    // slider of this look shares.
    const SliderLook look { getWidth(), getHeight(), vertical, paramDisabled(), param != nullptr && param->selected,
                            complementColour.getARGB(), darkerColour.getARGB() };
    if (look.w < 1 || look.h < 1)
        return;
    if (sliderPictures == nullptr)
        sliderPictures = SliderPictures::shared();
    // Both colours fit one comparison: complement in the upper 32 bits, darker in the lower, so
    // 0xFF102030 and 0xFF405060 give 0xFF102030FF405060. The cast must come before the shift,
    // since shifting a 32-bit value by 32 is undefined.
    const auto colours = ((juce::uint64) look.complement << 32) | look.darker;
    // takeCacheChange stands first so that it runs whatever the colours say. If the colour test
    // could skip it, its resize flag would stay set and force a second redraw.
    if (takeCacheChange (position) || colours != lastSliderColours)
    {
        lastSliderColours = colours;
        if (cache.getWidth() != look.w || cache.getHeight() != look.h)
            cache = juce::Image (juce::Image::ARGB, look.w, look.h, false); // only the band is drawn and shown
        sliderPictures->drawBand (cache, look, position);
        ++cacheRedraws;
        lastDrawnPosition = position;
    }
    const auto band = sliderPositionBand (look, position);
    sliderPictures->paintOutsideBand (g, look, band);
    // drawImage applies the current opacity, so it is set to full first. Source and destination
    // rectangles are equal: the band is copied unscaled, and the uncleared pixels around it are
    // not shown.
    g.setOpacity (1.0f);
    g.drawImage (cache, band.getX(), band.getY(), band.getWidth(), band.getHeight(), band.getX(), band.getY(),
                 band.getWidth(), band.getHeight());
}

// Answering also consumes the change: the resize flag and the parameter flags are taken in even
// when the position is the same. The caller must therefore draw whenever this returns true, and
// must store lastDrawnPosition itself.
bool PluginKnobView::takeCacheChange (float position)
{
    const bool wasResized = resizedFlag;
    resizedFlag = false;
    const bool enabled = param != nullptr && param->enabled;
    const bool selectedParam = param != nullptr && param->selected;
    if (enabled != lastEnabled || selectedParam != lastSelected)
    {
        lastEnabled = enabled;
        lastSelected = selectedParam;
        return true;
    }
    return wasResized || position != lastDrawnPosition || ! cache.isValid();
}

void PluginKnobView::prepareCache()
{
    const int w = std::max (1, getWidth()), h = std::max (1, getHeight());
    // An image of the right size is reused but wiped first: the pictures are partly transparent or
    // leave gaps, and the last pointer or thumb would show through.
    if (! cache.isValid() || cache.getWidth() != w || cache.getHeight() != h)
        cache = juce::Image (juce::Image::ARGB, w, h, true);
    else
        cache.clear (cache.getBounds());
}

template <class Picture>
void PluginKnobView::drawThroughCache (juce::Graphics& g, float position, Picture&& picture)
{
    if (takeCacheChange (position))
    {
        prepareCache();
        {
            // The inner scope ends this context, and with it any drawing still pending, before the
            // cache is copied to the screen.
            juce::Graphics cg (cache);
            picture (cg);
        }
        ++cacheRedraws;
        lastDrawnPosition = position;
    }
    g.drawImageAt (cache, 0, 0);
}

void PluginKnobView::drawKnobPicture (juce::Graphics& g, float p)
{
    // A view without a parameter is drawn dimmed here, as in the switch picture, whereas
    // paramDisabled does not count it as disabled.
    const bool enabled = param != nullptr && param->enabled;
    const float w = (float) getWidth(), h = (float) getHeight(), m = (float) margin;
    const auto base = enabled ? colour : colour.withAlpha ((juce::uint8) 0x80);

    g.setGradientFill (juce::ColourGradient (base.withMultipliedBrightness (2.0f), m, m,
                                             base.withMultipliedBrightness (0.5f), w - 2.0f * m, h - 2.0f * m, false));
    g.fillEllipse (m, m, w - 2.0f * m, h - 2.0f * m);

    juce::Path pointer;
    pointer.addLineSegment ({ w / 2.0f, m, w / 2.0f, m + (h - 2.0f * m) / 3.0f }, 0.05f * w);
    g.setColour (juce::Colour (enabled ? 0xFFD0D0D0 : 0x80D0D0D0));
    // Position 0 turns the pointer to -2.6 radians (about -149 degrees), 0.5 leaves it upright and
    // 1 turns it to +2.6, clockwise about the centre.
    g.fillPath (pointer, juce::AffineTransform::rotation (5.2f * p - 2.6f, w / 2.0f, h / 2.0f));
}

void PluginKnobView::drawButtonPicture (juce::Graphics& g, float p)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto base = p > 0.0f ? colour : colour.darker (0.4f);
    const juce::Rectangle<float> face (1.0f, 1.0f, std::max (w - 2.0f, 0.0f), std::max (h - 2.0f, 0.0f));

    g.setGradientFill (juce::ColourGradient (base, 0.0f, 0.0f, base.darker (0.4f), 0.0f, h, false));
    g.fillRoundedRectangle (face, 3.0f);
    g.setColour (base.darker (1.0f).darker (1.0f));
    g.drawRoundedRectangle (face, 3.0f, 1.0f);

    g.setColour (textColour);
    g.setFont (arialFont (12.0f));
    g.drawFittedText (caption, 0, 0, getWidth(), getHeight(), juce::Justification::centred, 2, 0.0f);
}

void PluginKnobView::drawSwitchPicture (juce::Graphics& g, float p)
{
    // A list shows the position of the entry its value selects.
    if (auto* list = dynamic_cast<EnumParam*> (param))
        p = list->valueOfIndex (list->indexOfValue (list->getModulatedVal (0)));

    const bool enabled = param != nullptr && param->enabled;
    const int wi = getWidth(), hi = getHeight();
    const float w = (float) wi, h = (float) hi, corner = (float) (hi / 2);

    g.setColour (colour.withMultipliedBrightness (0.5f));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);
    // Brightness runs from a factor of 0.1 at position 0 through 0.55 at 0.5 to 1.0 at 1.
    auto inner = colour.withMultipliedBrightness ((float) (0.1 + 0.9 * (double) p));
    g.setColour (enabled ? inner : inner.withAlpha ((juce::uint8) 0x40));
    g.fillRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, corner);
    g.setColour (juce::Colour (enabled ? 0xFFDDDDDD : 0x40DDDDDD));
    // The thumb stays one pixel inside both ends: at 40 x 20 it is 18 across and starts at x = 1
    // for position 0 and at x = 21 for position 1, ending at 39.
    g.fillEllipse ((float) ((int) ((w - h) * p) + 1), 1.0f, h - 2.0f, h - 2.0f);
}

void PluginKnobView::drawDropDownPicture (juce::Graphics& g)
{
    const int wi = getWidth(), hi = getHeight();
    const float w = (float) wi, h = (float) hi;
    const auto base = colour.withAlpha ((juce::uint8) (paramDisabled() ? 0x3D : 0x99));
    const juce::Rectangle<float> box (1.0f, 1.0f, w - 2.0f, h - 2.0f);

    g.setGradientFill (juce::ColourGradient (base, 1.0f, 1.0f, base.brighter (0.2f), w - 2.0f, h - 2.0f, false));
    g.fillRoundedRectangle (box, 6.0f);

    const int s = hi / 5;
    if (auto* list = dynamic_cast<EnumParam*> (param))
    {
        if (const int i = entryIndexOf (*list, list->getModulatedVal (0)); i >= 0)
        {
            g.setColour (juce::Colour (0xFFDDDDDD));
            g.setFont (arialFont (14.0f));
            // Text and arrow share the width through s: at 100 x 20, s is 4, the text spans x = 7
            // to 79 and the arrow is centred on 89.
            g.drawFittedText (entryText (list->entries[i]), 7, 2, (int) (w - 24.0f - (float) s), hi - 4,
                              juce::Justification::centredLeft, 1, 0.0f);
        }
    }

    const auto triangle = base.withMultipliedBrightness (0.2f);
    const float cx = w - 7.0f - (float) s, cy = (float) (hi / 2) - 2.0f, r = (float) s;
    juce::Path arrow;
    arrow.addTriangle (cx, cy + r, cx - 0.866f * r, cy - r / 2.0f, cx + 0.866f * r, cy - r / 2.0f);
    g.setColour (triangle);
    g.fillPath (arrow);
    g.drawRoundedRectangle (box, 6.0f, 2.0f);
}

void PluginKnobView::drawGraphicPicture (juce::Graphics& g)
{
    if (graphic == nullptr)
        return;
    // Tests the value itself, not its curve position; exactly 0.5 still draws faded.
    const float opacity = viewValue > 0.5f ? 1.0f : 0.6f;
    const auto b = graphic->getDrawableBounds();
    juce::AffineTransform placed;
    // Empty bounds would divide by zero, so the graphic then keeps the identity transform.
    if (b.getWidth() > 0.0f && b.getHeight() > 0.0f)
    {
        const float w = (float) getWidth(), h = (float) getHeight();
        const float k = std::min (w / b.getWidth(), h / b.getHeight());
        // Centres the scaled graphic and cancels its own origin: bounds (10, 0, 20, 20) in a 40 x
        // 20 view give k = 1 and an x shift of 10 - 10 = 0, so it covers x = 10 to 30.
        placed = juce::AffineTransform::scale (k).translated ((w - k * b.getWidth()) / 2.0f - k * b.getX(),
                                                               (h - k * b.getHeight()) / 2.0f - k * b.getY());
    }
    graphic->draw (g, opacity, placed);
}
