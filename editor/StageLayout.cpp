/*
 * Computes where icons go on the unit-square plot and where blocks of channels fit, keeping no
 * state between calls. The layouts measure the icons through stepsOf, cornersOf and boundsOf, then
 * return one top-left corner for each icon in the order given, so a caller can match results by
 * index. autoGrid is different: it takes only a count and returns an empty list when it does not
 * apply. The channel functions use global numbers from 1 with 512 to a universe, and
 * firstFreeStart tries each start through eachInOneUniverse and isFreeBlock.
 */
#include "editor/StageLayout.h"

#include <algorithm>
#include <cmath>

namespace stage_layout
{
namespace
{
Positions positionsOf (const std::vector<IconBox>& icons)
{
    Positions p;
    for (const auto& i : icons)
        p.push_back ({ i.x, i.y });
    return p;
}

// The step sizes of a row, column or grid, taken from the first icon and its label.
struct Steps
{
    // limX and limY are the furthest corner at which one whole step still ends by 1.
    float x, y, limX, limY;
};
Steps stepsOf (const IconBox& first)
{
    float w0 = first.w, h0 = first.h;
    if (first.labelMode == 1)
        h0 += first.labelHeight;
    else if (first.labelMode == 2)
        w0 += first.labelWidth;
    // The factors leave a gap of 10% of the width and 15% of the height, label included. A first
    // icon 0.1 wide without a side label gives x = 0.11 and limX = 0.89.
    Steps s { 1.1f * w0, 1.15f * h0, 0.0f, 0.0f };
    s.limX = 1.0f - s.x;
    s.limY = 1.0f - s.y;
    return s;
}

// Smallest and largest positions (top-left corners).
struct Corners
{
    float minX, minY, maxX, maxY;
};
Corners cornersOf (const std::vector<IconBox>& icons)
{
    // These seeds lose to any real position. With no icons they would come back as they are, so
    // callers turn away an empty list first.
    Corners c { 1e9f, 1e9f, -1e9f, -1e9f };
    for (const auto& i : icons)
    {
        c.minX = std::min (c.minX, i.x);
        c.minY = std::min (c.minY, i.y);
        c.maxX = std::max (c.maxX, i.x);
        c.maxY = std::max (c.maxY, i.y);
    }
    return c;
}
} // namespace

Bounds boundsOf (const std::vector<IconBox>& icons)
{
    // The seeds are Bounds' defaults, min 1 and max 0, so the result is tight only for boxes that
    // touch the unit square. Label sizes are not counted.
    Bounds b;
    for (const auto& i : icons)
    {
        b.minX = std::min (b.minX, i.x);
        b.minY = std::min (b.minY, i.y);
        b.maxX = std::max (b.maxX, i.right());
        b.maxY = std::max (b.maxY, i.bottom());
    }
    return b;
}

namespace
{
// A row (horizontal) or column of the icons from the first one's corner, squeezed to stay on the plot.
Positions line (const std::vector<IconBox>& icons, bool horizontal)
{
    if (icons.size() < 2)
        return positionsOf (icons);
    const auto s = stepsOf (icons.front());
    const auto c = cornersOf (icons);
    const auto n = (float) icons.size();
    const float start = horizontal ? c.minX : c.minY, limit = horizontal ? s.limX : s.limY;
    float step = horizontal ? s.x : s.y;
    // Four icons 0.2 wide from 0.3 have step 0.22 and limit 0.78. As 0.3 + 4 * 0.22 passes the
    // limit, the step shrinks to 0.12 and the corners become 0.3, 0.42, 0.54 and 0.66. Squeezed
    // icons may overlap.
    if (limit < start + n * step)
        step = (limit - start) / n;
    Positions p;
    for (size_t i = 0; i < icons.size(); ++i)
    {
        const float along = start + (float) i * step;
        p.push_back (horizontal ? juce::Point<float> (along, c.minY) : juce::Point<float> (c.minX, along));
    }
    return p;
}
} // namespace

Positions row (const std::vector<IconBox>& icons)
{
    return line (icons, true);
}

Positions column (const std::vector<IconBox>& icons)
{
    return line (icons, false);
}

bool validRowSize (int rowSize, int n)
{
    // Sizes 1 and n are left out because they would give a plain column or row. Two icons
    // therefore have no valid size.
    return rowSize >= 2 && rowSize <= n - 1;
}

Positions grid (const std::vector<IconBox>& icons, int r, GridCorner corner, GridDirection direction)
{
    const int n = (int) icons.size();
    if (n < 2 || ! validRowSize (r, n))
        return positionsOf (icons);
    auto s = stepsOf (icons.front());
    const auto c = cornersOf (icons);
    // Rounds up so that a part-filled last row counts: 5 icons in rows of 3 need 2 rows.
    const int rows = (n + r - 1) / r;
    if (s.limX < c.minX + (float) r * s.x)
        s.x = (s.limX - c.minX) / (float) r;
    if (s.limY < c.minY + (float) rows * s.y)
        s.y = (s.limY - c.minY) / (float) rows;

    const bool right = corner == GridCorner::topRight || corner == GridCorner::bottomRight;
    const bool bottom = corner == GridCorner::bottomLeft || corner == GridCorner::bottomRight;
    const float startX = right ? c.maxX : c.minX, startY = bottom ? c.maxY : c.minY;
    const float dx = right ? -s.x : s.x, dy = bottom ? -s.y : s.y;

    // Along the line (x for rows, y for columns) and across it.
    const bool byRows = direction == GridDirection::horizontal || direction == GridDirection::horizontalZigZag;
    const bool zigZag = direction == GridDirection::horizontalZigZag || direction == GridDirection::verticalZigZag;
    // Vertical directions fill columns of this many rows, so r is then only an upper bound on the
    // columns: 5 icons with r = 4 give 2 rows and 3 columns.
    const int lineLength = byRows ? r : rows;
    const float alongStart = byRows ? startX : startY;
    const float acrossStep = byRows ? dy : dx;
    float alongStep = byRows ? dx : dy;
    float along = alongStart, across = byRows ? startY : startX;

    Positions p;
    for (int i = 0; i < n; ++i)
    {
        p.push_back (byRows ? juce::Point<float> (along, across) : juce::Point<float> (across, along));
        along += alongStep;
        if ((i + 1) % lineLength == 0)
        {
            if (zigZag)
            {
                // The position has already moved one step past the line's end. Stepping back
                // before reversing starts the next line beside the last icon: with r = 3 it goes
                // from 3 steps to 2, then runs 2, 1, 0.
                along -= alongStep;
                alongStep = -alongStep;
            }
            else
            {
                along = alongStart;
            }
            across += acrossStep;
        }
    }
    return p;
}

Positions circle (const std::vector<IconBox>& icons)
{
    if (icons.size() < 2)
        return positionsOf (icons);
    const auto b = boundsOf (icons);
    const float bw = b.maxX - b.minX, bh = b.maxY - b.minY;
    // The radius is the mean of half the width and half the height: a box of 0.4 by 0.2 gives
    // 0.15.
    const float cx = b.minX + bw / 2.0f, cy = b.minY + bh / 2.0f, radius = (bw + bh) / 4.0f;
    Positions p;
    // y grows downwards, so -pi/2 points straight up and a growing angle runs clockwise.
    double theta = -juce::MathConstants<double>::halfPi;
    for (size_t k = 0; k < icons.size(); ++k)
    {
        p.push_back ({ cx + radius * (float) std::cos (theta), cy + radius * (float) std::sin (theta) });
        theta += juce::MathConstants<double>::twoPi / (double) icons.size();
    }
    return p;
}

Positions align (const std::vector<IconBox>& icons, Align how)
{
    Positions p = positionsOf (icons);
    if (icons.empty())
        return p;
    const auto c = cornersOf (icons);
    const auto b = boundsOf (icons);
    const auto n = icons.size();
    // Each case writes one coordinate; the other keeps the value copied from the icon.
    for (size_t i = 0; i < n; ++i)
    {
        const auto& icon = icons[i];
        auto& at = p[i];
        switch (how)
        {
            case Align::top: at.y = b.minY; break;
            case Align::middle: at.y = (b.minY + b.maxY - icon.h) / 2.0f; break;
            case Align::bottom: at.y = b.maxY - icon.h; break;
            case Align::left: at.x = b.minX; break;
            case Align::centre: at.x = (b.minX + b.maxX - icon.w) / 2.0f; break;
            case Align::right: at.x = b.maxX - icon.w; break;
            case Align::spaceHorizontal:
                // The first icon in the list lands on minX and the last on maxX, wherever they
                // stood before. The test for a lone icon avoids dividing by zero.
                at.x = n < 2 ? c.minX : c.minX + (float) i * (c.maxX - c.minX) / (float) (n - 1);
                break;
            case Align::spaceVertical:
                at.y = n < 2 ? c.minY : c.minY + (float) i * (c.maxY - c.minY) / (float) (n - 1);
                break;
        }
    }
    return p;
}

Positions autoGrid (int n)
{
    if (n < 1)
        return {};
    const int columns = (int) std::ceil (std::sqrt ((double) n));
    // One or two icons stop here, since they would not fill more than one row.
    if (columns < 2 || n <= columns)
        return {};
    const int rows = (n + columns - 1) / columns;
    Positions p;
    // Each point is the middle of a cell. For n = 5 there are 3 columns and 2 rows, so k = 3 falls
    // in column 0 of row 1, at about (0.233, 0.7).
    for (int k = 0; k < n; ++k)
        p.push_back ({ 0.1f + ((float) (k % columns) + 0.5f) * 0.8f / (float) columns,
                       0.1f + ((float) (k / columns) + 0.5f) * 0.8f / (float) rows });
    return p;
}

std::optional<float> rotationAngle (float a, bool controlHeld)
{
    const float step = controlHeld ? juce::MathConstants<float>::pi / 12.0f : juce::MathConstants<float>::pi / 90.0f;
    if (std::abs (a) < step && a > 0.01f)
        return std::nullopt;
    // fmod keeps the sign of a, so both directions round towards zero: with Control held, 40
    // degrees gives 30 and -40 gives -30.
    return a - std::fmod (a, step);
}

Positions rotate (const std::vector<IconBox>& atPress, juce::Point<float> centre, float angle, float width, float height)
{
    // x and y are fractions of different lengths, and r converts between them. The height must be
    // above zero, because the vertical term below divides by r.
    const float r = height / std::max (1.0f, width);
    const float cosA = std::cos (angle), sinA = std::sin (angle);
    Positions p;
    for (const auto& i : atPress)
    {
        const float dx = i.x + i.w / 2.0f - centre.x, dy = i.y + i.h / 2.0f - centre.y;
        // The icon's centre is turned and its half-size taken off again, so icons move but stay
        // upright. On a 200 x 100 plot r is 0.5, and a quarter turn takes an offset of 0.1 across
        // (20 pixels) to 0.2 down (also 20 pixels).
        p.push_back ({ centre.x + dx * cosA - dy * sinA * r - i.w / 2.0f,
                       centre.y + dy * cosA + dx * sinA / r - i.h / 2.0f });
    }
    return p;
}

Positions spread (const std::vector<IconBox>& icons, float du, float dv)
{
    const auto b = boundsOf (icons);
    const float bw = b.maxX - b.minX, bh = b.maxY - b.minY;
    // Only positions are scaled, not icon sizes. With a box 0.5 wide and du = 0.25 the factor is
    // 1.5, so an icon 0.2 from the left edge moves to 0.3.
    const float fx = bw > 0.0f ? du / bw + 1.0f : 1.0f, fy = bh > 0.0f ? dv / bh + 1.0f : 1.0f;
    Positions p;
    for (const auto& i : icons)
        p.push_back ({ (i.x - b.minX) * fx + b.minX, (i.y - b.minY) * fy + b.minY });
    return p;
}

juce::Rectangle<float> dragShape (juce::Rectangle<float> box, ShapeGrip grip, float du, float dv)
{
    constexpr float minSide = 0.05f;
    const float x0 = box.getX(), y0 = box.getY(), w0 = box.getWidth(), h0 = box.getHeight();
    const auto clamp = [] (float a, float lo, float hi) { return a < lo ? lo : (a > hi ? hi : a); };
    // Each limit stops an edge at the plot's border or at minSide from the opposite edge. For x0 =
    // 0.2 and w0 = 0.3, a left drag of 0.4 is cut to 0.25, giving x = 0.45 and width 0.05 with the
    // right edge still at 0.5. The limits are in order only if the box starts inside the unit
    // square with sides of at least minSide.
    const float duLeft = clamp (du, -x0, w0 - minSide), dvTop = clamp (dv, -y0, h0 - minSide);
    const float duRight = clamp (du, minSide - w0, 1.0f - (x0 + w0));
    const float dvBottom = clamp (dv, minSide - h0, 1.0f - (y0 + h0));
    switch (grip)
    {
        case ShapeGrip::topLeft: return { x0 + duLeft, y0 + dvTop, w0 - duLeft, h0 - dvTop };
        case ShapeGrip::topRight: return { x0, y0 + dvTop, w0 + duRight, h0 - dvTop };
        case ShapeGrip::bottomLeft: return { x0 + duLeft, y0, w0 - duLeft, h0 + dvBottom };
        case ShapeGrip::bottomRight: return { x0, y0, w0 + duRight, h0 + dvBottom };
        case ShapeGrip::inside:
            return { x0 + clamp (du, -x0, 1.0f - (x0 + w0)), y0 + clamp (dv, -y0, 1.0f - (y0 + h0)), w0, h0 };
    }
    return box;
}

juce::String newFixtureRefusal (int u, int ch, int count, int n, int universes)
{
    const auto lastChannel = (long long) universes * 512;
    // Widened to long long so that large inputs do not overflow. Universe 2, channel 510 is 1022;
    // one fixture of 4 channels would end at 1025, which is refused with 2 universes (1024).
    // Channels already in use are not looked at here.
    const auto start = ((long long) u - 1) * 512 + ch;
    const bool fits = u >= 1 && u <= universes && ch >= 1 && ch <= 512 && count >= 1 && n >= 1
                      && start + (long long) n * count - 1 <= lastChannel;
    if (fits)
        return {};
    return "Cannot patch there: the start universe must be 1 to " + juce::String (universes)
           + ", the start channel 1 to 512 and the number of fixtures at least 1, and the fixtures must end by U"
           + juce::String (universes) + ":512.";
}

bool isFreeBlock (const std::vector<ChannelRange>& taken, int start, int size, int universes)
{
    const auto end = (long long) start + size - 1;
    if (start < 1 || size < 1 || end > (long long) universes * 512)
        return false;
    // Two inclusive ranges meet when each starts no later than the other ends. A taken range 10 to
    // 20 leaves a block from 21 free, and a default range of 0 to 0 blocks nothing.
    return std::none_of (taken.begin(), taken.end(), [&] (const ChannelRange& r) { return r.first <= end && r.last >= start; });
}

bool eachInOneUniverse (int start, int fixtureSize, int count)
{
    if (fixtureSize < 1 || fixtureSize > 512 || count < 1 || start < 1)
        return false;
    // Every universe's end inside the block must fall between two of its fixtures.
    const long long last = (long long) start + (long long) fixtureSize * count - 1;
    // Starts at the end of the universe holding start. Ten-channel fixtures from 1 have 512
    // channels before that end, not a multiple of 10, so one would straddle it; from 3 there are
    // 510, which works. A block ending exactly on a boundary needs no check there.
    for (long long end = ((start - 1) / 512 + 1) * 512LL; end < last; end += 512)
        if ((end - start + 1) % fixtureSize != 0)
            return false;
    return true;
}

std::optional<int> firstFreeStart (const std::vector<ChannelRange>& taken, int fixtureSize, int count, int universes)
{
    const long long size = (long long) fixtureSize * count;
    if (fixtureSize < 1 || count < 1 || universes < 1 || size > (long long) universes * 512)
        return std::nullopt;
    // Ascending order makes the first hit the lowest. With 1 to 500 taken and three fixtures of 10
    // channels, 501 and 502 would split a fixture at 512, so the answer is 503.
    for (int s = 1; s + size - 1 <= (long long) universes * 512; ++s)
        if (eachInOneUniverse (s, fixtureSize, count) && isFreeBlock (taken, s, (int) size, universes))
            return s;
    return std::nullopt;
}

juce::String channelText (int globalChannel)
{
    // Counting from 0 keeps channel 512 in its own universe: 1024 becomes 1023, which gives
    // U2:512. The number must be at least 1.
    const int f = globalChannel - 1;
    return "U" + juce::String (f / 512 + 1) + ":" + juce::String (f % 512 + 1);
}
} // namespace stage_layout
