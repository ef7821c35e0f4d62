// The "Remote Control" dialog: MIDI and keys learned through the processor's audio callback into
// parameters, the loaded preset, the user settings and the universe configuration.
#include "EditorFixture.h"

#include "editor/MidiLearnPanel.h"
#include "framework/presets/CmPreset.h"
#include "framework/graph/CompoundModule.h"
#include "framework/graph/HostInfo.h"
#include "gui/LumorLookAndFeel.h"
#include "lighting/DmxConfigFile.h"
#include "lighting/DmxModules.h"
#include "lighting/DmxUniverse.h"
#include "lighting/DmxUniverseFixture.h"
#include "lighting/FakeRemoteInputs.h"
#include "services/PluginEngine.h"
#include "support/AllocationCounter.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/MessageLoop.h"

#include <atomic>
#include <thread>

namespace
{
using Bytes = std::vector<uint8_t>;

// Channel is 1 to 16 and goes into the low four bits of the status byte: cc (1, 7) gives B0 07 40.
// A channel of 17 would carry over into C0, which is a program change.
Bytes cc (int channel, int number, int value = 64) { return { (uint8_t) (0xB0 + channel - 1), (uint8_t) number, (uint8_t) value }; }
// noteOn (10, 60) gives 99 3C 64. A velocity of 0 makes it a note-off by MIDI convention, which
// one of the tests below relies on.
Bytes noteOn (int channel, int note, int velocity = 100) { return { (uint8_t) (0x90 + channel - 1), (uint8_t) note, (uint8_t) velocity }; }

// Drives a MidiLearnPanel without waiting for its timers: send() plays one audio block and then
// runs the panel's learning pass by hand. Tests close the panel with panel.reset(), because only
// closing hands the learned settings to dmxGlobals and lets assigned controllers act again.
struct RemoteLearn : EditorFixture
{
    static constexpr int kBlock = 64;

    void SetUp() override
    {
        EditorFixture::SetUp();
        // Both globals are copied before the first ASSERT here. A failed ASSERT ends SetUp early
        // but TearDown still runs, and it must have real values to put back.
        savedGlobals = dmxGlobals;
        savedClock = oscillatorClock;
        ASSERT_TRUE (publicDir.getChildFile ("Presets").createDirectory());
        root = processor->getRootModule();
        ASSERT_NE (root, nullptr);
        ASSERT_NE (theDU, nullptr);
        processor->prepareToPlay (44100.0, kBlock);
        openPanel();
    }
    void TearDown() override
    {
        // The panel goes first: closing it can still save and writes learned assignments into
        // dmxGlobals, so it needs the processor alive and must come before the globals are
        // restored below.
        panel.reset();
        // Tests point currentPreset at a preset held by a local unique_ptr, which is already
        // destroyed when TearDown runs. The pointer is cleared before anything else touches the
        // root.
        if (root != nullptr)
            root->currentPreset = nullptr;
        processor->releaseResources();
        EditorFixture::TearDown();
        dmxGlobals = savedGlobals;
        oscillatorClock = savedClock;
    }

    // Without an argument the panel works on the processor's root. The new panel is built before
    // the assignment destroys an old one, so tests that reopen it call panel.reset() first.
    void openPanel (CompoundModule* compound = nullptr)
    {
        panel = std::make_unique<MidiLearnPanel>();
        panel->setCM (processor.get(), compound != nullptr ? compound : root);
    }

    // One audio block carrying the given messages, then the panel's 20 ms pass.
    void send (const std::vector<Bytes>& messages)
    {
        juce::MidiBuffer midi;
        // Each message gets its own sample position, so the block keeps the order of the list. The
        // count has to stay below kBlock for the positions to lie inside the block.
        int position = 0;
        for (const auto& m : messages)
            midi.addEvent (m.data(), (int) m.size(), position++);
        block (midi);
        // With the panel closed this is just an audio block, which is how tests check what an
        // assignment does in the engine.
        if (panel != nullptr)
            panel->applyLearned();
    }
    // The buffer is passed by non-const reference and processBlock may change it, so a caller that
    // wants to play the same events again passes a copy.
    void block (juce::MidiBuffer& midi)
    {
        juce::AudioBuffer<float> audio (2, kBlock);
        // A new AudioBuffer holds undefined samples until it is cleared.
        audio.clear();
        processor->processBlock (audio, midi);
    }

    // The index serves both as the position in things and as the row number in the list box. The
    // first row of that name wins.
    int row (const juce::String& name) const
    {
        const auto& things = panel->list->things;
        for (size_t i = 0; i < things.size(); ++i)
            if (things[i].name == name)
                return (int) i;
        // ASSERT macros need a function returning void, so the failure is recorded and the
        // function goes on to return.
        ADD_FAILURE() << "no row " << name;
        return -1;
    }
    Thing& thing (const juce::String& name) { return panel->list->things[(size_t) row (name)]; }
    void select (std::initializer_list<const char*> names)
    {
        panel->list->deselectAllRows();
        // The last argument keeps the rows already selected. Left at its default it would deselect
        // them, and only the last name would stay selected.
        for (auto* n : names)
            panel->list->selectRow (row (n), false, false);
    }

    SettingsFile& settings() { return *appProperties; }
    ADspParam& param (const char* name) { return *root->getNamedParam (name); }

    // The MIDI assignment of a parameter as the universe configuration file holds it.
    std::optional<DmxMidiAssignment> storedAssignment (const std::string& name)
    {
        // Reads the file on disk, not the live universe, so a newly learned controller appears
        // here only after savePass() or after the panel has closed.
        const auto read = readDmxConfig (theDU->configFile().loadFileAsString(), theDU->numChannels(), {});
        for (const auto& a : read.config.midiAssignments)
            if (a.name == name)
                return a;
        return std::nullopt;
    }

    // Stays null if SetUp stopped before fetching it, which is why TearDown checks it.
    CompoundModule* root = nullptr;
    std::unique_ptr<MidiLearnPanel> panel;
    DmxEngineGlobals savedGlobals;
    OscillatorClock savedClock;
};

TEST_F (RemoteLearn, ANoteOnATapTempoRowIsStoredShownAndTapsOnceClosed)
{
    FakeRemoteInputs clock;
    select ({ "Tap Tempo" });
    send ({ noteOn (10, 60) });
    EXPECT_EQ (settings().getIntValue ("tapTempoCh"), 10);
    // A note is stored as its number minus 128, which keeps it apart from controllers 0 to 127: 60
    // - 128 = -68.
    EXPECT_EQ (settings().getIntValue ("tapTempoCc"), -68);
    EXPECT_EQ (thing ("Tap Tempo").assignmentText(), "Note 60 (ch10)");

    // Closing carries the assignment from the settings to dmxGlobals. From here on the same note
    // taps instead of being learned.
    panel.reset();
    EXPECT_EQ (dmxGlobals.tapTempoCh, 10);
    EXPECT_EQ (dmxGlobals.tapTempoCc, -68);
    // A starting tempo other than the expected one, so that 120 can only come from the taps.
    root->hostInfo->tempo = 100.0;
    for (int tap = 0; tap < 3; ++tap)
    {
        send ({ noteOn (10, 60) });
        // Time is moved by hand, which makes the result exact: taps 500 ms apart give 60000 / 500
        // = 120 beats per minute.
        clock.ms += 500;
    }
    EXPECT_DOUBLE_EQ (root->hostInfo->tempo, 120.0);
}

TEST_F (RemoteLearn, AControllerOnMasterGoesToTheParameterThePresetAndTheFile)
{
    std::unique_ptr<CmPreset> loaded (root->getCurrentPreset());
    // With a current preset set, learning has to update its record as well as the live parameter.
    root->currentPreset = loaded.get();
    auto& master = param ("Grand Master");
    // The parameter starts with an NRPN so that the test can see learning a plain controller reset
    // it to -1.
    master.setMidiNRPN (1, 300);
    ASSERT_NE (loaded->findParam ("Grand Master"), nullptr);

    select ({ "Master" });
    send ({ cc (1, 7) });
    EXPECT_EQ ((int) master.midiChannel, 1);
    EXPECT_EQ ((int) master.midiController, 7);
    EXPECT_EQ ((int) master.nrpn, -1);
    const auto* record = loaded->findParam ("Grand Master");
    EXPECT_EQ ((int) record->midiChannel, 1);
    EXPECT_EQ ((int) record->midiController, 7);
    EXPECT_EQ ((int) record->nrpn, -1);
    EXPECT_EQ (thing ("Master").assignmentText(), "CC 7 (ch1)");

    // Learning changes the parameter and the preset at once but only marks the panel dirty; the
    // configuration file follows in savePass().
    EXPECT_TRUE (panel->isDirty());
    panel->savePass();
    const auto stored = storedAssignment ("Grand Master");
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ (stored->channel, 1);
    EXPECT_EQ (stored->controller, 7);
    EXPECT_EQ (stored->nrpn, -1);
}

TEST_F (RemoteLearn, OnlyNotesOnAndControllersLearnAndTheLastOfABlockStays)
{
    select ({ "Tap Tempo", "Audio" });
    // None of these may reach a selected row. The first three are complete channel messages of the
    // wrong kind, the others are system data or fragments that must not be read as a note or
    // controller.
    const std::vector<Bytes> ignored { { 0x89, 60, 100 },      // note-off
                                       noteOn (10, 61, 0),     // note-on at velocity 0
                                       { 0xC0, 5 },            // program change
                                       { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 }, // SysEx
                                       { 0x90, 60 },           // cut short
                                       { 0x40, 0x40, 0x40 } }; // running-status data bytes
    send (ignored);
    // Checks that the key is absent, not that it holds -1, so even writing a default value would
    // fail.
    EXPECT_FALSE (settings().containsKey ("tapTempoCh"));
    EXPECT_FALSE (panel->isDirty());

    // All three arrive before the panel's pass, and both selected rows take the same last one,
    // controller 3 on channel 3.
    send ({ cc (1, 1), cc (2, 2), cc (3, 3) });
    for (auto* prefix : { "tapTempo", "audioLevel" })
    {
        EXPECT_EQ (settings().getIntValue (juce::String (prefix) + "Ch"), 3) << prefix;
        EXPECT_EQ (settings().getIntValue (juce::String (prefix) + "Cc"), 3) << prefix;
    }

    // Channel 16, and note 127, which stores the same -1 as "unassigned".
    select ({ "Fade Time" });
    // 127 - 128 = -1, so the channel is stored as 16 while the row still reads as unassigned.
    send ({ noteOn (16, 127) });
    EXPECT_EQ (settings().getIntValue ("midiFadeCh"), 16);
    EXPECT_EQ (settings().getIntValue ("midiFadeCc"), -1);
    EXPECT_EQ (thing ("Fade Time").assignmentText(), "");
}

TEST_F (RemoteLearn, AssignedControllersRestWhileThePanelIsOpen)
{
    panel.reset();
    auto& master = param ("Grand Master");
    master.setMidiCC (1, 7);
    // Half way up, so that a controller value of 127 would visibly move it.
    master.setVal (0.5f, obsValueChanged);

    openPanel();
    // The engine ignores the assignment while the panel is open, even with no row selected.
    // Otherwise moving a controller to teach it would also change the show.
    send ({ cc (1, 7, 127) });
    EXPECT_FLOAT_EQ (master.value, 0.5f);

    panel.reset();
    // The same message acts once the panel is gone: 127 is the top of the controller range and
    // lands on the parameter's maximum.
    send ({ cc (1, 7, 127) });
    EXPECT_FLOAT_EQ (master.value, master.max);
}

TEST_F (RemoteLearn, KeysAreLearnedByTheRowsThatTakeThem)
{
    const juce::KeyPress f5 (juce::KeyPress::F5Key);
    select ({ "Speed" });
    // The key counts as handled although this row cannot learn one, so the return value alone does
    // not show that something was learned.
    EXPECT_TRUE (panel->keyPressed (f5, panel.get()));
    EXPECT_EQ (thing ("Speed").assignmentText(), "");

    select ({ "Perform : Next Bank" });
    panel->keyPressed (f5, panel.get());
    EXPECT_EQ (settings().getValue ("nextBankKey"), "F5");
    EXPECT_EQ (thing ("Perform : Next Bank").assignmentText(), "Key F5");
    // A key and a controller live side by side in one row; learning the second leaves the first in
    // place.
    send ({ cc (1, 7) });
    EXPECT_EQ (thing ("Perform : Next Bank").assignmentText(), "Key F5 | CC 7 (ch1)");

    // Escape is left to the dialog, which closes on it.
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), panel.get()));

    // Closing hands the key to the main view at once.
    openEditor();
    panel.reset();
    EXPECT_EQ (dmxGlobals.nextBankKey, "F5");
    // Stands in for the keyboard state: the view asks about its learned keys and only F5 is
    // reported as held.
    const auto isDown = [] (const juce::KeyPress& k) { return k == juce::KeyPress (juce::KeyPress::F5Key); };
    EXPECT_TRUE (view().learnedKeyStateChanged (isDown));
}

TEST_F (RemoteLearn, ClearAsksAndForgetsTheSelectedAssignments)
{
    // Nothing is selected yet, so the button only shows a hint and asks no question.
    panel->buttonClicked (panel->clearButton.get());
    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_EQ (dialogs.shown[0].text, "Select something in the list first.");

    settings().setValue ("tapTempoCh", 3);
    settings().setValue ("tapTempoCc", 9);
    settings().setValue ("tapTempoKey", "F7");
    std::unique_ptr<CmPreset> loaded (root->getCurrentPreset());
    root->currentPreset = loaded.get();
    auto& master = param ("Grand Master");
    master.setMidiCC (1, 7);
    // Controller and NRPN are both set, because clearing has to remove both kinds of assignment.
    master.setMidiNRPN (1, 300);
    // The preset was captured before the parameter got its controller, so its record needs one of
    // its own to be cleared.
    loaded->setParamMidiCC ("Grand Master", 1, 7);

    select ({ "Tap Tempo", "Master" });
    // The queued answer refuses the question, and both the settings and the parameter must stay as
    // they were. The second click finds the queue empty and the clearing goes ahead.
    dialogs.answers = { false };
    panel->buttonClicked (panel->clearButton.get());
    EXPECT_EQ (dialogs.shown.back().text, "Really clear assignments for the selected controls?");
    EXPECT_EQ (settings().getIntValue ("tapTempoCc"), 9);
    EXPECT_EQ ((int) master.midiController, 7);

    panel->buttonClicked (panel->clearButton.get());
    // Channel and controller are overwritten with -1, while the key entry is removed from the
    // settings altogether.
    EXPECT_EQ (settings().getIntValue ("tapTempoCh"), -1);
    EXPECT_EQ (settings().getIntValue ("tapTempoCc"), -1);
    EXPECT_FALSE (settings().containsKey ("tapTempoKey"));
    EXPECT_EQ ((int) master.midiChannel, -1);
    EXPECT_EQ ((int) master.midiController, -1);
    EXPECT_EQ ((int) master.nrpn, -1);
    // Clearing the fields is not enough: the parameter must also have left the root's lists of
    // controller and NRPN parameters.
    const auto listed = [&] (const std::vector<ADspParam*>& list) { return std::find (list.begin(), list.end(), &master) != list.end(); };
    EXPECT_FALSE (listed (root->ccParams.walked()));
    EXPECT_FALSE (listed (root->nrpnParams.walked()));
    EXPECT_EQ ((int) loaded->findParam ("Grand Master")->midiController, -1);
    EXPECT_EQ ((int) loaded->findParam ("Grand Master")->nrpn, -1);
    EXPECT_TRUE (panel->isDirty());
}

TEST_F (RemoteLearn, SavesAtMostOncePerPassAndOnClosing)
{
    // A controller moved for two seconds: one save per 250 ms pass that follows a change.
    select ({ "Master" });
    int saves = 0;
    for (int ms = 20; ms <= 2000; ms += MidiLearnPanel::kApplyMs)
    {
        // The controller number changes on every pass, from 1 to 100, because learning records the
        // number and not the value. Each pass therefore makes the panel dirty again.
        send ({ cc (1, ms / MidiLearnPanel::kApplyMs % 120) });
        // Picks the first 20 ms pass at or after each multiple of 250 ms: 260, 500, 760, 1000,
        // 1260, 1500, 1760 and 2000, which makes eight.
        if (ms % MidiLearnPanel::kSaveMs < MidiLearnPanel::kApplyMs)
        {
            const auto before = theDU->configFile().loadFileAsString();
            // Counted before savePass(), which clears the flag.
            saves += panel->isDirty() ? 1 : 0;
            panel->savePass();
            EXPECT_FALSE (panel->isDirty());
            EXPECT_NE (theDU->configFile().loadFileAsString(), before);
        }
    }
    EXPECT_EQ (saves, 8);

    // A quiet pass writes nothing; a controller learned just before closing is written on closing.
    panel->savePass();
    // 121 was not used in the loop, so finding it in the file proves that closing wrote it.
    send ({ cc (1, 121) });
    panel.reset();
    ASSERT_TRUE (storedAssignment ("Grand Master").has_value());
    EXPECT_EQ (storedAssignment ("Grand Master")->controller, 121);
}

TEST_F (RemoteLearn, RowsCoverEveryChannelOfTheUniverses)
{
    const auto& things = panel->list->things;
    // Rows 0 to 10 are the named controls, and DMX channel n follows at row 10 + n: channel 1 is
    // row 11 and channel 512 is row 522.
    ASSERT_EQ (things.size(), 11u + 512u);
    EXPECT_EQ (things[0].name, "Master");
    EXPECT_EQ (things[10].name, "Perform : Autoplay");
    EXPECT_EQ (things[11].param, theDU->channels[0]);
    EXPECT_EQ (things[522].name, "512");

    // A patched channel names its fixture and function.
    auto* ch5 = theDU->channels[4];
    // The open panel's row picks up the new names, so the label is built from the channel when
    // asked for and not stored with the row.
    ch5->setFixtureName ("Spot");
    ch5->functionName = "Red";
    EXPECT_EQ (things[15].labelText(), "5 (Spot Red)");

    // Two universes, and a root without the bank parameters: those rows learn into the settings.
    panel.reset();
    // The second universe replaces the dmxu global, so the processor's own pointer is kept to be
    // put back at the end.
    auto* const processorsUniverse = dmxu;
    UniverseRig rig (2);
    rig.root.modules.push_back (rig.universe.get());
    openPanel (&rig.root);
    const auto& rows = panel->list->things;
    EXPECT_EQ (rows.size(), 11u + 1024u);
    // Row 11 + 512 + 4 = 527 is the fifth channel of the second universe, shown as
    // universe:channel.
    EXPECT_EQ (rows[11 + 512 + 4].name, "2:5");
    EXPECT_EQ (rows[11 + 512 + 4].param, rig.universe->channels[512 + 4]);
    EXPECT_EQ (thing ("Perform : Previous Bank").param, nullptr);
    select ({ "Perform : Previous Bank", "Master" });
    send ({ cc (4, 20) });
    EXPECT_EQ (settings().getIntValue ("prevBankCh"), 4);
    EXPECT_EQ (settings().getIntValue ("prevBankCc"), 20);
    EXPECT_FALSE (settings().containsKey ("Ch")) << "a row with no parameter and no prefix learns nothing";
    // Order matters: the panel's rows point at the rig's channels, so it closes before the
    // universe is destroyed, and the root's module list is emptied so that it holds no dead
    // pointer.
    panel.reset();
    rig.root.modules.clear();
    rig.universe.reset();
    dmxu = processorsUniverse;
}

TEST_F (RemoteLearn, LayoutAndTheDialog)
{
    EXPECT_EQ (panel->getWidth(), 650);
    EXPECT_EQ (panel->getHeight(), 500);
    EXPECT_EQ (panel->list->getBounds(), juce::Rectangle<int> (10, 80, 540, 410));
    EXPECT_EQ (panel->clearButton->getBounds(), juce::Rectangle<int> (560, 88, 80, 48));

    // Selected rows are drawn in the text colour, the others in the main colour.
    select ({ "Tap Tempo" });
    const auto image = gui_test::snapshot (*panel);
    // x is the middle of the list, which starts at 10 and is 540 wide; the y values below are the
    // middles of row 5, which is selected, and row 4, which is not.
    const int rowHeight = panel->list->getRowHeight(), x = 10 + 270;
    EXPECT_EQ (image.getPixelAt (x, 80 + 5 * rowHeight + rowHeight / 2), textColour);
    EXPECT_EQ (image.getPixelAt (x, 80 + 4 * rowHeight + rowHeight / 2), mainColour);
    // This point lies right of the list, which ends at 550, and below the button, which ends at
    // 136, so it shows the bare background.
    EXPECT_EQ (image.getPixelAt (600, 300), lighterColour);
    panel.reset();

    // The strip's button opens the dialog; closing the editor closes it and ends the learning.
    openEditor();
    strip().remoteButton->triggerClick();
    // triggerClick() only posts the click, so the dialog exists once the message loop has run.
    ASSERT_TRUE (deliverPostedMessages());
    auto* window = dynamic_cast<FakeDialogs::Window*> (strip().remoteDialog.getComponent());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Remote Control");
    auto* content = dynamic_cast<MidiLearnPanel*> (window->content.get());
    ASSERT_NE (content, nullptr);
    // select() works on the fixture's own panel, which is closed here, so the dialog's list is
    // addressed directly. selectRow() with its defaults drops any other selection.
    content->list->selectRow (5);   // "Tap Tempo"
    // The fixture's panel is null, so send() runs no learning pass. The wait below succeeds only
    // if the dialog's own timer does it.
    send ({ cc (2, 30) });
    EXPECT_TRUE (waitFor ([this] { return settings().getIntValue ("tapTempoCc") == 30; })) << "the dialog's own pass learned it";

    // A SafePointer turns null when its component is deleted, so it can show that closing the
    // editor destroyed the window.
    juce::Component::SafePointer<juce::Component> open (window);
    closeEditor();
    EXPECT_EQ (open.getComponent(), nullptr);
    EXPECT_EQ (dmxGlobals.tapTempoCc, 30);
}

// The shipped algorithm gives channels 4, 5, 9 and 17 controllers on channel 0, which no MIDI
// message carries: the parameters and presets keep them, the rows show what MIDI can reach.
TEST_F (RemoteLearn, RowsShowOnlyAssignmentsThatMidiCanMeet)
{
    std::unique_ptr<CmPreset> snapshot (root->getCurrentPreset());
    for (const char* name : { "4", "5", "9", "17" })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (param (name).midiChannel, 0);
        EXPECT_NE (param (name).midiController, -1);
        EXPECT_EQ (thing (name).assignmentText(), "");
        for (const auto& e : snapshot->presetParams)
            if (e.name == name)
                EXPECT_EQ (e.midiController, param (name).midiController) << "presets keep what the parameter holds";
    }
    // Nothing reaches them: channel 4's note 52 and channel 5's controller 108 on every channel.
    panel.reset();
    for (int channel = 1; channel <= 16; ++channel)
        send ({ noteOn (channel, 52), cc (channel, 108, 127) });
    EXPECT_EQ (param ("4").getUnmodulatedVal(), 0.0f);
    EXPECT_EQ (param ("5").getUnmodulatedVal(), 0.0f);
    // Only the channel differs from the silent case above: the parameter now listens on channel 1,
    // and value 127 takes it to 1.
    param ("9").setMidiCC (1, 108);
    send ({ cc (1, 108, 127) });
    EXPECT_EQ (param ("9").getUnmodulatedVal(), 1.0f) << "the same controller on a channel reaches it";
    openPanel();

    struct Case
    {
        int channel, controller;
        const char* shown;
    };
    // Channels 0 and 17 cannot occur in a message and controller -1 means none, so those show
    // nothing. Controller 0 is a real one, and channel -1 matches every channel.
    for (const auto& c : { Case { 10, -68, "Note 60 (ch10)" }, Case { 1, 7, "CC 7 (ch1)" }, Case { 16, 0, "CC 0 (ch16)" },
                           Case { 0, 7, "" }, Case { 17, -68, "" }, Case { 3, -1, "" }, Case { -1, 7, "CC 7 (any ch)" } })
    {
        param ("Grand Master").setMidiCC ((int8_t) c.channel, (int8_t) c.controller);
        EXPECT_EQ (thing ("Master").assignmentText(), c.shown) << c.channel << " " << c.controller;
    }
    // Settings rows read as the engine reads them.
    for (const auto& c : { Case { 10, -68, "Note 60 (ch10)" }, Case { 0, 7, "" }, Case { 17, 5, "" }, Case { 1, 999, "" } })
    {
        settings().setValue ("midiFadeCh", c.channel);
        settings().setValue ("midiFadeCc", c.controller);
        EXPECT_EQ (thing ("Fade Time").assignmentText(), c.shown) << c.channel << " " << c.controller;
    }
}

TEST_F (RemoteLearn, DamagedSettingsNeverFire)
{
    panel.reset();
    settings().setValue ("nextBankKey", "@@@");
    settings().setValue ("tapTempoCh", 1);
    settings().setValue ("tapTempoCc", 999);
    settings().setValue ("midiFadeCh", 17);
    settings().setValue ("midiFadeCc", 5);
    openEditor();
    // Opening and closing the panel passes the settings on to the engine, and the out-of-range
    // pairs must arrive there as -1.
    openPanel();
    panel.reset();
    EXPECT_EQ (dmxGlobals.tapTempoCc, -1);
    EXPECT_EQ (dmxGlobals.midiFadeCh, -1);
    // Reports every key as held, so the view would fire if the unreadable key text matched any key
    // at all.
    const auto everyKeyDown = [] (const juce::KeyPress&) { return true; };
    EXPECT_FALSE (view().learnedKeyStateChanged (everyKeyDown));
}

TEST_F (RemoteLearn, AFloodOfEventsIsBoundedAndTheLastIsLearned)
{
    select ({ "Audio" });
    // MidiBuffer::addEvent searches from the start, so the flood is 100 copies of 1000 events at
    // position 0 joined as they lie in memory.
    juce::MidiBuffer thousand, flood;
    for (int i = 0; i < 1000; ++i)
    {
        const auto m = cc (1 + i % 16, i % 128);
        thousand.addEvent (m.data(), 3, 0);
    }
    // Joining the raw bytes is valid because each event carries its own position and all of them
    // are 0, so the buffer stays in time order.
    for (int i = 0; i < 100; ++i)
        flood.data.addArray (thousand.data);
    ASSERT_EQ (flood.getNumEvents(), 100000);
    const auto last = noteOn (16, 5);
    flood.addEvent (last.data(), 3, kBlock - 1);
    // Two such blocks pass before the panel looks once, and the note at sample 63 is the last
    // event of both.
    for (int b = 0; b < 2; ++b)
    {
        auto copy = flood;
        block (copy);
    }
    panel->applyLearned();
    EXPECT_EQ (settings().getIntValue ("audioLevelCh"), 16);
    EXPECT_EQ (settings().getIntValue ("audioLevelCc"), 5 - 128);

    // More blocks than the queue holds before the panel's next pass: the newest still arrives.
    juce::MidiBuffer midi;
    // No pass runs in between. The last block is b = 299, which gives channel 1 + 299 % 16 = 12
    // and controller 299 % 100 = 99.
    for (int b = 0; b < 300; ++b)
    {
        const auto m = cc (1 + b % 16, b % 100);
        midi.clear();
        midi.addEvent (m.data(), 3, 0);
        block (midi);
    }
    panel->applyLearned();
    EXPECT_EQ (settings().getIntValue ("audioLevelCh"), 1 + 299 % 16);
    EXPECT_EQ (settings().getIntValue ("audioLevelCc"), 299 % 100);
}

// The monitor runs on the audio thread: it allocates nothing, and a thread sending controllers
// through it races with the message thread changing the selection and saving (run under TSan).
TEST_F (RemoteLearn, TheMonitorAllocatesNothingAndRunsBesideTheMessageThread)
{
    juce::MidiBuffer midi;
    const auto m = cc (1, 7);
    midi.addEvent (m.data(), 3, 0);
    juce::AudioBuffer<float> audio (2, kBlock);
    {
        auto copy = midi;
        processor->processBlock (audio, copy);   // the stage's lists have grown once
    }
    {
        // The copy allocates, so it is made before the counter starts.
        auto copy = midi;
        const allocation::Counter counter;
        processor->processBlock (audio, copy);
        EXPECT_EQ (counter.allocations(), 0);
    }

    std::atomic<bool> stop { false };
    // The thread has its own audio and MIDI buffers, so what it shares with the message thread is
    // the processor and the stop flag.
    std::thread audioThread ([&] {
        juce::AudioBuffer<float> buffer (2, kBlock);
        for (int i = 0; ! stop; ++i)
        {
            juce::MidiBuffer events;
            const auto e = cc (1 + i % 16, i % 128);
            events.addEvent (e.data(), 3, 0);
            processor->processBlock (buffer, events);
        }
    });
    for (int i = 0; i < 200; ++i)
    {
        select ({ i % 2 == 0 ? "Master" : "Tap Tempo" });
        panel->applyLearned();
        if (i % 10 == 0)
            panel->savePass();
    }
    // The thread loops until it sees the flag, so join() would never return if this came after it.
    stop = true;
    audioThread.join();
    // Which controller was learned last depends on timing, so the test asks only that Master got
    // one.
    EXPECT_NE ((int) param ("Grand Master").midiController, -1);
}
} // namespace
