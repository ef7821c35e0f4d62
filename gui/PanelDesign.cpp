/*
 * Paints a panel background into a fresh ARGB image from one XML section. render bounds the size,
 * then passes one shared Graphics to a painter for each kind of element, backdrop first, so later
 * kinds lie over earlier ones. The painters get their attributes through small readers that supply
 * defaults and bound numbers, which keeps the layout sums within range. Colour, fill and font stay
 * set on the shared Graphics, so a painter sets its own before it draws.
 */
#include "gui/PanelDesign.h"

#include "gui/GuiPrefs.h"
#include "gui/PluginImage.h"

#include <cmath>

namespace panel_design
{
namespace
{
// Coordinates and sizes read from a design stay within this, so sums of them cannot overflow.
constexpr int kCoordinateLimit = 1 << 20;
// Fonts beyond this height are drawn at it.
constexpr float kMaxFontHeight = 1024.0f;

// The limit is 1048576 either way: 5000000 reads as 1048576, and a sum such as w - 2 * dot stays
// far inside int.
int coordinate (const juce::XmlElement& e, juce::StringRef name, int absent)
{
    return juce::jlimit (-kCoordinateLimit, kCoordinateLimit, gui_prefs::whole (&e, name, absent));
}

// NaN and infinity give way to the default. A finite value comes back unbounded, so a caller that
// needs a range clamps it itself.
float amount (const juce::XmlElement& e, juce::StringRef name, float absent)
{
    const float v = gui_prefs::decimal (&e, name, absent);
    return std::isfinite (v) ? v : absent;
}

// A shading amount: k = 1 / (1 + amount) must stay a finite positive factor.
float shading (const juce::XmlElement& e, juce::StringRef name)
{
    // Negative amounts become 0, where k is 1 and the colour stays as it is; at the upper end k is
    // about 0.000001, still above zero.
    return juce::jlimit (0.0f, 1.0e6f, amount (e, name, 0.0f));
}

juce::Colour colour (const juce::XmlElement& e, juce::StringRef name, juce::uint32 absent)
{
    return juce::Colour (gui_prefs::colour (&e, name, absent));
}

// A negative height becomes 0, so the title strip computed from it in drawBoxes is at least 8
// pixels high.
float fontHeight (const juce::XmlElement& e, juce::StringRef name, int absent)
{
    return juce::jlimit (0.0f, kMaxFontHeight, (float) gui_prefs::whole (&e, name, absent));
}

// A linear gradient; a plain colour when both ends are the same (JUCE's gradient tables lose a
// step at the far end).
void setLinearFill (juce::Graphics& g, juce::Colour from, juce::Point<float> start, juce::Colour to,
                    juce::Point<float> end)
{
    // Shading by 0 leaves a colour unchanged, so an unshaded box or backdrop takes the plain
    // branch.
    if (from == to)
        g.setColour (from);
    else
        g.setGradientFill (juce::ColourGradient (from, start, to, end, false));
}

// One layer of the backdrop; square corners fill whole pixels exactly.
void fillLayer (juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    if (corner > 0.0f)
        g.fillRoundedRectangle (area, corner);
    else
        g.fillRect (area);
}

// Visits direct children only, and matches the tag in upper or lower case.
template <class Draw>
void forEachChild (const juce::XmlElement& section, juce::StringRef tag, Draw&& draw)
{
    for (auto* e : section.getChildIterator())
        if (e->getTagName().equalsIgnoreCase (tag))
            draw (*e);
}

// Stacks fills over one area: solid base, texture, diagonal gradient, glow, outline. The gradient
// covers the texture, so inside the corners the texture shows through only where alpha is below 1.
void drawBackdrop (juce::Graphics& g, const juce::XmlElement* bg, float w, float h)
{
    // With a null bg the readers find no attributes on this element, so the backdrop is drawn from
    // the defaults.
    const juce::XmlElement empty ("BG");
    const auto& e = bg != nullptr ? *bg : empty;
    const auto base = colour (e, "colour", 0xFF8888FF);
    const float corner = juce::jlimit (0.0f, (float) kMaxSide, amount (e, "corner", 0.0f));
    const float alpha = amount (e, "alpha", 1.0f);
    const float light = shading (e, "gradLight"), dark = shading (e, "gradDark");
    // Only the top is capped here; a negative width is dropped by the test before the outline is
    // drawn.
    const float outline = juce::jmin ((float) kMaxSide, amount (e, "outline", 0.0f));
    const juce::Rectangle<float> area (0.0f, 0.0f, w, h);

    g.setColour (base);
    fillLayer (g, area, corner);

    if (gui_prefs::has (&e, "texture"))
    {
        // The first frame is drawn at its own size from the top left corner, neither stretched nor
        // tiled. It takes the opacity of the base colour set above. The check for frames matters
        // because front() on an empty list is undefined.
        const PluginImage texture (gui_prefs::text (&e, "texture"));
        if (texture.loaded && ! texture.frames->empty())
            g.drawImageAt (texture.frames->front(), 0, 0);
    }

    setLinearFill (g, base.brighter (light).withAlpha (alpha), {}, base.darker (dark).withAlpha (alpha), { w, h });
    fillLayer (g, area, corner);

    if (light > 0.0f)
    {
        const auto shine = juce::Colour (base.getHue(), 1.2f, base.getBrightness(), base.getAlpha()).brighter (1.5f);
        // The glow is centred near the top right and its radius reaches the bottom left corner,
        // but it has faded out at 30% of that. On a 1000 x 500 panel the centre is (900, 50), the
        // radius about 1006 and the visible glow about 302 pixels.
        juce::ColourGradient radial (shine.withAlpha ((juce::uint8) 0x80), 0.9f * w, 0.1f * h,
                                     shine.withAlpha ((juce::uint8) 0), 0.0f, h, true);
        radial.addColour (0.3, shine.withAlpha ((juce::uint8) 0));
        g.setGradientFill (radial);
        fillLayer (g, area, corner);
    }

    if (outline > 0.0f)
    {
        g.setGradientFill (juce::ColourGradient (base.brighter (1.0f).withAlpha (2.0f * alpha), 0.0f, 0.0f,
                                                 base.brighter (0.5f).withAlpha (2.0f * alpha), w, h, false));
        // The stroke is centred on the edge of the area, so along the sides its outer half falls
        // outside the image: an outline of 4 shows 2 pixels.
        g.drawRoundedRectangle (area, corner, outline);
    }
}

void drawBoxes (juce::Graphics& g, const juce::XmlElement& section)
{
    // A first box placed with xd or yd counts from this rectangle: xd = 5 puts its left edge at
    // 15.
    juce::Rectangle<int> previous (0, 0, 10, 10);
    forEachChild (section, "BOX", [&] (const juce::XmlElement& e) {
        // xd is a gap from the previous box's right edge and yd one from its bottom, and each wins
        // over x or y. The axes are independent: a box with xd alone takes its top from y, not
        // from the box before it.
        const int left = gui_prefs::has (&e, "xd") ? previous.getRight() + coordinate (e, "xd", 0) : coordinate (e, "x", 0);
        const int top = gui_prefs::has (&e, "yd") ? previous.getBottom() + coordinate (e, "yd", 0) : coordinate (e, "y", 0);
        const int w = coordinate (e, "w", 0), h = coordinate (e, "h", 0);
        // Chains of boxes stay within the coordinate range.
        previous = { juce::jlimit (-kCoordinateLimit, kCoordinateLimit, left),
                     juce::jlimit (-kCoordinateLimit, kCoordinateLimit, top), w, h };
        const auto box = previous.toFloat();

        const auto base = colour (e, "colour", 0xFF8888FF);
        const float bright = shading (e, "bright"), alpha = amount (e, "alpha", 1.0f);
        // The bottom is darkened twice. With bright = 1 a channel of 100 becomes 177 at the top
        // and 25 at the bottom.
        setLinearFill (g, base.brighter (bright).withAlpha (alpha), box.getTopLeft(),
                       base.darker (bright).darker (bright).withAlpha (alpha), box.getBottomLeft());
        juce::Path outline;
        outline.startNewSubPath (box.getTopLeft());
        outline.lineTo (box.getTopRight());
        outline.lineTo (box.getBottomRight());
        outline.lineTo (box.getBottomLeft());
        // Closing the path makes a corner at the starting point too, so all four are rounded.
        outline.closeSubPath();
        g.fillPath (outline.createPathWithRoundedCorners ((float) juce::jmax (0, coordinate (e, "r1", 16))));

        const auto title = gui_prefs::text (&e, "title");
        if (title.isNotEmpty())
        {
            // The title is centred in a strip along the top of the box, 8 pixels higher than the
            // font: size 15 gives 23.
            juce::Graphics::ScopedSaveState saved (g);
            const float size = fontHeight (e, "fontSz", 15);
            g.setFont (juce::Font (size, juce::Font::bold));
            g.setColour (colour (e, "tcol", 0xFFFFFFFF));
            g.drawText (title, previous.withHeight ((int) size + 8), juce::Justification::centred, true);
        }
    });
}

void drawLabels (juce::Graphics& g, const juce::XmlElement& section)
{
    forEachChild (section, "LABEL", [&] (const juce::XmlElement& e) {
        // Values other than 0 and 1, negative ones included, align right.
        const int align = gui_prefs::whole (&e, "align", 1);
        const auto justification = align == 0   ? juce::Justification::left
                                   : align == 1 ? juce::Justification::centred
                                                : juce::Justification::right;
        g.setFont (juce::Font (fontHeight (e, "fontSz", 12)));
        g.setColour (colour (e, "colour", 0xFFFFFF00));
        // Width and height default to 0, which leaves no room for text, so a label needs both to
        // show.
        g.drawText (gui_prefs::text (&e, "text", "label"),
                    juce::Rectangle<int> (coordinate (e, "x", 0), coordinate (e, "y", 0), coordinate (e, "w", 0),
                                          coordinate (e, "h", 0)),
                    justification, true);
    });
}

void drawSkirts (juce::Graphics& g, const juce::XmlElement& section)
{
    forEachChild (section, "SKIRT", [&] (const juce::XmlElement& e) {
        const int x = coordinate (e, "x", 0), y = coordinate (e, "y", 0);
        const int w = coordinate (e, "w", 0), h = coordinate (e, "h", 0);
        const int dot = coordinate (e, "dotSz", 6);
        const int first = gui_prefs::whole (&e, "first", 0), last = gui_prefs::whole (&e, "last", 10);
        const float cx = (float) x + (float) w / 2.0f, cy = (float) y + (float) h / 2.0f;
        g.setColour (colour (e, "colour", 0xFFFFFF00));

        // These radii run through the dot centres of a square skirt: with h = 60 and dot = 6 the
        // radius is 24, and a dot starting 27 above the centre has its middle at 24. Dots wider
        // than half the skirt make a radius negative; the arc is then left out and the dots are
        // still drawn.
        const float radiusX = (float) (w - 2 * dot) / 2.0f, radiusY = (float) (h - 2 * dot) / 2.0f;
        if (gui_prefs::whole (&e, "join", 0) == 1 && radiusX >= 0.0f && radiusY >= 0.0f)
        {
            juce::Path arc;
            arc.addCentredArc ((float) (x + dot) + radiusX, (float) (y + dot) + radiusY, radiusX, radiusY, 0.0f,
                               skirtDotAngle (first), skirtDotAngle (last), true);
            g.strokePath (arc, juce::PathStrokeType (1.0f));
        }

        // The bounds keep the loop to 11 dots whatever the design says; last below first draws
        // none.
        for (int i = juce::jmax (0, first); i <= juce::jmin (10, last); ++i)
        {
            juce::Path dotPath;
            dotPath.addEllipse (cx - (float) (dot / 2), cy - (float) (h / 2) + (float) (dot / 2), (float) dot,
                                (float) dot);
            // Each dot is built at 12 o'clock and turned about the centre: dot 0 by -2.6 radians
            // (about -149 degrees), dot 5 by none, dot 10 by 2.6.
            g.fillPath (dotPath, juce::AffineTransform::rotation (skirtDotAngle (i), cx, cy));
        }
    });
}

void drawLogos (juce::Graphics& g, const juce::XmlElement& section, int width)
{
    forEachChild (section, "LOGO", [&] (const juce::XmlElement& e) {
        const int margin = coordinate (e, "xMargin", 10);
        juce::Font font (gui_prefs::text (&e, "fontFace", "Arial"), fontHeight (e, "fontSz", 12), juce::Font::plain);
        font.setTypefaceStyle (gui_prefs::text (&e, "fontStyle", "Black"));
        g.setFont (font);
        g.setColour (colour (e, "colour", 0xFFFFFF00));
        const bool left = gui_prefs::text (&e, "align", "left") == "left";
        // The width comes from the panel, not the element: 400 wide with a margin of 10 leaves
        // 380, and x shifts both edges. Text too long is cut without an ellipsis, unlike titles
        // and labels.
        g.drawText (gui_prefs::text (&e, "text", "logo"),
                    juce::Rectangle<int> (coordinate (e, "x", 0) + margin, coordinate (e, "y", 10), width - 2 * margin,
                                          coordinate (e, "h", 20)),
                    left ? juce::Justification::left : juce::Justification::right, false);
    });
}
} // namespace

juce::Image render (const juce::XmlElement& section, int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    // The painters get the bounded size as well, so a panel asked for at 10000 wide is laid out at
    // 8192.
    width = juce::jmin (width, kMaxSide);
    height = juce::jmin (height, kMaxSide);

    // Cleared to transparent, so the area outside rounded corners stays see-through unless a later
    // element paints there.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    drawBackdrop (g, gui_prefs::child (&section, "BG"), (float) width, (float) height);
    drawBoxes (g, section);
    drawLabels (g, section);
    drawSkirts (g, section);
    drawLogos (g, section, width);
    return image;
}
} // namespace panel_design
