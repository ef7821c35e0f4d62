/*
 * Paints a black-to-transparent gradient over the shape's area, its geometry set by four
 * properties read afresh at each draw. The default constructor creates those properties through
 * initialise(); the XML constructor delegates to it before loading saved values, and clone() goes
 * through that same XML path. drawShape() then picks one of four layouts, three of them built from
 * a shared linear band and the last from a radial gradient.
 */
#include "video/FxMask.h"

#include <algorithm>
#include <cmath>

FxMask::FxMask() : FxShape (fxShapeMask, tag, "Mask")
{
    initialise();
}

FxMask::FxMask (const juce::XmlElement& e) : FxMask()
{
    loadFromXml (&e);
    // The delegated constructor has already set these four pointers, so they can be dereferenced
    // here.
    for (auto* p : { dimension, blur, maskType, maskInvert })
        p->loadFromXml (&e);
}

void FxMask::initialise()
{
    dimension = addProperty ("Mask : Size", "dimension", 0.75f, 0.0f, 1.0f);
    blur = addProperty ("Mask : Blur", "blur", 1.0f, 0.0f, 1.0f);
    maskType = addProperty ("Mask : Type", "maskType", 0.0f, 0.0f, 3.0f);
    maskInvert = addProperty ("Mask : Invert", "maskInvert", 0.0f, 0.0f, 1.0f);
}

std::unique_ptr<FxShape> FxMask::clone() const
{
    return std::make_unique<FxMask> (*toXml());
}

void FxMask::drawShape (juce::Graphics& g, bool videoTarget)
{
    const float a = drawingAlpha (videoTarget);
    if (a == 0.0f)
        return;
    const auto area = pixelBounds.toFloat();
    if (area.isEmpty())
        return;
    const float X = area.getX(), Y = area.getY(), W = area.getWidth(), H = area.getHeight();
    const float s = dimension->getValueWithMods();
    // The floor keeps the band's last solid stop, at 1 - b, just short of the inner edge even with
    // no blur.
    const float b = std::max (blur->getValueWithMods(), 0.001f);
    const float t = maskType->getValueWithMods();
    // Only exactly 1 inverts; likewise a type between whole numbers, such as 1.5, matches no
    // branch and draws nothing.
    const bool inverted = maskInvert->getValueWithMods() == 1.0f;
    const auto dark = juce::Colours::black.withAlpha ((juce::uint8) std::min (255, (int) std::lround (a * 255.0f)));
    const auto clear = juce::Colours::transparentBlack;

    // A band solid from its outer edge for 1 - b of its depth, then fading out to its inner edge.
    auto band = [&] (juce::Point<float> outer, juce::Point<float> inner, juce::Rectangle<float> r) {
        if (r.isEmpty())
            return;
        juce::ColourGradient fade (dark, outer, clear, inner, false);
        fade.addColour (1.0 - b, dark);
        g.setGradientFill (fade);
        g.fillRect (r);
    };

    if (t == (float) frame)
    {
        // Here a larger size means thinner bands: at 0.75 on an 800 wide area, k is 0.251 and each
        // side band is 100.4 wide. At size 0 opposite bands just overlap in the middle.
        const float k = 1.001f - s, bw = k * W / 2.0f, bh = k * H / 2.0f;
        band ({ X, Y }, { X + bw, Y }, { X, Y, bw, H });
        band ({ X + W, Y }, { X + W - bw, Y }, { X + W - bw, Y, bw, H });
        band ({ X, Y }, { X, Y + bh }, { X, Y, W, bh });
        band ({ X, Y + H }, { X, Y + H - bh }, { X, Y + H - bh, W, bh });
    }
    else if (t == (float) sideBand)
    {
        // Size 0 gives an empty rectangle, which band skips.
        const float w = s * W;
        if (inverted)
            band ({ X + W, Y }, { X + W - w, Y }, { X + W - w, Y, w, H });
        else
            band ({ X, Y }, { X + w, Y }, { X, Y, w, H });
    }
    else if (t == (float) bottomBand)
    {
        const float h = s * H;
        if (inverted)
            band ({ X, Y }, { X, Y + h }, { X, Y, W, h });
        else
            band ({ X, Y + H }, { X, Y + H - h }, { X, Y + H - h, W, h });
    }
    else if (t == (float) vignette)
    {
        const float c = std::clamp (s, 0.0f, 1.0f);
        const auto inner = inverted ? dark : clear, outer = inverted ? clear : dark;
        // The radius runs from the centre to a corner: on 800 x 600 it is 500, so size 0.75 with
        // blur 0.1 changes from the inner to the outer colour between 375 and 425.
        juce::ColourGradient ring (inner, { X + W / 2.0f, Y + H / 2.0f }, outer, { X, Y }, true);
        ring.addColour (c, inner);
        ring.addColour (std::min (1.0f, c + b), outer);
        g.setGradientFill (ring);
        g.fillRect (area);
    }
}
