/*
 * Runs a DmxUniverse's configuration through saving and loading, and checks the file's text
 * against what the universe, the driver's arrays, the root's parameters and the recorded warnings
 * then hold. A test either builds a set-up in memory and calls doSave(), or writes XML into the
 * show folder and calls doLoad(). The tests hold loading to one rule throughout: what cannot be
 * applied now, such as a fixture or MIDI assignment above the universe count, is written back on
 * the next save. A rig redirects the install folder and the user interface while it lives, so
 * where a test makes several, each one is built just before it is used.
 */
#include "DmxConfigRig.h"

#include "lighting/DmxConfigFile.h"
#include "services/UserSettings.h"

#include "framework/files/BoundedRead.h"
#include "framework/text/XmlNesting.h"
#include "support/EarlierXmlReading.h"

namespace
{
// Copies the driver's patch list in its own order, so the comparisons below check the sequence as
// well as the pairs. It takes the engine lock itself and works on a copy, which lets callers
// compare after the lock is released.
std::vector<std::pair<int, int>> driverPatches (DmxChannelArrays& arrays)
{
    const MeteredLock::ScopedHold sl (arrays.engineLock);
    std::vector<std::pair<int, int>> pairs;
    for (const auto& p : arrays.patches)
        pairs.emplace_back (p.from, p.to);
    return pairs;
}

// Makes the stored profile current and stores a channel's maximum in it.
void storeChannelMod (DmxUniverse& u, const std::string& profile, int channel, int maxVal)
{
    // The order counts: the profile has to be current before the channel is set, and
    // saveModPresetEdits() comes last to store the edit in it.
    u.activateModPreset (profile, true);
    DmxChMod m;
    m.maxVal = maxVal;
    // Called after maxVal is set, since it takes no argument and can only go by the fields as they
    // stand.
    m.updateModified();
    u.setChannelMod (channel, m);
    u.saveModPresetEdits();
}

// Adds to the universe's own list only. The tests look for the driver's pairs after a doLoad(),
// which makes them from the file. An end of -1 stands for a single fader, so 5, -1, 40 becomes the
// one pair 5 to 40.
void addPatch (DmxUniverse& u, int start, int end, int target)
{
    DmxChannelPatch p;
    p.startFader = start;
    p.endFader = end;
    p.targetCh = target;
    u.softPatches.push_back (p);
}

// A set-up that touches every section of the file.
void buildSetUp (DmxConfigRig& rig)
{
    auto& u = *rig.universe;
    // The name holds a two-byte UTF-8 character, so the round trip also covers text outside ASCII.
    u.parseFixtureFile ("Par \xc3\xa9", DmxConfigRig::profile ("RGB Par.dmx"), 1, true, false, false);
    u.parseFixtureFile ("Bar", DmxConfigRig::profile ("RGBW Bar 4.dmx"), 20, true, false, false);
    // 0.6 has no exact binary form, and the test compares with ==, so the text in the file must
    // carry enough digits to give back the same float.
    u.fixtures[1].heads[2].xpos = 0.6f;
    u.fixtures[1].heads[2].panRev = true;
    u.fixtures[1].colour = 5;
    // Four shapes of patch: a single fader, a rising range, the same range backwards, and one
    // whose targets run past channel 512.
    addPatch (u, 5, -1, 40);
    addPatch (u, 3, 9, 35);
    addPatch (u, 9, 3, 35);
    addPatch (u, 1, 5, 510);
    // Assignments are stored for the parameters in the root's list, so the two have to be in it
    // before the save.
    rig.root.params = { u.speedParam, u.tempoParam };
    u.tempoParam->setMidiCC (2, 17);
    u.speedParam->setMidiNRPN (1, 300);
    u.projectedArea[2] = 0.5f;
    u.perfLayoutBanks = { "Intro", "Outro" };
    u.perfLayoutPresets = { "A", "B" };
    // Becomes the second output, since a universe already starts with one that is not Art-Net.
    DmxOut node;
    node.isArtnet = true;
    node.broadcast = false;
    node.ipAddress = "127.0.0.1";
    u.addDmxOut (node);
    u.createNewModPreset ("Default");
    u.createNewModPreset ("Stage");
    // Leaves "Stage" as the current profile, which is the one the load has to bring back.
    storeChannelMod (u, "Stage", 12, 200);
}
} // namespace

TEST (DmxConfigStore, SaveLoadSaveGivesTheSameBytes)
{
    DmxConfigRig rig;
    buildSetUp (rig);
    auto& u = *rig.universe;
    ASSERT_TRUE (u.doSave());
    const auto first = rig.configFile().loadFileAsString();
    // Without this check, a save that dropped the channel's modification both times would still
    // give two equal files.
    ASSERT_TRUE (first.contains ("<DmxChMod chNum=\"12\""));
    // Every section of the file nests far below the depth its reader keeps to.
    EXPECT_LE (xmlNestingDepth (first), kMaxXmlNesting / 16);

    // Load into a fresh universe of the same show, on a cleared driver table.
    rig.root.params.clear();
    // The list was cleared first because its pointers lead to parameters of the universe that is
    // replaced here. For the same reason the code below goes on with v and no longer with u.
    rig.build();
    {
        // The arrays belong to the rig and still hold the maximum stored for channel 12. After
        // this reset, the 200 checked at the end can only come from the file. The inner scope
        // gives the lock back before the load.
        const MeteredLock::ScopedHold sl (rig.arrays.engineLock);
        rig.arrays.resetChMods();
    }
    auto& v = *rig.universe;
    // Has to come before doLoad(), which hands the stored assignments to the parameters it finds
    // in this list.
    rig.root.params = { v.speedParam, v.tempoParam };
    ASSERT_TRUE (v.doLoad());
    ASSERT_TRUE (v.doSave());
    EXPECT_EQ (rig.configFile().loadFileAsString(), first);

    // Faders 3 to 9 and 9 to 3 describe the same seven pairs, which appear once. Of the patch 1 to
    // 5 onto 510, faders 1, 2 and 3 reach 510, 511 and 512, while 4 and 5 would land on 513 and
    // 514, beyond the only universe, and give no pair. All four patches still stay in softPatches.
    EXPECT_EQ (driverPatches (rig.arrays), (std::vector<std::pair<int, int>> {
                   { 5, 40 }, { 3, 35 }, { 4, 36 }, { 5, 37 }, { 6, 38 }, { 7, 39 }, { 8, 40 }, { 9, 41 },
                   { 1, 510 }, { 2, 511 }, { 3, 512 } }));
    EXPECT_EQ (v.softPatches.size(), 4u);
    ASSERT_EQ (v.fixtures.size(), 2u);
    EXPECT_EQ (rig.channel (1).chName, "Par \xc3\xa9");
    EXPECT_EQ (rig.channel (2).entries[255], "100");
    // Compares addresses: a head must point at the driver's own channel and not at a copy. The Par
    // starts at channel 1 with its dimmer, so its red is channel 2.
    EXPECT_EQ (v.fixtures[0].heads[0].redCh, &rig.channel (2));
    ASSERT_EQ (v.fixtures[1].heads.size(), 4u);
    EXPECT_EQ (v.fixtures[1].heads[2].xpos, 0.6f);
    EXPECT_TRUE (v.fixtures[1].heads[2].panRev);
    // The bar starts at 20 with four channels a head, so its third head begins at 20 + 2 * 4 = 28.
    EXPECT_EQ (v.fixtures[1].heads[2].redCh, &rig.channel (28));
    EXPECT_EQ (v.fixtures[1].colour, 5);
    EXPECT_EQ (v.tempoParam->midiController, 17);
    EXPECT_EQ (v.tempoParam->midiChannel, 2);
    EXPECT_EQ (v.speedParam->nrpn, 300);
    EXPECT_EQ (v.projectedArea[2], 0.5f);
    EXPECT_EQ (v.perfLayoutPresets[1], "B");
    ASSERT_EQ (v.dmxOuts.size(), 2u);
    EXPECT_TRUE (v.dmxOuts[1].isArtnet);
    EXPECT_EQ (v.currentModPreset, "Stage");
    // Held to the end of the test, because chMod() reads the table the engine shares.
    const MeteredLock::ScopedHold sl (rig.arrays.engineLock);
    EXPECT_EQ (rig.arrays.chMod (12).maxVal, 200);
}

TEST (DmxConfigStore, MidiAssignmentsApplyByPositionElseByName)
{
    DmxConfigRig rig;
    auto& u = *rig.universe;
    rig.show.getChildFile ("DmxConfig.xml").replaceWithText (
        "<DmxUniverse><MidiAssignments><Param name='" + u.tempoParam->name + "' val='9' nrpn='12' channel='3'/>"
        "<Param name='" + u.speedParam->name + "' val='10' channel='4'/></MidiAssignments></DmxUniverse>");
    // The first order matches the file position by position. The second is reversed, so neither
    // position fits and both assignments have to be found by name.
    for (const auto& order : { std::vector<ADspParam*> { u.tempoParam, u.speedParam }, std::vector<ADspParam*> { u.speedParam, u.tempoParam } })
    {
        rig.root.params = order;
        // Clears what the previous round set, so that the second order cannot pass on controllers
        // left over from the first.
        u.tempoParam->setMidiCC (0, -1);
        u.speedParam->setMidiCC (0, -1);
        u.doLoad();
        EXPECT_EQ (u.tempoParam->midiController, 9);
        EXPECT_EQ (u.tempoParam->nrpn, 12);
        EXPECT_EQ (u.tempoParam->midiChannel, 3);
        EXPECT_EQ (u.speedParam->midiController, 10);
        EXPECT_TRUE (u.keptAssignments.empty());
    }
    EXPECT_TRUE (rig.ui.warnings.empty());

    // Positions win; a name no other assignment took is searched; the rest is taken by none.
    const std::vector<DmxMidiAssignment> stored { { "b" }, { "a" }, { "c" }, { "a" }, { "x" }, { "c" } };
    // The result gives, for each stored entry, the index of its parameter or -1. Entries 1 and 2
    // match "a" and "c" in place. Then entry 0, "b", finds parameter 3, and entry 3, "a", finds
    // parameter 0, as parameter 1 is taken. "x" has no parameter, and the second "c" finds its
    // only one taken.
    EXPECT_EQ (matchMidiAssignments (stored, { "a", "a", "c", "b" }), (std::vector<int> { 3, 1, 2, 0, -1, -1 }));
    // More entries than parameters: those past the end have no position to match and depend on the
    // name alone. The second "a" gets -1 because entry 1 already holds that parameter.
    EXPECT_EQ (matchMidiAssignments (stored, { "b", "a" }), (std::vector<int> { 0, 1, -1, -1, -1, -1 }));
}

namespace
{
// The root's parameters as the shipped graph lists them: the universe's, then one of the graph's own.
struct RootWithUniverse : DmxConfigRig
{
    // The parameters come from the universe the base class has just built, so the length of the
    // list, and with it the position of "Volume", depends on the universe count.
    explicit RootWithUniverse (int universes) : DmxConfigRig (universes)
    {
        root.params = universe->params;
        root.params.push_back (&last);
    }
    // An unknown name fails the test but still returns a valid parameter, so the checks that
    // follow can run without reading past the end of the list.
    ADspParam& param (const juce::String& name)
    {
        const auto found = std::find_if (root.params.begin(), root.params.end(), [&] (ADspParam* p) { return p->name == name; });
        EXPECT_NE (found, root.params.end()) << name;
        return found != root.params.end() ? **found : last;
    }

    // Declared in the derived class and so constructed after the base, when universe already
    // points at something.
    ADspParam last { universe.get(), "Volume", -30.0f, 30.0f, 0.0f, false, true };
};

// Overwrites the configuration in the other rig's show folder, standing for the same show opened
// with another universe count.
juce::String copyConfig (const DmxConfigRig& from, const DmxConfigRig& to)
{
    const auto text = from.configFile().loadFileAsString();
    to.configFile().replaceWithText (text);
    return text;
}
} // namespace

TEST (DmxConfigStore, MidiAssignmentsSurviveFewerUniversesAndApplyWhenTheyComeBack)
{
    RootWithUniverse two (2);
    // A channel of universe 2, so a root with one universe has no parameter of this name.
    two.param ("2:89").setMidiCC (1, 20);
    two.param ("Master Speed").setMidiCC (2, 21);
    two.last.setMidiCC (3, 22);
    two.last.setMidiNRPN (3, 300);
    ASSERT_TRUE (two.universe->doSave());

    // Built after the first rig has saved: its constructor puts its own recorder in place, so the
    // warnings of the load below arrive in one.ui.
    RootWithUniverse one (1);
    copyConfig (two, one);
    one.universe->doLoad();
    EXPECT_EQ (one.param ("Master Speed").midiController, 21);
    EXPECT_EQ (one.last.midiController, 22);
    EXPECT_EQ (one.last.midiChannel, 3);
    EXPECT_EQ (one.last.nrpn, 300);
    EXPECT_TRUE (one.ui.warnings.empty()) << "a channel the count hides is no fault";
    ASSERT_TRUE (one.universe->doSave());
    const auto atOne = one.configFile().loadFileAsString();
    // The root's parameters in their order, then those none of them took, as they came.
    const auto rootsLast = atOne.indexOf ("<Param name=\"Volume\" val=\"22\" nrpn=\"300\" channel=\"3\"/>");
    const auto kept = atOne.indexOf ("<Param name=\"2:89\" val=\"20\" nrpn=\"-1\" channel=\"1\"/>");
    // indexOf() gives -1 for text it does not find, and -1 is greater than no result of indexOf().
    // The two comparisons therefore also prove that the "Volume" and "2:89" lines are in the file.
    EXPECT_GT (rootsLast, atOne.indexOf ("<Param name=\"not used 10\""));
    EXPECT_GT (kept, rootsLast);

    RootWithUniverse back (2);
    copyConfig (one, back);
    back.universe->doLoad();
    EXPECT_EQ (back.param ("2:89").midiController, 20);
    EXPECT_EQ (back.param ("2:89").midiChannel, 1);
    EXPECT_EQ (back.param ("Master Speed").midiController, 21);
    EXPECT_EQ (back.last.midiController, 22);
    EXPECT_EQ (back.last.nrpn, 300);
    EXPECT_TRUE (back.universe->keptAssignments.empty());
    EXPECT_TRUE (back.ui.warnings.empty());
}

TEST (DmxConfigStore, HandEditedAssignmentsThatCannotApplyAreKeptAndNamedOnce)
{
    // Settings of 0 and 99 universes read as 1 and 16.
    for (const char* setting : { "0", "99" })
    {
        SCOPED_TRACE (setting);
        juce::PropertySet settings;
        settings.setValue ("numUniverses", setting);
        // Goes through the settings reader so that the universe count is the one a real start
        // would use for such a value.
        RootWithUniverse rig (readStartupSettings (settings).numUniverses);
        const juce::String text =
            "<DmxUniverse><DmxFixtures><DmxFixture name='' disp='Kept' from='600' to='700'/></DmxFixtures><MidiAssignments>"
            "<Param name='Master Speed' val='5' nrpn='-1' channel='1'/>"
            "<Param name='Nowhere' val='6' nrpn='-1' channel='1'/>"
            "<Param name='Master Speed' val='7' nrpn='-1' channel='1'/>"
            "<Param name='2:89' val='8' nrpn='-1' channel='1'/>"
            "<Param name='17:1' val='9' nrpn='x' channel='1' extra='kept'/>"
            "<Param name='Volume' val='10' nrpn='-1' channel='1'/>"
            "</MidiAssignments></DmxUniverse>";
        rig.configFile().replaceWithText (text);
        rig.universe->doLoad();
        // Of two entries with the same name the first one applies, so 5 stands and the 7 is kept
        // aside.
        EXPECT_EQ (rig.param ("Master Speed").midiController, 5);
        EXPECT_EQ (rig.last.midiController, 10);
        const bool sixteen = rig.universe->numUniverses() == 16;
        // With one universe there is no "2:89", and param() would fail the test on it, so that
        // round looks at "Volume" again.
        EXPECT_EQ (rig.param (sixteen ? "2:89" : "Volume").midiController, sixteen ? 8 : 10);

        // One warning names those that can never apply; a channel the count hides is not among them.
        std::vector<juce::String> aboutAssignments;
        // Picked out by title, so that a warning about the fixture element would not upset the
        // count.
        for (const auto& [title, body] : rig.ui.warnings)
            if (title == "MIDI assignments not applied")
                aboutAssignments.push_back (body);
        ASSERT_EQ (aboutAssignments.size(), 1u);
        EXPECT_TRUE (aboutAssignments[0].contains ("\"Nowhere\""));
        EXPECT_TRUE (aboutAssignments[0].contains ("\"Master Speed\": a second"));
        // The count stops at 16, so a channel of universe 17 can never appear and is named in the
        // warning. "2:89" only waits for a higher count, which is why the next check wants it left
        // out.
        EXPECT_TRUE (aboutAssignments[0].contains ("\"17:1\""));
        EXPECT_FALSE (aboutAssignments[0].contains ("2:89"));

        // Written back as they came; the fixture of the file stays too.
        ASSERT_TRUE (rig.universe->doSave());
        const auto saved = rig.configFile().loadFileAsString();
        // The unreadable nrpn "x" and the unknown attribute "extra" come back below, which shows
        // that such an entry is kept as an element and not rebuilt from parsed numbers.
        EXPECT_TRUE (saved.contains ("<Param name=\"Nowhere\" val=\"6\" nrpn=\"-1\" channel=\"1\"/>"));
        EXPECT_TRUE (saved.contains ("<Param name=\"Master Speed\" val=\"7\""));
        EXPECT_TRUE (saved.contains ("<Param name=\"17:1\" val=\"9\" nrpn=\"x\" channel=\"1\" extra=\"kept\"/>"));
        EXPECT_TRUE (saved.contains ("<Param name=\"2:89\" val=\"8\""));
        EXPECT_TRUE (saved.contains ("disp=\"Kept\""));
    }
}

TEST (DmxConfigStore, UnreadableFilesGiveAnEmptySetUpAndAreKept)
{
    // A document cut short, bytes that are no XML, a foreign root element, and text starting with
    // NUL bytes. The last needs its length given, 2 NULs + 7 characters = 9, because a plain
    // literal would end at the first NUL.
    const std::string texts[] = { "<DmxUniverse><DmxPatches>", "\x01\x02 not xml", "<Other/>", std::string ("\0\0<DmxUni", 9) };
    for (const auto& text : texts)
    {
        SCOPED_TRACE (text);
        DmxConfigRig rig;
        auto& u = *rig.universe;
        // Fills the universe first, so that the empty lists below show the load clearing them and
        // not merely a fresh universe.
        buildSetUp (rig);
        // Written as raw data with its size, which keeps the NUL bytes that a text write would
        // lose.
        rig.configFile().replaceWithData (text.data(), text.size());
        juce::MemoryBlock original;
        rig.configFile().loadFileAsData (original);

        EXPECT_FALSE (u.doLoad());
        EXPECT_TRUE (u.fixtures.empty());
        EXPECT_TRUE (u.softPatches.empty());
        EXPECT_TRUE (driverPatches (rig.arrays).empty());
        // Empty does not mean without an output: one that is not Art-Net remains.
        ASSERT_EQ (u.dmxOuts.size(), 1u);
        EXPECT_FALSE (u.dmxOuts[0].isArtnet);
        EXPECT_EQ (u.getChannelPresets(), (std::vector<std::string> { "Default" }));
        EXPECT_EQ (u.currentModPreset, "Default");
        // The set-up had named this channel after the Par. With the fixture gone it goes back to
        // its number.
        EXPECT_EQ (rig.channel (1).chName, "1");
        EXPECT_EQ (rig.arrays.dimmable[0], 1);
        EXPECT_EQ (rig.arrays.blackout[0], -1);
        // Set aside before anything can be saved in its place, and the status line says where.
        juce::MemoryBlock backup;
        const auto keptAs = rig.show.getChildFile ("DmxConfig.xml.bak");
        // The unreadable file is moved and not copied, so its place is free for the next save.
        EXPECT_FALSE (rig.configFile().exists());
        keptAs.loadFileAsData (backup);
        EXPECT_EQ (backup, original);
        EXPECT_TRUE (rig.root.errorParam->text.contains (keptAs.getFullPathName())) << rig.root.errorParam->text;

        ASSERT_TRUE (u.doSave());
        juce::MemoryBlock backupAfterSave;
        keptAs.loadFileAsData (backupAfterSave);
        // Saving creates a new configuration and must leave the backup's bytes alone.
        EXPECT_EQ (backupAfterSave, original);
    }

    // Nothing worth keeping: a missing or empty file makes no backup.
    DmxConfigRig rig;
    // doLoad() also returns false when there is simply nothing to load, so false alone does not
    // tell a caller that a file was damaged.
    EXPECT_FALSE (rig.universe->doLoad());
    rig.configFile().replaceWithText ("");
    EXPECT_FALSE (rig.universe->doLoad());
    EXPECT_EQ (rig.universe->dmxOuts.size(), 1u);
    EXPECT_FALSE (rig.show.getChildFile ("DmxConfig.xml.bak").exists());
}

// The configuration the program's own notices send users to edit by hand reads as JUCE's parser
// read it: a comment holding "--", end tags in other letter case, an attribute given twice (the
// first counts). The outputs, patches and performance page come back, and nothing is set aside.
TEST (DmxConfigStore, AConfigurationEditedByHandReadsAsJucesParserReadIt)
{
    DmxConfigRig rig;
    auto& u = *rig.universe;
    const juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<DmxUniverse>\r\n"
                             "  <!-- ---- patches ---- -->\r\n"
                             "  <DmxPatches>\r\n    <DmxPatch startFader=\"5\" endFader=\"-1\" targetCh=\"40\" targetCh=\"41\"/>\r\n  </dmxpatches>\r\n"
                             "  <DmxOuts>\r\n    <DmxOut isArtnet=\"1\" ipAddress=\"127.0.0.1\" universe=\"0\"/>\r\n  </DMXOUTS>\r\n"
                             "  <FxPerfPanel numButtons=\"1\" b0=\"Live\" p0=\"Intro\"/>\r\n</dmxuniverse>\r\n");
    ASSERT_TRUE (rig.configFile().replaceWithText (text));
    auto read = readBoundedFile (rig.configFile(), file_kinds::universeConfiguration);
    const auto tree = readXmlOfFile (read, rig.configFile(), file_kinds::universeConfiguration, XmlForm::wrapped).root;
    const auto jucesTree = earlier_xml::read (text, XmlForm::wrapped);
    ASSERT_NE (tree, nullptr);
    ASSERT_NE (jucesTree, nullptr);
    // Passing false makes the order of the attributes count too. Both pointers are asserted before
    // this line because it reads through them.
    EXPECT_TRUE (tree->isEquivalentTo (jucesTree.get(), false));

    EXPECT_TRUE (u.doLoad());
    // Fader 5 goes to 40, the first targetCh of the element, and not to 41.
    EXPECT_EQ (driverPatches (rig.arrays), (std::vector<std::pair<int, int>> { { 5, 40 } }));
    // The outputs in the file replace the default one; they are not added to it.
    ASSERT_EQ (u.dmxOuts.size(), 1u);
    EXPECT_TRUE (u.dmxOuts[0].isArtnet);
    EXPECT_EQ (u.dmxOuts[0].ipAddress, "127.0.0.1");
    EXPECT_EQ (u.perfLayoutPresets, (std::vector<std::string> { "Intro" }));
    EXPECT_FALSE (rig.show.getChildFile ("DmxConfig.xml.bak").exists());
    EXPECT_EQ (rig.root.errorParam->text, juce::String());
}

TEST (DmxConfigStore, LoadKeepsFixturesWhoseProfileIsMissing)
{
    DmxConfigRig rig;
    auto& u = *rig.universe;
    // Both paths name a library folder that does not exist here. The part after "DmxLibrary/" is
    // looked up in the present library, where "Generic/RGB Par.dmx" is found and "Gone.dmx" is
    // not.
    rig.configFile().replaceWithText (
        "<DmxUniverse><DmxFixtures><DmxFixture name='/old/LUMOR/DmxLibrary/Generic/RGB Par.dmx' disp='P' from='3' to='7'>"
        "<DmxHead xpos='0.3'/></DmxFixture>"
        "<DmxFixture name='/old/DmxLibrary/Gone.dmx' disp='G' from='10' to='11'/></DmxFixtures></DmxUniverse>");
    // False although both fixtures are loaded, so the result must not be read as "nothing was
    // loaded".
    EXPECT_FALSE (u.doLoad());
    ASSERT_EQ (u.fixtures.size(), 2u);
    EXPECT_EQ (u.fixtures[0].profilePath, DmxConfigRig::profile ("RGB Par.dmx"));
    EXPECT_EQ (rig.channel (3).chName, "P");
    ASSERT_EQ (u.fixtures[0].heads.size(), 1u);
    EXPECT_EQ (u.fixtures[0].heads[0].xpos, 0.3f);
    EXPECT_EQ (u.fixtures[0].heads[0].dimmerCh, &rig.channel (3));
    ASSERT_EQ (rig.ui.warnings.size(), 1u);
    EXPECT_EQ (rig.ui.warnings[0].second, "'Gone.dmx' was not found in your fixture library.");
    EXPECT_EQ (rig.channel (10).chName, "10");
    // The fixture without a profile still gets one head, while its channel keeps the plain number
    // as its name.
    EXPECT_EQ (u.fixtures[1].heads.size(), 1u);
}

TEST (DmxConfigStore, FailedSaveKeepsTheOldFileAndSaysSo)
{
    DmxConfigRig rig;
    auto& u = *rig.universe;
    ASSERT_TRUE (u.doSave());
    const auto saved = rig.configFile().loadFileAsString();

    // Changes the set-up, so that a save reaching the old file would show as a difference in its
    // text.
    u.perfLayoutBanks = { "x" };
    u.perfLayoutPresets = { "y" };
    rig.root.presetsFolder = rig.scratch.path ("no such show");
    EXPECT_FALSE (u.doSave());
    EXPECT_TRUE (rig.root.errorParam->text.contains ("could not be saved"));

    // A folder in the file's place cannot be replaced.
    rig.root.presetsFolder = rig.scratch.path ("blocked");
    // Creates the show folder "blocked" as well, since createDirectory() makes missing parents.
    rig.scratch.dir.getChildFile ("blocked/DmxConfig.xml").createDirectory();
    EXPECT_FALSE (u.doSave());
    EXPECT_TRUE (rig.scratch.dir.getChildFile ("blocked/DmxConfig.xml").isDirectory());
    // Counts files only, so the folder named DmxConfig.xml is left out and 0 means that the failed
    // save left no partial file behind.
    EXPECT_EQ (rig.scratch.dir.getChildFile ("blocked").getNumberOfChildFiles (juce::File::findFiles), 0);

    // configFile() goes by the rig's show folder and not by root.presetsFolder, so it still reads
    // the first file after the folder has been switched.
    EXPECT_EQ (rig.configFile().loadFileAsString(), saved);
    // With no show folder set there is nowhere to write, and the save has to report that as a
    // failure too.
    rig.root.presetsFolder.clear();
    EXPECT_FALSE (u.doSave());
}

TEST (DmxConfigStore, DeferredSaveWaitsForTheMouseButton)
{
    DmxConfigRig rig;
    auto& u = *rig.universe;
    u.savePending = true;
    rig.ui.mouseDown = true;
    // Six ticks are twice what a save needs once the button is up.
    for (int i = 0; i < 6; ++i)
        u.timerCallback();
    EXPECT_FALSE (rig.configFile().exists());
    EXPECT_TRUE (u.savePending);

    rig.ui.mouseDown = false;
    // Ticks passed while the button was down do not count: two more are still not enough, and the
    // third one writes the file.
    u.timerCallback();
    u.timerCallback();
    EXPECT_FALSE (rig.configFile().exists());
    u.timerCallback();
    EXPECT_TRUE (rig.configFile().exists());
    EXPECT_FALSE (u.savePending);

    // A request from the audio thread is served the same way.
    rig.configFile().deleteFile();
    // Sets a flag that the timer picks up, so the file is written from timerCallback() and not
    // from the caller's thread.
    u.requestSave();
    for (int i = 0; i < 3; ++i)
        u.timerCallback();
    EXPECT_TRUE (rig.configFile().exists());
    EXPECT_FALSE (u.saveRequested.load());
}

TEST (DmxConfigStore, ShowLoadReadsTheConfigurationOfTheUniverseInTheGraph)
{
    TempFolder scratch;
    const auto show = scratch.dir.getChildFile ("Show");
    show.createDirectory();
    show.getChildFile ("DmxConfig.xml").replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<DmxUniverse><FxPerfPanel numButtons='2' b1='Intro'/>"
        "<DmxOuts><DmxOut isArtnet='1' ipAddress='127.0.0.1' broadcast='0'/></DmxOuts></DmxUniverse>");

    // A real root instead of the rig, so the load runs through loadBanksAndPresets(), which has to
    // find the universe among the root's modules by itself.
    CompoundModule root ("Pellaro", 44100, nullptr, true);
    auto* u = dynamic_cast<DmxUniverse*> (root.addModule (DmxUniverse::kModuleId));
    ASSERT_NE (u, nullptr);
    EXPECT_TRUE (root.loadBanksAndPresets (show.getFullPathName().toStdString()));
    // The file gives b1 but no b0. The first button becomes an empty text, so "Intro" stays at
    // index 1.
    EXPECT_EQ (u->perfLayoutBanks, (std::vector<std::string> { "", "Intro" }));
    ASSERT_EQ (u->dmxOuts.size(), 1u);
    EXPECT_EQ (u->dmxOuts[0].ipAddress, "127.0.0.1");
    EXPECT_EQ (u->currentModPreset, "Default");
}

namespace
{
// The lines of the file from the fixture element that starts at `from` to its end.
juce::String fixtureLines (const juce::String& file, int from)
{
    // Expects fixtures with an end tag of their own, as those with heads have; a self-closed
    // element would take in the lines up to the next end tag.
    const auto start = file.indexOf ("<DmxFixture name=\"");
    for (int at = start; at >= 0; at = file.indexOf (at + 1, "<DmxFixture name=\""))
    {
        const auto end = file.indexOf (at, "</DmxFixture>");
        // 13 is the length of "</DmxFixture>", so the closing tag is part of the result.
        const auto lines = file.substring (at, end + 13);
        // The leading space and the closing quote make the number match whole: 51 does not find
        // 513.
        if (lines.contains (" from=\"" + juce::String (from) + "\""))
            return lines;
    }
    return {};
}
} // namespace

// The universe count never costs a fixture: a show with fixtures on universes 1 and 2, opened with
// the count at 1, keeps the second one (its soft patch and its channel's modification too) through
// a patch edit, and the count back at 2 finds it there, its lines as they were.
TEST (DmxConfigStore, FixturesOnUniversesAboveTheCountStayInTheFileAsTheyAre)
{
    juce::String original;
    {
        // Lives in its own block, so this rig has put back the install folder before the next one
        // redirects it.
        DmxConfigRig two (2);
        auto& u = *two.universe;
        u.parseFixtureFile ("Front", DmxConfigRig::profile ("RGB Par.dmx"), 1, true, false, false);
        // 513 is the first channel of universe 2, as universe 1 ends at 512.
        u.parseFixtureFile ("Back", DmxConfigRig::profile ("RGB Par.dmx"), 513, true, false, false);
        u.fixtures[1].heads[0].xpos = 0.7f;
        addPatch (u, 520, -1, 600);
        u.createNewModPreset ("Default");
        storeChannelMod (u, "Default", 519, 99);
        ASSERT_TRUE (u.doSave());
        original = two.configFile().loadFileAsString();
    }
    const auto backLines = fixtureLines (original, 513);
    // fixtureLines() gives an empty string when it finds nothing, and two empty strings would
    // compare equal later on. This rules that out.
    ASSERT_TRUE (backLines.contains ("disp=\"Back\"")) << original;
    const juce::String patchLine = "<DmxPatch startFader=\"520\" endFader=\"-1\" targetCh=\"600\"/>";
    const juce::String modLine = "<DmxChMod chNum=\"519\"";
    ASSERT_TRUE (original.contains (patchLine) && original.contains (modLine));

    DmxConfigRig one (1);
    ASSERT_TRUE (one.configFile().replaceWithText (original));
    auto& small = *one.universe;
    small.doLoad();
    ASSERT_EQ (small.fixtures.size(), 1u);
    EXPECT_EQ (small.hiddenFixturesText(), "1 fixture sits on universes above 1, which the setting numUniverses hides: set "
                                           "numUniverses to 2 in the user settings and load the plug-in again to show it");
    EXPECT_TRUE (one.ui.warnings.empty()) << "hiding a universe is no fault of the file";
    // The fourth argument is true here, unlike in the other calls, and the file read next already
    // holds the new fixture without a doSave(). The 5 is the number of channels patched, 20 to 24.
    EXPECT_EQ (small.parseFixtureFile ("Side", DmxConfigRig::profile ("RGB Par.dmx"), 20, true, true, false), 5);
    const auto edited = one.configFile().loadFileAsString();
    EXPECT_EQ (fixtureLines (edited, 513), backLines);
    EXPECT_TRUE (edited.contains (patchLine));
    EXPECT_TRUE (edited.contains (modLine));
    EXPECT_TRUE (edited.contains ("disp=\"Side1\"") || edited.contains ("disp=\"Side\""));

    DmxConfigRig again (2);
    ASSERT_TRUE (again.configFile().replaceWithText (edited));
    auto& big = *again.universe;
    big.doLoad();
    ASSERT_EQ (big.fixtures.size(), 3u);
    // The fixture that was hidden comes after "Front" and the newly added "Side", hence index 2.
    EXPECT_EQ (big.fixtures[2].dispName, "Back");
    EXPECT_EQ (big.fixtures[2].heads[0].xpos, 0.7f);
    EXPECT_EQ (again.channel (513).fixtureName, "Back");
    EXPECT_EQ (big.hiddenFixturesText(), "");
    EXPECT_EQ (driverPatches (again.arrays), (std::vector<std::pair<int, int>> { { 520, 600 } }));
    ASSERT_TRUE (big.doSave());
    EXPECT_EQ (fixtureLines (again.configFile().loadFileAsString(), 513), backLines);
}

// Stored fixtures that cannot be patched load with one warning naming each, stay in the file as they
// were, and put nothing on a channel they do not own; the fixtures around them load as usual.
TEST (DmxConfigStore, FixturesThatCannotBePatchedAreNamedKeptAndSilent)
{
    struct Case
    {
        const char* disp;
        int from, to;
        const char* named;   // what the warning says of it
    };
    // Two universes end at 1024, so 9000 lies outside. "Twin" shares channels 3 to 5 with "First",
    // which holds 1 to 5. "Across" passes 512. "Long" claims only four channels, but its profile
    // has five and would end at 509 + 4 = 513.
    const Case cases[] = {
        { "Far", 9000, 9004, "\"Far\" (from 9000 to 9004): its first channel 9000 lies outside" },
        { "Backwards", 30, 25, "\"Backwards\" (from 30 to 25): its last channel 25 comes before" },
        { "Twin", 3, 7, "\"Twin\" (from 3 to 7): its channels U1:3 to U1:7 meet those of \"First\"" },
        { "Across", 510, 514, "\"Across\" (from 510 to 514): it runs past the end of universe 1" },
        { "Long", 509, 512, "\"Long\" (U1:509 to U1:512): its profile does not fit in universe 1" },
    };
    DmxConfigRig rig (2);
    // Leaves the element open, so that one text serves both to write the file and to search the
    // saved one, whatever follows the attributes there.
    const auto element = [] (const char* disp, int from, int to) {
        return "<DmxFixture name=\"" + juce::String (DmxConfigRig::profile ("RGB Par.dmx")) + "\" disp=\"" + disp + "\" from=\""
               + juce::String (from) + "\" to=\"" + juce::String (to) + "\"";
    };
    // "First" leads the list and has its channels before "Twin" is looked at, so it is the twin
    // that is turned away.
    juce::String body = element ("First", 1, 5) + "/>";
    for (const auto& c : cases)
        body << element (c.disp, c.from, c.to) << "/>";
    ASSERT_TRUE (rig.configFile().replaceWithText ("<?xml version=\"1.0\"?><DmxUniverse><DmxFixtures>" + body + "</DmxFixtures></DmxUniverse>"));
    auto& u = *rig.universe;
    u.doLoad();

    ASSERT_EQ (u.fixtures.size(), 1u);
    EXPECT_EQ (u.fixtures[0].dispName, "First");
    EXPECT_EQ (u.keptFixtures.size(), std::size (cases));
    ASSERT_EQ (rig.ui.warnings.size(), 1u);
    EXPECT_EQ (rig.ui.warnings[0].first, "Fixtures not patched");
    for (const auto& c : cases)
        EXPECT_TRUE (rig.ui.warnings[0].second.contains (c.named)) << c.named << "\n" << rig.ui.warnings[0].second;
    // Nothing of them on any channel: the twin's channels past the first fixture's, the fixtures
    // across universe 1's end, universe 2's first channels.
    for (int ch : { 6, 7, 25, 30, 509, 510, 512, 513, 514 })
        EXPECT_EQ (rig.channel (ch).fixtureName, "") << "channel " << ch;
    // The rejected twin also claimed channel 3, and the owner must not have changed.
    EXPECT_EQ (rig.channel (3).fixtureName, "First");

    ASSERT_TRUE (u.doSave());
    const auto saved = rig.configFile().loadFileAsString();
    for (const auto& c : cases)
        EXPECT_TRUE (saved.contains (element (c.disp, c.from, c.to))) << c.disp << "\n" << saved;
}

// A fixture's channels lie in one universe: a profile that would run past its universe's end is not
// patched, and nothing of it reaches the next universe.
TEST (DmxConfigStore, AProfileThatWouldRunPastItsUniversesEndIsNotPatched)
{
    DmxConfigRig rig (2);
    auto& u = *rig.universe;
    // Five channels from 510 would end at 514. The result 0 says that nothing was patched.
    EXPECT_EQ (u.parseFixtureFile ("Par", DmxConfigRig::profile ("RGB Par.dmx"), 510, true, false, false), 0);
    EXPECT_TRUE (u.fixtures.empty());
    EXPECT_EQ (rig.channel (510).fixtureName, "");
    EXPECT_EQ (rig.channel (513).functionName, rig.channel (600).functionName) << "as a channel no fixture has";
    // The edge that still fits: 508 + 5 - 1 = 512, the last channel of universe 1.
    EXPECT_EQ (u.parseFixtureFile ("Par", DmxConfigRig::profile ("RGB Par.dmx"), 508, true, false, false), 5);
    EXPECT_EQ (u.fixtures.back().lastCh, 512);
}
