/*
 * Checks the two steps that turn profile text into usable fixtures. parseFixtureProfileText splits
 * the text into channel blocks with a function name, 256 value labels and the dimmable, discrete
 * and blackout settings; groupChannelsIntoHeads then takes names and dimmable flags and returns
 * heads that refer to channels by index, with -1 for an absent one. headInfo links the two steps,
 * while named feeds the grouping with handmade lists. The texts are partly the shipped library and
 * partly short inline samples for the edge cases.
 */
#include "lighting/FixtureProfile.h"

#include "support/DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
// Reads the profile from the source tree, so the tests follow the shipped files. A file that
// cannot be read gives an empty string, which then shows up as a wrong channel or head count.
std::string libraryProfile (const char* name)
{
    return juce::File (PELLARO_SOURCE_DIR "/resources/DmxLibrary/Generic").getChildFile (name).loadFileAsString().toStdString();
}

// The parser leaves dimmable unset when no range line settles it; the grouping needs a plain
// answer, so unset counts as not dimmable.
std::vector<HeadChannelInfo> headInfo (const FixtureProfile& p)
{
    std::vector<HeadChannelInfo> info;
    for (const auto& ch : p.channels)
        info.push_back ({ ch.functionName, ch.dimmable.value_or (false) });
    return info;
}

// One channel block: a function line and the given range lines.
FixtureProfileChannel block (const std::string& rangeLines)
{
    // The limit of 512 is far above the one channel expected here, so it cannot hide a wrong
    // split. A gtest ASSERT cannot be used in a function that returns a value, so the check is an
    // EXPECT and an empty channel stands in when nothing was parsed.
    const auto p = parseFixtureProfileText ("Fn\n" + rangeLines + "\n", 512);
    EXPECT_EQ (p.channels.size(), 1u) << rangeLines;
    return p.channels.empty() ? FixtureProfileChannel() : p.channels[0];
}

// Gives every name the same flag; a test that needs a mix changes single entries afterwards.
std::vector<HeadChannelInfo> named (std::initializer_list<const char*> names, bool dimmable)
{
    std::vector<HeadChannelInfo> info;
    for (auto* n : names)
        info.push_back ({ n, dimmable });
    return info;
}
} // namespace

TEST (FixtureProfile, RgbParGivesFunctionsLabelsAndFlags)
{
    const auto p = parseFixtureProfileText (libraryProfile ("RGB Par.dmx"), 512);
    ASSERT_EQ (p.channels.size(), 5u);
    EXPECT_TRUE (p.problems.empty());

    const char* functions[] = { "Dimmer", "Red", "Green", "Blue", "Strobe" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (p.channels[(size_t) i].functionName, functions[i]);

    const auto& dim = p.channels[0];
    // Percentages are cut to whole numbers, not rounded: value 2 is about 0.8 percent and still
    // reads "Dim 0", 3 is about 1.2 and reads "Dim 1", and 254 stays at 99.
    EXPECT_EQ (dim.labels.size(), 256);
    for (int v : { 0, 1, 2 })
        EXPECT_EQ (dim.labels[v], "Dim 0");
    EXPECT_EQ (dim.labels[3], "Dim 1");
    EXPECT_EQ (dim.labels[254], "Dim 99");
    EXPECT_EQ (dim.labels[255], "Dim 100");
    EXPECT_EQ (dim.dimmable, true);
    EXPECT_FALSE (dim.discrete);
    // Without a label text the scaled number stands alone.
    EXPECT_EQ (p.channels[1].labels[0], "0");
    EXPECT_EQ (p.channels[1].labels[255], "100");
    // The dimmer sets the light: the colours mix it and the master leaves them alone.
    for (int i : { 1, 2, 3 })
    {
        // An unset optional does not equal false, so this also shows that the colour's range lines
        // did set the flag.
        EXPECT_EQ (p.channels[(size_t) i].dimmable, false) << functions[i];
        EXPECT_FALSE (p.channels[(size_t) i].discrete) << functions[i];
    }

    const auto& strobe = p.channels[4];
    EXPECT_EQ (strobe.dimmable, false);
    EXPECT_TRUE (strobe.discrete);
    EXPECT_EQ (strobe.labels[9], "Off");
    EXPECT_EQ (strobe.labels[10], "Strobe");
    EXPECT_FALSE (strobe.blackout.has_value());

    const auto heads = groupChannelsIntoHeads (headInfo (p));
    ASSERT_EQ (heads.size(), 1u);
    // The indexes count from 0 in the order of the profile's channels.
    EXPECT_EQ (heads[0].dimmer, 0);
    EXPECT_EQ (heads[0].red, 1);
    EXPECT_EQ (heads[0].green, 2);
    EXPECT_EQ (heads[0].blue, 3);
}

// The grand master scales a head's light once: a head with a dimmer channel has colour channels that
// are not dimmable, in every profile of the shipped library. A head without a dimmer keeps its colour
// channels dimmable (they are its intensity).
TEST (FixtureProfile, ShippedHeadsWithADimmerHaveColoursTheMasterDoesNotScale)
{
    int profiles = 0, withDimmer = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File (PELLARO_SOURCE_DIR "/resources/DmxLibrary"), true, "*.dmx"))
    {
        const auto name = entry.getFile().getFileName().toStdString();
        SCOPED_TRACE (name);
        ++profiles;
        const auto p = parseFixtureProfileText (entry.getFile().loadFileAsString().toStdString(), 512);
        ASSERT_FALSE (p.channels.empty());
        const auto info = headInfo (p);
        for (const auto& head : groupChannelsIntoHeads (info))
        {
            // A dimmer counts only if the master scales it; otherwise the colours would have to
            // carry the master themselves.
            const bool dimmer = head.dimmer >= 0 && info[(size_t) head.dimmer].dimmable;
            withDimmer += dimmer ? 1 : 0;
            // Absent colours are -1 and skipped. For the others the flag must be the opposite of
            // the dimmer's, so that the master acts in exactly one place.
            for (int c : { head.red, head.green, head.blue, head.amber, head.white })
                if (c >= 0)
                    EXPECT_EQ (info[(size_t) c].dimmable, ! dimmer) << info[(size_t) c].functionName;
        }
    }
    // Without these minimums a wrong folder would let the test pass, as the loop would find no
    // profile to check.
    EXPECT_GE (profiles, 4);
    EXPECT_GE (withDimmer, 2) << "the RGB par and the moving head have dimmers";
}

TEST (FixtureProfile, RangeLines)
{
    struct Case
    {
        const char* lines;
        // The last range line decides: V then D ends as true, D then V as false. It stays unset in
        // the last row, where no line is usable.
        std::optional<bool> dimmable;
        // Set by N and B lines, and by a DC line with no number before its label. The row with N
        // lines shows that it survives the D and V lines after them.
        bool discrete;
        // Samples of the 256 labels. Ranges are cut to 0 to 255, so N,-20,3 labels 0 to 3 and
        // N,250,900 labels 250 to 255. A reversed range such as V,9,8 labels nothing, and a value
        // outside the ranges is labelled with its own number.
        std::vector<std::pair<int, const char*>> labels;
        // Comes from the first number of a B line, held between -1 and 255: -5 becomes -1 and 300
        // becomes 255.
        std::optional<int> blackout;
    };
    // In the DC rows a number in the fourth field moves the label to the fifth, while D takes the
    // fourth as the label even if it is "1.5". Scaled labels cut the fraction: D,0,9 climbs by
    // 12.5 through 0, 12, 25 and 37, reaches 100 at 8 and stays there at 9. A range of two values
    // gives 0 and 100, and a range of one value gives 0.
    const Case cases[] = {
        { "DC,0,255,1,Level", true, false, { { 0, "Level 0" }, { 255, "Level 100" } }, {} },
        { "DC,0,255,0.5,Level", true, false, { { 0, "Level 0" }, { 255, "Level 100" } }, {} },
        { "DC,0,255,Level", false, true, { { 0, "Level" }, { 255, "Level" } }, {} },
        { "D,0,255,1.5,Level", true, false, { { 0, "1.5 0" }, { 255, "1.5 100" } }, {} },
        { "D,0,9", true, false, { { 0, "0" }, { 1, "12" }, { 2, "25" }, { 3, "37" }, { 4, "50" }, { 5, "62" },
                                  { 6, "75" }, { 7, "87" }, { 8, "100" }, { 9, "100" }, { 10, "10" } }, {} },
        { "D,5,6\nD,7,7\nV,9,8,X", false, false, { { 5, "0" }, { 6, "100" }, { 7, "0" }, { 8, "8" }, { 9, "9" } }, {} },
        { "B,0,0,Closed", false, true, { { 0, "Closed" }, { 1, "1" } }, 0 },
        { "B,-5,3,Shut", false, true, { { 0, "Shut" }, { 3, "Shut" }, { 4, "4" } }, -1 },
        { "B,300,255,X", false, true, { { 255, "255" } }, 255 },
        { "V,0,127,Slow\nD,128,255,Fast", true, false, { { 0, "Slow 0" }, { 128, "Fast 0" } }, {} },
        { "D,0,127,Slow\nV,128,255,Fast", false, false, { { 0, "Slow 0" } }, {} },
        { "N,-20,3,Low\nN,250,900,High\nD,256,300\nV,-9,-2", false, true,
          { { 0, "Low" }, { 3, "Low" }, { 4, "4" }, { 250, "High" }, { 255, "High" } }, {} },
        { "no commas here\n,1,2\nX,a,b", {}, false, { { 1, "1" } }, {} },
    };
    // The same where the C library's decimal point is a comma (when such a locale is installed).
    for (const bool comma : { false, true })
    {
        std::optional<DecimalCommaLocale> locale;
        // The plain pass has already run, so a machine without such a locale ends the test here
        // and does not fail it. In the second pass "0.5" is the telling value: read with a decimal
        // comma it would no longer be the same number.
        if (comma && ! locale.emplace().active())
            break;
        for (const auto& c : cases)
        {
            const auto ch = block (c.lines);
            EXPECT_EQ (ch.dimmable, c.dimmable) << c.lines;
            EXPECT_EQ (ch.discrete, c.discrete) << c.lines;
            EXPECT_EQ (ch.blackout, c.blackout) << c.lines;
            ASSERT_EQ (ch.labels.size(), 256) << c.lines;
            for (auto [value, label] : c.labels)
                EXPECT_EQ (ch.labels[value], label) << c.lines << " value " << value;
        }
    }
}

TEST (FixtureProfile, BlocksLineBreaksAndLimits)
{
    // CR, LF and CR LF breaks, blank lines before a function line, and a last block without to = 255.
    const auto p = parseFixtureProfileText ("\r\n  \nPan\r\nV,0,255\rTilt\nV,0,255\r\n\nSpeed\nV,0,99", 512);
    // A range that ends at 255 closes its block, and the next line that is not blank names the
    // next function. So Pan and Tilt end at their V lines, and Speed ends with the text.
    ASSERT_EQ (p.channels.size(), 3u);
    EXPECT_EQ (p.channels[0].functionName, "Pan");
    EXPECT_EQ (p.channels[1].functionName, "Tilt");
    EXPECT_EQ (p.channels[2].functionName, "Speed");
    EXPECT_EQ (p.channels[1].dimmable, false);

    // A function line keeps its white space; a block runs to the end of the file without to = 255.
    const auto q = parseFixtureProfileText (" Gobo \nN,0,10,Open\nN,11,20,Dots", 512);
    ASSERT_EQ (q.channels.size(), 1u);
    EXPECT_EQ (q.channels[0].functionName, " Gobo ");
    EXPECT_EQ (q.channels[0].labels[20], "Dots");

    // The second argument caps the number of channels: the five of the par are cut to three, and a
    // cap of 0 gives none.
    EXPECT_EQ (parseFixtureProfileText (libraryProfile ("RGB Par.dmx"), 3).channels.size(), 3u);
    EXPECT_EQ (parseFixtureProfileText (libraryProfile ("RGB Par.dmx"), 0).channels.size(), 0u);
    EXPECT_TRUE (parseFixtureProfileText ("", 512).channels.empty());
    EXPECT_TRUE (parseFixtureProfileText ("\n \r\n\t\n", 512).channels.empty());
}

TEST (HeadGrouping, TriplesPacksAndMovers)
{
    // A colour that the current head already has starts a new head, so the second "R", at index 3,
    // opens the second one.
    const auto twoRgb = groupChannelsIntoHeads (named ({ "R", "G", "B", "R", "G", "B" }, true));
    ASSERT_EQ (twoRgb.size(), 2u);
    EXPECT_EQ (twoRgb[1].red, 3);
    EXPECT_EQ (twoRgb[1].blue, 5);
    EXPECT_EQ (twoRgb[0].dimmer, -1);

    // Without dimmable markers only the exact colour names count.
    const auto none = groupChannelsIntoHeads (named ({ "R", "G", "B", "R", "G", "B" }, false));
    // Single letters mean nothing without the flag, yet one head still comes back, with its
    // colours at -1.
    ASSERT_EQ (none.size(), 1u);
    EXPECT_EQ (none[0].red, -1);
    const auto exact = groupChannelsIntoHeads (named ({ "Blue", "red", "GREEN" }, false));
    ASSERT_EQ (exact.size(), 1u);
    // Full names match in any letter case, and the order of the channels does not matter: red is
    // at index 1 because that is where "red" stands.
    EXPECT_EQ (exact[0].red, 1);
    EXPECT_EQ (exact[0].green, 2);
    EXPECT_EQ (exact[0].blue, 0);

    // Dimmers follow the same rule as repeated colours, so a pack of four becomes four heads.
    const auto pack = groupChannelsIntoHeads (named ({ "Dimmer 1", "Dimmer 2", "Dimmer 3", "Dimmer 4" }, true));
    ASSERT_EQ (pack.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (pack[(size_t) i].dimmer, i);

    auto withDimmer = named ({ "Dimmer", "Red", "Green", "Blue" }, true);
    auto rgb = groupChannelsIntoHeads (withDimmer);
    ASSERT_EQ (rgb.size(), 1u);
    EXPECT_EQ (rgb[0].dimmer, 0);
    EXPECT_EQ (rgb[0].red, 1);
    // Without the flag the dimmer is no longer taken as one, while the colours still match by
    // their full names and keep their indexes.
    withDimmer[0].dimmable = false;
    rgb = groupChannelsIntoHeads (withDimmer);
    ASSERT_EQ (rgb.size(), 1u);
    EXPECT_EQ (rgb[0].dimmer, -1);
    EXPECT_EQ (rgb[0].blue, 3);

    const auto mover = groupChannelsIntoHeads (named ({ "Pan", "Pan fine", "Tilt" }, false));
    ASSERT_EQ (mover.size(), 1u);
    EXPECT_EQ (mover[0].pan, 0);
    // "Pan fine" neither replaces the pan at index 0 nor starts another head.
    EXPECT_EQ (mover[0].tilt, 2);

    // Even an empty channel list gives one head.
    EXPECT_EQ (groupChannelsIntoHeads ({}).size(), 1u);
}

TEST (HeadGrouping, LibraryFixtures)
{
    const auto bar = groupChannelsIntoHeads (headInfo (parseFixtureProfileText (libraryProfile ("RGBW Bar 4.dmx"), 512)));
    ASSERT_EQ (bar.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        // Each head takes four channels in a row, so red is at 0, 4, 8 and 12 and white at 3, 7,
        // 11 and 15.
        EXPECT_EQ (bar[(size_t) i].red, 4 * i);
        EXPECT_EQ (bar[(size_t) i].white, 4 * i + 3);
        EXPECT_EQ (bar[(size_t) i].amber, -1);
    }

    const auto head = groupChannelsIntoHeads (headInfo (parseFixtureProfileText (libraryProfile ("Moving Head.dmx"), 512)));
    ASSERT_EQ (head.size(), 1u);
    EXPECT_EQ (head[0].pan, 0);
    EXPECT_EQ (head[0].tilt, 2);
    EXPECT_EQ (head[0].dimmer, 5);
    // The colour channel has a field of its own and is not mistaken for red.
    EXPECT_EQ (head[0].colour, 7);
    EXPECT_EQ (head[0].red, -1);

    const auto pack = groupChannelsIntoHeads (headInfo (parseFixtureProfileText (libraryProfile ("Dimmer Pack 4.dmx"), 512)));
    EXPECT_EQ (pack.size(), 4u);
}

TEST (HeadGrouping, ColourWords)
{
    // The second argument is the dimmable flag. With it the match is loose: "red" may stand inside
    // a longer word, and a lone "r" counts when it is set apart, as in "LED r/1", but not in "r2".
    // Without it the whole name must be the colour, in any letter case.
    EXPECT_TRUE (isRedFunction ("Infrared LED", true));
    EXPECT_TRUE (isRedFunction ("LED r/1", true));
    EXPECT_FALSE (isRedFunction ("r2", true));
    EXPECT_FALSE (isRedFunction ("Infrared", false));
    EXPECT_TRUE (isGreenFunction ("g", true));
    EXPECT_TRUE (isBlueFunction ("BLUE", false));
    EXPECT_FALSE (isBlueFunction ("b", false));
}
