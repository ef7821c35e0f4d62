#include "gui/SliderPictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr size_t kLooksKept = 8, kBandsKept = 32;
// A row with more runs than this (a rounded end, a diagonal) is copied as a picture region.
constexpr size_t kRunsPerPlainRow = 6;
// Below this many pixels per piece on average, one copy of the picture is cheaper than the fills.
constexpr int kPixelsPerFill = 96;

juce::Colour withAlphaTimes (juce::Colour c, float factor)
{
    return c.withAlpha ((juce::uint8) std::min (255, juce::roundToInt ((float) c.getAlpha() * factor)));
}

enum class SliderBar
{
    none,      // the groove and its outline alone
    full,      // with the bar at full length and no thumb
    atPosition // with the bar and the thumb at the position
};

struct SliderGeometry
{
    juce::Rectangle<float> bar, thumb;
};

SliderGeometry geometryOf (const SliderLook& look, float x)
{
    const float w = (float) look.w, h = (float) look.h;
    if (look.vertical)
    {
        const float top = (float) (((double) h - 14.0) * (1.0 - (double) x));
        return { { 2.0f, 2.0f + top, w - 4.0f, h - 4.0f - top }, { 2.0f, 2.0f + top, w - 4.0f, 10.0f } };
    }
    const float length = (w - 14.0f) * x;
    return { { 1.0f, 2.0f, 10.0f + length, h - 4.0f }, { length + 2.0f, 2.0f, 10.0f, h - 4.0f } };
}

void paintSlider (juce::Graphics& g, const SliderLook& look, float x, SliderBar part)
{
    const float w = (float) look.w, h = (float) look.h;
    const auto base = juce::Colour (look.complement).withAlpha ((juce::uint8) (look.disabled ? 0x3D : 0x99));
    const juce::Rectangle<float> groove (1.0f, 1.0f, w - 2.0f, h - 2.0f);

    g.setGradientFill (juce::ColourGradient (base, 1.0f, 1.0f, base.brighter (0.2f), w - 2.0f, h - 2.0f, false));
    g.fillRoundedRectangle (groove, 6.0f);

    if (part != SliderBar::none)
    {
        auto fill = base.withMultipliedBrightness (1.4f);
        auto thumb = base.withMultipliedBrightness (1.8f);
        if (look.disabled)
        {
            fill = withAlphaTimes (fill, 0.4f);
            thumb = withAlphaTimes (thumb, 0.4f);
        }
        const auto shape = geometryOf (look, part == SliderBar::full ? 1.0f : x);
        g.setGradientFill (juce::ColourGradient (fill, 1.0f, 1.0f, fill.brighter (0.2f), w - 2.0f, h - 2.0f, false));
        g.fillRoundedRectangle (shape.bar, 6.0f);
        if (part == SliderBar::atPosition)
        {
            g.setColour (thumb);
            g.fillRoundedRectangle (shape.thumb, 6.0f);
        }
    }

    g.setColour (base.withMultipliedBrightness (0.4f).withAlpha ((juce::uint8) (look.disabled ? 0x33 : 0x80)));
    g.drawRoundedRectangle (groove, 6.0f, 1.5f);
    g.setColour (look.selected ? base.withMultipliedBrightness (2.0f).withMultipliedSaturation (2.0f)
                               : juce::Colour (look.darker));
    g.drawRoundedRectangle (groove, 6.0f, 2.0f);
}

juce::Image pictureOf (const SliderLook& look, SliderBar part)
{
    juce::Image picture (juce::Image::ARGB, look.w, look.h, true);
    juce::Graphics g (picture);
    paintSlider (g, look, 1.0f, part);
    return picture;
}

// Copies area of one picture to another, its top left corner at to.
void copyPixels (const juce::Image& from, juce::Rectangle<int> area, juce::Image& into, juce::Point<int> to)
{
    if (area.isEmpty())
        return;
    const juce::Image::BitmapData src (from, area.getX(), area.getY(), area.getWidth(), area.getHeight());
    juce::Image::BitmapData dst (into, to.x, to.y, area.getWidth(), area.getHeight(), juce::Image::BitmapData::writeOnly);
    const auto bytes = (size_t) (area.getWidth() * dst.pixelStride);
    for (int y = 0; y < area.getHeight(); ++y)
        std::memcpy (dst.getLinePointer (y), src.getLinePointer (y), bytes);
}

// Within one step in each channel: a gradient's steps across a narrow bar are kept as steps
// between rows, and along it every second step is left out, which the eye cannot tell apart.
bool nearlyEqual (juce::uint32 a, juce::uint32 b)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs ((int) ((a >> shift) & 0xFF) - (int) ((b >> shift) & 0xFF)) > 1)
            return false;
    return true;
}

// The colour whose fill leaves the premultiplied pixel argb, or the nearest one.
juce::Colour colourPainting (juce::uint32 argb)
{
    const auto alpha = (int) (argb >> 24);
    if (alpha == 0)
        return juce::Colours::transparentBlack;
    juce::uint8 channel[3];
    for (int i = 0; i < 3; ++i)
    {
        // A fill premultiplies each channel c as (c * alpha + 127) >> 8.
        const int want = (int) ((argb >> (16 - 8 * i)) & 0xFF);
        int best = std::min (255, want * 255 / alpha);
        for (int c = std::max (0, best - 2); c <= std::min (255, best + 2); ++c)
            if (std::abs (((c * alpha + 127) >> 8) - want) < std::abs (((best * alpha + 127) >> 8) - want))
                best = c;
        channel[i] = (juce::uint8) best;
    }
    return juce::Colour (channel[0], channel[1], channel[2], (juce::uint8) alpha);
}

struct Run
{
    int x0, x1;
    juce::uint32 argb;
};
} // namespace

void drawSliderPicture (juce::Graphics& g, const SliderLook& look, float x)
{
    paintSlider (g, look, x, SliderBar::atPosition);
}

juce::Rectangle<int> sliderPositionBand (const SliderLook& look, float x)
{
    // The thumb, with a pixel either side for antialiased edges; the bar's rounded end lies under it.
    // A bar shorter than two corner radii has its far corners rounded tighter too: the band then
    // reaches to that end.
    const auto shape = geometryOf (look, x);
    const juce::Rectangle<int> all (look.w, look.h);
    if (look.vertical)
    {
        const int top = (int) std::floor (shape.thumb.getY()) - 1;
        const int bottom = shape.bar.getHeight() < 12.0f ? look.h : (int) std::ceil (shape.thumb.getBottom()) + 1;
        return all.withTop (juce::jlimit (0, look.h, top)).withBottom (juce::jlimit (0, look.h, std::max (top, bottom)));
    }
    const int left = shape.bar.getWidth() < 12.0f ? 0 : (int) std::floor (shape.thumb.getX()) - 1;
    const int right = (int) std::ceil (shape.thumb.getRight()) + 1;
    return all.withLeft (juce::jlimit (0, look.w, left)).withRight (juce::jlimit (0, look.w, std::max (left, right)));
}

SliderPictures::Pieces SliderPictures::piecesOf (const juce::Image& picture)
{
    Pieces result { picture, {} };
    const int w = picture.getWidth(), h = picture.getHeight();
    const juce::Image::BitmapData data (picture, 0, 0, w, h);

    struct Open
    {
        Run run;
        int top;
    };
    std::vector<Open> open;
    std::vector<Run> runs;
    int copiedFrom = -1; // first row of the copied rows in progress

    const auto close = [&] (const Open& o, int bottom)
    {
        if ((o.run.argb >> 24) != 0) // fully transparent runs paint nothing
            result.pieces.push_back ({ { o.run.x0, o.top, o.run.x1 - o.run.x0, bottom - o.top },
                                       colourPainting (o.run.argb), false });
    };
    const auto closeAll = [&] (int bottom)
    {
        for (const auto& o : open)
            close (o, bottom);
        open.clear();
    };
    const auto endCopy = [&] (int bottom)
    {
        if (copiedFrom >= 0)
            result.pieces.push_back ({ { 0, copiedFrom, w, bottom - copiedFrom }, {}, true });
        copiedFrom = -1;
    };

    for (int y = 0; y < h; ++y)
    {
        runs.clear();
        const auto* row = reinterpret_cast<const juce::PixelARGB*> (data.getLinePointer (y));
        for (int x = 0; x < w && runs.size() <= kRunsPerPlainRow; ++x)
        {
            const auto argb = row[x].getNativeARGB();
            if (! runs.empty() && nearlyEqual (runs.back().argb, argb))
                runs.back().x1 = x + 1;
            else
                runs.push_back ({ x, x + 1, argb });
        }
        if (runs.size() > kRunsPerPlainRow)
        {
            closeAll (y);
            if (copiedFrom < 0)
                copiedFrom = y;
            continue;
        }
        endCopy (y);
        // Runs like one of the row above grow downwards; the others close and new ones open.
        std::vector<Open> next;
        for (const auto& r : runs)
        {
            auto same = std::find_if (open.begin(), open.end(), [&r] (const Open& o)
                                      { return o.run.x0 == r.x0 && o.run.x1 == r.x1 && nearlyEqual (o.run.argb, r.argb); });
            next.push_back (same != open.end() ? *same : Open { r, y });
            if (same != open.end())
                open.erase (same);
        }
        closeAll (y);
        open = std::move (next);
    }
    closeAll (h);
    endCopy (h);

    if (! result.pieces.empty() && (int) result.pieces.size() * kPixelsPerFill > w * h)
        result.pieces = { { { 0, 0, w, h }, {}, true } };
    return result;
}

std::shared_ptr<SliderPictures> SliderPictures::shared()
{
    // Painting happens on the message thread only.
    static std::weak_ptr<SliderPictures> alive;
    auto pictures = alive.lock();
    if (pictures == nullptr)
        alive = pictures = std::make_shared<SliderPictures>();
    return pictures;
}

const SliderPictures::Look& SliderPictures::layersFor (const SliderLook& look)
{
    auto found = std::find_if (looks.begin(), looks.end(), [&look] (const Look& l) { return l.look == look; });
    if (found != looks.end())
    {
        std::rotate (found, found + 1, looks.end());
        return looks.back();
    }
    if (looks.size() >= kLooksKept)
        looks.erase (looks.begin());
    looks.push_back ({ look, piecesOf (pictureOf (look, SliderBar::none)), piecesOf (pictureOf (look, SliderBar::full)) });
    return looks.back();
}

void SliderPictures::paintOutsideBand (juce::Graphics& g, const SliderLook& look, juce::Rectangle<int> band)
{
    const auto& layers = layersFor (look);
    const juce::Rectangle<int> all (look.w, look.h);
    // Vertical bars fill from the bottom, horizontal ones from the left.
    const auto bareSide = look.vertical ? all.withBottom (band.getY()) : all.withLeft (band.getRight());
    const auto barSide = look.vertical ? all.withTop (band.getBottom()) : all.withRight (band.getX());
    for (auto [pieces, side] : { std::pair { &layers.bare, bareSide }, { &layers.full, barSide } })
    {
        if (side.isEmpty())
            continue;
        for (const auto& piece : pieces->pieces)
        {
            const auto r = piece.area.getIntersection (side);
            if (r.isEmpty())
                continue;
            if (piece.copied)
            {
                g.setOpacity (1.0f); // images take the alpha of the last colour
                g.drawImage (pieces->picture, r.getX(), r.getY(), r.getWidth(), r.getHeight(), r.getX(), r.getY(),
                             r.getWidth(), r.getHeight());
            }
            else
            {
                g.setColour (piece.colour);
                g.fillRect (r);
            }
        }
    }
}

void SliderPictures::drawBand (juce::Image& picture, const SliderLook& look, float x)
{
    const auto area = sliderPositionBand (look, x);
    auto found = std::find_if (bands.begin(), bands.end(),
                               [&] (const Band& b) { return b.look == look && b.x == x && b.area == area; });
    if (found != bands.end())
    {
        std::rotate (found, found + 1, bands.end());
        copyPixels (bands.back().pixels, bands.back().pixels.getBounds(), picture, area.getPosition());
        return;
    }
    if (area.isEmpty())
        return;

    picture.clear (area);
    {
        juce::Graphics g (picture);
        g.reduceClipRegion (area);
        paintSlider (g, look, x, SliderBar::atPosition);
    }
    if (bands.size() >= kBandsKept)
        bands.erase (bands.begin());
    Band band { look, x, area, juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), false) };
    copyPixels (picture, area, band.pixels, {});
    bands.push_back (std::move (band));
}
