// The largest set-up the program lets a show grow to is written into a universe configuration that
// its reader takes back whole: 16 universes with a one-channel fixture on every channel, every
// parameter MIDI-assigned, the largest performance page, an output per universe, and channel
// modification profiles that each modify every channel, made until the next one is refused.
#include "DmxConfigRig.h"

#include "framework/files/BoundedRead.h"
#include "lighting/DmxConfigFile.h"

#include <cstdio>

namespace
{
// A name of n characters beyond ASCII where the writer spends most on them.
std::string longName (const std::string& start, size_t n)
{
    std::string name = start;
    while (name.size() < n)
        name += "\"";
    return name;
}

// Every channel of the profile modified, every number at a long text.
DmxChModPreset fullProfile (const std::string& name)
{
    DmxChModPreset p;
    p.name = name;
    DmxChMod m;
    m.overrideOn = true;
    m.overrideVal = 255;
    m.minVal = 254;
    m.maxVal = 255;
    m.scale = -1.2345678901234567e-300;
    m.shift = -1.2345678901234567e-300;
    m.range.skew = 1.2345678901234567e-300;
    m.updateModified();
    for (int ch = 0; ch < DmxUniverse::maxChannels; ++ch)
        p.chMods[ch] = m;
    return p;
}

void fillTheShow (DmxConfigRig& rig, ADspParam& last)
{
    auto& u = *rig.universe;
    // One fixture per channel, as a saved show holds them (patched through the library as a load does).
    const auto library = juce::File (getPublicDir()).getChildFile ("DmxLibrary/Test");
    ASSERT_TRUE (library.createDirectory());
    ASSERT_TRUE (library.getChildFile ("One.dmx").replaceWithText ("Dimmer\nD,0,255\n"));
    const auto profile = library.getChildFile ("One.dmx").getFullPathName().toStdString();
    std::string text = "<DmxUniverse><DmxFixtures>";
    for (int ch = 1; ch <= DmxUniverse::maxChannels; ++ch)
        text += "<DmxFixture name=\"" + profile + "\" disp=\"Dimmer &amp; Lamp " + std::to_string (ch) + "\" from=\""
                + std::to_string (ch) + "\" to=\"" + std::to_string (ch) + "\"/>";
    text += "</DmxFixtures></DmxUniverse>";
    ASSERT_TRUE (rig.configFile().replaceWithData (text.data(), text.size()));
    u.doLoad();
    ASSERT_EQ ((int) u.fixtures.size(), DmxUniverse::maxChannels);

    rig.root.params = u.params;
    rig.root.params.push_back (&last);
    for (auto* p : rig.root.params)
    {
        p->setMidiCC (16, 127);
        p->setMidiNRPN (16, 16383);
    }
    dmxGlobals.perfPanelRows = maxPerfSide;
    dmxGlobals.perfPanelCols = maxPerfSide;
    for (int i = 0; i < maxPerfButtons; ++i)
    {
        u.perfLayoutBanks.push_back (longName ("Bank ", 255));
        u.perfLayoutPresets.push_back (longName ("Preset ", 251));
    }
    for (int universe = 0; universe < DmxChannelArrays::maxUniverses; ++universe)
    {
        DmxOut out;
        out.isArtnet = true;
        out.broadcast = false;
        out.ipAddress = "127.0.0.1";
        out.universe = universe;
        ASSERT_TRUE (u.configRoomRefusal (config_bytes::outputAtMost (out)).isEmpty());
        u.addDmxOut (out);
    }
    for (auto& h : u.fixtures[0].heads)
        h.xpos = 0.30000001192092896f;
}
} // namespace

TEST (DmxConfigLargest, TheLargestSetUpIsWrittenWithinTheBoundAndReadBackWhole)
{
    DmxConfigRig rig (DmxChannelArrays::maxUniverses);
    auto& u = *rig.universe;
    ADspParam last (&u, "Volume", -30.0f, 30.0f, 0.0f, false, true);
    fillTheShow (rig, last);
    if (HasFatalFailure())
        return;
    const auto withoutProfiles = u.configBytesAtMost();

    // Profiles, each modifying every channel, until the next one is refused.
    juce::String refusal;
    for (int k = 0; refusal.isEmpty(); ++k)
    {
        const auto name = longName ("Profile " + std::to_string (k) + " ", 64);
        refusal = u.profileRoomRefusal (name);
        if (refusal.isEmpty())
            u.modPresets.push_back (fullProfile (name));
    }
    EXPECT_TRUE (refusal.contains ("DmxConfig.xml")) << refusal;
    const auto profiles = u.modPresets.size();
    ASSERT_GE (profiles, 14u);
    EXPECT_TRUE (u.configRoomRefusal (0).isEmpty());

    // Other steps that would let it outgrow the bound are refused with a message, and change nothing.
    const std::string huge (2 << 20, 'x');
    const auto fixturesBefore = u.fixtures.size();
    EXPECT_EQ (u.parseFixtureFile (huge, u.fixtures[5].profilePath, 6, true, false, false), 0);
    u.renameFixture (7, huge, false);
    EXPECT_EQ (u.fixtures.size(), fixturesBefore);
    EXPECT_EQ (u.fixtures[6].dispName, "Dimmer & Lamp 7");
    ASSERT_EQ (rig.ui.warnings.size(), 2u);
    EXPECT_EQ (rig.ui.warnings[0].first, "Fixture not added");
    EXPECT_EQ (rig.ui.warnings[1].first, "Fixture not renamed");
    EXPECT_TRUE (rig.ui.warnings[1].second.contains ("DmxConfig.xml"));

    ASSERT_TRUE (u.doSave());
    const auto written = rig.configFile().getSize();
    const auto text = rig.configFile().loadFileAsString();
    EXPECT_LE ((size_t) written, u.configBytesAtMost());
    std::printf ("16 universes, %d fixtures, %d parameters assigned, %d buttons, %d outputs: at most %.1f MB; "
                 "each profile modifying every channel at most %.2f MB, %d of them: at most %.1f MB, written %.1f MB, bound %.0f MB\n",
                 (int) u.fixtures.size(), (int) rig.root.params.size(), maxPerfButtons, (int) u.dmxOuts.size(),
                 (double) withoutProfiles / (1 << 20), (double) config_bytes::profileAtMost (u.modPresets[0].name, 0) / (1 << 20),
                 (int) profiles, (double) u.configBytesAtMost() / (1 << 20), (double) written / (1 << 20),
                 (double) file_kinds::universeConfiguration.maxBytes / (1 << 20));

    // Read back by a universe of a show of its own, and written again byte for byte.
    DmxConfigRig back (DmxChannelArrays::maxUniverses);
    auto& v = *back.universe;
    ADspParam backLast (&v, "Volume", -30.0f, 30.0f, 0.0f, false, true);
    back.root.params = v.params;
    back.root.params.push_back (&backLast);
    const auto backLibrary = juce::File (getPublicDir()).getChildFile ("DmxLibrary/Test");
    ASSERT_TRUE (backLibrary.createDirectory());
    ASSERT_TRUE (backLibrary.getChildFile ("One.dmx").replaceWithText ("Dimmer\nD,0,255\n"));
    ASSERT_TRUE (back.configFile().replaceWithText (text));
    ASSERT_TRUE (readBoundedFile (back.configFile(), file_kinds::universeConfiguration).ok());
    EXPECT_TRUE (v.doLoad());
    EXPECT_TRUE (back.ui.warnings.empty()) << back.ui.warnings.front().second;
    EXPECT_EQ (v.fixtures.size(), u.fixtures.size());
    EXPECT_EQ (v.modPresets.size(), profiles);
    EXPECT_EQ (v.modPresets.back().chMods.size(), (size_t) DmxUniverse::maxChannels);
    EXPECT_EQ (v.perfLayoutPresets.size(), (size_t) maxPerfButtons);
    EXPECT_EQ (backLast.nrpn, 16383);
    EXPECT_EQ (v.channels.back()->midiController, 127);
    ASSERT_TRUE (v.doSave());
    EXPECT_TRUE (back.configFile().loadFileAsString() == text);
}
