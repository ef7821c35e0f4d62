// The stage plot's geometry as pure functions: layouts, alignment, the automatic grid, rotation
// steps, effect-shape dragging and the new-fixture bounds.
#include "editor/StageLayout.h"

#include <gtest/gtest.h>

namespace
{
using namespace stage_layout;

// n icons of side 0.05 on a square plot, label below, at the given places.
std::vector<IconBox> icons (std::vector<juce::Point<float>> at, float side = 0.05f, int labelMode = 0)
{
    std::vector<IconBox> boxes;
    for (auto p : at)
        boxes.push_back ({ p.x, p.y, side, side, labelMode, 0.1f, 0.02f });
    return boxes;
}

// Scatters n icons so that index order and place on the plot disagree: for n = 5 the columns come
// out as 0, 2, 4, 1, 3. Icon 0 sits at (0.1, 0.1), the smallest x and y of the set, which is why
// the grid expectations start from there.
std::vector<IconBox> scattered (int n)
{
    std::vector<juce::Point<float>> at;
    for (int i = 0; i < n; ++i)
        at.push_back ({ 0.1f + 0.03f * (float) ((i * 7) % n), 0.1f + 0.02f * (float) ((i * 3) % n) });
    return icons (at);
}

// The size check returns from this helper alone when it fails, which keeps the loop from reading
// past the shorter list; the calling test goes on with its next check.
void expectPositions (const Positions& got, const Positions& want)
{
    ASSERT_EQ (got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
    {
        EXPECT_NEAR (got[i].x, want[i].x, 1e-5f) << "icon " << i;
        EXPECT_NEAR (got[i].y, want[i].y, 1e-5f) << "icon " << i;
    }
}

TEST (StageLayout, GridsRunFromTheirCornerInRowsOrColumns)
{
    // With no label, icons of side 0.05 are placed 0.055 apart across and 0.0575 apart down.
    const float sx = 1.1f * 0.05f, sy = 1.15f * 0.05f;
    const auto nine = scattered (9);
    const auto p = grid (nine, 3, GridCorner::topLeft, GridDirection::horizontal);
    for (int i = 0; i < 9; ++i)
    {
        // The column is the index modulo 3 and the row the index divided by 3, so icon 4 lands at
        // (0.155, 0.1575) wherever it was before.
        EXPECT_NEAR (p[(size_t) i].x, 0.1f + (float) (i % 3) * sx, 1e-5f);
        EXPECT_NEAR (p[(size_t) i].y, 0.1f + (float) (i / 3) * sy, 1e-5f);
    }

    // Five icons, rows of two, vertical: three rows, so columns of three and two.
    const auto five = grid (scattered (5), 2, GridCorner::topLeft, GridDirection::vertical);
    expectPositions (five, { { 0.1f, 0.1f }, { 0.1f, 0.1f + sy }, { 0.1f, 0.1f + 2 * sy }, { 0.1f + sx, 0.1f }, { 0.1f + sx, 0.1f + sy } });

    // Zig-zag from the bottom right: the second row comes back under the first row's last icon.
    const auto four = icons ({ { 0.2f, 0.2f }, { 0.5f, 0.5f }, { 0.3f, 0.3f }, { 0.4f, 0.4f } });
    // The start is the greatest x and the greatest y among the four icons, and from a bottom-right
    // corner both steps are subtracted.
    expectPositions (grid (four, 2, GridCorner::bottomRight, GridDirection::horizontalZigZag),
                     { { 0.5f, 0.5f }, { 0.5f - sx, 0.5f }, { 0.5f - sx, 0.5f - sy }, { 0.5f, 0.5f - sy } });

    // A row size makes a grid only when it is greater than 1 and less than the number of icons, so
    // two icons have no valid size at all.
    const struct
    {
        int rowSize, n;
        bool valid;
    } sizes[] = { { 5, 5, false }, { 4, 5, true }, { 1, 5, false }, { -3, 5, false }, { 2, 2, false }, { 1, 2, false } };
    for (const auto& s : sizes)
        EXPECT_EQ (validRowSize (s.rowSize, s.n), s.valid) << s.rowSize << " of " << s.n;
}

TEST (StageLayout, RowsColumnsAndCircles)
{
    // A row that would run off the plot is squeezed between minX and 1 - step.
    const auto many = icons ({ { 0.8f, 0.3f }, { 0.85f, 0.2f }, { 0.9f, 0.4f }, { 0.82f, 0.1f } });
    const auto r = row (many);
    // At the full step the fourth icon would start at 0.965 and end at 1.015. The step therefore
    // becomes 0.145 / 4 = 0.03625, and the last icon starts at 0.90875. Icons keep index order, so
    // the one from x = 0.82 comes last.
    const float step = 1.1f * 0.05f, squeezed = (1.0f - step - 0.8f) / 4.0f;
    for (size_t i = 0; i < r.size(); ++i)
    {
        EXPECT_NEAR (r[i].x, 0.8f + (float) i * squeezed, 1e-5f);
        EXPECT_NEAR (r[i].y, 0.1f, 1e-5f);
    }
    // A label below lengthens the column's step.
    const auto c = column (icons ({ { 0.1f, 0.1f }, { 0.3f, 0.2f } }, 0.05f, 1));
    EXPECT_NEAR (c[1].y - c[0].y, 1.15f * (0.05f + 0.02f), 1e-5f);

    // Two icons on a circle sit one above the other about the centre of their box.
    const auto two = circle (icons ({ { 0.2f, 0.4f }, { 0.6f, 0.4f } }));
    // The box around both icons is 0.45 wide and 0.05 high. The radius is the mean of its half
    // sides, 0.125, which gives y = 0.3 and y = 0.55 about the centre at 0.425.
    const float radius = (0.45f + 0.05f) / 4.0f;
    expectPositions (two, { { 0.425f, 0.425f - radius }, { 0.425f, 0.425f + radius } });

    EXPECT_EQ (row (icons ({ { 0.3f, 0.3f } }))[0], juce::Point<float> (0.3f, 0.3f)) << "one icon stays";
}

TEST (StageLayout, AlignmentMeetsBoxEdgesAndSpacingIsEven)
{
    const auto pair = icons ({ { 0.1f, 0.2f }, { 0.5f, 0.6f } });
    const struct
    {
        Align how;
        Positions want;
    } cases[] = {
        { Align::top, { { 0.1f, 0.2f }, { 0.5f, 0.2f } } },
        { Align::bottom, { { 0.1f, 0.6f }, { 0.5f, 0.6f } } },
        { Align::middle, { { 0.1f, 0.4f }, { 0.5f, 0.4f } } },
        { Align::left, { { 0.1f, 0.2f }, { 0.1f, 0.6f } } },
        { Align::right, { { 0.5f, 0.2f }, { 0.5f, 0.6f } } },
        { Align::centre, { { 0.3f, 0.2f }, { 0.3f, 0.6f } } },
    };
    for (const auto& c : cases)
        expectPositions (align (pair, c.how), c.want);

    // A lone icon stays wherever it is aligned to; a larger icon's bottom meets the lowest bottom.
    for (auto how : { Align::top, Align::middle, Align::bottom, Align::left, Align::centre, Align::right })
        expectPositions (align (icons ({ { 0.3f, 0.4f } }), how), { { 0.3f, 0.4f } });
    auto mixed = icons ({ { 0.1f, 0.1f }, { 0.5f, 0.3f } });
    mixed[0].h = 0.2f;
    // The lowest bottom edge is the second icon's, 0.3 + 0.05 = 0.35. The first icon is 0.2 high,
    // so its top goes to 0.15; copying the other icon's y would give 0.3.
    EXPECT_NEAR (align (mixed, Align::bottom)[0].y, 0.15f, 1e-5f);

    // Spacing follows index order, not the places from left to right: the second icon moves from
    // 0.5 to 0.3 and the third from 0.2 to 0.5, between the unchanged extremes 0.1 and 0.5.
    expectPositions (align (icons ({ { 0.1f, 0.0f }, { 0.5f, 0.0f }, { 0.2f, 0.0f } }), Align::spaceHorizontal),
                     { { 0.1f, 0.0f }, { 0.3f, 0.0f }, { 0.5f, 0.0f } });
}

TEST (StageLayout, TheAutomaticGridAndTheRotationSteps)
{
    EXPECT_TRUE (autoGrid (2).empty());
    EXPECT_TRUE (autoGrid (0).empty());
    expectPositions (autoGrid (4), { { 0.3f, 0.3f }, { 0.7f, 0.3f }, { 0.3f, 0.7f }, { 0.7f, 0.7f } });
    // Icons sit at cell centres within the span from 0.1 to 0.9. Three columns give cells of
    // 0.2667 and a first centre at 0.2333; the short last row is filled from the left.
    const float third = 0.1f + 0.5f * 0.8f / 3.0f;
    expectPositions (autoGrid (5), { { third, 0.3f }, { 0.5f, 0.3f }, { 1.0f - third, 0.3f }, { third, 0.7f }, { 0.5f, 0.7f } });

    const float deg = juce::MathConstants<float>::pi / 180.0f;
    // An empty result means that there is no turn to apply, which differs from the zero angle on
    // the next line.
    EXPECT_FALSE (rotationAngle (1.0f * deg, false)) << "under one step forwards: nothing";
    EXPECT_FLOAT_EQ (*rotationAngle (-1.0f * deg, false), 0.0f) << "backwards: back to the press";
    EXPECT_NEAR (*rotationAngle (5.0f * deg, false), 4.0f * deg, 1e-5f);
    EXPECT_NEAR (*rotationAngle (20.0f * deg, true), 15.0f * deg, 1e-5f);

    // A quarter turn on a plot twice as wide as high keeps the centres' distances on screen.
    const auto turned = rotate (icons ({ { 0.2f, 0.45f } }, 0.1f), { 0.5f, 0.5f }, 90.0f * deg, 1000.0f, 500.0f);
    EXPECT_NEAR (turned[0].x, 0.5f + 0.0f - 0.05f, 1e-5f);
    // The icon's centre is 250 pixels left of the pivot, so it ends 250 pixels above it, which is
    // half of the 500-pixel height. The centre lands on y = 0 and the corner on -0.05: rotating
    // does not clamp to the plot.
    EXPECT_NEAR (turned[0].y, 0.5f - 0.25f * 2.0f - 0.05f, 1e-5f);

    // Spreading a box of no width leaves x alone.
    const auto spreadOut = spread (icons ({ { 0.2f, 0.1f }, { 0.2f, 0.3f } }), 0.1f, 0.1f);
    EXPECT_FLOAT_EQ (spreadOut[1].x, 0.2f);
    // The y offset of 0.2 grows by 1 + 0.1 / 0.25 = 1.4, where 0.25 is the box height including
    // the lower icon, so the second icon moves to 0.38.
    EXPECT_NEAR (spreadOut[1].y, 0.1f + 0.2f * (0.1f / 0.25f + 1.0f), 1e-5f);
}

TEST (StageLayout, EffectShapesStayInsideAndNeverShrinkBelowTheMinimum)
{
    const juce::Rectangle<float> box { 0.1f, 0.1f, 0.8f, 0.8f };
    const struct
    {
        ShapeGrip grip;
        float du, dv;
        juce::Rectangle<float> want;
    } cases[] = {
        { ShapeGrip::topLeft, -0.5f, -0.5f, { 0.0f, 0.0f, 0.9f, 0.9f } },
        { ShapeGrip::topLeft, 0.9f, 0.9f, { 0.85f, 0.85f, 0.05f, 0.05f } },
        { ShapeGrip::inside, 0.5f, 0.0f, { 0.2f, 0.1f, 0.8f, 0.8f } },
        { ShapeGrip::bottomRight, 0.5f, -0.9f, { 0.1f, 0.1f, 0.9f, 0.05f } },
        { ShapeGrip::topRight, -0.9f, 0.05f, { 0.1f, 0.15f, 0.05f, 0.75f } },
        { ShapeGrip::bottomLeft, -0.2f, 0.2f, { 0.0f, 0.1f, 0.9f, 0.9f } },
    };
    // Every case starts from the same box. A corner grip leaves the opposite corner fixed: topLeft
    // by 0.9 stops at 0.85, because the right edge stays at 0.9 and the width may not go under
    // 0.05. The inside grip keeps the size and stops where an edge meets 1.
    for (const auto& c : cases)
    {
        const auto got = dragShape (box, c.grip, c.du, c.dv);
        EXPECT_NEAR (got.getX(), c.want.getX(), 1e-5f);
        EXPECT_NEAR (got.getY(), c.want.getY(), 1e-5f);
        EXPECT_NEAR (got.getWidth(), c.want.getWidth(), 1e-5f);
        EXPECT_NEAR (got.getHeight(), c.want.getHeight(), 1e-5f);
    }
}

TEST (StageLayout, NewFixtureBlocksMustFitTheUniverses)
{
    // An empty refusal text means that the block fits. Six channels from 507 end exactly at 512,
    // while 508 would need channel 513. Two billion fixtures of six channels exceed a 32-bit int,
    // so that product must not wrap round into an accepted value.
    const struct
    {
        int u, ch, count, n, universes;
        bool fits;
    } cases[] = {
        { 1, 1, 4, 6, 1, true },      { 0, 1, 1, 6, 1, false },    { 2, 1, 1, 6, 1, false },
        { 1, 0, 1, 6, 1, false },     { 1, 600, 1, 6, 2, false },  { 1, 1, 0, 6, 1, false },
        { 1, 1, -1, 6, 1, false },    { 1, 507, 1, 6, 1, true },   { 1, 508, 1, 6, 1, false },
        { 2, 507, 1, 6, 2, true },    { 1, 1, 1, 0, 1, false },    { 1, 1, 2000000000, 6, 16, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (newFixtureRefusal (c.u, c.ch, c.count, c.n, c.universes).isEmpty(), c.fits)
            << "U" << c.u << ":" << c.ch << " x" << c.count;
    EXPECT_TRUE (newFixtureRefusal (3, 1, 1, 6, 2).contains ("1 to 2"));
}
} // namespace
