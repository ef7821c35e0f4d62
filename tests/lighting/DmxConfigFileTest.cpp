/*
 * Checks the text form of a DMX set-up from both sides: writeDmxConfig turns a DmxConfig into XML
 * text, and readDmxConfig turns such text back into a DmxConfig with a readable flag and warnings.
 * One richly filled set-up feeds the layout, round-trip and golden-file tests, so its values,
 * their order and the stored golden bytes have to change together. The reader's tolerance is
 * tested apart from that, with small XML fragments wrapped in the root element and with the number
 * and flag parsers called directly. Each test builds its own values, so they can run in any order.
 */
#include "lighting/DmxConfigFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

namespace
{
DmxChannelPatch patch (int start, int end, int target)
{
    DmxChannelPatch p;
    p.startFader = start;
    p.endFader = end;
    p.targetCh = target;
    return p;
}

// Shared by three tests that expect exact text. A changed value or a reordered entry here also
// needs the expected strings below and the golden XML file to follow.
DmxConfig richConfig()
{
    DmxConfig c;
    // Covers the three shapes a patch can take: an end of -1, a rising range (3 to 9) and a
    // falling one (9 to 3). The last two share target 35, so a round trip that normalised or
    // merged ranges would show.
    c.patches = { patch (5, -1, 40), patch (3, 9, 35), patch (9, 3, 35) };

    DmxFixtureMapping par;
    par.firstCh = 1;
    par.lastCh = 5;
    par.profilePath = "/pub/DmxLibrary/Generic/RGB Par.dmx";
    // The two escaped bytes are the UTF-8 form of character 252, which has to come out as &#252;.
    // The rest of the name holds the characters XML must escape inside a quoted attribute.
    par.dispName = "Par \xc3\xbc <1> & \"A\"";
    par.colour = 4;
    // All of this head's values are set before addHead() is called again, so nothing depends on
    // the reference staying valid once another head has been added.
    auto& h = par.addHead();
    // 0.1f has no exact binary form. Widened to double it is written as 0.10000000149011612, which
    // shows whether the writer keeps enough digits.
    h.xpos = 0.1f;
    h.ypos = 0.75f;
    h.scale = 2.5f;
    h.showLbl = 3;
    h.beamDir = 90.0f;
    h.panRev = true;
    h.movingYoke = false;
    par.addHead().orientZ = -12.5f;
    c.fixtures.push_back (par);

    // A hex escape takes in as many hex digits as follow it. Here the "s" after \xbc ends it; a
    // letter from a to f in that place would need the literal split in two.
    c.midiAssignments = { { "MasterTempo", 7, -1, 1 }, { "D\xc3\xbcse", -1, 300, -1 } };
    // Entries 0 and 3 are written as x and h. The two left alone show their defaults in the text,
    // y 0.0 and w 1.0.
    c.projectedArea[0] = 0.125f;
    c.projectedArea[3] = 0.5f;
    // Banks and presets are paired by index: entry 0 becomes b0 and p0, entry 1 becomes b1 and p1.
    // The empty second preset must still be written, as p1="".
    c.perfLayoutBanks = { "Intro", "Verse & Chorus" };
    c.perfLayoutPresets = { "One", "" };

    DmxOut node;
    node.isArtnet = true;
    node.broadcast = false;
    node.ipAddress = "127.0.0.1";
    node.universeMask = 6;
    node.net = 1;
    node.subnet = 2;
    node.universe = 3;
    c.outs = { DmxOut(), node };

    c.currentModPreset = "Stage";
    DmxChModPreset def;
    def.name = "Default";
    DmxChModPreset stage;
    stage.name = "Stage";
    DmxChMod a;
    a.minVal = 10;
    a.range.skew = 2.0;
    a.range.symmetricSkew = true;
    // Comes after the fields are set, so that the modified state is worked out from their final
    // values.
    a.updateModified();
    DmxChMod b;
    b.overrideOn = true;
    b.overrideVal = 42;
    b.shift = 0.1;
    b.updateModified();
    DmxChMod unchanged;
    // Channel 700 lies beyond a single universe of 512, which is why the tests that read this
    // set-up back pass 1024 channels.
    stage.setChMod (700, b);
    stage.setChMod (3, a);
    stage.setChMod (9, unchanged);   // stored, but not written: it changes nothing
    c.modPresets = { def, stage };
    return c;
}

// Wraps a fragment in the root element and reads it with n channels and "/pub/" as the public
// folder. The check is an EXPECT because gtest's ASSERT macros need a function returning void.
// With the default of 512, a target of 513 is out of range.
DmxConfig readBody (const juce::String& body, int n = 512)
{
    const auto r = readDmxConfig ("<DmxUniverse>" + body + "</DmxUniverse>", n, "/pub/");
    EXPECT_TRUE (r.readable) << body;
    return r.config;
}
} // namespace

TEST (DmxConfigFile, WrittenTextFollowsTheXmlConventions)
{
    const auto text = writeDmxConfig (richConfig());
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<DmxUniverse>\r\n  <DmxPatches>\r\n"
                                  "    <DmxPatch startFader=\"5\" endFader=\"-1\" targetCh=\"40\"/>\r\n"));
    // With each CRLF pair removed, a CR or LF that remains must have stood alone, so -1 proves
    // that the line endings are uniform.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1);
    // Characters beyond ASCII have to appear as numeric references, so no character of the text
    // may reach 128.
    for (auto c : text)
        EXPECT_LT ((int) c, 128);
    EXPECT_TRUE (text.contains ("disp=\"Par &#252; &lt;1&gt; &amp; &quot;A&quot;\""));
    // sz was never set on this head: its default 0.03f appears widened to double, just as xpos
    // does.
    EXPECT_TRUE (text.contains ("<DmxHead xpos=\"0.10000000149011612\" ypos=\"0.75\" sz=\"0.029999999329447746\" scale=\"2.5\" showLbl=\"3\""));
    EXPECT_TRUE (text.contains ("panRev=\"1\" tiltRev=\"0\" movingYoke=\"0\"/>"));
    EXPECT_TRUE (text.contains ("<FxWindow x=\"0.125\" y=\"0.0\" w=\"1.0\" h=\"0.5\"/>"));
    EXPECT_TRUE (text.contains ("<FxPerfPanel numButtons=\"2\" b0=\"Intro\" p0=\"One\" b1=\"Verse &amp; Chorus\" p1=\"\"/>"));
    EXPECT_TRUE (text.contains ("<DmxOut isArtnet=\"1\" isOpenBox=\"0\" universeMask=\"6\" hwSerial=\"\" broadcast=\"0\" "
                                "ipAddress=\"127.0.0.1\" net=\"1\" subnet=\"2\" universe=\"3\"/>"));
    EXPECT_TRUE (text.contains ("<DmxChModPresets currentPreset=\"Stage\">"));
    EXPECT_TRUE (text.contains ("<DmxChMods name=\"Default\"/>"));
    EXPECT_TRUE (text.contains ("<DmxChMod chNum=\"3\" overrideOn=\"0\" overrideVal=\"0\" skew=\"2.0\" minVal=\"10.0\" "
                                "maxVal=\"255.0\" scale=\"1.0\" symmetric=\"1\" shift=\"0.0\"/>"));
    // Channel 9 was stored with an unchanged modification. The closing quote in the pattern keeps
    // it from matching a longer number such as 90.
    EXPECT_FALSE (text.contains ("chNum=\"9\""));
    // Sections follow one another in their fixed order, also when empty.
    EXPECT_TRUE (writeDmxConfig (DmxConfig()).contains ("<DmxPatches/>\r\n  <DmxFixtures/>\r\n  <MidiAssignments/>\r\n  <FxWindow"));
}

// Comparing the two texts covers what the writer puts out, but a value lost on both sides would go
// unnoticed. The field checks that follow guard against that.
TEST (DmxConfigFile, WriteReadWriteGivesTheSameBytes)
{
    const auto first = writeDmxConfig (richConfig());
    const auto read = readDmxConfig (first, 1024, "/pub/");
    ASSERT_TRUE (read.readable);
    const auto& c = read.config;
    EXPECT_EQ (writeDmxConfig (c), first);

    ASSERT_EQ (c.fixtures.size(), 1u);
    ASSERT_EQ (c.fixtures[0].heads.size(), 2u);
    EXPECT_EQ (c.fixtures[0].dispName, "Par \xc3\xbc <1> & \"A\"");
    // Exact float equality is intended: the 17 digits written for 0.1f parse to the same double,
    // which narrows to the same float.
    EXPECT_EQ (c.fixtures[0].heads[0].xpos, 0.1f);
    EXPECT_EQ (c.fixtures[0].heads[0].firstCh, 1);
    EXPECT_FALSE (c.fixtures[0].heads[0].movingYoke);
    EXPECT_EQ (c.fixtures[0].heads[1].orientZ, -12.5f);
    EXPECT_EQ (c.midiAssignments[1].name, "D\xc3\xbcse");
    EXPECT_EQ (c.midiAssignments[1].nrpn, 300);
    EXPECT_TRUE (c.hasPerfLayout);
    EXPECT_EQ (c.outs.size(), 2u);
    EXPECT_EQ (c.outs[1].ipAddress, "127.0.0.1");
    ASSERT_EQ (c.modPresets.size(), 2u);
    const auto& stage = c.modPresets[1].chMods;
    // Three modifications were stored and two come back, because the unchanged one for channel 9
    // is not written.
    ASSERT_EQ (stage.size(), 2u);
    EXPECT_TRUE (stage.at (3).modified);
    EXPECT_TRUE (stage.at (3).range.symmetricSkew);
    EXPECT_EQ (stage.at (700).shift, 0.1);
    // The override is on with value 42, so an input of 0 comes out as 42 after the round trip.
    EXPECT_EQ (stage.at (700).applyMods (0), 42);
}

TEST (DmxConfigFile, ReaderEdgeCases)
{
    struct Case
    {
        const char* body;
        // Returns void so that a check can use ASSERT. A failed ASSERT leaves just that lambda,
        // and the loop below goes on to the next case.
        std::function<void (const DmxConfig&)> check;
    };
    // Each entry pairs a body with the checks on its result. Between them they also show that
    // element names match in any letter case, that unknown elements are skipped, and that a number
    // may have leading blanks and trailing letters (" 7xyz" reads as 7).
    const Case cases[] = {
        { "<DmxPatches><DmxPatch startFader='5' endFader='-1' targetCh='40'/><DmxPatch startFader='3' targetCh='35'/>"
          "<DmxPatch startFader='9' endFader='3' targetCh='35'/><DmxPatch startFader='0' endFader='-1' targetCh='4'/>"
          "<DmxPatch startFader='1' endFader='-1' targetCh='513'/><DmxPatch startFader='1' endFader='5' targetCh='510'/></DmxPatches>",
          [] (const DmxConfig& c) {
              // Three of six patches are dropped: one without endFader, one starting at fader 0
              // and one aimed at channel 513. The last is kept although five faders from channel
              // 510 would run to 514, past the 512 available.
              ASSERT_EQ (c.patches.size(), 3u);
              EXPECT_EQ (c.patches[1].startFader, 9);
              EXPECT_EQ (c.patches[2].targetCh, 510);
          } },
        { "<dmxpatches><DMXPATCH startFader=' 7xyz' endFader='-1' targetCh='8'/><Other/></dmxpatches>",
          [] (const DmxConfig& c) { ASSERT_EQ (c.patches.size(), 1u); EXPECT_EQ (c.patches[0].startFader, 7); } },
        { "<DmxFixtures><DmxFixture name='a' from='500' to='512'/><DmxFixture name='b' from='510' to='513'/>"
          "<DmxFixture name='c' from='0' to='3'/></DmxFixtures>",
          [] (const DmxConfig& c) {
              // Fixture "a" may end exactly on channel 512. "b" reaches 513 and "c" starts at 0,
              // so both are left out.
              ASSERT_EQ (c.fixtures.size(), 1u);
              EXPECT_EQ (c.fixtures[0].profilePath, "a");
              // No colour was given, so this is the default.
              EXPECT_EQ (c.fixtures[0].colour, 2);
          } },
        { "<DmxFixtures><DmxFixture name='/Users/x/LUMOR/DmxLibrary/Generic/RGB Par.dmx' from='1' to='5'/>"
          "<DmxFixture name='C:/LUMOR/par.dmx' from='6' to='7'/></DmxFixtures>",
          [] (const DmxConfig& c) {
              ASSERT_EQ (c.fixtures.size(), 2u);
              // The part of the path before DmxLibrary is replaced by the public folder, so a show
              // saved on another machine finds its profiles.
              EXPECT_EQ (c.fixtures[0].profilePath, "/pub/DmxLibrary/Generic/RGB Par.dmx");
              // This path has no DmxLibrary part and is reduced to the public folder alone,
              // whereas the bare name "a" in the case above was kept as it stood.
              EXPECT_EQ (c.fixtures[1].profilePath, "/pub/");
          } },
        { "<DmxFixtures><DmxFixture from='9' to='9'><DmxHead xpos='1.2' ypos='-3' scale='0.1' panRev='true' movingYoke='no'/>"
          "<DmxHead scale='9' beamHue='nan' tiltRev='Y'/></DmxFixture></DmxFixtures>",
          [] (const DmxConfig& c) {
              ASSERT_EQ (c.fixtures.size(), 1u);
              const auto& h = c.fixtures[0].heads;
              ASSERT_EQ (h.size(), 2u);
              // Out-of-range values are clamped, not rejected: xpos 1.2 becomes 0.95, ypos -3
              // becomes 0, and scale is held between 0.2 and 4.
              EXPECT_EQ (h[0].xpos, 0.95f);
              EXPECT_EQ (h[0].ypos, 0.0f);
              EXPECT_EQ (h[0].scale, 0.2f);
              EXPECT_TRUE (h[0].panRev);
              EXPECT_FALSE (h[0].movingYoke);
              // The head carries no channel of its own in the text; it takes the first channel of
              // its fixture.
              EXPECT_EQ (h[0].firstCh, 9);
              EXPECT_EQ (h[1].scale, 4.0f);
              EXPECT_EQ (h[1].beamHue, 0.0f);
              EXPECT_TRUE (h[1].tiltRev);
              EXPECT_EQ (h[1].sz, 0.03f);
          } },
        { "<DmxOuts><DmxOut isArtnet='true' universeMask='3.9'/><DmxOut isArtnet='1' broadcast='0'/></DmxOuts>",
          [] (const DmxConfig& c) {
              ASSERT_EQ (c.outs.size(), 2u);
              // "true" does not count here, though configBool accepts it and panRev above reads it
              // as set. This attribute needs the number 1, as the second output shows.
              EXPECT_FALSE (c.outs[0].isArtnet);
              // A fraction is cut off, not rounded: 3.9 gives 3.
              EXPECT_EQ (c.outs[0].universeMask, 3);
              EXPECT_TRUE (c.outs[1].isArtnet);
              EXPECT_FALSE (c.outs[1].broadcast);
              EXPECT_EQ (c.outs[1].ipAddress, "192.168.0.100");
          } },
        { "<DmxChModPresets><DmxChMods name='Default'><DmxChMod chNum='4' minVal='10.0'/><DmxChMod overrideVal='128'/>"
          "<DmxChMod chNum='5' skew='0'/><DmxChMod chNum='6' skew='-2' scale='0'/></DmxChMods><DmxChMods name='Default'/></DmxChModPresets>",
          [] (const DmxConfig& c) {
              EXPECT_TRUE (c.hasModPresets);
              // No currentPreset was given, so the name falls back to "Default".
              EXPECT_EQ (c.currentModPreset, "Default");
              // Two presets of the same name are both kept, in file order.
              ASSERT_EQ (c.modPresets.size(), 2u);
              const auto& m = c.modPresets[0].chMods;
              ASSERT_EQ (m.size(), 4u);
              EXPECT_EQ (m.at (4).minVal, 10);
              EXPECT_TRUE (m.at (4).modified);
              // A modification without chNum is stored under -1. Its override value is kept, but
              // with the override off it changes nothing, so it does not count as modified.
              EXPECT_EQ (m.at (-1).overrideVal, 128);
              EXPECT_FALSE (m.at (-1).modified);
              // A skew of 0 or below is replaced by the neutral 1.0, here and for channel 6.
              EXPECT_EQ (m.at (5).range.skew, 1.0);
              EXPECT_EQ (m.at (6).range.skew, 1.0);
              // A scale of 0 makes an input of 200 come out as 127, half of 255 cut to a whole
              // number.
              EXPECT_EQ (m.at (6).applyMods (200), 127);
          } },
        { "<FxPerfPanel numButtons='3' b0='Intro'/>",
          [] (const DmxConfig& c) {
              EXPECT_TRUE (c.hasPerfLayout);
              // numButtons sets the length of both lists, and names not given read as empty. In
              // the next two cases a count of 0 still makes a layout, with empty lists, and a huge
              // count is held to maxPerfButtons.
              EXPECT_EQ (c.perfLayoutBanks, (std::vector<std::string> { "Intro", "", "" }));
              EXPECT_EQ (c.perfLayoutPresets, (std::vector<std::string> { "", "", "" }));
          } },
        { "<FxPerfPanel numButtons='0'/>", [] (const DmxConfig& c) { EXPECT_TRUE (c.hasPerfLayout); EXPECT_TRUE (c.perfLayoutBanks.empty()); } },
        { "<FxPerfPanel numButtons='99999999999'/>", [] (const DmxConfig& c) { EXPECT_EQ ((int) c.perfLayoutBanks.size(), maxPerfButtons); } },
        { "<FxPerfPanel b0='x'/><FxWindow x='0.5' h='2e-1'/>",
          [] (const DmxConfig& c) {
              // Without numButtons there is no layout, even though b0 is given. That differs from
              // numButtons='0', which is an empty layout.
              EXPECT_FALSE (c.hasPerfLayout);
              EXPECT_FALSE (c.hasModPresets);
              // Each coordinate records whether the text gave it, so a caller can tell a value
              // that was read from a default.
              EXPECT_TRUE (c.projectedAreaRead[0]);
              EXPECT_FALSE (c.projectedAreaRead[1]);
              EXPECT_EQ (c.projectedArea[0], 0.5f);
              EXPECT_EQ (c.projectedArea[3], 0.2f);
          } },
        { "<MidiAssignments><Param name='A' val='7' nrpn='-1' channel='2'/><param name='B'/></MidiAssignments>",
          [] (const DmxConfig& c) {
              ASSERT_EQ (c.midiAssignments.size(), 2u);
              EXPECT_EQ (c.midiAssignments[0].controller, 7);
              EXPECT_EQ (c.midiAssignments[0].nrpn, -1);
              // A missing channel reads as 0, not as the -1 that can be written explicitly.
              EXPECT_EQ (c.midiAssignments[1].channel, 0);
          } },
    };
    for (const auto& c : cases)
    {
        // Adds the case's XML to a failure message, since the line number inside the lambda does
        // not show the input.
        SCOPED_TRACE (c.body);
        c.check (readBody (c.body));
    }
}

TEST (DmxConfigFile, UnreadableTextReadsAsEmpty)
{
    // Empty and blank text, an unclosed root, another root element, plain garbage and a stray
    // closing tag before the root. Each must report unreadable and leave the set-up empty, not
    // partly filled.
    for (const char* text : { "", "   ", "<DmxUniverse><DmxPatches>", "<Other/>", "garbage < & >", "</ROOT><DmxUniverse/>" })
    {
        SCOPED_TRACE (text);
        const auto r = readDmxConfig (text, 512, "/pub/");
        EXPECT_FALSE (r.readable);
        EXPECT_TRUE (r.config.outs.empty());
        EXPECT_FALSE (r.config.hasPerfLayout);
    }
    // The header and blank lines match what the writer puts out, while the root name is in lower
    // case, which must not matter.
    const auto r = readDmxConfig ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<dmxuniverse><FxPerfPanel numButtons='1'/></dmxuniverse>", 512, "/pub/");
    EXPECT_TRUE (r.readable);
    EXPECT_TRUE (r.config.hasPerfLayout);

    // Text after a processing instruction must not send the XML parser into an endless loop.
    EXPECT_TRUE (readDmxConfig ("<?xml version=\"1.0\"?>x<DmxUniverse><?pi?>y<DmxOuts/></DmxUniverse>", 512, "/pub/").readable);
    EXPECT_FALSE (readDmxConfig ("<DmxUniverse><?unterminated", 512, "/pub/").readable);
}

TEST (DmxConfigFile, ValueTexts)
{
    // Reading stops at the first character that does not fit. "10.0" matters most, because
    // whole-number fields such as minVal are written that way. Values beyond int stop at its
    // limits and do not wrap.
    const std::pair<const char*, int> ints[] = { { "10.0", 10 }, { "  -7x", -7 }, { "+3", 3 }, { "true", 0 }, { "", 0 },
                                                 { "99999999999", INT_MAX }, { "-99999999999", INT_MIN } };
    for (auto [text, v] : ints)
        EXPECT_EQ (configInt (text), v) << text;

    // Infinity, NaN and overflow all read as 0.0, so no value that is not finite enters the set-up
    // through this parser.
    const std::pair<const char*, double> reals[] = { { "0.5", 0.5 }, { " -2.5e1", -25.0 }, { ".25", 0.25 }, { "abc", 0.0 },
                                                     { "inf", 0.0 }, { "nan", 0.0 }, { "1e999", 0.0 }, { "3;", 3.0 } };
    for (auto [text, v] : reals)
        EXPECT_EQ (configReal (text), v) << text;

    // Leading blanks and letter case are ignored. In the second list "2" and "on" are false: a
    // non-zero number is not enough.
    for (const char* t : { "1", "true", " T", "yes", "Y" })
        EXPECT_TRUE (configBool (t)) << t;
    for (const char* t : { "0", "false", "", "2", "on" })
        EXPECT_FALSE (configBool (t)) << t;

    // Whole numbers keep a ".0", which the expected texts and the golden file rely on.
    EXPECT_EQ (configRealText (255.0), "255.0");
    EXPECT_EQ (configRealText (-12.0), "-12.0");
    EXPECT_EQ (configRealText ((double) 0.1f), "0.10000000149011612");
    // The text must give back the identical double, for very small values too; otherwise saving a
    // show repeatedly would let its values drift.
    EXPECT_EQ (configReal (configRealText ((double) 0.1f)), (double) 0.1f);
    EXPECT_EQ (configReal (configRealText (1.0e-7)), 1.0e-7);
}

TEST (DmxConfigFile, MatchesTheGoldenFileByteForByte)
{
    juce::MemoryBlock golden;
    // PELLARO_SOURCE_DIR has to be a string literal, since it is joined to the path when compiled.
    // A failed load stops the test here, before empty data is compared.
    ASSERT_TRUE (juce::File (PELLARO_SOURCE_DIR "/tests/fixtures/lighting/golden-DmxConfig.xml").loadFileAsData (golden));
    const auto text = writeDmxConfig (richConfig());
    EXPECT_EQ (golden.toString(), text);
    // The size is compared as well, since the line above compares decoded text and not the raw
    // bytes.
    EXPECT_EQ (golden.getSize(), text.getNumBytesAsUTF8());
    EXPECT_EQ (writeDmxConfig (readDmxConfig (golden.toString(), 1024, "/pub/").config), text);
}

// The performance panel asks one element for thousands of names: they are read from one index of
// its attributes, as getStringAttribute would find them (the first of a name counts), however many
// other attributes come before them. The writer gives the bytes JUCE's setAttribute would.
TEST (DmxConfigFile, PerformancePanelOfThousandsOfButtonsReadsAndWritesInOnePass)
{
    DmxConfig written;
    for (int i = 0; i < maxPerfButtons; ++i)
    {
        // The names repeat with periods 7 and 5, so a bank paired with the wrong index is likely
        // to show. Every fifth preset is empty, and the others hold characters that need escaping:
        // i = 1 gives Preset & "1".
        written.perfLayoutBanks.push_back ("Bank " + std::to_string (i % 7));
        written.perfLayoutPresets.push_back (i % 5 == 0 ? std::string() : "Preset & \"" + std::to_string (i) + "\"");
    }
    const auto text = writeDmxConfig (written);
    const auto read = readDmxConfig (text, 512, "/pub/");
    ASSERT_TRUE (read.readable);
    EXPECT_EQ (read.config.perfLayoutBanks, written.perfLayoutBanks);
    EXPECT_EQ (read.config.perfLayoutPresets, written.perfLayoutPresets);

    // Beside the same panel set attribute by attribute (a few hundred buttons: lines wrap alike).
    DmxConfig fewer;
    fewer.perfLayoutBanks.assign (written.perfLayoutBanks.begin(), written.perfLayoutBanks.begin() + 300);
    fewer.perfLayoutPresets.assign (written.perfLayoutPresets.begin(), written.perfLayoutPresets.begin() + 300);
    juce::XmlElement bySearch ("FxPerfPanel");
    // numButtons goes first, then b and p in turn, because attributes are written in the order
    // they were set and the comparison is exact.
    bySearch.setAttribute ("numButtons", 300);
    for (int i = 0; i < 300; ++i)
    {
        bySearch.setAttribute ("b" + juce::String (i), juce::String (fewer.perfLayoutBanks[(size_t) i]));
        bySearch.setAttribute ("p" + juce::String (i), juce::String (fewer.perfLayoutPresets[(size_t) i]));
    }
    juce::XmlElement::TextFormat format;
    // These settings have to equal the writer's own, or the lines would break at other places and
    // the comparison would fail.
    format.lineWrapLength = 1000;
    format.newLineChars = "\r\n";
    format.addDefaultHeader = false;
    // This element is printed as a root, while the writer nests it one level down. Splitting the
    // lines and rejoining them with two more spaces gives both the same indent.
    const auto lines = juce::StringArray::fromLines (bySearch.toString (format).trimEnd());
    EXPECT_TRUE (writeDmxConfig (fewer).contains ("\r\n  " + lines.joinIntoString ("\r\n  ") + "\r\n"))
        << "written as setAttribute writes it";

    // 9,000 attributes before the buttons, one missing, one past the count.
    std::string panel = "<FxPerfPanel";
    for (int i = 0; i < 9000; ++i)
        panel += " x" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";
    // p1 is missing and must read as empty without shifting p2 into its place. b3 lies past the
    // count of 3 and must be ignored.
    panel += " numButtons=\"3\" b0=\"First\" p0=\"P\" b1=\"B\" b2=\"C\" p2=\"Q\" b3=\"Past\"/>";
    const auto hostile = readBody (juce::String (panel));
    EXPECT_EQ (hostile.perfLayoutBanks, (std::vector<std::string> { "First", "B", "C" }));
    EXPECT_EQ (hostile.perfLayoutPresets, (std::vector<std::string> { "P", "", "Q" }));
    // A name given twice: the first counts, as it always did.
    const auto twice = readDmxConfig ("<DmxUniverse><FxPerfPanel numButtons=\"1\" b0=\"First\" b0=\"Second\"/></DmxUniverse>", 512, "/pub/");
    EXPECT_TRUE (twice.readable);
    EXPECT_EQ (twice.config.perfLayoutBanks, (std::vector<std::string> { "First" }));
}

// A fixture whose channels meet several patched ones names the one patched first, whatever their
// channels' order.
TEST (DmxConfigFile, AFixtureMeetingSeveralNamesThePatchedFirst)
{
    // Late (20 to 25) and Early (10 to 15) are patched in that order. Wide (12 to 22) meets both
    // and must name Late, although Early has the lower channels. Right shares just channel 25 with
    // Late.
    const auto c = readBody ("<DmxFixtures><DmxFixture disp='Late' from='20' to='25'/><DmxFixture disp='Early' from='10' to='15'/>"
                             "<DmxFixture disp='Wide' from='12' to='22'/><DmxFixture disp='Right' from='25' to='30'/></DmxFixtures>");
    // The two fixtures that clash are not patched; each leaves one warning, in file order.
    ASSERT_EQ (c.fixtures.size(), 2u);
    ASSERT_EQ (c.warnings.size(), 2u);
    EXPECT_TRUE (c.warnings[0].contains ("\"Wide\"") && c.warnings[0].contains ("meet those of \"Late\"")) << c.warnings[0];
    EXPECT_TRUE (c.warnings[1].contains ("\"Right\"") && c.warnings[1].contains ("meet those of \"Late\"")) << c.warnings[1];
}

// A fixture kept because its channels meet those of one read before it is written after every
// fixture patched, whatever its first channel: the next read meets them in the same order, patches
// the same fixtures and keeps the same one.
TEST (DmxConfigFile, AFixtureKeptForChannelsTakenStaysKeptAcrossSaves)
{
    // Both want channels 2 to 5, so the one read first wins. Writing the two sorted by first
    // channel would put Earlier (from 1) ahead, and the next load would patch it instead.
    const auto first = readDmxConfig ("<DmxUniverse><DmxFixtures><DmxFixture disp='Later' from='2' to='5'/>"
                                      "<DmxFixture disp='Earlier' from='1' to='5'/></DmxFixtures></DmxUniverse>",
                                      512, "/pub/");
    ASSERT_EQ (first.config.fixtures.size(), 1u);
    EXPECT_EQ (first.config.fixtures[0].dispName, "Later");
    const auto written = writeDmxConfig (first.config);
    const auto again = readDmxConfig (written, 512, "/pub/");
    ASSERT_EQ (again.config.fixtures.size(), 1u);
    EXPECT_EQ (again.config.fixtures[0].dispName, "Later");
    // The second save must equal the first, which shows that the order has settled and that the
    // fixture set aside is still written.
    EXPECT_EQ (writeDmxConfig (again.config), written);
}
