#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

// The geometry of the stage plot as pure functions over icon boxes. Positions are the top-left
// corners of the icons as fractions of the plot's width and height; an icon of height h is
// h x H / W wide, so that it is square on screen.
namespace stage_layout
{
struct IconBox
{
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    int labelMode = 0;                  // 1 below, 2 right: the label takes room in a layout
    float labelWidth = 0.0f, labelHeight = 0.0f;

    float right() const { return x + w; }
    float bottom() const { return y + h; }
};
using Positions = std::vector<juce::Point<float>>;

// min x, max x, min y, max y of the boxes (sizes included); (1, 0, 1, 0) for none.
struct Bounds
{
    float minX = 1.0f, maxX = 0.0f, minY = 1.0f, maxY = 0.0f;
    bool empty() const { return minX > maxX; }
    juce::Point<float> centre() const { return { (minX + maxX) * 0.5f, (minY + maxY) * 0.5f }; }
};
Bounds boundsOf (const std::vector<IconBox>& icons);

// Layouts of the icons in list order; fewer than two icons give their own positions.
Positions row (const std::vector<IconBox>& icons);
Positions column (const std::vector<IconBox>& icons);

enum class GridCorner { topLeft, topRight, bottomLeft, bottomRight };
enum class GridDirection { horizontal, horizontalZigZag, vertical, verticalZigZag };
// Whether a grid of n icons takes rows of that size: 2 to n - 1.
bool validRowSize (int rowSize, int n);
// The grid starting at the corner; the first row (or column) runs away from it. Needs a valid row size.
Positions grid (const std::vector<IconBox>& icons, int rowSize, GridCorner corner, GridDirection direction);
// Clockwise from straight above the centre of the icons' box, on a circle of the box's mean
// half-size (an ellipse of the plot's aspect on screen).
Positions circle (const std::vector<IconBox>& icons);

// Alignment of box edges: tops on the highest top, bottoms on the lowest bottom, centres on the
// common centre (likewise left, right and the horizontal centre); a lone icon stays. Spacing
// spreads the positions evenly between the outermost ones, in list order.
enum class Align { top, middle, bottom, left, centre, right, spaceHorizontal, spaceVertical };
Positions align (const std::vector<IconBox>& icons, Align how);

// The automatic grid of n icons inside 0.1 .. 0.9 both ways, ceil(sqrt n) columns; empty when it
// does not apply (fewer than three icons).
Positions autoGrid (int n);

// The angle a rotate-handle drag applies, given the pointer's angle a from the press: whole steps
// (15 degrees with Control, else 2) towards zero; nothing while a small positive angle has not yet
// reached one step.
std::optional<float> rotationAngle (float a, bool controlHeld);
// The icons, given by their positions at the press, turned about the centre by angle (clockwise on
// a plot of width x height pixels).
Positions rotate (const std::vector<IconBox>& atPress, juce::Point<float> centre, float angle, float width, float height);
// The icons' distances from the box's top-left corner stretched so that its far edges move by
// (du, dv); a box of no width (or height) stays so.
Positions spread (const std::vector<IconBox>& icons, float du, float dv);

// Effect-shape editing: the box dragged by (du, dv) at a corner or as a whole, kept inside the
// unit square and never narrower or lower than 0.05.
enum class ShapeGrip { topLeft, topRight, bottomLeft, bottomRight, inside };
juce::Rectangle<float> dragShape (juce::Rectangle<float> atPress, ShapeGrip grip, float du, float dv);

// New fixtures: the refusal text for a block of count fixtures of n channels at universe u,
// channel ch, with the given universe count; empty when the block fits.
juce::String newFixtureRefusal (int u, int ch, int count, int n, int universes);

// The channels a fixture takes, first to last (global channel numbers from 1, both included).
struct ChannelRange
{
    int first = 0, last = 0;
};
// Where a block of count fixtures of fixtureSize channels each fits first: the lowest global start
// channel from which the block meets none of the taken ranges, ends by the last channel of the last
// universe and keeps each fixture within one universe. Nothing when no such place exists.
std::optional<int> firstFreeStart (const std::vector<ChannelRange>& taken, int fixtureSize, int count, int universes);
// Whether count fixtures of fixtureSize channels from start each lie within one universe.
bool eachInOneUniverse (int start, int fixtureSize, int count);
// Whether the block of size channels from start is inside the universes and meets no taken range.
bool isFreeBlock (const std::vector<ChannelRange>& taken, int start, int size, int universes);
// "U" + universe + ":" + channel of a global channel number (1 gives "U1:1", 513 "U2:1").
juce::String channelText (int globalChannel);
} // namespace stage_layout
