#include "framework/presets/CmPresetBank.h"
#include "framework/presets/PresetControl.h"
#include "support/AllocationCounter.h"
#include "support/GraphFakes.h"
#include "support/PresetFakes.h"
#include "support/SmallFileSystem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace
{
const juce::String invalidBank = "Invalid bank name.\n\nOnly use letters, numbers and spaces";
const juce::String invalidPreset = "Invalid preset name.\n\nOnly use letters, numbers and spaces";

juce::String bankExists (const juce::String& n)
{
    return "The Bank '" + n + "' already exists. \nPlease choose another name";
}

juce::String presetExists (const juce::String& n)
{
    return "The preset '" + n + "' already exists. \nPlease choose another name";
}

// A root with a "MasterTempo" and a "Level" parameter, a preset controller and a show folder:
// bank "Alpha" (presets A1 A2 A3, tempo 100) and bank "Beta" (B1 B2, tempo 140), read like a show
// load reads them.
struct ControllerFixture : ::testing::Test
{
    ControllerFixture()
    {
        root.product = "Pellaro";
        tempo = host->add ("MasterTempo", 60, 300, 120);
        level = host->add ("Level", 0, 1, 0.5f);
        pc = new PresetControl (PresetControl::kModuleId, "Preset Controller", 44100.0, &root);
        root.registerModule (pc);
        root.presetsFolder = show.path();
        writeBank ("Alpha", { "A1", "A2", "A3" }, 100, 0);
        writeBank ("Beta", { "B1", "B2" }, 140, 1);
        load();
    }

    void writeBank (const std::string& bank, std::vector<std::string> presets, int bankTempo, int order)
    {
        show.dir.getChildFile (bank).createDirectory();
        juce::String orderText;
        for (auto& name : presets)
        {
            CmPreset p (name);
            p.algorithmName = "Pellaro";
            level->setVal ((float) name.back() / 100.0f, obsValueChanged);
            ASSERT_TRUE (root.savePreset (&p, show.path (bank + "/" + name + ".prt")));
            orderText << "<Preset name=\"" << name << "\"/>";
        }
        show.dir.getChildFile (bank).getChildFile ("bank.xml").replaceWithText (
            "<CmPresetBank><Order>" + orderText + "</Order><Tempo val=\"" + juce::String (bankTempo)
            + "\"/><BankOrder val=\"" + juce::String (order) + "\"/></CmPresetBank>");
    }

    void load() { root.loadBanksAndPresets (show.path()); }

    juce::String status() const { return root.errorParam->text; }
    int presetIndex() const { return PresetControl::listIndex (pc->presetParam); }
    int bankIndex() const { return PresetControl::listIndex (pc->bankParam); }
    juce::File file (const juce::String& relative) const { return show.dir.getChildFile (relative); }

    // Runs the controller's background pass; true when it asked for a preset load (which is then
    // applied).
    bool stepped()
    {
        pc->backgroundTasks();
        const bool asked = ! root.pendingPresets.empty();
        root.backgroundTasks();
        return asked;
    }

    // Selects preset i of the shown bank and applies it, as the background pass does.
    void play (int i)
    {
        pc->loadPreset (i);
        root.backgroundTasks();
    }

    TempFolder show;
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    PresetHostModule* host = new PresetHostModule (&root);
    ADspParam* tempo;
    ADspParam* level;
    PresetControl* pc;
};

// Sets the global clock, then starts autoplay on the controller.
void startAutoplayAt (PresetControl& pc, int64_t clockPosition, int step)
{
    clockInst->samplePosition = clockPosition;
    pc.autoplayBankParam->setVal (pc.autoplayBankParam->valueOfIndex (step), obsValueChanged);
}
} // namespace

TEST_F (ControllerFixture, ShowLoadFillsBothListsAndShowsTheFirstBank)
{
    EXPECT_EQ (pc->bankParam->entries, juce::StringArray ({ "Alpha", "Beta" }));
    EXPECT_EQ (pc->presetParam->entries, juce::StringArray ({ "A1", "A2", "A3" }));
    EXPECT_TRUE (root.presetBanks[0]->bankSelected);
    EXPECT_TRUE (root.pendingPresets.empty());
}

// The audio thread's clock calls leave the lists alone; the background pass catches up.
TEST_F (ControllerFixture, ListsFollowBankChangesOnTheMessageThread)
{
    auto* extra = new CmPresetBank();
    extra->name = "Solo";
    root.addPresetBank (extra);
    pc->updateParams (64);
    EXPECT_EQ (pc->bankParam->entries.size(), 2);
    root.backgroundTasks();
    EXPECT_EQ (pc->bankParam->entries, juce::StringArray ({ "Alpha", "Beta", "Solo" }));
}

// Each reload of the same show replaces the bank records, and the allocator is free to put a new
// record where the destroyed one was: the lists still follow every reload.
TEST_F (ControllerFixture, EveryReloadOfTheSameShowListsItsNewPresets)
{
    ASSERT_TRUE (file ("Beta").deleteRecursively());
    std::vector<std::string> names { "A1", "A2", "A3" };
    for (int round = 0; round < 8; ++round)
    {
        names.push_back ("N" + std::to_string (round));
        writeBank ("Alpha", names, 100, 0);
        load();
        juce::StringArray expected;
        for (auto& n : names)
            expected.add (n);
        ASSERT_EQ (pc->presetParam->entries, expected) << "reload " << round;
        play ((int) names.size() - 1);
        ASSERT_NE (root.currentPreset, nullptr) << "reload " << round;
        EXPECT_EQ (root.currentPreset->name, names.back());
    }
}

TEST_F (ControllerFixture, AutoplayIntervalFollowsStepTempoAndRate)
{
    const struct
    {
        int step;
        double bpm;
        double rate;
        int interval;
    } cases[] = { { 4, 120.0, 44100.0, 88200 }, { 1, 60.0, 48000.0, 24000 }, { 11, 120.0, 44100.0, 11289600 } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.step);
        pc->setSampleRate ((long) c.rate);
        root.hostInfo->tempo = c.bpm;
        startAutoplayAt (*pc, 0, c.step);
        const juce::String before = pc->nowParam->text;
        pc->tick (c.interval - 1);
        root.backgroundTasks();
        EXPECT_EQ (pc->nowParam->text, before);
        pc->tick (1);
        root.backgroundTasks();
        EXPECT_NE (pc->nowParam->text, before);
        pc->autoplayBankParam->setVal (0.0f, obsValueChanged);
    }
}

TEST_F (ControllerFixture, AutoplayStepsLandOnTheGlobalClockGrid)
{
    for (int64_t start : { (int64_t) 1000, (int64_t) 50000, (int64_t) 88200 * 7 + 5 })
    {
        SCOPED_TRACE (start);
        startAutoplayAt (*pc, start, 4);
        pc->tick ((88200 - (int) (start % 88200)) - 1);
        EXPECT_FALSE (stepped());
        pc->tick (1);
        EXPECT_TRUE (stepped());
        pc->autoplayBankParam->setVal (0.0f, obsValueChanged);
    }
}

TEST_F (ControllerFixture, AutoplayWrapsFromTheLastPresetToTheFirst)
{
    play (2);
    ASSERT_EQ (root.currentPreset->name, "A3");
    startAutoplayAt (*pc, 0, 4);
    pc->tick (88200);
    root.backgroundTasks();
    EXPECT_EQ (presetIndex(), 0);
    ASSERT_NE (root.currentPreset, nullptr);
    EXPECT_EQ (root.currentPreset->name, "A1");
    EXPECT_EQ (pc->nowParam->text, "A1");
}

// A free step so short that it rounds to no sample still steps, once per sample.
TEST_F (ControllerFixture, TinyAutoTimeKeepsAnIntervalOfOneSample)
{
    clockInst->samplePosition = 12345;
    pc->autoTimeParam->setVal (1.0e-6f, obsValueChanged);
    pc->tick (1);
    EXPECT_TRUE (stepped());
    pc->tick (1);
    EXPECT_TRUE (stepped());
}

// A free step in seconds holds until the host tempo changes; then the table's first step (half a
// beat) takes over.
TEST_F (ControllerFixture, AutoTimeGivesWayToHalfABeatOnATempoChange)
{
    clockInst->samplePosition = 0;
    pc->autoTimeParam->setVal (1.0f, obsValueChanged);
    pc->tick (44099);
    EXPECT_FALSE (stepped());
    pc->tick (1);
    EXPECT_TRUE (stepped());

    root.hostInfo->tempo = 60.0;
    pc->tick (22049);
    EXPECT_FALSE (stepped());
    pc->tick (1);
    EXPECT_TRUE (stepped());
}

// Host automation and MIDI-learned controllers set parameters on the audio thread: the values land
// at once, everything else waits for the background pass, which acts on them in the order they
// came (a button pressed and released in between still acts).
TEST_F (ControllerFixture, ChangesFromAnotherThreadActInTheNextPassInTheirOrder)
{
    play (0);
    int allocations = -1;
    std::thread audio ([this, &allocations] {
        allocation::Counter counter;
        pc->bankParam->setVal (pc->bankParam->valueOfIndex (1), obsValueChanged);
        pc->presetParam->setVal (pc->presetParam->valueOfIndex (1), obsValueChanged);
        pc->downParam->setVal (1, obsValueChanged);
        pc->downParam->setVal (0, obsValueChanged);
        allocations = counter.allocations();
    });
    audio.join();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (bankIndex(), 1);
    EXPECT_EQ (pc->presetParam->entries, juce::StringArray ({ "A1", "A2", "A3" }));
    EXPECT_TRUE (root.pendingPresets.empty());
    EXPECT_EQ (tempo->value, 100.0f);

    pc->backgroundTasks();
    EXPECT_EQ (pc->presetParam->entries, juce::StringArray ({ "B1", "B2" }));
    EXPECT_EQ (namesOf (root.pendingPresets), (std::vector<std::string> { "B2", "B1" }));
    EXPECT_EQ (tempo->value, 140.0f);
    root.backgroundTasks();
    EXPECT_EQ (root.currentPreset->name, "B1");
    EXPECT_EQ (pc->downParam->value, 0.0f);
}

// A change on the module's own thread is acted on after those still waiting from another thread,
// so the latest selection is the one that stays.
TEST_F (ControllerFixture, OwnThreadChangeFollowsTheWaitingOnes)
{
    std::thread ([this] { pc->presetParam->setVal (pc->presetParam->valueOfIndex (1), obsValueChanged); }).join();
    pc->presetParam->setVal (pc->presetParam->valueOfIndex (2), obsValueChanged);
    EXPECT_EQ (namesOf (root.pendingPresets), (std::vector<std::string> { "A2", "A3" }));
    EXPECT_EQ (presetIndex(), 2);
    root.backgroundTasks();
    EXPECT_EQ (root.currentPreset->name, "A3");
}

TEST_F (ControllerFixture, MidiTakesOnlyBankAndPresetSelections)
{
    const struct
    {
        uint8_t status, data1, data2;
        bool taken;
    } cases[] = {
        { 0x9E, 1, 100, true },    // note-on, bank channel 15
        { 0x9E, 1, 0, false },     // velocity 0 is a note-off
        { 0x9F, 2, 64, true },     // note-on, preset channel 16
        { 0x93, 2, 64, false },    // another channel
        { 0x8F, 2, 64, false },    // note-off
        { 0xB4, 32, 1, true },     // bank select LSB, any channel
        { 0xB4, 0, 1, false },     // bank select MSB is not taken
        { 0xC7, 5, 0, true },      // program change, any channel
        { 0xE0, 0, 64, false },    // pitch bend
    };
    for (auto& c : cases)
        EXPECT_EQ (pc->processMidiMessage (c.status, c.data1, c.data2, 0, false), c.taken) << std::hex << (int) c.status;
}

TEST_F (ControllerFixture, MidiSelectionsActOnlyInTheBackgroundPass)
{
    // A bank note selects the bank without loading anything.
    pc->processMidiMessage (0x9E, 1, 100, 0, false);
    EXPECT_EQ (bankIndex(), 0);
    pc->backgroundTasks();
    EXPECT_EQ (bankIndex(), 1);
    EXPECT_EQ (pc->presetParam->entries, juce::StringArray ({ "B1", "B2" }));
    EXPECT_TRUE (root.pendingPresets.empty());
    EXPECT_EQ (tempo->value, 120.0f);

    // A preset note loads from the new bank and applies its tempo.
    pc->processMidiMessage (0x9F, 1, 100, 0, false);
    EXPECT_TRUE (root.pendingPresets.empty());
    root.backgroundTasks();
    ASSERT_NE (root.currentPreset, nullptr);
    EXPECT_EQ (root.currentPreset->name, "B2");
    EXPECT_EQ (tempo->value, 140.0f);

    // A program change of the loaded preset loads it again; bank select 32 switches back.
    pc->processMidiMessage (0xC0, 1, 0, 0, false);
    pc->backgroundTasks();
    EXPECT_EQ (root.pendingPresets.size(), 1u);
    root.backgroundTasks();
    pc->processMidiMessage (0xB0, 32, 0, 0, false);
    pc->processMidiMessage (0xC0, 0, 0, 0, false);
    root.backgroundTasks();
    EXPECT_EQ (root.currentPreset->name, "A1");
    EXPECT_EQ (tempo->value, 100.0f);
}

TEST_F (ControllerFixture, MidiPresetNoteOutsideItsRangeIsIgnored)
{
    PresetControl::midiPresetLo = 10;
    PresetControl::midiPresetHi = 20;
    pc->processMidiMessage (0x9F, 9, 100, 0, false);
    pc->processMidiMessage (0x9F, 21, 100, 0, false);
    root.backgroundTasks();
    EXPECT_EQ (root.currentPreset, nullptr);
    pc->processMidiMessage (0x9F, 11, 100, 0, false);
    root.backgroundTasks();
    ASSERT_NE (root.currentPreset, nullptr);
    EXPECT_EQ (root.currentPreset->name, "A2");
    PresetControl::midiPresetLo = 0;
    PresetControl::midiPresetHi = 127;
}

TEST_F (ControllerFixture, NamesAreCheckedWithTheExactTexts)
{
    const struct
    {
        const char* name;
        bool ok;
    } cases[] = { { "Verse 2", true }, { "Intro-Out", true }, { "", false }, { "a/b", false },
                  { "..", false },     { "Caf\xc3\xa9", false }, { "x_y", false } };
    for (auto& c : cases)
    {
        root.errorParam->text = {};
        EXPECT_EQ (pc->checkString (juce::String::fromUTF8 (c.name), true), c.ok) << c.name;
        EXPECT_EQ (status(), c.ok ? juce::String() : invalidPreset) << c.name;
    }
    EXPECT_FALSE (pc->checkString ("a.b", false));
    EXPECT_EQ (status(), invalidBank);
}

TEST_F (ControllerFixture, NewBankMakesItsFolderOrReportsWhy)
{
    pc->newBankParam->setValueX ("Chorus-2", false);
    EXPECT_TRUE (file ("Chorus-2").isDirectory());
    EXPECT_EQ (pc->bankParam->entries, juce::StringArray ({ "Alpha", "Beta", "Chorus-2" }));
    EXPECT_EQ (pc->newBankParam->text, "");

    pc->newBankParam->setValueX ("Beta", false);
    EXPECT_EQ (status(), bankExists ("Beta"));
    pc->newBankParam->setValueX ("Bad/Name", false);
    EXPECT_EQ (status(), invalidBank);
    EXPECT_EQ (root.presetBanks.size(), 3u);

    // A folder that cannot be made adds no bank.
    file ("blocker").replaceWithText ("x");
    root.presetsFolder = show.path ("blocker");
    pc->newBankParam->setValueX ("Ghost", false);
    EXPECT_EQ (status(), "The folder of the bank 'Ghost' could not be created.");
    EXPECT_EQ (root.presetBanks.size(), 3u);
}

TEST_F (ControllerFixture, RenamedBankKeepsNameAndFolderInStep)
{
    play (0);
    pc->editBankParam->setValueX ("Gamma", false);
    EXPECT_FALSE (file ("Alpha").exists());
    EXPECT_TRUE (file ("Gamma/A1.prt").existsAsFile());
    EXPECT_EQ (root.presetBanks[0]->name, "Gamma");
    EXPECT_EQ (root.presetBanks[0]->folder, show.path ("Gamma"));
    EXPECT_EQ (root.currentPreset->bankName, "Gamma");
    EXPECT_EQ (pc->bankParam->entries[0], "Gamma");

    // Onto another bank's folder: refused, nothing moves.
    pc->editBankParam->setValueX ("Beta", false);
    EXPECT_EQ (status(), bankExists ("Beta"));
    EXPECT_TRUE (file ("Gamma/A1.prt").existsAsFile());
    EXPECT_EQ (root.presetBanks[0]->name, "Gamma");

    // A folder that cannot be renamed leaves the bank as it was.
    file ("Gamma").deleteRecursively();
    pc->editBankParam->setValueX ("Delta", false);
    EXPECT_EQ (status(), "The bank 'Gamma' could not be renamed.");
    EXPECT_EQ (root.presetBanks[0]->name, "Gamma");
    EXPECT_FALSE (file ("Delta").exists());
}

TEST_F (ControllerFixture, DeletionsNeedDeleteEnableAndClearIt)
{
    play (1);
    pc->deletePresetParam->setVal (1, obsValueChanged);
    EXPECT_TRUE (file ("Alpha/A2.prt").existsAsFile());
    EXPECT_EQ (pc->deleteEnableParam->value, 0.0f);

    pc->deletePresetParam->setVal (0, obsValueChanged);
    pc->deleteEnableParam->setVal (1, obsValueChanged);
    pc->deletePresetParam->setVal (1, obsValueChanged);
    EXPECT_FALSE (file ("Alpha/A2.prt").exists());
    EXPECT_EQ (pc->deleteEnableParam->value, 0.0f);
    EXPECT_EQ (root.currentPreset, nullptr);
    EXPECT_EQ (pc->presetParam->entries, juce::StringArray ({ "A1", "A3" }));
    EXPECT_EQ (namesOf (root.presetBanks[0]->bankPresets), (std::vector<std::string> { "A1", "A3" }));
    EXPECT_EQ (pc->nowParam->text, "");

    pc->deleteBankParam->setVal (1, obsValueChanged);
    EXPECT_TRUE (file ("Alpha").isDirectory());
    pc->deleteBankParam->setVal (0, obsValueChanged);
    pc->deleteEnableParam->setVal (1, obsValueChanged);
    pc->deleteBankParam->setVal (1, obsValueChanged);
    EXPECT_FALSE (file ("Alpha").exists());
    EXPECT_EQ (pc->bankParam->entries, juce::StringArray ({ "Beta" }));
    EXPECT_EQ (pc->deleteEnableParam->value, 0.0f);
}

// A queued load of a deleted preset must not reach it.
TEST_F (ControllerFixture, DeletedPresetLeavesNoQueuedLoadBehind)
{
    play (0);
    pc->processMidiMessage (0xC0, 0, 0, 0, false);
    pc->backgroundTasks();
    ASSERT_EQ (root.pendingPresets.size(), 1u);
    pc->deleteEnableParam->setVal (1, obsValueChanged);
    pc->deletePresetParam->setVal (1, obsValueChanged);
    EXPECT_TRUE (root.pendingPresets.empty());
    root.backgroundTasks();
    EXPECT_EQ (root.currentPreset, nullptr);
}

TEST_F (ControllerFixture, NewPresetIsWrittenListedAndApplied)
{
    level->setVal (0.25f, obsValueChanged);
    pc->newPresetParam->setValueX ("Bridge", false);
    EXPECT_TRUE (file ("Alpha/Bridge.prt").existsAsFile());
    EXPECT_EQ (pc->presetParam->entries, juce::StringArray ({ "A1", "A2", "A3", "Bridge" }));
    ASSERT_NE (root.currentPreset, nullptr);
    EXPECT_EQ (root.currentPreset->name, "Bridge");
    EXPECT_TRUE (file ("Alpha/bank.xml").loadFileAsString().contains ("Bridge"));
    EXPECT_EQ (pc->newPresetParam->text, "");

    pc->newPresetParam->setValueX ("A1", false);
    EXPECT_EQ (status(), presetExists ("A1"));
    pc->newPresetParam->setValueX ("No.Dots", false);
    EXPECT_EQ (status(), invalidPreset);
    EXPECT_EQ (root.presetBanks[0]->bankPresets.size(), 4u);
}

TEST (PresetControlEmptyShow, NewPresetWithoutBankAsksForOne)
{
    TempFolder show;
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    new PresetHostModule (&root);
    auto* pc = new PresetControl (PresetControl::kModuleId, "Preset Controller", 44100.0, &root);
    root.registerModule (pc);
    root.loadBanksAndPresets (show.path());

    pc->newPresetParam->setValueX ("Intro", false);
    EXPECT_EQ (root.errorParam->text, "Please select a bank first.");
    EXPECT_EQ (show.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    pc->moveCurrentBankTo (0);   // no bank shown: nothing to move
    pc->nextPreset();
    pc->nextBank();
    EXPECT_TRUE (root.presetBanks.empty());
}

TEST_F (ControllerFixture, OverwriteReplacesTheFileAndKeepsItOnFailure)
{
    play (0);
    level->setVal (0.75f, obsValueChanged);
    pc->overwritePresetParam->setVal (1, obsValueChanged);
    CmPreset* reread = nullptr;
    ASSERT_TRUE (root.createPreset (show.path ("Alpha/A1.prt"), reread));
    EXPECT_EQ (reread->findParam ("Level")->value, 0.75f);
    delete reread;
    EXPECT_EQ (root.currentPreset->name, "A1");
    EXPECT_TRUE (root.currentPreset->loaded);

    // The file cannot be replaced: the preset keeps what it had.
    pc->overwritePresetParam->setVal (0, obsValueChanged);
    file ("Alpha/A1.prt").deleteFile();
    file ("Alpha/A1.prt").createDirectory();
    level->setVal (0.1f, obsValueChanged);
    pc->overwritePresetParam->setVal (1, obsValueChanged);
    EXPECT_EQ (status(), "The preset 'A1' could not be saved.");
    EXPECT_EQ (root.currentPreset->findParam ("Level")->value, 0.75f);
}

// A preset's values of parameters this graph does not have (channels of universes the universe
// count hides) stay in its file when it is overwritten.
TEST_F (ControllerFixture, OverwriteKeepsValuesOfParametersTheGraphLacks)
{
    play (0);
    root.currentPreset->addCmPresetParam ("2:1", 0.5f, -1, -1, -1);
    level->setVal (0.75f, obsValueChanged);
    pc->overwritePresetParam->setVal (1, obsValueChanged);
    CmPreset* reread = nullptr;
    ASSERT_TRUE (root.createPreset (show.path ("Alpha/A1.prt"), reread));
    ASSERT_NE (reread->findParam ("2:1"), nullptr);
    EXPECT_EQ (reread->findParam ("2:1")->value, 0.5f);
    EXPECT_EQ (reread->findParam ("Level")->value, 0.75f);
    delete reread;
}

TEST_F (ControllerFixture, RenamedPresetIsWrittenBeforeTheOldFileGoes)
{
    play (1);
    pc->editPresetParam->setValueX ("Verse", false);
    EXPECT_TRUE (file ("Alpha/Verse.prt").existsAsFile());
    EXPECT_FALSE (file ("Alpha/A2.prt").exists());
    EXPECT_EQ (pc->presetParam->entries, juce::StringArray ({ "A1", "Verse", "A3" }));
    EXPECT_TRUE (file ("Alpha/bank.xml").loadFileAsString().contains ("Verse"));

    // Onto another preset's name: refused, both files stay.
    pc->editPresetParam->setValueX ("A3", false);
    EXPECT_EQ (status(), presetExists ("A3"));
    EXPECT_TRUE (file ("Alpha/Verse.prt").existsAsFile());
    EXPECT_TRUE (file ("Alpha/A3.prt").existsAsFile());
    EXPECT_EQ (root.currentPreset->name, "Verse");
}

TEST_F (ControllerFixture, LoadedPresetMovesWithinItsBank)
{
    play (2);
    pc->moveCurrentPresetBy (1);
    EXPECT_EQ (namesOf (root.presetBanks[0]->bankPresets), (std::vector<std::string> { "A3", "A1", "A2" }));
    pc->moveCurrentPresetBy (-1);
    EXPECT_EQ (namesOf (root.presetBanks[0]->bankPresets), (std::vector<std::string> { "A1", "A2", "A3" }));
    pc->moveCurrentPresetBy (-1);
    EXPECT_EQ (namesOf (root.presetBanks[0]->bankPresets), (std::vector<std::string> { "A1", "A3", "A2" }));

    // The new order is what the bank file says when the show is read again.
    load();
    EXPECT_EQ (namesOf (root.presetBanks[0]->bankPresets), (std::vector<std::string> { "A1", "A3", "A2" }));
}

TEST_F (ControllerFixture, CurrentBankMovesToAPosition)
{
    writeBank ("Gamma", { "G1" }, 120, 2);
    writeBank ("Delta", { "D1" }, 120, 3);
    load();
    ASSERT_EQ (pc->bankParam->entries, juce::StringArray ({ "Alpha", "Beta", "Gamma", "Delta" }));
    pc->loadBank (1, false);
    pc->moveCurrentBankTo (2);
    EXPECT_EQ (pc->bankParam->entries, juce::StringArray ({ "Alpha", "Gamma", "Beta", "Delta" }));
    load();
    EXPECT_EQ (pc->bankParam->entries, juce::StringArray ({ "Alpha", "Gamma", "Beta", "Delta" }));
}

// The banks a fresh engine lists when it reads a copy of the show folder, as the next process does.
juce::String banksReadAfresh (const juce::File& showFolder)
{
    TempFolder copy;
    const auto folder = copy.dir.getChildFile ("Show");
    EXPECT_TRUE (showFolder.copyDirectoryTo (folder));
    CompoundModule fresh ("Pellaro", 44100, nullptr, true);
    fresh.product = "Pellaro";
    new PresetHostModule (&fresh);
    auto* controller = new PresetControl (PresetControl::kModuleId, "Preset Controller", 44100.0, &fresh);
    fresh.registerModule (controller);
    fresh.loadBanksAndPresets (folder.getFullPathName().toStdString());
    return controller->bankParam->entries.joinIntoString (", ");
}

// Every way of making, renaming, moving and deleting banks leaves on disk the order shown, so the
// next process lists them so and bank notes pick the same banks. Names are made against their
// alphabetical order: "Warm" before "Cool".
TEST_F (ControllerFixture, BanksReadBackInTheOrderShownAfterEveryChange)
{
    const auto select = [this] (const char* bank) { pc->loadBank (pc->bankParam->entries.indexOf (bank), true); };
    const struct
    {
        const char* what;
        std::function<void()> step;
        const char* shown;
    } steps[] = {
        { "new bank Warm", [&] { pc->newBankParam->setValueX ("Warm", false); }, "Alpha, Beta, Warm" },
        { "new bank Cool", [&] { pc->newBankParam->setValueX ("Cool", false); }, "Alpha, Beta, Warm, Cool" },
        { "a preset in each", [&] {
              select ("Cool");
              pc->newPresetParam->setValueX ("C1", false);
              select ("Warm");
              pc->newPresetParam->setValueX ("W1", false);
          }, "Alpha, Beta, Warm, Cool" },
        { "Warm renamed Amber", [&] { select ("Warm"); pc->editBankParam->setValueX ("Amber", false); },
          "Alpha, Beta, Amber, Cool" },
        { "Cool moved first", [&] { select ("Cool"); pc->moveCurrentBankTo (0); }, "Cool, Alpha, Beta, Amber" },
        { "Beta deleted", [&] {
              select ("Beta");
              pc->deleteEnableParam->setVal (1, obsValueChanged);
              pc->deleteBankParam->setVal (1, obsValueChanged);
              pc->deleteBankParam->setVal (0, obsValueChanged);
          }, "Cool, Alpha, Amber" },
        { "new bank Ash", [&] { pc->newBankParam->setValueX ("Ash", false); }, "Cool, Alpha, Amber, Ash" },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        s.step();
        EXPECT_EQ (pc->bankParam->entries.joinIntoString (", "), s.shown);
        EXPECT_EQ (banksReadAfresh (show.dir), s.shown);
    }

    // The next load of this engine shows the same, and bank note 0 picks the first bank shown.
    load();
    EXPECT_EQ (pc->bankParam->entries.joinIntoString (", "), steps[std::size (steps) - 1].shown);
    pc->processMidiMessage ((uint8_t) (0x90 | (PresetControl::midiBankCh - 1)), 0, 100, 0, false);
    pc->backgroundTasks();
    EXPECT_EQ (bankIndex(), 0);
    ASSERT_NE (pc->selectedBank(), nullptr);
    EXPECT_EQ (pc->selectedBank()->name, "Cool");
}

TEST_F (ControllerFixture, SteppingWrapsAndABankChangeStartsAtTheEnds)
{
    pc->prevPreset();
    root.backgroundTasks();
    EXPECT_EQ (root.currentPreset->name, "A3");
    pc->nextPreset();
    root.backgroundTasks();
    EXPECT_EQ (root.currentPreset->name, "A1");

    pc->nextBank();
    pc->prevPreset();
    root.backgroundTasks();
    EXPECT_EQ (root.currentPreset->name, "B2");
    EXPECT_EQ (tempo->value, 140.0f);
    pc->nextBank();
    EXPECT_EQ (bankIndex(), 0);
}

// A preset loaded by the root directly (a host's program): the controller takes it up as its own
// selection, in its bank, as a program change would leave it, and loads nothing more.
TEST_F (ControllerFixture, APresetLoadedFromOutsideBecomesTheSelectedOne)
{
    play (0);
    struct Case
    {
        const char* name;
        int bank, preset;
    };
    for (const auto& c : { Case { "A3", 0, 2 }, Case { "B2", 1, 1 }, Case { "B1", 1, 0 }, Case { "A1", 0, 0 } })
    {
        SCOPED_TRACE (c.name);
        CmPreset* preset = nullptr;
        for (auto* p : root.allPresets)
            if (p->name == c.name)
                preset = p;
        ASSERT_NE (preset, nullptr);
        root.loadPreset (preset, false);
        root.backgroundTasks();
        EXPECT_TRUE (root.pendingPresets.empty()) << "loaded once";
        EXPECT_EQ (bankIndex(), c.bank);
        EXPECT_EQ (presetIndex(), c.preset);
        CmPreset* loaded = nullptr;
        ASSERT_TRUE (pc->getLoadedPreset (loaded, nullptr));
        EXPECT_EQ (loaded, preset);
        EXPECT_EQ (pc->nowParam->text, juce::String (c.name));
        EXPECT_EQ (pc->presetParam->getDispVal (false), juce::String (c.name));
    }
}

// A bank file that is not one (plain text, cut short, empty, another document) costs only itself:
// it is kept byte for byte, its bank keeps its place and every bank its bank note, and no load writes
// a file in its place (a second load, as when a host makes a second instance, included). Its mended
// copy, renamed back, restores its presets' order.
TEST_F (ControllerFixture, ADamagedBankFileCostsOnlyItsOwnBank)
{
    writeBank ("Beta", { "B2", "B1" }, 140, 1);
    writeBank ("Gamma", { "G1" }, 120, 2);
    const auto betaFile = file ("Beta/bank.xml");
    const auto keptCopy = file ("Beta/bank.xml.bak");
    const auto goodBytes = betaFile.loadFileAsString();
    const auto orderOf = [this] (const char* bank) { return readBankFileText (file (juce::String (bank) + "/bank.xml").loadFileAsString()).order; };
    const auto bankNote = [this] (int note) {
        pc->processMidiMessage ((uint8_t) (0x90 | (PresetControl::midiBankCh - 1)), (uint8_t) note, 100, 0, false);
        pc->backgroundTasks();
        return pc->selectedBank() != nullptr ? pc->selectedBank()->name : std::string();
    };
    const struct
    {
        const char* what;
        juce::String bytes;
    } cases[] = {
        { "plain text", "garbage" },
        { "cut short", goodBytes.substring (0, 40) },
        { "empty", "" },
        { "another document", "<html><body>Beta</body></html>" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (betaFile.replaceWithText (c.bytes));
        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE (round == 0 ? "the load that found it" : "the load after it");
            load();
            EXPECT_EQ (pc->bankParam->entries.joinIntoString (", "), "Alpha, Beta, Gamma");
            EXPECT_FALSE (betaFile.exists()) << "a load wrote a bank file in place of the damaged one";
            EXPECT_EQ (keptCopy.loadFileAsString(), c.bytes);
            EXPECT_FALSE (file ("Beta/bank.xml.bak.1").exists());
            EXPECT_EQ (orderOf ("Alpha"), 0);
            EXPECT_EQ (orderOf ("Gamma"), 2);
            EXPECT_TRUE (status().contains (keptCopy.getFullPathName())) << status();
            EXPECT_EQ (bankNote (2), "Gamma");
            EXPECT_EQ (bankNote (1), "Beta");
            EXPECT_EQ (bankNote (0), "Alpha");
        }

        // Mended and renamed back while nothing runs: the next load finds the bank as it was.
        ASSERT_TRUE (keptCopy.replaceWithText (goodBytes));
        ASSERT_TRUE (keptCopy.moveFileTo (betaFile));
        load();
        EXPECT_EQ (pc->bankParam->entries.joinIntoString (", "), "Alpha, Beta, Gamma");
        EXPECT_EQ (bankNote (1), "Beta");
        EXPECT_EQ (pc->presetParam->entries, juce::StringArray ({ "B2", "B1" }));
        EXPECT_EQ (orderOf ("Beta"), 1);
        EXPECT_EQ (orderOf ("Gamma"), 2);
    }

    // Moving a bank writes every bank file with its row, the damaged one's new file included.
    ASSERT_TRUE (betaFile.replaceWithText ("garbage"));
    load();
    pc->loadBank (2, true);
    pc->moveCurrentBankTo (1);
    EXPECT_EQ (pc->bankParam->entries.joinIntoString (", "), "Alpha, Gamma, Beta");
    EXPECT_EQ (orderOf ("Gamma"), 1);
    EXPECT_EQ (orderOf ("Beta"), 2);
    EXPECT_EQ (keptCopy.loadFileAsString(), "garbage");
}

// Whatever orders the bank files hold (a bank folder copied in, a hand edit, an older file) and
// however many of them cannot be read, the banks are listed in rows 0 .. n-1: a bank whose file was
// set aside takes the first place the others' orders leave free, the others follow their orders,
// and bank note k and controller 32 value k pick the bank in row k. Every file read then holds its
// row, none is written for a bank set aside, and the next load lists the same.
TEST_F (ControllerFixture, BankNotesAndBankSelectPickTheBankInTheirRowWhateverTheStoredOrders)
{
    const int damaged = INT32_MIN;
    const struct
    {
        const char* what;
        std::vector<std::pair<const char*, int>> banks; // name and stored order, or damaged
        const char* listed;
    } cases[] = {
        { "orders 1, 2, 3 and a damaged file", { { "Amber", 3 }, { "Blue", 1 }, { "Cyan", 2 }, { "Dusk", damaged } },
          "Dusk, Blue, Cyan, Amber" },
        { "gaps 0, 2, 5", { { "Amber", 5 }, { "Blue", 0 }, { "Cyan", 2 }, { "Dusk", damaged } }, "Blue, Dusk, Cyan, Amber" },
        { "1000000 and below 0", { { "Amber", 1000000 }, { "Blue", -7 }, { "Cyan", 0 }, { "Dusk", damaged } },
          "Blue, Cyan, Dusk, Amber" },
        { "an order twice", { { "Amber", 1 }, { "Blue", 1 }, { "Cyan", 0 }, { "Dusk", damaged } }, "Cyan, Amber, Blue, Dusk" },
        { "two damaged files", { { "Amber", 0 }, { "Blue", damaged }, { "Cyan", 3 }, { "Dusk", damaged } },
          "Amber, Blue, Dusk, Cyan" },
        { "no damaged file", { { "Amber", 5 }, { "Blue", 0 }, { "Cyan", 2 }, { "Dusk", 9 } }, "Blue, Cyan, Amber, Dusk" },
    };
    const auto controllerAt = [this] (uint8_t status, uint8_t data1, uint8_t data2) {
        pc->processMidiMessage (status, data1, data2, 0, false);
        pc->backgroundTasks();
        return pc->selectedBank() != nullptr ? nameText (pc->selectedBank()->name) : juce::String();
    };
    const auto bankNote = (uint8_t) (0x90 | (PresetControl::midiBankCh - 1));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (auto& folder : show.dir.findChildFiles (juce::File::findDirectories, false))
            ASSERT_TRUE (folder.deleteRecursively());
        for (const auto& [name, order] : c.banks)
        {
            writeBank (name, { std::string (name, 1) + "1" }, 120, order);
            if (order == damaged)
                ASSERT_TRUE (file (juce::String (name) + "/bank.xml").replaceWithText ("garbage"));
        }
        const auto listed = juce::StringArray::fromTokens (juce::String (c.listed).removeCharacters (" "), ",", "");
        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE (round == 0 ? "the load that found the files" : "the load after it");
            load();
            ASSERT_EQ (pc->bankParam->entries.joinIntoString (", "), juce::String (c.listed));
            pc->loadBank (listed.size() - 1, true); // so that every selection below changes it
            for (int row = 0; row < listed.size(); ++row)
                EXPECT_EQ (controllerAt (bankNote, (uint8_t) row, 100), listed[row]) << "bank note " << row;
            EXPECT_EQ (controllerAt (bankNote, (uint8_t) listed.size(), 100), listed[listed.size() - 1]) << "past the last row";
            for (int row = 0; row < listed.size(); ++row)
                EXPECT_EQ (controllerAt (0xB3, 32, (uint8_t) row), listed[row]) << "controller 32 value " << row;
            for (const auto& [name, order] : c.banks)
            {
                const auto bankFile = file (juce::String (name) + "/bank.xml");
                if (order == damaged)
                    EXPECT_FALSE (bankFile.exists()) << name;
                else
                    EXPECT_EQ (readBankFileText (bankFile.loadFileAsString()).order, listed.indexOf (name)) << name;
            }
        }
    }
}

namespace
{
// The fixture's show copied onto a small disk of its own, and loaded from there.
struct ShowOnASmallDisk
{
    explicit ShowOnASmallDisk (ControllerFixture& f) : fixture (f), disk (place.dir.getChildFile ("disk"), 64)
    {
        if (disk.mounted())
        {
            EXPECT_TRUE (f.show.dir.copyDirectoryTo (folder()));
            load();
        }
    }

    juce::File folder() const { return place.dir.getChildFile ("disk/Show"); }
    void load() { fixture.root.loadBanksAndPresets (folder().getFullPathName().toStdString()); }
    juce::String bankFile (const char* bank) const { return folder().getChildFile (bank).getChildFile ("bank.xml").getFullPathName(); }

    ControllerFixture& fixture;
    TempFolder place;
    SmallFileSystem disk;
};
} // namespace

// A preset moved while the disk is full: its bank file cannot take the new order, so the preset
// stays where the file has it, in the list too (as the next load shows it), and the status line says
// it was not moved and why. Once there is room the same move goes through and reads back.
TEST_F (ControllerFixture, APresetMovedOnAFullDiskStaysWhereItsBankFileHasIt)
{
    ShowOnASmallDisk show (*this);
    if (! show.disk.mounted())
        GTEST_SKIP() << show.disk.why();
    const juce::StringArray onDisk { "A1", "A2", "A3" };
    play (2);
    show.disk.leaveFree (0);
    root.errorParam->setValueX ({}, false);
    pc->moveCurrentPresetBy (-1);
    EXPECT_EQ (status(), "The preset 'A3' was not moved: the bank file " + show.bankFile ("Alpha") + " could not be written (No space left on device).");
    EXPECT_EQ (pc->presetParam->entries, onDisk);
    EXPECT_EQ (namesOf (root.presetBanks[0]->bankPresets), (std::vector<std::string> { "A1", "A2", "A3" }));
    EXPECT_EQ (presetIndex(), 2) << "the preset loaded is still shown where it stands";

    show.disk.freeAll();
    show.load();
    EXPECT_EQ (pc->presetParam->entries, onDisk) << "the next load shows what the list showed";
    play (2);
    pc->moveCurrentPresetBy (-1);
    EXPECT_EQ (pc->presetParam->entries, juce::StringArray ({ "A1", "A3", "A2" }));
    show.load();
    EXPECT_EQ (pc->presetParam->entries, juce::StringArray ({ "A1", "A3", "A2" }));
}

// Bank changes on a full disk whose files cannot all be written keep the order shown and say that
// it is not saved yet, and which file could not be written; the next change made with room writes
// them all, and the show then reads back as shown.
TEST_F (ControllerFixture, BankChangesOnAFullDiskSayTheOrderShownIsNotSavedYet)
{
    ShowOnASmallDisk show (*this);
    if (! show.disk.mounted())
        GTEST_SKIP() << show.disk.why();
    show.disk.leaveFree (0);
    // Every bank file whose bytes the change alters, in the order shown.
    const auto notSaved = [&show] (std::initializer_list<const char*> banks) {
        juce::StringArray files;
        for (auto* bank : banks)
            files.add ("the bank file " + show.bankFile (bank) + " could not be written (No space left on device)");
        return "The order of the banks as shown is not saved yet: " + files.joinIntoString ("; ") + ".";
    };
    root.errorParam->setValueX ({}, false);
    pc->newBankParam->setValueX ("Gamma", false);
    EXPECT_EQ (pc->bankParam->entries.joinIntoString (", "), "Alpha, Beta, Gamma");
    EXPECT_EQ (status(), notSaved ({ "Gamma" }));

    root.errorParam->setValueX ({}, false);
    pc->loadBank (1, true);
    pc->moveCurrentBankTo (0);
    EXPECT_EQ (pc->bankParam->entries.joinIntoString (", "), "Beta, Alpha, Gamma");
    EXPECT_EQ (status(), notSaved ({ "Beta", "Alpha", "Gamma" }));

    show.disk.freeAll();
    pc->loadBank (0, true);
    pc->moveCurrentBankTo (1);
    pc->loadBank (1, true);
    pc->moveCurrentBankTo (0);
    EXPECT_EQ (pc->bankParam->entries.joinIntoString (", "), "Beta, Alpha, Gamma");
    show.load();
    EXPECT_EQ (pc->bankParam->entries.joinIntoString (", "), "Beta, Alpha, Gamma");
}

// A preset written while the disk has room for it but not for its bank file: a rename is undone (the
// new file goes again, so the list and the disk both keep the old name), a new preset stays listed
// at its place and the status line says that place is not saved yet.
TEST_F (ControllerFixture, APresetWrittenWithoutRoomForItsBankFileSaysWhatIsNotSaved)
{
    ShowOnASmallDisk show (*this);
    if (! show.disk.mounted())
        GTEST_SKIP() << show.disk.why();
    const auto bankFile = show.bankFile ("Alpha");
    const auto presetFile = [&show] (const char* name) { return show.folder().getChildFile ("Alpha").getChildFile (name); };
    const auto reason = " the bank file " + bankFile + " could not be written (No space left on device).";

    play (2);
    show.disk.leaveFree (1);
    pc->editPresetParam->setValueX ("Verse", false);
    EXPECT_EQ (status(), "The preset 'A3' was not renamed:" + reason);
    EXPECT_EQ (pc->presetParam->entries, juce::StringArray ({ "A1", "A2", "A3" }));
    EXPECT_TRUE (presetFile ("A3.prt").existsAsFile());
    EXPECT_FALSE (presetFile ("Verse.prt").exists());
    EXPECT_EQ (root.currentPreset->name, "A3");

    show.disk.leaveFree (1);
    pc->newPresetParam->setValueX ("Bridge", false);
    EXPECT_EQ (status(), "The preset 'Bridge' is saved, but not yet its place in the bank 'Alpha':" + reason);
    EXPECT_EQ (pc->presetParam->entries, juce::StringArray ({ "A1", "A2", "A3", "Bridge" }));
    EXPECT_TRUE (presetFile ("Bridge.prt").existsAsFile());
}
