// The "Perform" page on a temporary show: names, banks and presets created, renamed, saved and
// deleted through the editor's dialogs (a fake that answers from queues), the lists' drag order,
// and the layouts of the Perform and Controls pages.
#include "EditorFixture.h"

#include "editor/IcButton.h"
#include "editor/PanelTree.h"
#include "framework/presets/CmPreset.h"
#include "framework/presets/CmPresetBank.h"
#include "framework/graph/CompoundModule.h"
#include "framework/presets/PresetControl.h"
#include "lighting/DmxUniverse.h"
#include "services/PluginEngine.h"
#include "support/gui/MessageLoop.h"

namespace
{
juce::String presetText (const juce::String& name)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HarnwickPreset product=\"Pellaro\" major=\"2\" minor=\"3\" "
           "patch=\"1\" name=\""
           + name + "\" algoname=\"Pellaro\"><Params><Param nm=\"1\" v=\"0.5\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/></Params></HarnwickPreset>\n";
}

// A show of banks (in name order) with their presets, written before the processor starts.
struct PresetPage : EditorFixture
{
    void startWithShow (std::initializer_list<std::pair<const char*, std::vector<const char*>>> banks)
    {
        processor.reset();
        show = publicDir.getChildFile ("Presets");
        for (const auto& [bank, presets] : banks)
        {
            const auto folder = show.getChildFile (bank);
            ASSERT_TRUE (folder.createDirectory());
            for (auto* p : presets)
                ASSERT_TRUE (folder.getChildFile (juce::String (p) + ".prt").replaceWithText (presetText (p)));
        }
        processor = std::make_unique<PluginAudioProcessor>();
        openEditor();
    }

    PresetPanel& page() { return *tree().upperRow->settingsColumn->prefsPanel->presetPage; }
    PresetControl& control() { return *page().presetControl; }
    void click (juce::Button& b)
    {
        b.triggerClick();
        ASSERT_TRUE (deliverPostedMessages());
    }

    juce::StringArray bankNames()
    {
        juce::StringArray names;
        for (auto* b : control().banks())
            names.add (juce::String::fromUTF8 (b->name.c_str()));
        return names;
    }
    juce::StringArray presetNames()
    {
        juce::StringArray names;
        if (auto* bank = control().selectedBank())
            for (auto* p : bank->bankPresets)
                names.add (juce::String::fromUTF8 (p->name.c_str()));
        return names;
    }
    juce::String loaded()
    {
        CmPreset* p = nullptr;
        return control().getLoadedPreset (p, nullptr) ? juce::String::fromUTF8 (p->name.c_str()) : juce::String();
    }
    // Selects preset i and applies it, as the background pass would.
    void load (int i)
    {
        control().loadPreset (i);
        processor->getRootModule()->loadPendingPresets();
    }
    juce::String lastText() { return dialogs.shown.empty() ? juce::String() : dialogs.shown.back().text; }

    juce::File show;
};

TEST_F (PresetPage, NameChecks)
{
    struct Case
    {
        const char* name;
        const char* refusal;
    };
    const Case cases[] = {
        { "", "Name cannot be empty!" },
        { "a/b", "Name cannot contain these characters:\n\n / \\ : * ? \" < > |" },
        { "a:b", "Name cannot contain these characters:\n\n / \\ : * ? \" < > |" },
        { "\xc3\xa9", "Name cannot contain special or extended characters." },
        { "tab\there", "Name cannot contain special or extended characters." },
        { ".", "Name cannot be '.'." },
        { "..", "Name cannot be '..'." },
        { "Set 1", "" },
        { "a.b", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PresetPanel::nameRefusal (juce::String::fromUTF8 (c.name)), c.refusal) << c.name;
    EXPECT_NE (PresetPanel::nameRefusal (juce::String::repeatedString ("x", 256)), "");
    EXPECT_EQ (PresetPanel::nameRefusal (juce::String::repeatedString ("x", 255)), "");
}

TEST_F (PresetPage, BanksAreCreatedRenamedAndDeletedWithTheirFolders)
{
    startWithShow ({ { "Gobo", { "G1" } }, { "Main", { "M1", "M2" } } });
    dialogs.shown.clear();

    dialogs.texts = { "Wash" };
    click (*page().newBankButton);
    EXPECT_TRUE (show.getChildFile ("Wash").isDirectory());
    EXPECT_EQ (bankNames().joinIntoString (","), "Gobo,Main,Wash");
    EXPECT_FALSE (control().banks().back()->bankSelected) << "a new bank is not current";

    for (const char* taken : { "Wash", "Hidden" })
    {
        show.getChildFile ("Hidden").createDirectory(); // a folder the show does not list
        dialogs.texts = { taken };
        click (*page().newBankButton);
        EXPECT_EQ (lastText(), "Bank '" + juce::String (taken) + "' already exists. \nPlease choose another name.");
    }
    EXPECT_EQ (bankNames().size(), 3);

    // The current bank is renamed: its folder moves; onto another bank's name it is refused.
    control().loadBank (2, false);
    ASSERT_EQ (juce::String (control().selectedBank()->name), "Wash");
    dialogs.texts = { "Spots" };
    click (*page().nameBankButton);
    EXPECT_FALSE (show.getChildFile ("Wash").exists());
    EXPECT_TRUE (show.getChildFile ("Spots").isDirectory());
    EXPECT_EQ (bankNames().joinIntoString (","), "Gobo,Main,Spots");
    dialogs.texts = { "Gobo" };
    click (*page().nameBankButton);
    EXPECT_EQ (lastText(), "Bank 'Gobo' already exists. \nPlease choose another name.");
    EXPECT_TRUE (show.getChildFile ("Spots").isDirectory());

    // "Main" is deleted with its preset files and bank file; its sibling stays.
    control().loadBank (1, false);
    dialogs.answers = { false };
    click (*page().deleteBankButton);
    EXPECT_TRUE (show.getChildFile ("Main").isDirectory()) << "No keeps it";
    EXPECT_EQ (lastText(), "Really delete bank 'Main' and all its presets?\n\nThis action cannot be undone!");
    dialogs.answers = { true };
    click (*page().deleteBankButton);
    EXPECT_FALSE (show.getChildFile ("Main").exists());
    EXPECT_TRUE (show.getChildFile ("Gobo/G1.prt").existsAsFile());
    EXPECT_EQ (bankNames().joinIntoString (","), "Gobo,Spots");
}

TEST_F (PresetPage, PresetsAreCreatedSavedRenamedAndDeleted)
{
    startWithShow ({ { "Main", { "P", "Q" } } });
    control().loadBank (0, true);
    dialogs.shown.clear();

    // Without a loaded preset the operations only ask for one.
    for (auto* b : { page().namePresetButton.get(), page().savePresetButton.get(), page().deletePresetButton.get() })
    {
        click (*b);
        EXPECT_EQ (lastText(), "Please select a preset first.");
    }

    // A new preset of an existing name is refused, and the existing one loads.
    dialogs.texts = { "P" };
    page().doNew();
    EXPECT_EQ (dialogs.shown.back().title, "Error");
    EXPECT_EQ (lastText(), "Preset 'P' already exists.\nPlease choose another name.");
    processor->getRootModule()->loadPendingPresets();
    EXPECT_EQ (loaded(), "P");

    dialogs.texts = { "R" };
    page().doNew();
    EXPECT_TRUE (show.getChildFile ("Main/R.prt").existsAsFile());
    EXPECT_EQ (presetNames().joinIntoString (","), "P,Q,R");
    EXPECT_EQ (loaded(), "R");

    // Save keeps name and place.
    load (0);
    dialogs.answers = { true };
    page().doSave();
    EXPECT_EQ (lastText(), "Overwrite preset 'P' with the current settings?");
    EXPECT_EQ (presetNames().joinIntoString (","), "P,Q,R");
    EXPECT_TRUE (show.getChildFile ("Main/P.prt").existsAsFile());

    // Renamed onto another preset: refused, both files stay.
    load (0);
    dialogs.texts = { "Q" };
    click (*page().namePresetButton);
    EXPECT_EQ (lastText(), "Preset 'Q' already exists.\nPlease choose another name.");
    EXPECT_TRUE (show.getChildFile ("Main/P.prt").existsAsFile());

    // A preset that loads while the prompt is open is not renamed.
    dialogs.beforeAnswer = [this] { load (1); };
    dialogs.texts = { "Z" };
    click (*page().namePresetButton);
    dialogs.beforeAnswer = nullptr;
    EXPECT_EQ (presetNames().joinIntoString (","), "P,Q,R");
    EXPECT_FALSE (show.getChildFile ("Main/Z.prt").exists());

    load (0);
    dialogs.texts = { "Z" };
    click (*page().namePresetButton);
    EXPECT_EQ (presetNames().joinIntoString (","), "Z,Q,R");
    EXPECT_TRUE (show.getChildFile ("Main/Z.prt").existsAsFile());
    EXPECT_FALSE (show.getChildFile ("Main/P.prt").exists());

    // Deleting every preset leaves an empty bank with its bank file.
    for (int i = 0; i < 3; ++i)
    {
        load (0);
        dialogs.answers = { true };
        click (*page().deletePresetButton);
    }
    EXPECT_TRUE (presetNames().isEmpty());
    EXPECT_TRUE (show.getChildFile ("Main/bank.xml").existsAsFile());
    EXPECT_EQ (show.getChildFile ("Main").findChildFiles (juce::File::findFiles, false, "*.prt").size(), 0);
}

TEST_F (PresetPage, DraggingReordersBanksAndPresetsOnlyWithSortOn)
{
    startWithShow ({ { "A", { "p1", "p2", "p3" } }, { "B", {} }, { "C", {} }, { "D", {} } });
    auto& banks = *page().banksList;
    const auto drop = [] (PresetListBase& list, const juce::String& description, int boundary)
    {
        list.insertIndex = boundary;
        list.itemDropped ({ description, nullptr, {} });
    };

    control().loadBank (0, false);
    drop (banks, "LumorBanksList", 2);
    EXPECT_EQ (bankNames().joinIntoString (","), "A,B,C,D") << "sort off: no change";

    click (*page().sortButton);
    ASSERT_TRUE (banks.sortEnabled && page().presetsList->sortEnabled);
    EXPECT_FALSE (banks.isInterestedInDragSource ({ "LumorPresetsList", nullptr, {} }));
    drop (banks, "LumorPresetsList", 2);
    EXPECT_EQ (bankNames().joinIntoString (","), "A,B,C,D") << "a preset dropped on the banks";

    drop (banks, "LumorBanksList", 2);
    EXPECT_EQ (bankNames().joinIntoString (","), "B,A,C,D");
    control().loadBank (3, false);
    drop (banks, "LumorBanksList", 1);
    EXPECT_EQ (bankNames().joinIntoString (","), "B,D,A,C");
    EXPECT_TRUE (show.getChildFile ("D/bank.xml").loadFileAsString().contains ("1")) << "orders are written";

    control().loadBank (2, false);
    ASSERT_EQ (presetNames().joinIntoString (","), "p1,p2,p3");
    load (0);
    drop (*page().presetsList, "LumorPresetsList", 2);
    EXPECT_EQ (presetNames().joinIntoString (","), "p2,p1,p3");
    load (1);
    drop (*page().presetsList, "LumorPresetsList", 3);
    EXPECT_EQ (presetNames().joinIntoString (","), "p2,p3,p1");

    EXPECT_EQ (PresetListBase::insertIndexAt (0, 10, 22, 3), 0);
    EXPECT_EQ (PresetListBase::insertIndexAt (0, 12, 22, 3), 1);
    EXPECT_EQ (PresetListBase::insertIndexAt (22, 500, 22, 3), 3);
}

// Banks stored as 1, 2, 3 beside one whose file cannot be read: the rows are the places, so a bank
// dropped on either edge of its own row stays where it is and no bank file is written; a drop
// elsewhere moves it to the line.
TEST_F (PresetPage, ABankDroppedOnItsOwnPlaceStaysWhateverTheStoredOrders)
{
    const auto presets = publicDir.getChildFile ("Presets");
    const struct
    {
        const char* bank;
        const char* file;
    } stored[] = { { "A", "garbage" }, { "B", "<CmPresetBank><BankOrder val=\"1\"/></CmPresetBank>" },
                   { "C", "<CmPresetBank><BankOrder val=\"2\"/></CmPresetBank>" },
                   { "D", "<CmPresetBank><BankOrder val=\"3\"/></CmPresetBank>" } };
    for (const auto& s : stored)
    {
        ASSERT_TRUE (presets.getChildFile (s.bank).createDirectory());
        ASSERT_TRUE (presets.getChildFile (s.bank).getChildFile ("bank.xml").replaceWithText (s.file));
    }
    startWithShow ({ { "A", { "a1" } }, { "B", { "b1" } }, { "C", { "c1" } }, { "D", { "d1" } } });
    const auto listed = bankNames().joinIntoString (",");
    EXPECT_EQ (listed, "A,B,C,D") << "the bank set aside in the place the others leave free";
    const auto fileOf = [this] (const char* bank) { return show.getChildFile (bank).getChildFile ("bank.xml").loadFileAsString(); };
    const auto filesNow = [&fileOf] { return fileOf ("A") + "|" + fileOf ("B") + "|" + fileOf ("C") + "|" + fileOf ("D"); };
    const auto filesAtStart = filesNow();
    EXPECT_EQ (fileOf ("A"), "") << "no load writes a file for the bank set aside";

    auto& banks = *page().banksList;
    click (*page().sortButton);
    const auto drop = [&banks] (int boundary) {
        banks.insertIndex = boundary;
        banks.itemDropped ({ "LumorBanksList", nullptr, {} });
    };
    for (const int row : { 0, 1, 2, 3 })
        for (const int boundary : { row, row + 1 })
        {
            SCOPED_TRACE ("row " + juce::String (row) + ", boundary " + juce::String (boundary));
            control().loadBank (row, true);
            drop (boundary);
            EXPECT_EQ (bankNames().joinIntoString (","), listed);
            EXPECT_EQ (filesNow(), filesAtStart);
        }

    control().loadBank (1, true);
    drop (0);
    EXPECT_EQ (bankNames().joinIntoString (","), "B,A,C,D");
    EXPECT_TRUE (fileOf ("A").contains ("<BankOrder val=\"1\"/>"));
}

// A preset file the load could not read keeps its row, marked: the rows are its bank's places, so
// a click on a row, Preset Up/Down and a drop count the places the notes and the host count. Its own
// row loads nothing and says why; the arrows step over it; a preset dropped around it leaves it at
// its place among the others in the bank file.
TEST_F (PresetPage, APresetNotReadKeepsItsRowWhichLoadsNothingAndSaysWhy)
{
    const auto folder = publicDir.getChildFile ("Presets/A");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("bank.xml").replaceWithText ("<CmPresetBank><Order><Preset name=\"p0\"/><Preset name=\"p1\"/>"
                                                                   "<Preset name=\"p2\"/><Preset name=\"p3\"/></Order></CmPresetBank>"));
    startWithShow ({ { "A", { "p0", "p1", "p2", "p3" } } });
    ASSERT_TRUE (folder.getChildFile ("p0.prt").replaceWithText ("Preset p0, tuned for the Monday show\n" + presetText ("p0")));
    processor->getRootModule()->loadBanksAndPresets (show.getFullPathName().toStdString());
    control().loadBank (0, true);
    page().refreshPage();

    auto& list = *page().presetsList;
    ASSERT_EQ (list.getNumRows(), 4);
    EXPECT_EQ (presetNames().joinIntoString (","), "p1,p2,p3");
    auto& status = processor->getRootModule()->errorParam->text;
    status = {};
    list.selectRow (0);
    EXPECT_TRUE (status.contains ("The preset 'p0' of the bank 'A' could not be read: text stands before its XML declaration")) << status;
    processor->getRootModule()->loadPendingPresets();
    EXPECT_EQ (loaded(), "");
    EXPECT_FALSE (list.isRowSelected (0));

    list.selectRow (2);
    processor->getRootModule()->loadPendingPresets();
    EXPECT_EQ (loaded(), "p2") << "row 2 is place 2";
    const auto step = [this] (juce::Button& arrow) {
        click (arrow);
        processor->getRootModule()->loadPendingPresets();
        return loaded();
    };
    EXPECT_EQ (step (*page().prevPresetButton), "p1");
    EXPECT_EQ (step (*page().prevPresetButton), "p3") << "p0's place is stepped over";
    EXPECT_EQ (step (*page().nextPresetButton), "p1");

    click (*page().sortButton);
    const auto drop = [&list] (int boundary) {
        list.insertIndex = boundary;
        list.itemDropped ({ "LumorPresetsList", nullptr, {} });
    };
    load (3);
    drop (1);
    load (1);
    EXPECT_EQ (loaded(), "p3") << "dropped between p0 and p1, p3 is at place 1";
    drop (0);
    const auto order = folder.getChildFile ("bank.xml").loadFileAsString();
    EXPECT_TRUE (order.indexOf ("\"p3\"") < order.indexOf ("\"p0\"") && order.indexOf ("\"p0\"") < order.indexOf ("\"p1\"")
                 && order.indexOf ("\"p1\"") < order.indexOf ("\"p2\"")) << order;
}

// A change fades over the crossfade time in force when it starts: the one the preset being left
// set, since a preset's channel data is applied before its values. The "Fade" knob shows the loaded
// preset's time and its tip says which change it governs.
TEST_F (PresetPage, AChangeFadesOverTheTimeOfThePresetItLeaves)
{
    const auto bank = publicDir.getChildFile ("Presets/Main");
    ASSERT_TRUE (bank.createDirectory());
    const auto write = [&bank] (const char* name, const char* fade, const char* level) {
        ASSERT_TRUE (bank.getChildFile (juce::String (name) + ".prt").replaceWithText (
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HarnwickPreset product=\"Pellaro\" major=\"2\" minor=\"3\" "
            "patch=\"1\" name=\"" + juce::String (name) + "\" algoname=\"Pellaro\"><Params>"
            "<Param nm=\"Crossfade\" v=\"" + fade + "\" cc=\"-1\" nrpn=\"-1\" ch=\"-51\"/>"
            "<Param nm=\"1\" v=\"" + level + "\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/></Params>"
            "<DmxUniverse/></HarnwickPreset>\n"));
    };
    write ("Blue pulse", "4.55", "0.2");
    write ("Red", "0", "1");
    startWithShow ({ { "Main", {} } });
    control().loadBank (0, true);
    ASSERT_EQ (presetNames().joinIntoString (","), "Blue pulse,Red");
    auto& channel1 = *theDU->channels[0];

    struct Step
    {
        int preset;
        bool fades;
        float knob;
    };
    for (const auto& step : { Step { 0, false, 4.55f }, Step { 1, true, 0.0f }, Step { 0, false, 4.55f } })
    {
        load (step.preset);
        EXPECT_EQ (channel1.fadeActive, step.fades) << "to " << loaded();
        if (step.fades)
            EXPECT_FLOAT_EQ (channel1.fadeLength, channel1.sampleRate * 4.55f) << "Blue pulse's 4.55 s";
        EXPECT_FLOAT_EQ (page().fadeKnob->param->getUnmodulatedVal(), step.knob);
        EXPECT_FLOAT_EQ (dmxGlobals.dmxCrossfadeTime, step.knob) << "in force for the next change";
    }
    EXPECT_EQ (page().fadeKnob->view->getTooltip(), PresetPanel::kFadeTip);
}

TEST_F (PresetPage, LayoutsOfTheTwoPages)
{
    openEditor();
    auto& tabs = *tree().upperRow->settingsColumn->prefsPanel;
    EXPECT_EQ (tabs.getTabNames(), juce::StringArray ({ "Controls", "Effects", "Perform" }));
    EXPECT_EQ (tabs.getCurrentTabName(), "Controls");
    EXPECT_EQ (tabs.getTabBarDepth(), 34);

    auto& perform = page();
    perform.setSize (400, 300);
    EXPECT_EQ (perform.banksList->getBounds(), juce::Rectangle<int> (60, 40, 136, 248));
    EXPECT_EQ (perform.presetsList->getBounds(), juce::Rectangle<int> (204, 40, 136, 248));
    EXPECT_EQ (perform.prevPresetButton->getX(), 344);
    EXPECT_EQ (perform.prevPresetButton->getWidth(), 22);
    EXPECT_EQ (perform.fadeKnob->param->name, "Crossfade");
    EXPECT_EQ (perform.fadeKnob->nameLabel->label->getText(), "Fade");
    EXPECT_EQ (perform.autoplayControl->nameLabel->label->getText(), "Autoplay");

    auto& controls = *tabs.controlsPage;
    controls.setSize (416, 416);
    EXPECT_EQ (controls.macrosButton->getBounds(), juce::Rectangle<int> (288, 8, 114, 94));
    ASSERT_EQ (controls.controls.size(), 12u);
    EXPECT_EQ (controls.controls[2]->param->name, "Level");

    // Control+N and Control+S open the new-preset prompt and the overwrite question.
    dialogs.shown.clear();
    using MK = juce::ModifierKeys;
    view().keyPressed (juce::KeyPress ('N', MK::ctrlModifier, 0), nullptr);
    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_EQ (dialogs.shown[0].title, "Type a name for your new preset:");
    view().keyPressed (juce::KeyPress ('S', MK::ctrlModifier, 0), nullptr);
    EXPECT_EQ (lastText(), "Please select a preset first.");

    // A page whose controls do not exist yet places nothing.
    ControlsPanel bare (&view(), *processor);
    bare.setSize (416, 416);
    EXPECT_EQ (bare.macrosButton->getBounds(), juce::Rectangle<int>());
}

TEST (IcButton, PictureFitsInsideAMarginOfSix)
{
    EXPECT_EQ (IcButton::pictureArea ({ 0, 0, 40, 40 }, 20, 20), juce::Rectangle<float> (6, 6, 28, 28));
    EXPECT_EQ (IcButton::pictureArea ({ 0, 0, 60, 40 }, 20, 10), juce::Rectangle<float> (6, 8, 48, 24));
    EXPECT_TRUE (IcButton::pictureArea ({ 0, 0, 12, 12 }, 20, 20).isEmpty());
    EXPECT_TRUE (IcButton::pictureArea ({ 0, 0, 40, 40 }, 0, 20).isEmpty());
}
} // namespace

namespace
{
using PerformancePage = PresetPage;

TEST_F (PerformancePage, PadsFollowTheGridSettings)
{
    openEditor();
    auto& perf = *tree().bottomArea->performancePanel;
    ASSERT_EQ (perf.pads.size(), 128u);
    const auto saved = dmxGlobals.perfPanelOrigin;
    struct Case
    {
        int origin;
        juce::Rectangle<int> pad16;
    };
    for (const auto& c : { Case { 0, { 3, 103, 94, 94 } }, Case { 2, { 3, 603, 94, 94 } }, Case { 5, { 3, 603, 94, 94 } } })
    {
        dmxGlobals.perfPanelOrigin = c.origin;
        perf.setBounds (0, 0, 1600, 800);
        perf.resized();
        EXPECT_EQ (perf.pads[16]->getBounds(), c.pad16) << "origin " << c.origin << " (5 keeps the last bounds)";
    }
    dmxGlobals.perfPanelOrigin = saved;
}

TEST_F (PerformancePage, PresetsDroppedOnPadsLightLoadAndAreSaved)
{
    startWithShow ({ { "Main", { "P", "Q" } } });
    auto& perf = *tree().bottomArea->performancePanel;
    perf.setBounds (0, 0, 1600, 800);
    perf.resized();
    const auto centre = [&perf] (int i) { return perf.pads[(size_t) i]->getBounds().getCentre(); };
    const auto fromList = [&] (int pad) { perf.itemDropped ({ "LumorPresetsList", page().presetsList.get(), centre (pad) }); };

    control().loadBank (0, true);
    load (0);
    perf.feedback.clear();
    fromList (5);
    EXPECT_EQ (perf.pads[5]->presetName, "P");
    EXPECT_EQ (perf.pads[5]->bankName, "Main");
    // The pad controller's note: pad 5 assigned, on channel 14, 15 ms after the last note.
    ASSERT_GT (perf.feedback.getNumEvents(), 0);
    juce::MidiMessageMetadata last;
    for (const auto m : perf.feedback)
        last = m;
    EXPECT_EQ (last.getMessage().getRawData()[0], 0x9D);
    EXPECT_EQ (last.getMessage().getNoteNumber(), 5);
    EXPECT_EQ (last.getMessage().getVelocity(), 1);
    EXPECT_EQ (last.samplePosition, 15);

    perf.loadedChanged = false;
    perf.timerPass();
    EXPECT_FALSE (perf.pads[5]->getToggleState()) << "lit only after the controller's next notice";
    fromList (9);
    load (0);
    perf.timerPass();
    EXPECT_TRUE (perf.pads[5]->getToggleState());
    EXPECT_FALSE (perf.pads[9]->getToggleState()) << "of two pads alike the lower lights";

    // Pads dragged: onto an empty pad it moves, onto an assigned one they swap, off the page it empties.
    const auto dragPad = [&] (int from, int to) { perf.itemDropped ({ "PerfButton", perf.pads[(size_t) from].get(), centre (to) }); };
    load (1);
    fromList (7);
    dragPad (7, 8);
    EXPECT_EQ (perf.pads[8]->presetName, "Q");
    EXPECT_FALSE (perf.pads[7]->isAssigned());
    dragPad (8, 5);
    EXPECT_EQ (perf.pads[5]->presetName, "Q");
    EXPECT_EQ (perf.pads[8]->presetName, "P");
    perf.itemDragExit ({ "PerfButton", perf.pads[8].get(), {} });
    EXPECT_FALSE (perf.pads[8]->isAssigned());
    dragPad (8, 2);
    EXPECT_FALSE (perf.pads[2]->isAssigned()) << "an empty pad drags nothing";

    // A click loads the pad's preset, also when the preset page shows its lists again before the
    // background pass applies it (the lists show the loaded preset; they never load one).
    perf.pads[9]->triggerClick();
    ASSERT_TRUE (deliverPostedMessages());
    page().refreshPage();
    processor->getRootModule()->loadPendingPresets();
    EXPECT_EQ (loaded(), "P");

    // The layout reaches the show's configuration on the 41st tick, not before.
    const auto config = theDU->configFile();
    const auto saved = [&config] { return juce::parseXML (config.loadFileAsString()); };
    perf.saveTicks = 0;
    for (int tick = 1; tick <= 41; ++tick)
    {
        perf.timerPass();
        if (tick == 40)
        {
            auto xml = saved();
            auto* panel = xml != nullptr ? xml->getChildByName ("FxPerfPanel") : nullptr;
            EXPECT_TRUE (panel == nullptr || panel->getStringAttribute ("p5") != "Q");
        }
    }
    auto xml = saved();
    ASSERT_NE (xml, nullptr);
    auto* panel = xml->getChildByName ("FxPerfPanel");
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getStringAttribute ("b5"), "Main");
    EXPECT_EQ (panel->getStringAttribute ("p5"), "Q");
    EXPECT_EQ (panel->getIntAttribute ("numButtons"), 128);
}

// The preset line of the left column names the preset that a list row, a pad or a program change
// loads, while an oscillator keeps the engine moving a channel that the line also watches.
TEST_F (PerformancePage, ThePresetLineNamesThePresetLoadedAnyWay)
{
    startWithShow ({ { "Main", { "P", "Q", "R" } } });
    auto* line = view().remoteDisplay.getComponent();
    ASSERT_NE (line, nullptr);
    auto& perf = *tree().bottomArea->performancePanel;
    perf.setBounds (0, 0, 1600, 800);
    perf.resized();
    auto* root = processor->getRootModule();
    processor->prepareToPlay (44100.0, 64);
    theDU->setModType (0, 1);

    control().loadBank (0, true);
    load (2);
    perf.itemDropped ({ "LumorPresetsList", page().presetsList.get(), perf.pads[4]->getBounds().getCentre() });
    ASSERT_EQ (perf.pads[4]->presetName, "R");

    // The background pass, then the audio blocks of a few engine ticks before the line looks.
    const auto settle = [&] (juce::MidiBuffer midi) {
        juce::AudioBuffer<float> audio (2, 64);
        audio.clear();
        processor->processBlock (audio, midi);
        root->backgroundTasks();
        const auto before = theDU->channels[0]->getModulatedVal (0);
        for (int b = 0; b < 100; ++b)
        {
            juce::MidiBuffer none;
            processor->processBlock (audio, none);
        }
        EXPECT_NE (theDU->channels[0]->getModulatedVal (0), before) << "the oscillator moves channel 1";
        line->pickUpChange();
    };
    struct Way
    {
        const char* name;
        std::function<void()> load;
        const char* shown;
    };
    const uint8_t programQ[] = { 0xC0, 1 };
    const Way ways[] = {
        { "list row", [&] { page().presetsList->selectRow (0); }, "P" },
        { "pad", [&] { perf.pads[4]->triggerClick(); ASSERT_TRUE (deliverPostedMessages()); }, "R" },
        { "program change", [] {}, "Q" },
    };
    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        way.load();
        juce::MidiBuffer midi;
        if (juce::String (way.name) == "program change")
            midi.addEvent (programQ, 2, 0);
        settle (midi);
        EXPECT_EQ (loaded(), juce::String (way.shown));
        EXPECT_EQ (line->presetText, juce::String (way.shown));
    }
    processor->releaseResources();
}
} // namespace
