// The editor window as a host opens it: its size rule, the inert instance's notice, the panel
// tree's layout and tabs, the status texts and the forwarding of user edits.
#include "EditorFixture.h"

#include "framework/presets/CmPresetBank.h"
#include "framework/graph/CompoundModule.h"
#include "framework/presets/PresetControl.h"
#include "framework/graph/ParamTweaks.h"
#include "framework/graph/TypedParams.h"
#include "editor/FaderRack.h"
#include "editor/UniverseSelector.h"
#include "lighting/DmxUniverse.h"
#include "services/PublicFolderLock.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/MessageLoop.h"

#include <thread>
#include <unistd.h>

namespace
{
using EditorWindow = EditorFixture;

TEST_F (EditorWindow, SizeComesFromTheSettingsAndIsWrittenBack)
{
    struct Case
    {
        const char* stored;   // settings values, empty: none
        int width, height;
    };
    const Case cases[] = {
        { "", 1200, 700 },
        { "<VALUE name=\"width\" val=\"500\"/><VALUE name=\"height\" val=\"650\"/>", 800, 650 },
        { "<VALUE name=\"width\" val=\"800\"/><VALUE name=\"height\" val=\"601\"/>", 800, 601 },
        { "<VALUE name=\"width\" val=\"801\"/><VALUE name=\"height\" val=\"abc\"/>", 801, 600 },
        { "<VALUE name=\"width\" val=\"-5\"/><VALUE name=\"height\" val=\"nan\"/>", 800, 600 },
        { "<VALUE name=\"width\" val=\"1e12\"/><VALUE name=\"height\" val=\"99999999999\"/>", 800, 8192 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        processor.reset();
        dropSettings();
        writeSettings (c.stored);
        processor = std::make_unique<PluginAudioProcessor>();
        auto& e = openEditor();
        EXPECT_EQ (e.getWidth(), c.width);
        EXPECT_EQ (e.getHeight(), c.height);
        EXPECT_EQ (view().getBounds(), e.getLocalBounds());
        EXPECT_EQ (appProperties->getIntValue ("width"), c.width);
        EXPECT_EQ (appProperties->getIntValue ("height"), c.height);
        closeEditor();
    }
}

TEST_F (EditorWindow, ALaterInstanceShowsOnlyItsNoticeAndLeavesTheWorkingViewAlone)
{
    openEditor();
    auto* working = lumorView;
    ASSERT_EQ (working, editor->view());

    {
        PluginAudioProcessor later;
        ASSERT_FALSE (later.isWorkingInstance());
        std::unique_ptr<PluginAudioProcessorEditor> laterEditor (
            static_cast<PluginAudioProcessorEditor*> (later.createEditor()));
        auto& laterView = *laterEditor->view();
        EXPECT_EQ (lumorView, working);
        ASSERT_NE (laterView.busyLabel, nullptr);
        EXPECT_EQ (laterView.busyLabel->getText(), "Pellaro is already running!\n\nPlease close this plug-in");
        EXPECT_TRUE (laterView.busyLabel->getFont().isBold());
        EXPECT_EQ (laterView.busyLabel->getFont().getHeight(), 30.0f);
        EXPECT_EQ (laterView.busyLabel->getBounds(), laterView.getLocalBounds());
        EXPECT_EQ (laterView.vertPanel, nullptr);
        EXPECT_FALSE (laterView.keyPressed (juce::KeyPress ('N', juce::ModifierKeys::ctrlModifier, 0), nullptr));
        laterEditor.reset();
        EXPECT_EQ (lumorView, working);
    }

    closeEditor();
    EXPECT_EQ (lumorView, nullptr);
    openEditor();
    EXPECT_NE (lumorView, nullptr);
    EXPECT_NE (view().vertPanel, nullptr);
}

// The other bundle in this host, or another host, drives the show of this public folder: a new
// instance stays inert, says why, writes nothing and opens nothing; once the show is free the next
// instance works.
TEST_F (EditorWindow, AnInstanceFindingItsShowDrivenElsewhereStaysInertAndSaysWhy)
{
    processor.reset();
    writeSettings ("<VALUE name=\"width\" val=\"900\"/><VALUE name=\"height\" val=\"650\"/>");
    dropSettings();
    auto held = PublicFolderLock::take (publicDir.getFullPathName().toStdString(), "Pellaro (inst)");
    ASSERT_EQ (held->outcome(), PublicFolderLock::Outcome::taken);
    const auto filesNow = [this] {
        juce::StringArray names;
        for (const auto& f : publicDir.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            names.add (f.getRelativePathFrom (publicDir) + " " + juce::String (f.getSize()));
        names.sort (false);
        return names;
    };
    const auto before = filesNow();
    const auto settingsBefore = settingsFile().loadFileAsString();

    processor = std::make_unique<PluginAudioProcessor>();
    EXPECT_FALSE (processor->isWorkingInstance());
    EXPECT_EQ (processor->getRootModule(), nullptr);
    EXPECT_EQ (processor->getParameters().size(), 0);
    EXPECT_EQ (DmxHandler::referenceCount(), 0) << "no driver, no device, no socket";
    openEditor();
    ASSERT_NE (view().busyLabel, nullptr);
    EXPECT_EQ (view().busyLabel->getText(), "Another Pellaro instance drives this show: Pellaro (inst) in this host\n\n"
                                            "Close it, or close this one and load Pellaro again once the other has closed.");
    EXPECT_EQ (view().vertPanel, nullptr);
    editor->setSize (1000, 700);
    closeEditor();
    processor.reset();
    EXPECT_EQ (filesNow(), before) << "nothing written in the public folder";
    EXPECT_EQ (settingsFile().loadFileAsString(), settingsBefore) << "nor in the settings";

    // The show is free again: the next instance works.
    held.reset();
    dropSettings();
    processor = std::make_unique<PluginAudioProcessor>();
    EXPECT_TRUE (processor->isWorkingInstance());
    EXPECT_NE (processor->getRootModule(), nullptr);
    EXPECT_EQ (processor->instanceNotice(), "");
}

// A public folder that cannot hold the lock (here its name is taken by a folder): the instance works,
// keeps the lock in this user's own lock folder and says so whenever the editor opens.
TEST_F (EditorWindow, AWorkingInstanceWhoseFolderHoldsNoLockSaysSo)
{
    processor.reset();
    // The working instance of the fixture left its lock file behind, as every one does.
    ASSERT_TRUE (publicDir.getChildFile (PublicFolderLock::kFileName).deleteFile());
    ASSERT_TRUE (publicDir.getChildFile (PublicFolderLock::kFileName).createDirectory());
    processor = std::make_unique<PluginAudioProcessor>();
    ASSERT_TRUE (processor->isWorkingInstance());
    const auto notice = processor->instanceNotice();
    EXPECT_TRUE (notice.startsWith ("The public folder " + publicDir.getFullPathName() + " cannot hold the lock")) << notice;
    EXPECT_TRUE (notice.endsWith ("the lock in " + juce::String (PublicFolderLock::privateLockFolder())
                                  + " keeps out this user's other instances on this computer, but not those of other users "
                                    "or of other computers that share the folder."))
        << notice;

    openEditor();
    auto* display = view().remoteDisplay.getComponent();
    ASSERT_NE (display, nullptr);
    view().flushStatus();
    EXPECT_EQ (display->shownText(), notice);
}

TEST_F (EditorWindow, PanelTreeLayout)
{
    struct Case
    {
        const char* vsplit;
        int width, height;
        int stripX, bottomHeight; // bottomHeight -1: not checked
    };
    const Case cases[] = {
        { nullptr, 1200, 700, 1000, -1 },
        { "0.9", 1200, 700, 1000, 250 },
        { nullptr, 800, 600, 600, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        processor.reset();
        dropSettings();
        juce::String values;
        values << "<VALUE name=\"width\" val=\"" << c.width << "\"/><VALUE name=\"height\" val=\"" << c.height << "\"/>";
        if (c.vsplit != nullptr)
            values << "<VALUE name=\"vsplit\" val=\"" << c.vsplit << "\"/>";
        writeSettings (values);
        processor = std::make_unique<PluginAudioProcessor>();
        openEditor();

        auto& row = *tree().upperRow;
        auto& bottom = *tree().bottomArea;
        EXPECT_EQ (strip().getBounds(), juce::Rectangle<int> (c.stripX, 0, 200, row.getHeight()));
        EXPECT_EQ (bottom.getY() - row.getBottom(), 6);
        EXPECT_EQ (bottom.getBottom(), c.height);
        EXPECT_EQ (row.stagePlot->getX() - row.settingsColumn->getRight(), 6);
        EXPECT_EQ (strip().getX() - row.stagePlot->getRight(), 6);
        EXPECT_GT (row.settingsColumn->getWidth(), 0);
        EXPECT_GT (row.stagePlot->getWidth(), 0);
        if (c.bottomHeight >= 0)
            EXPECT_EQ (bottom.getHeight(), c.bottomHeight);
        closeEditor();
    }
}

TEST_F (EditorWindow, DraggingTheSplitBarLaysTheTreeOutAgain)
{
    openEditor();
    auto& bottom = *tree().bottomArea;
    const int before = bottom.getHeight();
    auto* bar = tree().getChildComponent (2);
    ASSERT_NE (dynamic_cast<juce::StretchableLayoutResizerBar*> (bar), nullptr);
    gui_test::Mouse mouse (*bar);
    mouse.press (10, 3);
    // Down by 30: the upper row keeps its minimum of 400, so only downwards is free here.
    mouse.drag (10, 3 + 30);
    mouse.release (10, 3 + 30);
    EXPECT_EQ (bottom.getHeight(), before - 30);
    EXPECT_EQ (bottom.getBottom(), 700);
}

TEST_F (EditorWindow, TabsSwitchTheBottomArea)
{
    openEditor();
    auto& tabs = *tree().upperRow->settingsColumn->prefsPanel;
    auto& bottom = *tree().bottomArea;
    ASSERT_EQ (tabs.getNumTabs(), 3);
    EXPECT_EQ (tabs.getTabNames(), juce::StringArray ({ "Controls", "Effects", "Perform" }));
    EXPECT_EQ (tabs.getCurrentTabName(), "Controls");

    const auto shown = [&] { return juce::String (bottom.faderPanel->isVisible() ? "F" : "")
                                    + (bottom.fxEditorPanel->isVisible() ? "X" : "")
                                    + (bottom.performancePanel->isVisible() ? "P" : ""); };
    EXPECT_EQ (shown(), "F");
    EXPECT_FALSE (fxMode);
    tabs.setCurrentTabIndex (1);
    EXPECT_EQ (shown(), "X");
    EXPECT_TRUE (fxMode);
    tabs.setCurrentTabIndex (2);
    EXPECT_EQ (shown(), "P");
    EXPECT_FALSE (fxMode);
    bottom.showPanelOfTab ("Other");
    EXPECT_EQ (shown(), "P");
    tabs.setCurrentTabIndex (0);
    EXPECT_EQ (shown(), "F");
}

TEST_F (EditorWindow, TheWindowIsDrawnInTheInterfaceColours)
{
    openEditor();
    const auto image = gui_test::snapshot (*editor);
    ASSERT_EQ (image.getWidth(), 1200);
    // The strip (right of the logo area), the gap left of it and the split bar.
    EXPECT_EQ (image.getPixelAt (1100, 340).withAlpha (1.0f), mainColour);
    EXPECT_EQ (image.getPixelAt (997, 100).withAlpha (1.0f), complementColour);
    const int barY = tree().bottomArea->getY() - 3;
    EXPECT_EQ (image.getPixelAt (1100, barY).withAlpha (1.0f), complementColour);

    // The logo across the strip's top: the lamp's lens (our generated picture) at its left.
    const auto strip = editor->getLocalArea (&this->strip(), this->strip().getLocalBounds());
    const auto lens = image.getPixelAt (strip.getX() + 25, strip.getY() + 36);
    EXPECT_GT (lens.getRed(), 230);
    EXPECT_GT (lens.getGreen(), 190);
    EXPECT_LT (lens.getBlue(), 150);
}

//==============================================================================
StringParam& statusParam (PluginAudioProcessor& p)
{
    return *p.getRootModule()->errorParam;
}

TEST_F (EditorWindow, StatusTextsWithoutARemoteDisplay)
{
    processor->getRootModule()->textView->setVisible (false);
    openEditor();
    EXPECT_EQ (view().remoteDisplay.getComponent(), nullptr);
    auto& status = statusParam (*processor);
    struct Case
    {
        const char* text;
        bool boxed;
    };
    const Case cases[] = {
        { "Hello", true },
        { "a Flash:b", true },
        { "Flash:Offline - unknown box connected!", false },
        { "Timeout:x", false },
        { "Caf\xc3\xa9 ok", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        dialogs.shown.clear();
        status.setValueX (juce::String::fromUTF8 (c.text), true);
        view().flushStatus();
        ASSERT_EQ (dialogs.shown.size(), c.boxed ? 1u : 0u);
        if (c.boxed)
        {
            EXPECT_EQ (dialogs.shown[0].title, "Message");
            EXPECT_EQ (dialogs.shown[0].text, juce::String::fromUTF8 (c.text));
        }
    }

    // Two texts from another thread before the update runs: one box, the later text.
    dialogs.shown.clear();
    std::thread ([&] {
        status.setValueX ("first", true);
        status.setValueX ("second", true);
    }).join();
    view().flushStatus();
    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_EQ (dialogs.shown[0].text, "second");

    // A huge text is cut, not refused.
    dialogs.shown.clear();
    status.setValueX (juce::String::repeatedString ("x", 1 << 20), true);
    view().flushStatus();
    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_EQ (dialogs.shown[0].text.length(), LumorV2View::kMaxMessageLength);
}

TEST_F (EditorWindow, StatusBannersOnTheRemoteDisplay)
{
    openEditor();
    auto* display = view().remoteDisplay.getComponent();
    ASSERT_NE (display, nullptr);
    auto& status = statusParam (*processor);
    const auto show = [&] (const char* text)
    {
        status.setValueX (text, true);
        view().flushStatus();
    };

    show ("Flash:Offline - unknown box connected!");
    EXPECT_EQ (display->shownText(), "Offline - unknown box connected!");
    EXPECT_FALSE (display->isTimerRunning());
    // A timeout text replaces the banner for 1.5 s.
    show ("Timeout:USB connected!");
    EXPECT_EQ (display->shownText(), "USB connected!");
    EXPECT_TRUE (display->isTimerRunning());
    EXPECT_EQ (display->getTimerInterval(), 1500);
    display->timerCallback();
    EXPECT_NE (display->shownText(), "USB connected!");
    // "Flash:" alone: nothing of its own, the display falls back.
    show ("Flash:Box");
    show ("Flash:");
    EXPECT_NE (display->shownText(), "Box");
    EXPECT_TRUE (dialogs.shown.empty());
    show ("a Flash:b");
    ASSERT_EQ (dialogs.shown.size(), 1u);

    // A 40-pixel strip along the bottom of the settings column, following the split bar.
    const auto& column = *tree().upperRow->settingsColumn;
    EXPECT_EQ (display->getParentComponent(), &column);
    EXPECT_EQ (display->getBounds(), juce::Rectangle<int> (0, column.getHeight() - 40, column.getWidth(), 40));
    auto* bar = tree().getChildComponent (2);
    gui_test::Mouse mouse (*bar);
    mouse.press (10, 3);
    mouse.drag (10, 33);
    mouse.release (10, 33);
    EXPECT_EQ (display->getBounds(), juce::Rectangle<int> (0, column.getHeight() - 40, column.getWidth(), 40));
}

TEST_F (EditorWindow, AStatusFromBeforeOpeningShowsAtOnce)
{
    DmxHandler::instance()->feedbackToUI ("Box lost");
    openEditor();
    view().flushStatus();
    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_EQ (dialogs.shown[0].text, "Box lost");

    // Closed: the driver's texts reach no view.
    closeEditor();
    DmxHandler::instance()->feedbackToUI ("After closing");
    EXPECT_EQ (dialogs.shown.size(), 1u);
}

// The driver's last text is given again to every editor that opens, but a box text sent after it
// (a file refused while no editor was open) is the one that opens, once; a newer driver text opens
// again.
TEST_F (EditorWindow, TheDriversLastBoxGivesWayToANewerBoxUntilTheDriverSendsAgain)
{
    struct Step
    {
        const char* driverSends; // while no editor is open
        const char* otherSends;  // after the driver, while no editor is open
        const char* opens;       // the box the editor opens, if any
    };
    const Step steps[] = {
        { "Box lost", nullptr, "Box lost" },
        { nullptr, nullptr, "Box lost" },
        { nullptr, "A file was refused", "A file was refused" },
        { nullptr, nullptr, nullptr },
        { "Box lost again", nullptr, "Box lost again" },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.driverSends != nullptr ? step.driverSends : "-") + " / "
                      + (step.otherSends != nullptr ? step.otherSends : "-"));
        if (step.driverSends != nullptr)
            DmxHandler::instance()->feedbackToUI (step.driverSends);
        if (step.otherSends != nullptr)
            statusParam (*processor).setValueX (step.otherSends, true);
        dialogs.shown.clear();
        openEditor();
        view().flushStatus();
        if (step.opens == nullptr)
            EXPECT_TRUE (dialogs.shown.empty()) << dialogs.shown.front().text;
        else
        {
            ASSERT_EQ (dialogs.shown.size(), 1u);
            EXPECT_EQ (dialogs.shown[0].text, step.opens);
        }
        closeEditor();
    }
}

// A text for a message box sent while no editor was open (here the universe configuration the
// start-up could not read) opens its box with the next editor, once: the driver's status, replayed
// later, takes nothing from it.
TEST_F (EditorWindow, ABoxFromWhileNoEditorWasOpenOpensWithTheNextEditorOnce)
{
    processor.reset();
    ASSERT_TRUE (publicDir.getChildFile ("Presets").createDirectory());
    ASSERT_TRUE (publicDir.getChildFile ("Presets/DmxConfig.xml").replaceWithText ("<NotAConfig/>\n"));
    processor = std::make_unique<PluginAudioProcessor>();
    const auto messages = [this] {
        juce::StringArray texts;
        for (const auto& shown : dialogs.shown)
            if (shown.title == "Message")
                texts.add (shown.text);
        return texts;
    };
    for (int opening = 0; opening < 2; ++opening)
    {
        SCOPED_TRACE (opening == 0 ? "first opening" : "reopened");
        dialogs.shown.clear();
        openEditor();
        view().flushStatus();
        const auto boxes = messages();
        if (opening == 0)
        {
            ASSERT_EQ (boxes.size(), 1);
            EXPECT_TRUE (boxes[0].startsWith ("The universe configuration " + publicDir.getFullPathName())) << boxes[0];
            EXPECT_TRUE (boxes[0].endsWith ("; the show starts with an empty set-up.")) << boxes[0];
        }
        else
            EXPECT_TRUE (boxes.isEmpty()) << boxes.joinIntoString ("\n");
        closeEditor();
    }
}

// What the start-up found wrong with the user settings holds while the engine runs: the status
// line says it whenever the editor opens, although the start-up's own last status came after it.
TEST_F (EditorWindow, TheSettingsTheEngineRunsWithoutStandInTheStatusLine)
{
    struct Case
    {
        const char* settingsFile;
        const char* shownBegins;
    };
    const Case cases[] = {
        { "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"numUniverses\" val=\"99\"/></PROPERTIES>\n",
          "The setting numUniverses is \"99\", but it must be 1 to 16: 16 universes are used" },
        { "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=", "The settings file could not be read" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shownBegins);
        processor.reset();
        dropSettings();
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (settingsFile().replaceWithText (c.settingsFile));
        processor = std::make_unique<PluginAudioProcessor>();
        for (int opening = 0; opening < 2; ++opening)
        {
            SCOPED_TRACE (opening == 0 ? "first opening" : "reopened");
            openEditor();
            auto* display = view().remoteDisplay.getComponent();
            ASSERT_NE (display, nullptr);
            EXPECT_TRUE (display->shownText().startsWith (c.shownBegins)) << display->shownText();
            // The replayed driver status, then the end of its banner, leave it.
            view().flushStatus();
            display->timerCallback();
            EXPECT_TRUE (display->shownText().startsWith (c.shownBegins)) << display->shownText();
            closeEditor();
        }
    }
}

// The fixtures the universe count hides are named in the status line whenever the editor opens,
// until a newer status replaces them, and counted in the universe menu.
TEST_F (EditorWindow, TheHiddenFixturesStandInTheStatusLineAndTheUniverseMenu)
{
    processor.reset();
    ASSERT_TRUE (publicDir.getChildFile ("Presets").createDirectory());
    ASSERT_TRUE (publicDir.getChildFile ("Presets/DmxConfig.xml")
                     .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DmxUniverse><DmxFixtures>"
                                       "<DmxFixture name=\"RGB Par.dmx\" disp=\"Back\" from=\"513\" to=\"517\"/>"
                                       "<DmxFixture name=\"RGB Par.dmx\" disp=\"Far\" from=\"1100\" to=\"1104\"/>"
                                       "</DmxFixtures></DmxUniverse>\n"));
    processor = std::make_unique<PluginAudioProcessor>();
    ASSERT_NE (theDU, nullptr);
    ASSERT_EQ (theDU->numUniverses(), 1);
    const juce::String sentence = "2 fixtures sit on universes above 1, which the setting numUniverses hides: set "
                                  "numUniverses to 3 in the user settings and load the plug-in again to show them";

    for (int opening = 0; opening < 2; ++opening)
    {
        SCOPED_TRACE (opening == 0 ? "first opening" : "reopened");
        openEditor();
        auto* display = view().remoteDisplay.getComponent();
        ASSERT_NE (display, nullptr);
        EXPECT_EQ (display->shownText(), sentence);
        // What waited for the editor (the driver's last status) and the timers that follow leave it.
        view().flushStatus();
        display->timerCallback();
        EXPECT_EQ (display->shownText(), sentence);

        // Counted where universes are chosen.
        tree().bottomArea->faderPanel->selector->universeButton.triggerClick();
        ASSERT_TRUE (deliverPostedMessages());
        ASSERT_FALSE (dialogs.shown.empty());
        EXPECT_EQ (dialogs.shown.back().buttons, juce::StringArray ({ "Universe 1", "-", "2 fixtures on universes above 1 (setting numUniverses)" }));

        // A newer status replaces it.
        statusParam (*processor).setValueX ("Timeout:USB connected!", true);
        view().flushStatus();
        EXPECT_EQ (display->shownText(), "USB connected!");
        closeEditor();
    }
}

// Every file the show's load refused or set aside is named whenever the editor opens: in a box the
// first time, in the status line every time. A bank file set aside later (here a damaged one met by
// a save while the editor is open) is told at once, and joins them.
TEST_F (EditorWindow, FilesTheShowCouldNotReadAreNamedWheneverTheEditorOpens)
{
    processor.reset();
    const auto bank = publicDir.getChildFile ("Presets/Live");
    ASSERT_TRUE (bank.createDirectory());
    const auto bankFile = bank.getChildFile ("bank.xml");
    ASSERT_TRUE (bankFile.replaceWithText ("<CmPresetBank><Order><Preset name=\"One\""));
    const auto link = bank.getChildFile ("Secret.prt");
    ASSERT_EQ (::symlink ("/etc/hostname", link.getFullPathName().toRawUTF8()), 0);
    processor = std::make_unique<PluginAudioProcessor>();

    const auto keptAs = [&bankFile] (const char* ending) { return bankFile.getFullPathName() + " is kept as " + bankFile.getFullPathName() + ending; };
    const juce::StringArray named { "The bank file " + bankFile.getFullPathName() + " was not read: line 1, column 40: the text ends inside the tag <Preset>",
                                    keptAs (".bak"),
                                    link.getFullPathName() + " was not read: it is a link that leads outside the public folder" };
    const auto boxes = [this] {
        juce::StringArray texts;
        for (const auto& shown : dialogs.shown)
            if (shown.title == "Message")
                texts.add (shown.text);
        dialogs.shown.clear();
        return texts;
    };
    const auto expectNamed = [] (const juce::String& text, const juce::StringArray& parts) {
        for (const auto& part : parts)
            EXPECT_TRUE (text.contains (part)) << "missing: " << part << "\nin: " << text;
    };
    for (int opening = 0; opening < 2; ++opening)
    {
        SCOPED_TRACE (opening == 0 ? "first opening" : "reopened");
        openEditor();
        view().flushStatus();
        auto* display = view().remoteDisplay.getComponent();
        ASSERT_NE (display, nullptr);
        expectNamed (display->shownText(), named);
        const auto shown = boxes();
        if (opening == 0)
        {
            ASSERT_EQ (shown.size(), 1);
            expectNamed (shown[0], named);
        }
        else
            EXPECT_TRUE (shown.isEmpty()) << shown.joinIntoString ("\n");
        closeEditor();
    }

    // The bank got a new file since (a change to it), which is damaged in turn; the next save sets it
    // aside beside the first copy.
    openEditor();
    view().flushStatus();
    boxes();
    auto* live = processor->getRootModule()->presetBanks[0];
    ASSERT_TRUE (live->saveConfigFile());
    ASSERT_TRUE (bankFile.replaceWithText ("<CmPresetBank><Order>"));
    view().presetControl->newBankParam->setValueX ("Other", false);
    view().flushStatus();
    const auto told = boxes();
    ASSERT_EQ (told.size(), 1);
    expectNamed (told[0], { keptAs (".bak.1") });
    EXPECT_EQ (bankFile.getSiblingFile ("bank.xml.bak.1").loadFileAsString(), "<CmPresetBank><Order>");
    closeEditor();
    openEditor();
    expectNamed (view().remoteDisplay->shownText(), { named[0], named[1], keptAs (".bak.1") });
}

// A host that makes an instance, ends it and makes the one it keeps (as hosts probe a plug-in):
// the first start-up load set the damaged bank file and universe configuration aside, and the
// editor of the instance kept names their copies, while no load writes a file in their place or
// moves a bank: the one set aside keeps its place among the others.
TEST_F (EditorWindow, ABankFileSetAsideByAnEarlierInstanceIsNamedAndItsBankKeepsItsPlace)
{
    processor.reset();
    const auto show = publicDir.getChildFile ("Presets");
    for (const auto& [bank, order] : { std::pair { "Cold", 0 }, std::pair { "Warm", 1 }, std::pair { "Extra", 2 } })
    {
        ASSERT_TRUE (show.getChildFile (bank).createDirectory());
        ASSERT_TRUE (show.getChildFile (bank).getChildFile ("bank.xml").replaceWithText (
            "<CmPresetBank><Order/><Tempo val=\"120.0\"/><BankOrder val=\"" + juce::String (order) + "\"/></CmPresetBank>"));
    }
    const auto damaged = show.getChildFile ("Warm/bank.xml");
    ASSERT_TRUE (damaged.replaceWithText ("garbage"));
    const auto configuration = show.getChildFile ("DmxConfig.xml");
    ASSERT_TRUE (configuration.replaceWithText ("<DmxUniverse><DmxFixtures>"));
    processor = std::make_unique<PluginAudioProcessor>();
    processor.reset();
    processor = std::make_unique<PluginAudioProcessor>();

    const auto orderOf = [&show] (const char* bank) { return readBankFileText (show.getChildFile (bank).getChildFile ("bank.xml").loadFileAsString()).order; };
    EXPECT_FALSE (damaged.exists());
    EXPECT_EQ (damaged.getSiblingFile ("bank.xml.bak").loadFileAsString(), "garbage");
    EXPECT_FALSE (configuration.exists());
    EXPECT_EQ (configuration.getSiblingFile ("DmxConfig.xml.bak").loadFileAsString(), "<DmxUniverse><DmxFixtures>");
    EXPECT_EQ (orderOf ("Cold"), 0);
    EXPECT_EQ (orderOf ("Extra"), 2);
    std::vector<std::string> banks;
    for (auto* bank : processor->getRootModule()->presetBanks)
        banks.push_back (bank->name);
    EXPECT_EQ (banks, (std::vector<std::string> { "Cold", "Warm", "Extra" }));

    openEditor();
    view().flushStatus();
    const auto shown = view().remoteDisplay->shownText();
    juce::String boxed;
    for (const auto& box : dialogs.shown)
        if (box.title == "Message")
            boxed << box.text;
    for (const auto& file : { damaged, configuration })
    {
        EXPECT_TRUE (shown.contains (file.getFullPathName() + " is missing, only the copy set aside as " + file.getFullPathName() + ".bak")) << shown;
        EXPECT_TRUE (boxed.contains (file.getFullPathName() + ".bak")) << boxed;
    }
    // With the reason each copy is not read.
    EXPECT_TRUE (boxed.contains (".bak is there (it could not be read: it holds no bank: no CmPresetBank element")) << boxed;
    EXPECT_TRUE (boxed.contains (".bak is there (it could not be read: line 1, column 27: the text ends inside <DmxFixtures> (line 1), "
                                 "which has no end tag)")) << boxed;
    closeEditor();
}

// A host that makes an instance, ends it and makes the one it keeps: the notice on the settings file
// the first start set aside is shown by the kept instance's editor, in a box and on the status line,
// and once shown, an instance made later does not show it again.
TEST_F (EditorWindow, TheSettingsNoticeOfAnInstanceEndedFirstIsShownByTheOneKept)
{
    processor.reset();
    ASSERT_TRUE (settingsFile().replaceWithText ("<PROPERTIES><VALUE name=\"midiCh\" val=\"3\"/>"));
    processor = std::make_unique<PluginAudioProcessor>();
    processor.reset();
    processor = std::make_unique<PluginAudioProcessor>();

    const auto notice = "The settings file could not be read (line 1, column 43: the text ends inside <PROPERTIES> (line 1), which has "
                        "no end tag): " + settingsFile().getFullPathName() + " is kept as " + settingsFile().getFullPathName() + ".bak";
    const auto boxed = [this] {
        juce::String text;
        for (const auto& box : dialogs.shown)
            if (box.title == "Message")
                text << box.text;
        dialogs.shown.clear();
        return text;
    };
    openEditor();
    view().flushStatus();
    EXPECT_TRUE (view().remoteDisplay->shownText().contains (notice)) << view().remoteDisplay->shownText();
    EXPECT_TRUE (boxed().contains (notice));
    closeEditor();

    processor.reset();
    processor = std::make_unique<PluginAudioProcessor>();
    openEditor();
    view().flushStatus();
    EXPECT_FALSE (view().remoteDisplay->shownText().contains ("The settings file could not be read")) << view().remoteDisplay->shownText();
    EXPECT_FALSE (boxed().contains ("The settings file could not be read"));
    closeEditor();
}

//==============================================================================
struct GestureLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.push_back ("value " + juce::String (index) + " " + juce::String (value, 3));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ("begin " + juce::String (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ("end " + juce::String (index));
    }
    std::vector<juce::String> events;
};

int hostIndexOf (juce::AudioProcessor& p, const juce::String& name)
{
    const auto& params = p.getParameters();
    for (int i = 0; i < params.size(); ++i)
        if (params[i]->getName (100) == name)
            return i;
    return -1;
}

TEST_F (EditorWindow, UserEditsReachTheHostExceptTheMacrosTrigger)
{
    openEditor();
    auto* root = processor->getRootModule();
    auto* master = root->getNamedParam ("Grand Master");
    ASSERT_NE (master, nullptr);
    const int index = hostIndexOf (*processor, "Grand Master");
    ASSERT_GE (index, 0);

    // The strip's "Master" bar dragged by the mouse: the host sees the gesture with normalised values.
    auto* knob = strip().masterKnob;
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (knob->param, master);
    EXPECT_EQ (knob->nameLabel->label->getText(), "Master");
    ASSERT_NE (strip().speedKnob, nullptr);
    EXPECT_EQ (strip().speedKnob->nameLabel->label->getText(), "Speed");
    master->setVal (master->min, obsValueChanged);
    GestureLog log;
    processor->addListener (&log);
    auto& bar = *knob->view;
    gui_test::Mouse mouse (bar);
    const int y = bar.getHeight() / 2;
    mouse.press (1, y);
    mouse.drag (bar.getWidth() / 2, y);
    mouse.release (bar.getWidth() / 2, y);
    processor->removeListener (&log);

    const auto i = juce::String (index);
    ASSERT_GE (log.events.size(), 3u);
    EXPECT_EQ (log.events.front(), "begin " + i);
    EXPECT_EQ (log.events.back(), "end " + i);
    for (size_t e = 1; e + 1 < log.events.size(); ++e)
        EXPECT_TRUE (log.events[e].startsWith ("value " + i + " ")) << log.events[e];
    const float normalised = log.events[log.events.size() - 2].fromLastOccurrenceOf (" ", false, false).getFloatValue();
    EXPECT_GT (normalised, 0.0f);
    EXPECT_NEAR (normalised, (master->value - master->min) / (master->max - master->min), 1e-3f);
    processor->addListener (&log);

    ADspParam* macros = nullptr;
    for (auto* m : root->modules)
        if (auto* du = dynamic_cast<DmxUniverse*> (m))
            for (auto* p : du->params)
                if (p->name == "Macros")
                    macros = p;
    ASSERT_NE (macros, nullptr);
    int menus = 0;
    view().onMacros = [&] { ++menus; };
    log.events.clear();
    macros->setVal (1.0f, obsValueChanged);
    view().valueChanged (macros);
    EXPECT_EQ (menus, 1);
    macros->setVal (0.0f, obsValueChanged);
    view().valueChanged (macros);
    EXPECT_EQ (menus, 1);
    processor->removeListener (&log);
}

TEST_F (EditorWindow, ControlNAndSReachThePresetPage)
{
    openEditor();
    juce::StringArray calls;
    view().onNewPreset = [&] { calls.add ("new"); };
    view().onSavePreset = [&] { calls.add ("save"); };
    using MK = juce::ModifierKeys;
    EXPECT_TRUE (view().keyPressed (juce::KeyPress ('N', MK::ctrlModifier, 0), nullptr));
    EXPECT_TRUE (view().keyPressed (juce::KeyPress ('S', MK::ctrlModifier | MK::shiftModifier, 0), nullptr));
    // Without Shift, X delivers the letters' key codes in lower case.
    EXPECT_TRUE (view().keyPressed (juce::KeyPress ('n', MK::ctrlModifier, 0), nullptr));
    EXPECT_TRUE (view().keyPressed (juce::KeyPress ('s', MK::ctrlModifier, 0), nullptr));
    EXPECT_FALSE (view().keyPressed (juce::KeyPress ('S', MK::altModifier, 0), nullptr));
    EXPECT_FALSE (view().keyPressed (juce::KeyPress ('s', 0, 0), nullptr));
    EXPECT_FALSE (view().keyPressed (juce::KeyPress ('X', MK::ctrlModifier, 0), nullptr));
    EXPECT_EQ (calls, juce::StringArray ({ "new", "save", "new", "save" }));
}
} // namespace
