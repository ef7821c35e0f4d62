/*
 * Checks that the fixture and preset records start with the expected defaults and carry their
 * contents into copies, with a new head taking its first channel from its fixture.
 */
#include "lighting/DmxRecords.h"

#include <gtest/gtest.h>

TEST (DmxFixtureHead, NewHeadTakesTheFixturesFirstChannelAndIconDefaults)
{
    DmxFixtureMapping fixture;
    fixture.firstCh = 9;
    fixture.lastCh = 16;
    EXPECT_EQ (fixture.colour, 2);

    const auto& head = fixture.addHead();
    EXPECT_EQ (head.firstCh, 9);
    EXPECT_EQ (head.xpos, 0.1f);
    EXPECT_EQ (head.ypos, 0.1f);
    EXPECT_EQ (head.sz, 0.03f);
    EXPECT_EQ (head.showLbl, 1);
    EXPECT_EQ (head.beamDir, 180.0f);
    EXPECT_EQ (head.panRange, 540.0f);
    EXPECT_TRUE (head.movingYoke);
    EXPECT_FALSE (head.selected);
    for (auto* ch : { head.dimmerCh, head.panCh, head.tiltCh, head.redCh, head.greenCh, head.blueCh, head.amberCh,
                      head.whiteCh, head.colourCh })
        EXPECT_EQ (ch, nullptr);

    // Copies carry every head.
    fixture.addHead().xpos = 0.5f;
    const DmxFixtureMapping copy = fixture;
    ASSERT_EQ (copy.heads.size(), 2u);
    EXPECT_EQ (copy.heads[1].xpos, 0.5f);
    EXPECT_EQ (copy.heads[1].firstCh, 9);
}

TEST (DmxChModPreset, CopiesCarryTheirEntriesInChannelOrder)
{
    DmxChModPreset profile;
    profile.name = "Default";
    profile.chMods[700].scale = 0.5;
    profile.chMods[3].overrideOn = true;

    const DmxChModPreset copy = profile;
    // Written after the copy was made, so the copy still reading 0.5 shows that the two presets do
    // not share their entries.
    profile.chMods[700].scale = 2.0;
    ASSERT_EQ (copy.chMods.size(), 2u);
    // 700 was entered before 3, so finding 3 first shows order by channel number, not by time of
    // entry.
    EXPECT_EQ (copy.chMods.begin()->first, 3);
    EXPECT_EQ (copy.chMods.at (700).scale, 0.5);
    EXPECT_EQ (copy.name, "Default");
}
