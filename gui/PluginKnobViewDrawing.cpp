// How a knob view draws itself: each style's picture, and the cache that keeps repaints cheap.
#include "gui/PluginKnobView.h"

#include "framework/TypedParams.h"
#include "plugin/LumorLookAndFeel.h"

namespace
{
// The entry a list parameter's value selects (nothing without entries).
int entryIndexOf (const EnumParam& p, float value)
{
    return p.entries.isEmpty() ? -1 : juce::jlimit (0, p.entries.size() - 1, p.indexOfValue (value));
}

juce::Colour withAlphaTimes (juce::Colour c, float factor)
{
    return c.withAlpha ((juce::uint8) std::min (255, juce::roundToInt ((float) c.getAlpha() * factor)));
}
} // namespace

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
    drawThroughCache (g, position, [this, position, vertical] (juce::Graphics& cg)
                      { drawSliderPicture (cg, position, vertical); });
}

template <class Picture>
void PluginKnobView::drawThroughCache (juce::Graphics& g, float position, Picture&& picture)
{
    const bool wasResized = resizedFlag;
    resizedFlag = false;
    const bool enabled = param != nullptr && param->enabled;
    const bool selectedParam = param != nullptr && param->selected;

    if (enabled != lastEnabled || selectedParam != lastSelected)
    {
        lastEnabled = enabled;
        lastSelected = selectedParam;
    }
    else if (! wasResized && position == lastDrawnPosition)
    {
        if (cache.isValid())
            g.drawImageAt (cache, 0, 0);
        return;
    }

    if (wasResized || ! cache.isValid())
        cache = juce::Image (juce::Image::ARGB, std::max (1, getWidth()), std::max (1, getHeight()), true);
    else
        cache.clear (cache.getBounds());
    {
        juce::Graphics cg (cache);
        picture (cg);
    }
    ++cacheRedraws;
    g.drawImageAt (cache, 0, 0);
    lastDrawnPosition = position;
}

void PluginKnobView::drawKnobPicture (juce::Graphics& g, float p)
{
    const bool enabled = param != nullptr && param->enabled;
    const float w = (float) getWidth(), h = (float) getHeight(), m = (float) margin;
    const auto base = enabled ? colour : colour.withAlpha ((juce::uint8) 0x80);

    g.setGradientFill (juce::ColourGradient (base.withMultipliedBrightness (2.0f), m, m,
                                             base.withMultipliedBrightness (0.5f), w - 2.0f * m, h - 2.0f * m, false));
    g.fillEllipse (m, m, w - 2.0f * m, h - 2.0f * m);

    juce::Path pointer;
    pointer.addLineSegment ({ w / 2.0f, m, w / 2.0f, m + (h - 2.0f * m) / 3.0f }, 0.05f * w);
    g.setColour (juce::Colour (enabled ? 0xFFD0D0D0 : 0x80D0D0D0));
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
    auto inner = colour.withMultipliedBrightness ((float) (0.1 + 0.9 * (double) p));
    g.setColour (enabled ? inner : inner.withAlpha ((juce::uint8) 0x40));
    g.fillRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, corner);
    g.setColour (juce::Colour (enabled ? 0xFFDDDDDD : 0x40DDDDDD));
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
    const float opacity = viewValue > 0.5f ? 1.0f : 0.6f;
    const auto b = graphic->getDrawableBounds();
    juce::AffineTransform placed;
    if (b.getWidth() > 0.0f && b.getHeight() > 0.0f)
    {
        const float w = (float) getWidth(), h = (float) getHeight();
        const float k = std::min (w / b.getWidth(), h / b.getHeight());
        placed = juce::AffineTransform::scale (k).translated ((w - k * b.getWidth()) / 2.0f - k * b.getX(),
                                                               (h - k * b.getHeight()) / 2.0f - k * b.getY());
    }
    graphic->draw (g, opacity, placed);
}

void PluginKnobView::drawSliderPicture (juce::Graphics& g, float x, bool vertical)
{
    const bool disabled = paramDisabled();
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto base = complementColour.withAlpha ((juce::uint8) (disabled ? 0x3D : 0x99));
    const juce::Rectangle<float> groove (1.0f, 1.0f, w - 2.0f, h - 2.0f);

    g.setGradientFill (juce::ColourGradient (base, 1.0f, 1.0f, base.brighter (0.2f), w - 2.0f, h - 2.0f, false));
    g.fillRoundedRectangle (groove, 6.0f);

    auto fill = base.withMultipliedBrightness (1.4f);
    auto thumb = base.withMultipliedBrightness (1.8f);
    if (disabled)
    {
        fill = withAlphaTimes (fill, 0.4f);
        thumb = withAlphaTimes (thumb, 0.4f);
    }
    g.setGradientFill (juce::ColourGradient (fill, 1.0f, 1.0f, fill.brighter (0.2f), w - 2.0f, h - 2.0f, false));
    juce::Rectangle<float> bar, handle;
    if (vertical)
    {
        const float top = (float) (((double) h - 14.0) * (1.0 - (double) x));
        bar = { 2.0f, 2.0f + top, w - 4.0f, h - 4.0f - top };
        handle = { 2.0f, 2.0f + top, w - 4.0f, 10.0f };
    }
    else
    {
        const float length = (w - 14.0f) * x;
        bar = { 1.0f, 2.0f, 10.0f + length, h - 4.0f };
        handle = { length + 2.0f, 2.0f, 10.0f, h - 4.0f };
    }
    g.fillRoundedRectangle (bar, 6.0f);
    g.setColour (thumb);
    g.fillRoundedRectangle (handle, 6.0f);

    g.setColour (base.withMultipliedBrightness (0.4f).withAlpha ((juce::uint8) (disabled ? 0x33 : 0x80)));
    g.drawRoundedRectangle (groove, 6.0f, 1.5f);
    const bool selectedParam = param != nullptr && param->selected;
    g.setColour (selectedParam ? base.withMultipliedBrightness (2.0f).withMultipliedSaturation (2.0f) : darkerColour);
    g.drawRoundedRectangle (groove, 6.0f, 2.0f);
}
