#include "DmxConfigRig.h"

#include "lighting/DmxConfigFile.h"

namespace
{
std::vector<std::pair<int, int>> driverPatches (DmxChannelArrays& arrays)
{
    const MeteredLock::ScopedHold sl (arrays.engineLock);
    std::vector<std::pair<int, int>> pairs;
    for (const auto& p : arrays.patches)
        pairs.emplace_back (p.from, p.to);
    return pairs;
}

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
    u.parseFixtureFile ("Par \xc3\xa9", DmxConfigRig::profile ("RGB Par.dmx"), 1, true, false, false);
    u.parseFixtureFile ("Bar", DmxConfigRig::profile ("RGBW Bar 4.dmx"), 20, true, false, false);
    u.fixtures[1].heads[2].xpos = 0.6f;
    u.fixtures[1].heads[2].panRev = true;
    u.fixtures[1].colour = 5;
    addPatch (u, 5, -1, 40);
    addPatch (u, 3, 9, 35);
    addPatch (u, 9, 3, 35);
    addPatch (u, 1, 5, 510);
    rig.root.params = { u.speedParam, u.tempoParam };
    u.tempoParam->setMidiCC (2, 17);
    u.speedParam->setMidiNRPN (1, 300);
    u.projectedArea[2] = 0.5f;
    u.perfLayoutBanks = { "Intro", "Outro" };
    u.perfLayoutPresets = { "A", "B" };
    DmxOut node;
    node.isArtnet = true;
    node.broadcast = false;
    node.ipAddress = "127.0.0.1";
    u.addDmxOut (node);
    u.createNewModPreset ("Default");
    u.createNewModPreset ("Stage");
    u.activateModPreset ("Stage", true);
    DmxChMod m;
    m.maxVal = 200;
    m.updateModified();
    u.setChannelMod (12, m);
    u.saveModPresetEdits();
}
} // namespace

TEST (DmxConfigStore, SaveLoadSaveGivesTheSameBytes)
{
    DmxConfigRig rig;
    buildSetUp (rig);
    auto& u = *rig.universe;
    ASSERT_TRUE (u.doSave());
    const auto first = rig.configFile().loadFileAsString();
    ASSERT_TRUE (first.contains ("<DmxChMod chNum=\"12\""));

    // Load into a fresh universe of the same show, on a cleared driver table.
    rig.root.params.clear();
    rig.build();
    {
        const MeteredLock::ScopedHold sl (rig.arrays.engineLock);
        rig.arrays.resetChMods();
    }
    auto& v = *rig.universe;
    rig.root.params = { v.speedParam, v.tempoParam };
    ASSERT_TRUE (v.doLoad());
    ASSERT_TRUE (v.doSave());
    EXPECT_EQ (rig.configFile().loadFileAsString(), first);

    EXPECT_EQ (driverPatches (rig.arrays), (std::vector<std::pair<int, int>> {
                   { 5, 40 }, { 3, 35 }, { 4, 36 }, { 5, 37 }, { 6, 38 }, { 7, 39 }, { 8, 40 }, { 9, 41 },
                   { 1, 510 }, { 2, 511 }, { 3, 512 } }));
    EXPECT_EQ (v.softPatches.size(), 4u);
    ASSERT_EQ (v.fixtures.size(), 2u);
    EXPECT_EQ (rig.channel (1).chName, "Par \xc3\xa9");
    EXPECT_EQ (rig.channel (2).entries[255], "100");
    EXPECT_EQ (v.fixtures[0].heads[0].redCh, &rig.channel (2));
    ASSERT_EQ (v.fixtures[1].heads.size(), 4u);
    EXPECT_EQ (v.fixtures[1].heads[2].xpos, 0.6f);
    EXPECT_TRUE (v.fixtures[1].heads[2].panRev);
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
    const MeteredLock::ScopedHold sl (rig.arrays.engineLock);
    EXPECT_EQ (rig.arrays.chMod (12).maxVal, 200);
}

TEST (DmxConfigStore, MidiAssignmentsApplyOnlyByPositionAndName)
{
    DmxConfigRig rig;
    auto& u = *rig.universe;
    rig.show.getChildFile ("DmxConfig.xml").replaceWithText (
        "<DmxUniverse><MidiAssignments><Param name='" + u.tempoParam->name + "' val='9' nrpn='12' channel='3'/>"
        "<Param name='" + u.speedParam->name + "' val='10' channel='4'/></MidiAssignments></DmxUniverse>");
    rig.root.params = { u.speedParam, u.tempoParam };
    u.doLoad();
    EXPECT_EQ (u.speedParam->midiController, -1);
    EXPECT_EQ (u.tempoParam->midiController, -1);

    rig.root.params = { u.tempoParam, u.speedParam };
    u.doLoad();
    EXPECT_EQ (u.tempoParam->midiController, 9);
    EXPECT_EQ (u.tempoParam->nrpn, 12);
    EXPECT_EQ (u.tempoParam->midiChannel, 3);
    EXPECT_EQ (u.speedParam->midiController, 10);
}

TEST (DmxConfigStore, UnreadableFilesGiveAnEmptySetUpAndAreKept)
{
    const std::string texts[] = { "<DmxUniverse><DmxPatches>", "\x01\x02 not xml", "<Other/>", std::string ("\0\0<DmxUni", 9) };
    for (const auto& text : texts)
    {
        SCOPED_TRACE (text);
        DmxConfigRig rig;
        auto& u = *rig.universe;
        buildSetUp (rig);
        rig.configFile().replaceWithData (text.data(), text.size());
        juce::MemoryBlock original;
        rig.configFile().loadFileAsData (original);

        EXPECT_FALSE (u.doLoad());
        EXPECT_TRUE (u.fixtures.empty());
        EXPECT_TRUE (u.softPatches.empty());
        EXPECT_TRUE (driverPatches (rig.arrays).empty());
        ASSERT_EQ (u.dmxOuts.size(), 1u);
        EXPECT_FALSE (u.dmxOuts[0].isArtnet);
        EXPECT_EQ (u.getChannelPresets(), (std::vector<std::string> { "Default" }));
        EXPECT_EQ (u.currentModPreset, "Default");
        EXPECT_EQ (rig.channel (1).chName, "1");
        EXPECT_EQ (rig.arrays.dimmable[0], 1);
        EXPECT_EQ (rig.arrays.blackout[0], -1);
        juce::MemoryBlock afterLoad, backup;
        rig.configFile().loadFileAsData (afterLoad);
        EXPECT_EQ (afterLoad, original);

        ASSERT_TRUE (u.doSave());
        rig.show.getChildFile ("DmxConfig.xml.bak").loadFileAsData (backup);
        EXPECT_EQ (backup, original);
    }

    // Nothing worth keeping: a missing or empty file makes no backup.
    DmxConfigRig rig;
    EXPECT_FALSE (rig.universe->doLoad());
    rig.configFile().replaceWithText ("");
    EXPECT_FALSE (rig.universe->doLoad());
    EXPECT_EQ (rig.universe->dmxOuts.size(), 1u);
    EXPECT_FALSE (rig.show.getChildFile ("DmxConfig.xml.bak").exists());
}

TEST (DmxConfigStore, LoadKeepsFixturesWhoseProfileIsMissing)
{
    DmxConfigRig rig;
    auto& u = *rig.universe;
    rig.configFile().replaceWithText (
        "<DmxUniverse><DmxFixtures><DmxFixture name='/old/LUMOR/DmxLibrary/Generic/RGB Par.dmx' disp='P' from='3' to='7'>"
        "<DmxHead xpos='0.3'/></DmxFixture>"
        "<DmxFixture name='/old/DmxLibrary/Gone.dmx' disp='G' from='10' to='11'/></DmxFixtures></DmxUniverse>");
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
    EXPECT_EQ (u.fixtures[1].heads.size(), 1u);
}

TEST (DmxConfigStore, FailedSaveKeepsTheOldFileAndSaysSo)
{
    DmxConfigRig rig;
    auto& u = *rig.universe;
    ASSERT_TRUE (u.doSave());
    const auto saved = rig.configFile().loadFileAsString();

    u.perfLayoutBanks = { "x" };
    u.perfLayoutPresets = { "y" };
    rig.root.presetsFolder = rig.scratch.path ("no such show");
    EXPECT_FALSE (u.doSave());
    EXPECT_TRUE (rig.root.errorParam->text.contains ("could not be saved"));

    // A folder in the file's place cannot be replaced.
    rig.root.presetsFolder = rig.scratch.path ("blocked");
    rig.scratch.dir.getChildFile ("blocked/DmxConfig.xml").createDirectory();
    EXPECT_FALSE (u.doSave());
    EXPECT_TRUE (rig.scratch.dir.getChildFile ("blocked/DmxConfig.xml").isDirectory());
    EXPECT_EQ (rig.scratch.dir.getChildFile ("blocked").getNumberOfChildFiles (juce::File::findFiles), 0);

    EXPECT_EQ (rig.configFile().loadFileAsString(), saved);
    rig.root.presetsFolder.clear();
    EXPECT_FALSE (u.doSave());
}

TEST (DmxConfigStore, DeferredSaveWaitsForTheMouseButton)
{
    DmxConfigRig rig;
    auto& u = *rig.universe;
    u.savePending = true;
    rig.ui.mouseDown = true;
    for (int i = 0; i < 6; ++i)
        u.timerCallback();
    EXPECT_FALSE (rig.configFile().exists());
    EXPECT_TRUE (u.savePending);

    rig.ui.mouseDown = false;
    u.timerCallback();
    u.timerCallback();
    EXPECT_FALSE (rig.configFile().exists());
    u.timerCallback();
    EXPECT_TRUE (rig.configFile().exists());
    EXPECT_FALSE (u.savePending);

    // A request from the audio thread is served the same way.
    rig.configFile().deleteFile();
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

    CompoundModule root ("Pellaro", 44100, nullptr, true);
    auto* u = dynamic_cast<DmxUniverse*> (root.addModule (DmxUniverse::kModuleId));
    ASSERT_NE (u, nullptr);
    EXPECT_TRUE (root.loadBanksAndPresets (show.getFullPathName().toStdString()));
    EXPECT_EQ (u->perfLayoutBanks, (std::vector<std::string> { "", "Intro" }));
    ASSERT_EQ (u->dmxOuts.size(), 1u);
    EXPECT_EQ (u->dmxOuts[0].ipAddress, "127.0.0.1");
    EXPECT_EQ (u->currentModPreset, "Default");
}
