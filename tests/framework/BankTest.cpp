#include "framework/files/BoundedRead.h"
#include "framework/presets/CmPresetBank.h"
#include "framework/presets/PresetFile.h"
#include "support/Fixtures.h"
#include "support/GraphFakes.h"
#include "support/PresetFakes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>

namespace
{
CmPreset* presetWithCrossfade (const std::string& name, std::vector<float> crossfades)
{
    auto* p = new CmPreset (name);
    for (float c : crossfades)
        p->addCmPresetParam ("Crossfade", c, -1, -1, -1);
    return p;
}

std::vector<std::string> bankNames (const CompoundModule& c)
{
    std::vector<std::string> names;
    for (auto* b : c.presetBanks)
        names.push_back (b->name);
    return names;
}

// A root with a parameter and a show folder on disk that tests fill with banks and preset files.
struct ShowFixture : ::testing::Test
{
    ShowFixture()
    {
        root.product = "Pellaro";
        host->add ("Crossfade", 0, 30, 2.5f);
        host->add ("Level", 0, 1, 0.5f);
    }

    // Saves the live state as a preset file of that bank (folder created on demand).
    void writePreset (const std::string& bank, const std::string& name)
    {
        show.dir.getChildFile (bank).createDirectory();
        root.presetsFolder = show.path();
        CmPreset p (name);
        p.algorithmName = "Pellaro";
        ASSERT_TRUE (root.savePreset (&p, show.path (bank + "/" + name + ".prt")));
    }

    void writeBankFile (const std::string& bank, const std::string& text)
    {
        show.dir.getChildFile (bank).getChildFile ("bank.xml").replaceWithText (text);
    }

    RecordingObserver hostEvents; // outlives the module it watches
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    PresetHostModule* host = new PresetHostModule (&root);
    TempFolder show;
};
} // namespace

TEST (BankFile, WriterMatchesGoldenBytes)
{
    TempFolder dir;
    CmPresetBank bank;
    bank.folder = dir.path();
    bank.bankTempo = 128.0;
    bank.bankOrder = 0;
    bank.add (presetWithCrossfade ("Intro", { 2.5f }));
    bank.add (presetWithCrossfade ("Verse", { 0.0f }));
    ASSERT_TRUE (bank.saveConfigFile());
    juce::MemoryBlock written, golden;
    dir.dir.getChildFile ("bank.xml").loadFileAsData (written);
    fixtureFolder ("presets").getChildFile ("golden-bank.xml").loadFileAsData (golden);
    EXPECT_EQ (written, golden);

    // No entry: no attribute; two entries: the second one's value; no presets: an empty Order.
    CmPresetBank other;
    other.add (presetWithCrossfade ("None", {}));
    other.add (presetWithCrossfade ("Twice", { 1.0f, 4.5f }));
    const auto text = xmlDocumentText (*makeBankElement (other), true);
    EXPECT_TRUE (text.contains ("<Preset name=\"None\"/>"));
    EXPECT_TRUE (text.contains ("<Preset name=\"Twice\" crossfade=\"4.5\"/>"));
    EXPECT_TRUE (text.contains ("<BankOrder val=\"1000000\"/>"));
    EXPECT_TRUE (xmlDocumentText (*makeBankElement (CmPresetBank()), true).contains ("  <Order/>\r\n"));
}

TEST (BankFile, ReaderRules)
{
    struct Case
    {
        const char* text;
        double tempo;
        int order;
    };
    const Case cases[] = {
        { "", 120.0, 0 },                                                      // missing file
        { "<notxml", 120.0, 0 },                                               // unparsable
        { "<CmPresetBank/>", 120.0, 0 },                                       // no children
        { "<?xml version=\"1.0\"?>\n<cmpresetbank><tempo val=\"99.5\"/><bankorder val=\"7.9\"/></cmpresetbank>", 99.5, 7 },
        { "<Tempo val=\"90\"/><BankOrder val=\"3\"/>", 90.0, 3 },              // no CmPresetBank element
        { "<CmPresetBank><Tempo/><Other/></CmPresetBank>", 0.0, 0 },          // attribute missing
        // Damaged files: no hang on a processing instruction before text, no number that is not
        // finite, no overflow.
        { "<CmPresetBank><?pi?>text<Tempo val=\"90\"/></CmPresetBank>", 90.0, 0 },
        { "<CmPresetBank><Tempo val=\"inf\"/><BankOrder val=\"-2147483648\"/></CmPresetBank>", 0.0, INT32_MIN },
        { "<CmPresetBank><Tempo val=\"1e99999999999\"/><BankOrder val=\"99999999999\"/></CmPresetBank>", 0.0, INT32_MAX },
        { "<CmPresetBank><Tempo val=\"nan\"/><Order/></CmPresetBank>", 0.0, 0 },
    };
    for (auto& c : cases)
    {
        const auto contents = readBankFileText (c.text);
        EXPECT_DOUBLE_EQ (contents.tempo, c.tempo) << c.text;
        EXPECT_EQ (contents.order, c.order) << c.text;
    }

    const auto crossfades = readBankFileText (R"(<CmPresetBank><Order><Preset name="A" crossfade="nan"/>
        <Preset name="B" crossfade="-inf"/><Preset name="C" crossfade="1e300"/><Preset name="D" crossfade="0.25x"/>
        </Order></CmPresetBank>)").presetOrder;
    ASSERT_EQ (crossfades.size(), 4u);
    const double expected[] = { 0.0, 0.0, FLT_MAX, 0.25 };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (crossfades[i].crossfade, expected[i]) << crossfades[i].name;
}

TEST_F (ShowFixture, BanksAreOrderedByTheirFilesAndRenumbered)
{
    for (auto bank : { "A", "B", "C" })
        writePreset (bank, "P");
    writeBankFile ("A", "<CmPresetBank><BankOrder val=\"0\"/></CmPresetBank>");
    writeBankFile ("B", "<CmPresetBank><BankOrder val=\"1\"/></CmPresetBank>");
    show.dir.getChildFile (".hidden").createDirectory();
    show.dir.getChildFile ("notes.prt").replaceWithText ("a file, not a bank");

    root.loadBanksAndPresets (show.path());

    // C has no bank file, so order 0 like A; equal orders keep the sorted listing order.
    EXPECT_EQ (bankNames (root), (std::vector<std::string> { "A", "C", "B" }));
    for (size_t i = 0; i < root.presetBanks.size(); ++i)
    {
        auto* bank = root.presetBanks[i];
        EXPECT_EQ (bank->bankOrder, (int) i);
        const auto file = juce::File (bank->folder).getChildFile ("bank.xml");
        ASSERT_TRUE (file.existsAsFile()) << bank->name;
        EXPECT_EQ (readBankFileText (file.loadFileAsString()).order, (int) i);
    }
    EXPECT_EQ (root.presetsFolder, show.path());
    EXPECT_EQ (root.presetExtension, "prt");
}

// Between two loads bank folders are renamed, removed and added by hand, and their files disagree:
// the banks come in their stored order, then by name (whatever order the folders are listed in),
// and the load writes the order it shows, so the load after it shows the same.
TEST_F (ShowFixture, BanksChangedOutsideComeInTheirStoredOrderThenByName)
{
    // Made against their alphabetical order.
    const char* shown[] = { "Delta", "Charlie", "Bravo", "Alpha" };
    for (int i = 0; i < 4; ++i)
    {
        writePreset (shown[i], "P");
        writeBankFile (shown[i], "<CmPresetBank><BankOrder val=\"" + std::to_string (i) + "\"/></CmPresetBank>");
    }
    root.loadBanksAndPresets (show.path());
    ASSERT_EQ (bankNames (root), (std::vector<std::string> { "Delta", "Charlie", "Bravo", "Alpha" }));

    ASSERT_TRUE (show.dir.getChildFile ("Charlie").moveFileTo (show.dir.getChildFile ("Zulu")));
    ASSERT_TRUE (show.dir.getChildFile ("Bravo").deleteRecursively());
    ASSERT_TRUE (show.dir.getChildFile ("Delta").copyDirectoryTo (show.dir.getChildFile ("Echo"))); // Delta's order
    writePreset ("Foxtrot", "P");                                                                     // no bank file
    writePreset ("Golf", "P");
    writeBankFile ("Golf", "<CmPresetBank><Tempo val=\"90\"/></CmPresetBank>");                      // no order in it
    const std::vector<std::string> expected { "Delta", "Echo", "Foxtrot", "Golf", "Zulu", "Alpha" };
    for (int load = 0; load < 2; ++load)
    {
        SCOPED_TRACE (load == 0 ? "first load" : "next load");
        root.loadBanksAndPresets (show.path());
        EXPECT_EQ (bankNames (root), expected);
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ (readBankFileText (show.dir.getChildFile (expected[i] + "/bank.xml").loadFileAsString()).order, (int) i);
    }
}

TEST_F (ShowFixture, BankFileDecidesPresetOrderAndCrossfades)
{
    for (auto name : { "Intro", "Outro", "Verse" })
        writePreset ("Songs", name);
    show.dir.getChildFile ("Songs/readme.txt").replaceWithText ("not a preset");
    juce::File (show.path ("Songs/Intro.prt")).copyFileTo (show.dir.getChildFile ("Songs/.Intro_temp1a2b.prt"));
    writeBankFile ("Songs", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<CmPresetBank><Order>"
                            "<Preset name=\"Verse\" crossfade=\"4\"/><Preset name=\"Intro\"/><Preset name=\"Verse\" crossfade=\"9\"/>"
                            "<Preset name=\"Gone\" crossfade=\"1\"/></Order><Tempo val=\"128\"/></CmPresetBank>");

    root.loadBanksAndPresets (show.path());

    ASSERT_EQ (root.presetBanks.size(), 1u);
    auto* bank = root.presetBanks[0];
    EXPECT_EQ (namesOf (bank->bankPresets), (std::vector<std::string> { "Verse", "Intro", "Outro" }));
    EXPECT_DOUBLE_EQ (bank->bankTempo, 128.0);
    EXPECT_FLOAT_EQ (bank->bankPresets[0]->findParam ("Crossfade")->value, 4.0f); // the first mention
    EXPECT_FLOAT_EQ (bank->bankPresets[1]->findParam ("Crossfade")->value, 0.0f); // no attribute
    EXPECT_FLOAT_EQ (bank->bankPresets[2]->findParam ("Crossfade")->value, 2.5f); // from its file
    // The show's list keeps reading order; each preset knows its bank.
    EXPECT_EQ (namesOf (root.allPresets), (std::vector<std::string> { "Intro", "Outro", "Verse" }));
    for (auto* p : root.allPresets)
    {
        EXPECT_EQ (p->bank, bank);
        EXPECT_EQ (p->bankName, "Songs");
    }
    // The rewritten bank file holds the resulting order.
    const auto rewritten = readBankFileText (juce::File (bank->folder).getChildFile ("bank.xml").loadFileAsString());
    ASSERT_EQ (rewritten.presetOrder.size(), 3u);
    EXPECT_EQ (rewritten.presetOrder[0].name, "Verse");
    EXPECT_DOUBLE_EQ (rewritten.presetOrder[0].crossfade, 4.0);
}

TEST_F (ShowFixture, ReloadForgetsDestroyedPresetsAndReportsTheConfigurationLoad)
{
    writePreset ("A", "One");
    writePreset ("A", "Two");
    auto* controller = new PresetHostModule (&root, "Preset Controller");
    controller->className = "PresetControl";
    host->configResult = true;
    host->addObs (&hostEvents);

    EXPECT_TRUE (root.loadBanksAndPresets (show.path()));
    EXPECT_EQ (host->configLoads, 1);
    EXPECT_EQ (hostEvents.reasons().back(), obsReload);
    EXPECT_EQ (controller->updates, (std::vector<int> { 0 }));

    auto* one = root.allPresets[0];
    root.loadPreset (one, true);
    root.loadPreset (root.allPresets[1], false);
    CmPreset outside ("Outside");
    root.loadPreset (&outside, false);
    ASSERT_EQ (root.currentPreset, one);

    host->configResult = false;
    EXPECT_FALSE (root.loadBanksAndPresets (show.path()));
    EXPECT_EQ (root.currentPreset, nullptr);
    EXPECT_EQ (root.pendingPresets, (std::vector<CmPreset*> { &outside }));
    EXPECT_EQ (root.allPresets.size(), 2u);
    root.backgroundTasks();
    EXPECT_EQ (root.currentPreset, &outside);
}

// Presets and banks held twice (a bank listed twice, a preset in two banks and in the show's list)
// are destroyed once; the sanitizer builds turn a second destruction into a failure.
TEST_F (ShowFixture, SharedRecordsAreDestroyedOnce)
{
    auto* bank = new CmPresetBank();
    auto* other = new CmPresetBank();
    auto* shared = new CmPreset ("Shared");
    bank->add (shared);
    other->add (shared);
    root.addPresetBank (bank);
    root.addPresetBank (bank);
    root.addPresetBank (other);
    root.addFactoryPreset (shared);
    root.addFactoryPreset (new CmPreset ("Factory"));
    root.loadBanksAndPresets (show.path());
    EXPECT_TRUE (root.presetBanks.empty());
    EXPECT_TRUE (root.allPresets.empty());
}

TEST (ShowLoad, WithoutAConfigurationModuleTheResultIsFalse)
{
    CompoundModule root ("Pellaro", 44100, nullptr, true);
    TempFolder show;
    EXPECT_FALSE (root.loadBanksAndPresets (show.path()));
    EXPECT_FALSE (root.loadBanksAndPresets ("")); // no folder: no banks, nothing listed
    EXPECT_TRUE (root.presetBanks.empty());
}

TEST_F (ShowFixture, DeletingABankRemovesItsFilesAndRenumbersTheRest)
{
    for (auto bank : { "A", "B", "C" })
        writePreset (bank, "P");
    writePreset ("B", "Q");
    show.dir.getChildFile ("B/keep.txt").replaceWithText ("unknown to the program");
    root.loadBanksAndPresets (show.path());
    ASSERT_EQ (bankNames (root), (std::vector<std::string> { "A", "B", "C" }));
    root.loadPreset (root.presetBanks[1]->bankPresets[0], true);

    root.deletePresetBank (1);

    EXPECT_EQ (bankNames (root), (std::vector<std::string> { "A", "C" }));
    EXPECT_EQ (root.presetBanks[1]->bankOrder, 1);
    EXPECT_EQ (readBankFileText (show.dir.getChildFile ("C/bank.xml").loadFileAsString()).order, 1);
    EXPECT_EQ (root.allPresets.size(), 2u);
    EXPECT_EQ (root.currentPreset, nullptr);
    const auto b = show.dir.getChildFile ("B");
    EXPECT_TRUE (b.getChildFile ("keep.txt").existsAsFile());
    EXPECT_FALSE (b.getChildFile ("P.prt").exists());
    EXPECT_FALSE (b.getChildFile ("Q.prt").exists());
    EXPECT_FALSE (b.getChildFile ("bank.xml").exists());

    // A bank folder with nothing else in it goes too; an index out of range changes nothing.
    root.deletePresetBank (0);
    EXPECT_FALSE (show.dir.getChildFile ("A").exists());
    root.deletePresetBank (5);
    root.deletePresetBank (-1);
    EXPECT_EQ (bankNames (root), (std::vector<std::string> { "C" }));
    EXPECT_EQ (root.presetBanks[0]->bankOrder, 0);
}

TEST_F (ShowFixture, BankRecordOperations)
{
    root.presetsFolder = show.path();
    root.presetExtension = "prt";
    CmPresetBank* bank = new CmPresetBank();
    root.addPresetBank (bank);
    bank->name = "New";
    EXPECT_EQ (root.getFullBankPath (bank), show.path() + "/New");
    EXPECT_TRUE (root.createPresetBankFolder (bank));
    EXPECT_TRUE (show.dir.getChildFile ("New").isDirectory());
    EXPECT_FALSE (root.createPresetBankFolder (bank));
    // A folder that cannot be made (a file stands where its parent should be) is a failure.
    show.dir.getChildFile ("blocker").replaceWithText ("x");
    root.presetsFolder = show.path() + "/blocker";
    EXPECT_FALSE (root.createPresetBankFolder (bank));
    EXPECT_FALSE (juce::File (root.getFullBankPath (bank)).exists());
    root.presetsFolder = show.path();

    auto* p = new CmPreset ("X");
    bank->add (p);
    bank->add (p);
    EXPECT_EQ (bank->bankPresets.size(), 1u);
    EXPECT_EQ (p->bank, bank);
    bank->setName ("Renamed");
    EXPECT_EQ (p->bankName, "Renamed");
    EXPECT_EQ (root.getFullPresetPath (p), show.path() + "/Renamed/X.prt");
}

TEST (BankFile, AsManyPresetsAsNewPresetsMayMakeGiveAFileItsReaderTakesWhole)
{
    TempFolder folder;
    CmPresetBank bank;
    bank.name = "Full";
    bank.folder = folder.path();
    bank.bankTempo = 133.5;
    bank.bankOrder = INT32_MIN;
    // Names at their longest (a file name of 255 bytes with ".prt"), each character one the writer
    // spends most on; every crossfade time at a long text.
    for (int k = 0;; ++k)
    {
        auto name = std::to_string (k);
        name += std::string (251 - name.size(), '"');
        if (bank.fileRoomRefusal (CmPresetBank::presetEntryBytesAtMost (name)).isNotEmpty())
            break;
        bank.add (presetWithCrossfade (name, { -1.23456789e-30f }));
    }
    ASSERT_GT (bank.bankPresets.size(), 600u);
    EXPECT_LE (bank.fileBytesAtMost(), file_kinds::bankFile.maxBytes);
    ASSERT_TRUE (bank.saveConfigFile());
    const auto read = readBoundedFile (folder.dir.getChildFile ("bank.xml"), file_kinds::bankFile);
    ASSERT_TRUE (read.ok()) << read.message;
    const auto contents = readBankFileText (read.text());
    ASSERT_EQ (contents.presetOrder.size(), bank.bankPresets.size());
    EXPECT_EQ (contents.presetOrder.back().name, bank.bankPresets.back()->name);
    EXPECT_EQ (contents.tempo, bank.bankTempo);
}
