/*
 * Patches shipped fixture profiles onto a rig's universe and checks what that leaves behind:
 * channel names and labels, flags in the shared channel arrays, the fixtures list and the warnings
 * shown. Patching goes through parseFixtureFile, which returns the profile's channel count, or 0
 * when it refuses. The rig numbers channels from 1 and runs on into a second universe, while the
 * arrays are indexed from 0, hence the - 1 in the checks. The last two tests leave patching itself
 * and look at head layout and channel selection.
 */
#include "DmxConfigRig.h"

#include "support/ArtNetWire.h"

namespace
{
// True when a channel is back in its unpatched state: named by its own number, with no function or
// profile, and with values that label themselves. Entry 7 stands in as a sample for the other
// labels.
bool plainChannel (DmxChannelParam& p, const std::string& name)
{
    return p.chName == name && p.functionName.isEmpty() && p.profilePath.empty() && p.entries[7] == "7";
}
} // namespace

TEST (FixtureApply, RgbParNamesLabelsFlagsAndOneHead)
{
    DmxConfigRig rig;
    const auto path = DmxConfigRig::profile ("RGB Par.dmx");
    // With the last argument true the call only measures: it returns the five channels the profile
    // needs, but adds no fixture and leaves channel 1 without a profile path.
    EXPECT_EQ (rig.universe->parseFixtureFile ("", path, 1, true, false, true), 5);
    EXPECT_TRUE (rig.universe->fixtures.empty());
    EXPECT_EQ (rig.channel (1).profilePath, "");

    EXPECT_EQ (rig.universe->parseFixtureFile ("Par", path, 1, true, false, false), 5);
    EXPECT_EQ (rig.channel (1).chName, "Par");
    // The fixture's name is shown on its first channel only; the second has a blank chName and
    // carries the name in fixtureName instead.
    EXPECT_EQ (rig.channel (2).chName, "");
    EXPECT_EQ (rig.channel (2).fixtureName, "Par");
    EXPECT_EQ (rig.channel (5).profilePath, path);
    EXPECT_EQ (rig.channel (1).functionName, "Dimmer");
    EXPECT_EQ (rig.channel (1).entries[2], "Dim 0");
    EXPECT_EQ (rig.channel (1).entries[255], "Dim 100");
    EXPECT_EQ (rig.channel (5).entries[0], "Off");
    EXPECT_TRUE (rig.channel (5).discrete);
    // The loop runs one channel past the par, so it also catches a flag written beyond the
    // fixture's end. The array and the channel object hold the flag separately and have to agree.
    for (int ch = 1; ch <= 6; ++ch)
    {
        EXPECT_EQ (rig.arrays.dimmable[(size_t) ch - 1], ch == 1 ? 1 : 0) << ch;
        EXPECT_EQ (rig.channel (ch).dimmable, ch == 1) << ch;
    }

    ASSERT_EQ (rig.universe->fixtures.size(), 1u);
    const auto& f = rig.universe->fixtures[0];
    EXPECT_EQ (f.lastCh, 5);
    EXPECT_EQ (f.colour, 2);
    ASSERT_EQ (f.heads.size(), 1u);
    // Heads point at the universe's own channel objects, so the comparison is by address; a colour
    // the profile lacks is null.
    EXPECT_EQ (f.heads[0].dimmerCh, &rig.channel (1));
    EXPECT_EQ (f.heads[0].redCh, &rig.channel (2));
    EXPECT_EQ (f.heads[0].greenCh, &rig.channel (3));
    EXPECT_EQ (f.heads[0].blueCh, &rig.channel (4));
    EXPECT_EQ (f.heads[0].whiteCh, nullptr);

    // A profile longer than the universe's last channels is not cut short: it is not patched there.
    EXPECT_EQ (rig.universe->parseFixtureFile ("Mover", DmxConfigRig::profile ("Moving Head.dmx"), 505, true, false, false), 0);
    // The mover needs nine channels: from 505 they would end at 513, so nothing is patched, while
    // from 504 they end exactly at 512.
    EXPECT_EQ (rig.channel (505).fixtureName, "");
    // Blackout values come only from "B" lines.
    EXPECT_EQ (rig.universe->parseFixtureFile ("Mover", DmxConfigRig::profile ("Moving Head.dmx"), 504, true, false, false), 9);
    // The index is the start channel - 1 plus the offset in the profile: 504 - 1 + 6 = 509 is the
    // mover's seventh channel. The sixth has no blackout value and stays at -1.
    EXPECT_EQ (rig.arrays.blackout[504 - 1 + 6], 0);
    EXPECT_EQ (rig.arrays.blackout[504 - 1 + 5], -1);
    EXPECT_EQ (rig.universe->fixtures.back().lastCh, 512);
    // Refusing a profile that does not fit is silent; the return value of 0 is the only sign of
    // it.
    EXPECT_TRUE (rig.ui.warnings.empty());
}

// The shipped RGB par at full with the grand master at half: its dimmer goes out at half, its colours
// as they are, so the light is halved once (not a quarter).
TEST (FixtureApply, HalfMasterHalvesTheShippedRgbParsLightOnceOnTheWire)
{
    DmxConfigRig rig;
    ASSERT_EQ (rig.universe->parseFixtureFile ("Par", DmxConfigRig::profile ("RGB Par.dmx"), 1, true, false, false), 5);
    for (size_t i = 0; i < 4; ++i)
        rig.arrays.values[i] = 255;
    rig.arrays.grandMaster = 0.5f;
    ArtNetWire wire { rig.arrays };
    const auto frame = wire.pass();
    ASSERT_EQ (frame.size(), 512u);
    // 255 * 0.5 = 127.5 and the fraction is dropped, so 127 goes out and not 128.
    EXPECT_EQ (frame[0], 127) << "dimmer";
    for (size_t i : { 1, 2, 3 })
        EXPECT_EQ (frame[i], 255) << "colour channel " << i + 1;
}

TEST (FixtureApply, OverlappedFixturesGiveUpTheirChannels)
{
    // These are the first channels of the two universes; the second pass shows that the numbering
    // and the array offsets carry over from one universe to the next.
    for (int first : { 1, 513 })
    {
        SCOPED_TRACE (first);
        DmxConfigRig rig (2);
        auto& u = *rig.universe;
        ASSERT_EQ (u.parseFixtureFile ("Pack", DmxConfigRig::profile ("Dimmer Pack 4.dmx"), first, true, false, false), 4);
        // With first = 1 the pack holds channels 1 to 4 and the par takes 3 to 7. The pack is
        // removed as a whole, so 1 and 2, which the par never touches, must become plain channels
        // again.
        ASSERT_EQ (u.parseFixtureFile ("Par", DmxConfigRig::profile ("RGB Par.dmx"), first + 2, true, false, false), 5);
        EXPECT_TRUE (plainChannel (rig.channel (first), std::to_string (first)));
        EXPECT_TRUE (plainChannel (rig.channel (first + 1), std::to_string (first + 1)));
        // The flag in the shared array has to go too, or the grand master would go on scaling a
        // channel that no longer belongs to a dimmer.
        EXPECT_EQ (rig.arrays.dimmable[(size_t) first - 1], 0);
        EXPECT_EQ (rig.channel (first + 2).chName, "Par");
        ASSERT_EQ (u.fixtures.size(), 1u);
        EXPECT_EQ (u.fixtures[0].firstCh, first + 2);
    }

    // A fixture that lies wholly inside the new one is replaced as well.
    DmxConfigRig rig;
    auto& u = *rig.universe;
    // The pack sits on 20 to 23 and the par on 1 to 5. The bar's four heads of four channels start
    // at 18 and reach at least 33, so they cover the pack and miss the par.
    u.parseFixtureFile ("Pack", DmxConfigRig::profile ("Dimmer Pack 4.dmx"), 20, true, false, false);
    u.parseFixtureFile ("Par", DmxConfigRig::profile ("RGB Par.dmx"), 1, true, false, false);
    u.parseFixtureFile ("Bar", DmxConfigRig::profile ("RGBW Bar 4.dmx"), 18, true, false, false);
    ASSERT_EQ (u.fixtures.size(), 2u);
    EXPECT_EQ (u.fixtures[0].dispName, "Par");
    EXPECT_EQ (u.fixtures[1].dispName, "Bar");
    EXPECT_EQ (u.fixtures[1].heads.size(), 4u);
}

TEST (FixtureApply, MissingOrForeignProfilesAreReported)
{
    DmxConfigRig rig;
    auto& u = *rig.universe;
    // A file outside the library that a hostile configuration might name.
    rig.scratch.dir.getChildFile ("public/secret.dmx").replaceWithText ("Dimmer\nD,0,255\n");
    const auto library = (getPublicDir() + "DmxLibrary/").toStdString();

    // Pairs a path with the warning it must raise, which names the file relative to the library
    // folder. A null text means that only the title is checked. A folder, an empty path and paths
    // that climb out with ".." are refused just like a missing file.
    const std::pair<std::string, const char*> cases[] = {
        { library + "Generic/Nope.dmx", "'Generic/Nope.dmx' was not found in your fixture library." },
        { library + "../secret.dmx", "'../secret.dmx' was not found in your fixture library." },
        { library + "Generic/../../secret.dmx", "'Generic/../../secret.dmx' was not found in your fixture library." },
        { rig.scratch.path ("public/secret.dmx"), nullptr },
        { library + "Generic", "'Generic' was not found in your fixture library." },
        { "", "'' was not found in your fixture library." },
    };
    for (const auto& [path, text] : cases)
    {
        SCOPED_TRACE (path);
        rig.ui.warnings.clear();
        // The two calls differ in their last two flags, and both have to refuse and warn, which
        // makes two warnings per case.
        EXPECT_EQ (u.parseFixtureFile ("X", path, 1, true, false, true), 0);
        EXPECT_EQ (u.parseFixtureFile ("X", path, 1, true, true, false), 0);
        ASSERT_EQ (rig.ui.warnings.size(), 2u);
        EXPECT_EQ (rig.ui.warnings[0].first, "Fixture file not found!");
        if (text != nullptr)
            EXPECT_EQ (rig.ui.warnings[0].second, text);
    }
    // After all the refusals the universe is untouched: no fixture, channel 1 still named by its
    // number, and no configuration file written.
    EXPECT_TRUE (u.fixtures.empty());
    EXPECT_EQ (rig.channel (1).chName, "1");
    EXPECT_FALSE (rig.configFile().exists());

    rig.ui.warnings.clear();
    // A start channel outside 1 to 512 is refused as well, but without a warning, unlike a profile
    // that cannot be found.
    for (int start : { 0, -4, 513 })
        EXPECT_EQ (u.parseFixtureFile ("X", DmxConfigRig::profile ("RGB Par.dmx"), start, true, false, false), 0);
    EXPECT_TRUE (rig.ui.warnings.empty());
}

TEST (FixtureApply, RecalculatingHeadsKeepsTheirLayout)
{
    DmxConfigRig rig;
    auto& u = *rig.universe;
    u.parseFixtureFile ("Bar", DmxConfigRig::profile ("RGBW Bar 4.dmx"), 1, true, false, false);
    auto& f = u.fixtures[0];
    f.heads[1].xpos = 0.5f;
    f.heads[1].beamDir = 12.0f;
    // Dropping a head and clearing the red pointers separates what calcHeads must keep (the number
    // of heads, their positions and beam directions) from what it must work out again (the channel
    // pointers).
    f.heads.pop_back();
    for (auto& h : f.heads)
        h.redCh = nullptr;

    f.calcHeads();
    ASSERT_EQ (f.heads.size(), 3u);
    EXPECT_EQ (f.heads[1].xpos, 0.5f);
    EXPECT_EQ (f.heads[1].beamDir, 12.0f);
    // The bar has four channels per head, so the third head starts at 4 * 2 + 1 = 9 and its white
    // is channel 12.
    EXPECT_EQ (f.heads[2].redCh, &rig.channel (9));
    EXPECT_EQ (f.heads[2].whiteCh, &rig.channel (12));
}

TEST (FixtureApply, SelectedChannels)
{
    DmxConfigRig rig (2);
    rig.channel (3).selected = true;
    rig.channel (600).selected = true;
    EXPECT_EQ (GetNumSelCh(), 2);
    // selCh holds indexes from 0 in rising order, so channels 3 and 600 appear as 2 and 599; the
    // latter lies in the second universe.
    EXPECT_EQ (selCh, (std::vector<int> { 2, 599 }));
}
