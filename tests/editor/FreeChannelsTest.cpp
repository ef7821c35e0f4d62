// Where new fixtures fit: the first free block of channels for a profile, proposed by the
// new-fixture form and named when a block meets a patched fixture.
#include "editor/StageLayout.h"

#include <gtest/gtest.h>

// Each row asks for count fixtures of size channels, side by side, and gives the lowest start
// expected.
TEST (FreeChannels, TheFirstBlockThatMeetsNoFixtureAndStaysInItsUniverse)
{
    using stage_layout::ChannelRange;
    // Ranges hold their first and last channel, and numbering runs on across universes of 512, so
    // universe 2 begins at 513. Channels 11 to 13 are too few for a block of 4; 11 to 14 just hold
    // it.
    const struct
    {
        const char* what;
        std::vector<ChannelRange> taken;
        int size, count, universes;
        std::optional<int> start;
    } cases[] = {
        { "nothing patched", {}, 6, 1, 1, 1 },
        { "1 to 20 taken", { { 1, 10 }, { 11, 20 } }, 4, 1, 1, 21 },
        { "a gap too small for the block", { { 1, 10 }, { 14, 20 } }, 4, 1, 1, 21 },
        { "a gap just big enough", { { 1, 10 }, { 15, 20 } }, 4, 1, 1, 11 },
        { "a gap before the first fixture", { { 9, 20 } }, 8, 1, 1, 1 },
        { "overlapping fixtures (one inside another)", { { 1, 30 }, { 5, 10 } }, 2, 1, 1, 31 },
        { "the universe's end", { { 1, 506 } }, 6, 1, 1, 507 },
        { "a fixture that would cross into universe 2 goes there whole", { { 1, 508 } }, 6, 1, 2, 513 },
        { "two fixtures may sit on both sides of a universe's end", { { 1, 508 } }, 3, 2, 2, 510 },
        { "no room left", { { 1, 508 } }, 6, 1, 1, std::nullopt },
        { "a block wider than a universe: each fixture in one", { { 1, 100 } }, 3, 200, 2, 102 },
        { "a fixture wider than a universe fits nowhere", {}, 600, 1, 2, std::nullopt },
        { "wider than every universe together", {}, 1, 1025, 2, std::nullopt },
        { "no channels asked for", {}, 0, 1, 1, std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto start = stage_layout::firstFreeStart (c.taken, c.size, c.count, c.universes);
        EXPECT_EQ (start, c.start);
        // The start must also satisfy the two predicates. With 200 fixtures of 3 channels, 101
        // fails because one would begin at 512 and cross; from 102, the 411 channels up to 512
        // make 137 whole fixtures.
        if (start)
        {
            EXPECT_TRUE (stage_layout::isFreeBlock (c.taken, *start, c.size * c.count, c.universes));
            EXPECT_TRUE (stage_layout::eachInOneUniverse (*start, c.size, c.count));
        }
    }
}

TEST (FreeChannels, ChannelsAreNamedByUniverseAndChannel)
{
    EXPECT_EQ (stage_layout::channelText (1), "U1:1");
    EXPECT_EQ (stage_layout::channelText (512), "U1:512");
    EXPECT_EQ (stage_layout::channelText (513), "U2:1");
    // Channels count from 1, so 0 is refused; 510 to 513 runs past a single universe; 1 to 5 meets
    // the fixture on 5 with its last channel.
    EXPECT_FALSE (stage_layout::isFreeBlock ({}, 0, 1, 1));
    EXPECT_FALSE (stage_layout::isFreeBlock ({}, 510, 4, 1));
    EXPECT_FALSE (stage_layout::isFreeBlock ({ { 5, 5 } }, 1, 5, 1));
}
