/*
 * Runs a table of corners and display areas through chooseProjectorDisplay and checks the index it
 * returns: the first area holding the corner, else the one whose centre is nearest, or -1 for an
 * empty list.
 */
#include "video/VideoOutput.h"

#include <gtest/gtest.h>

// Where the projector window goes full screen, from its top-left corner.
TEST (ProjectorDisplay, TheDisplayHoldingTheCornerElseTheNearestCentre)
{
    using Area = juce::Rectangle<int>;
    const juce::Array<Area> sideBySide { Area (0, 0, 1920, 1080), Area (1920, 0, 1920, 1080) };
    const juce::Array<Area> nested { Area (0, 0, 1920, 1080), Area (0, 0, 800, 600) };
    struct Case
    {
        const char* what;
        juce::Point<int> corner;
        const juce::Array<juce::Rectangle<int>>& areas;
        int expected;
    };
    const juce::Array<juce::Rectangle<int>> none;
    // From (1920, 1200) the centres (960, 540) and (2880, 540) both lie 960 across and 660 down,
    // so the tie gives 1. The far-off corner's squared distances, about 8e18, need more than 32
    // bits.
    const Case cases[] = {
        { "inside the second", { 2000, 100 }, sideBySide, 1 },
        { "on the second's left edge", { 1920, 0 }, sideBySide, 1 },
        { "above and left of both: the first's centre is nearer", { -50, -50 }, sideBySide, 0 },
        { "below both, as far from either centre: the later one", { 1920, 1200 }, sideBySide, 1 },
        { "right of both", { 5000, 500 }, sideBySide, 1 },
        { "held by both: the first", { 10, 10 }, nested, 0 },
        { "far off", { -2000000000, 2000000000 }, sideBySide, 0 },
        { "no displays", { 0, 0 }, none, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (chooseProjectorDisplay (c.corner, c.areas), c.expected) << c.what;
}
