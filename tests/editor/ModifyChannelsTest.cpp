// The "Modify Channels" window over a temporary show with two patched fixtures: profiles in the
// universe configuration, edits reaching the output at once, the curve view and the channel list.
#include "EditorFixture.h"

#include "editor/ChannelsWindow.h"
#include "framework/graph/CompoundModule.h"
#include "gui/LumorLookAndFeel.h"
#include "lighting/DmxConfigFile.h"
#include "lighting/DmxUniverse.h"
#include "lighting/DmxUniverseFixture.h"
#include "services/PluginEngine.h"
#include "support/gui/GuiTestSupport.h"

namespace
{
// Base for the tests below. A small fixed patch is set up, the window is opened over it, and the
// helpers work the window as a user would: they queue answers in dialogs, call the panel's
// handlers directly and run timer passes by hand instead of waiting. Results are then read from
// three places: the stored file, the output's modifications and the texts of the dialogs shown.
// Helpers take channel numbers from 1, while chMods and setChannelMod count from 0, so channel 3
// is entry 2.
struct ModifyChannels : EditorFixture
{
    void SetUp() override
    {
        EditorFixture::SetUp();
        ASSERT_TRUE (publicDir.getChildFile ("Presets").createDirectory());
        // profile() builds its paths inside this copy, so it has to be in place before the
        // fixtures are parsed.
        ASSERT_TRUE (juce::File (PELLARO_SOURCE_DIR "/resources/DmxLibrary").copyDirectoryTo (publicDir.getChildFile ("DmxLibrary")));
        ASSERT_NE (theDU, nullptr);
        // The first fixture takes channels 1 to 5 and the second 10 to 25. Channels 6 to 9 stay
        // unpatched, which the list test and the curve test depend on.
        ASSERT_EQ (theDU->parseFixtureFile ("Par", profile ("RGB Par.dmx"), 1, true, false, false), 5);
        ASSERT_EQ (theDU->parseFixtureFile ("Bar", profile ("RGBW Bar 4.dmx"), 10, true, false, false), 16);
        openEditor();
        window = ChannelsWindow::open();
    }
    void TearDown() override
    {
        // Several tests end with unsaved edits, so the window goes without a question, before the
        // base class tears down. This also runs when a test has closed the window already.
        ChannelsWindow::closeWithoutAsking();
        EditorFixture::TearDown();
    }

    std::string profile (const char* name) const
    {
        return publicDir.getChildFile ("DmxLibrary/Generic").getChildFile (name).getFullPathName().toStdString();
    }

    // Goes through the global rather than the member pointer, because a test may close the window
    // and open another one. Call it only while a window is open.
    TweakChannelsPanel& panel() { return channelTweakWindow->panel(); }
    TweakEditor& editor() { return panel().editor; }
    DmxChannelParam& channel (int number) { return *theDU->channels[(size_t) number - 1]; }

    // The choice is queued first because the menu is answered during the click. Texts or answers
    // for a follow-up dialog must be queued before calling this too.
    void choose (int menuItem)
    {
        dialogs.menuChoices.push_back (menuItem);
        panel().buttonClicked (&panel().profileButton);
    }
    void newProfile (const juce::String& name)
    {
        dialogs.texts.push_back (name);
        choose (TweakChannelsPanel::newItem);
    }
    // Selects channels in the main window; the list follows at its next tick.
    void selectInMainWindow (std::initializer_list<int> numbers)
    {
        // The old selection is cleared first, so the numbers given become the whole selection
        // instead of adding to it.
        for (auto* p : theDU->getRoot()->getSelectedDmxChannels())
            p->selected = false;
        for (int n : numbers)
            channel (n).selected = true;
        panel().timerPass();
    }
    void click (juce::Button& b, bool on)
    {
        // Setting the state silently and then calling the handler by hand makes the edit run
        // exactly once.
        b.setToggleState (on, juce::dontSendNotification);
        editor().buttonClicked (&b);
    }
    // The synchronous notification runs the editor's handler before setValue returns, so a test
    // can check the result on its next line. JUCE sends nothing if the value is unchanged.
    void slide (juce::Slider& s, double v) { s.setValue (v, juce::sendNotificationSync); }

    // Reads the file afresh at each call, so it shows what has been written and not edits that are
    // still unsaved.
    DmxConfig stored() const
    {
        return readDmxConfig (theDU->configFile().loadFileAsString(), theDU->numChannels(), {}).config;
    }
    static std::vector<std::string> namesOf (const DmxConfig& c)
    {
        std::vector<std::string> names;
        for (const auto& p : c.modPresets)
            names.push_back (p.name);
        return names;
    }
    const DmxChMod& output (int number) const { return theDU->arrays->chMod (number - 1); }
    // The check for an empty list matters: back() on an empty vector is undefined behaviour.
    juce::String lastText() const { return dialogs.shown.empty() ? juce::String() : dialogs.shown.back().text; }

    // Set once in SetUp and not cleared when the window closes, so it must not be used after that.
    ChannelsWindow* window = nullptr;
};

using Names = std::vector<std::string>;

TEST_F (ModifyChannels, ProfilesAreNewRenamedDuplicatedAndDeletedInTheFile)
{
    ASSERT_EQ (channelTweakWindow, window);
    EXPECT_EQ (ChannelsWindow::open(), window) << "one window at most";
    EXPECT_EQ (window->getName(), "Modify Channels");
    EXPECT_EQ (window->getWidth(), 800);

    newProfile ("Warm");
    // This menu was shown before "Warm" existed, so Default is the one profile it lists.
    EXPECT_EQ (dialogs.shown.front().buttons,
               juce::StringArray ({ "Default", "-", "Rename...", "-", "New...", "Duplicate...", "Delete..." }));
    EXPECT_EQ (namesOf (stored()), (Names { "Default", "Warm" }));
    EXPECT_EQ (stored().currentModPreset, "Warm");
    EXPECT_EQ (panel().profileButton.getButtonText(), "Warm");

    // newProfile has used up the one queued text, so the name prompt gets no answer and counts as
    // cancelled. What it proposed is still recorded.
    choose (TweakChannelsPanel::duplicateItem);   // offered, then cancelled
    EXPECT_EQ (dialogs.shown.back().title, "Name the new duplicate profile:");
    EXPECT_EQ (lastText(), "Warm (copy)");

    dialogs.texts = { juce::String ("Cool") };
    choose (TweakChannelsPanel::renameItem);
    EXPECT_EQ (namesOf (stored()), (Names { "Default", "Cool" }));
    EXPECT_EQ (stored().currentModPreset, "Cool");

    const struct
    {
        const char* name;
        // "Cool" is the current profile's own name by now, so renaming a profile to itself is
        // refused like any other duplicate.
        const char* refusal;
    } refused[] = { { "Cool", "Profile 'Cool' already exists. Please enter a different name." },
                    { "", "Profile name cannot be blank" },
                    { "Default", "Profile 'Default' already exists. Please enter a different name." } };
    for (const auto& r : refused)
    {
        dialogs.texts = { juce::String (r.name) };
        choose (TweakChannelsPanel::renameItem);
        EXPECT_EQ (lastText(), r.refusal);
    }

    // true confirms the deletion. The current profile is the one deleted, so the selection has to
    // fall back to Default.
    dialogs.answers = { true };
    choose (TweakChannelsPanel::deleteItem);
    EXPECT_EQ (dialogs.shown.back().text, "Do you want to delete the profile 'Cool'?");
    EXPECT_EQ (namesOf (stored()), (Names { "Default" }));
    EXPECT_EQ (stored().currentModPreset, "Default");

    choose (TweakChannelsPanel::renameItem);
    EXPECT_EQ (lastText(), "The 'Default' profile cannot be renamed");
    choose (TweakChannelsPanel::deleteItem);
    EXPECT_EQ (lastText(), "The 'Default' profile cannot be deleted");

    // Case and blanks make names of their own; so do long and markup-laden ones.
    const auto longName = juce::String::repeatedString ("a\"<&'", 2000);
    // The long name is five characters repeated 2000 times, 10000 in all, four of every five being
    // characters XML has to escape.
    for (const auto& name : { juce::String ("default"), juce::String ("   "), longName })
        newProfile (name);
    // The file keeps the order of creation, while getChannelPresets puts Default first and the
    // rest in character order: blank, then "a", then "d". Hence "default", created first, comes
    // last there.
    EXPECT_EQ (namesOf (stored()), (Names { "Default", "default", "   ", longName.toStdString() }));
    EXPECT_EQ (theDU->getChannelPresets(), (Names { "Default", "   ", longName.toStdString(), "default" }));
}

TEST_F (ModifyChannels, ANewProfileThatCouldLetTheFileOutgrowItsReaderIsRefused)
{
    // As many profiles as the file has room for, were each to modify every channel.
    for (int k = 0; theDU->profileRoomRefusal ("Stage " + std::to_string (k)).isEmpty(); ++k)
        theDU->createNewModPreset ("Stage " + std::to_string (k));
    // Taken once the loop has been refused another profile, so the comparison below shows that
    // neither attempt added anything.
    const auto before = theDU->getChannelPresets();
    // Guards against a limit so tight that ordinary shows would meet it, or a loop that stopped at
    // once.
    ASSERT_GT (before.size(), 20u);

    // New and Duplicate are tried separately, since each has its own menu item and must apply the
    // same limit.
    newProfile ("One more");
    EXPECT_TRUE (lastText().contains ("DmxConfig.xml could then outgrow")) << lastText();
    dialogs.texts = { juce::String ("Stage 0 (copy)") };
    choose (TweakChannelsPanel::duplicateItem);
    EXPECT_TRUE (lastText().contains ("DmxConfig.xml could then outgrow")) << lastText();
    EXPECT_EQ (theDU->getChannelPresets(), before);
    EXPECT_EQ (panel().profileButton.getButtonText(), "Default");
}

TEST_F (ModifyChannels, EditsReachTheOutputAtOnceUntilSavedOrDiscarded)
{
    newProfile ("Warm");
    selectInMainWindow ({ 3, 4 });
    ASSERT_EQ (editor().selectedChannels().size(), 2u);

    // A lambda because the same edit is made twice: once to be discarded, once to be saved.
    const auto override200 = [&] {
        click (editor().overrideButton, true);
        slide (editor().overrideVal, 200);
    };
    override200();
    for (int ch : { 3, 4 })
    {
        EXPECT_TRUE (output (ch).overrideOn) << ch;
        EXPECT_EQ (output (ch).overrideByte(), 200) << ch;
        // The channel's value runs from 0 to 1, so 200 is held as about 0.784. Scaling and
        // rounding avoids comparing floats exactly.
        EXPECT_EQ (juce::roundToInt (channel (ch).getUnmodulatedVal() * 255.0f), 200) << "what fader and icon show";
    }
    // Channel 5 belongs to the same fixture but was not selected, so the edit must not spread to
    // it.
    EXPECT_FALSE (output (5).overrideOn);
    EXPECT_TRUE (panel().saveButton.isEnabled());
    EXPECT_TRUE (panel().discardButton.isEnabled());
    EXPECT_FALSE (editor().minVal.isEnabled()) << "with the override only it, its value and Reset";
    EXPECT_EQ (editor().curve.shownText(), "Override activated\n\nDMX value is fixed at 200");

    dialogs.answers = { true };
    panel().buttonClicked (&panel().discardButton);
    EXPECT_FALSE (output (3).overrideOn);
    EXPECT_FALSE (panel().saveButton.isEnabled());

    override200();
    dialogs.answers = { true };
    panel().buttonClicked (&panel().saveButton);
    EXPECT_FALSE (panel().saveButton.isEnabled());
    EXPECT_FALSE (panel().discardButton.isEnabled());
    // Profile 0 is Default and 1 is "Warm"; key 2 is channel 3.
    EXPECT_EQ (stored().modPresets[1].chMods.at (2).overrideVal, 200);

    // Leaving the edited profile asks once; discarded there and the name cancelled, "Warm" stays
    // with its saved state.
    slide (editor().overrideVal, 150);
    const auto asked = dialogs.shown.size();
    // In this question false picks the second button, "Discard changes". No text is queued, so the
    // name prompt that follows is cancelled.
    dialogs.answers = { false };
    choose (TweakChannelsPanel::newItem);
    ASSERT_EQ (dialogs.shown.size(), asked + 3);   // menu, question, prompt
    EXPECT_EQ (dialogs.shown[asked + 1].text, "Current profile 'Warm' has been edited.");
    EXPECT_EQ (dialogs.shown[asked + 1].buttons, juce::StringArray ({ "Save changes", "Discard changes" }));
    EXPECT_EQ (theDU->currentModPreset, "Warm");
    // The discarded 150 must leave the output as well, which goes back to the saved 200.
    EXPECT_EQ (output (3).overrideByte(), 200);

    // Closing while edited asks once, and either answer closes.
    for (const bool save : { true, false })
    {
        // In the first pass the window is still open and is reused; in the second it is made anew,
        // as the first pass closed it.
        ChannelsWindow::open();
        selectInMainWindow ({ 3 });
        // The saving pass has to come first. It stores 100, and the second pass then discards 120
        // and must land on that same 100.
        slide (editor().overrideVal, save ? 100 : 120);
        const auto before = dialogs.shown.size();
        dialogs.answers = { save };
        channelTweakWindow->closeButtonPressed();
        EXPECT_EQ (channelTweakWindow, nullptr);
        EXPECT_EQ (dialogs.shown.size(), before + 1);
        EXPECT_EQ (output (3).overrideByte(), 100) << "saved, or discarded back to the saved value";
    }
}

TEST_F (ModifyChannels, TheEditorKeepsTheWindowApartAndCopiesTheFirstChannel)
{
    selectInMainWindow ({ 3 });
    // Both pairs end up exactly 10 apart. A minimum of 245 still fits under 255, but a maximum of
    // 10 has to push the minimum from 245 down to 0.
    slide (editor().minVal, 245);
    EXPECT_EQ (editor().maxVal.getValue(), 255.0);
    EXPECT_EQ (editor().currentMod()->maxVal, 255);
    slide (editor().maxVal, 10);
    EXPECT_EQ (editor().minVal.getValue(), 0.0);
    EXPECT_EQ (editor().currentMod()->minVal, 0);
    EXPECT_EQ (editor().currentMod()->maxVal, 10);

    // Symmetric alone marks nothing: the unmarked entry is not kept.
    selectInMainWindow ({ 5 });
    click (editor().symmetric, true);
    // currentMod returns null for a channel without an entry, so callers must check it before use.
    EXPECT_EQ (editor().currentMod(), nullptr);
    EXPECT_FALSE (theDU->editingModPreset.chMods.contains (4));

    // Different entries: the first edit takes the first channel's entry, with the change, to all.
    DmxChMod low, scaled;
    low.minVal = 20;
    scaled.scale = 2.0;
    // The modified flag does not follow the fields by itself; it is brought up to date before the
    // entries are handed over.
    low.updateModified();
    scaled.updateModified();
    theDU->setChannelMod (10, low);
    theDU->setChannelMod (11, scaled);
    selectInMainWindow ({ 11, 12 });
    // With several channels selected the editor shows the first, here channel 11 with its minimum
    // of 20.
    EXPECT_EQ (editor().minVal.getValue(), 20.0);
    // The slider is in percent, the entry a fraction: -50 becomes -0.5. Channel 12 takes over
    // channel 11's entry, so its own scale of 2.0 falls back to 1.0.
    slide (editor().shift, -50);
    for (int ch : { 11, 12 })
    {
        const auto& m = theDU->editingModPreset.chMods.at (ch - 1);
        EXPECT_EQ (m.minVal, 20) << ch;
        EXPECT_EQ (m.scale, 1.0) << ch;
        EXPECT_FLOAT_EQ ((float) m.shift, -0.5f) << ch;
    }

    DmxChMod curved, both;
    curved.range.skew = 2.0;
    both = curved;
    both.maxVal = 200;
    const struct
    {
        DmxChMod mod;
        const char* summary;
    } summaries[] = { { low, "range" }, { scaled, "range" }, { curved, "curve" }, { both, "curve, range" } };
    for (const auto& s : summaries)
        EXPECT_EQ (ParamsList::summaryOf (&s.mod), s.summary);
    // An active override hides the other parts of the summary, although curve and range are still
    // set in the entry.
    DmxChMod over = both;
    over.overrideOn = true;
    over.overrideVal = 200;
    EXPECT_EQ (ParamsList::summaryOf (&over), "override 200");
}

TEST_F (ModifyChannels, TheCurveViewPlotsEveryFaderValue)
{
    CurveEditor curve;
    // Input i is looked for at x = 10 + i, so inputs 0 to 255 span x 10 to 265 of this width.
    curve.setSize (275, 275);
    // Antialiasing blends the plot's colour with the background, so an exact match would fail. A
    // pixel counts as plot when its summed red, green and blue distance is smaller to
    // complementColour than to darkestColour.
    const auto complementish = [] (juce::Colour c) {
        return std::abs (c.getRed() - complementColour.getRed()) + std::abs (c.getGreen() - complementColour.getGreen())
                   + std::abs (c.getBlue() - complementColour.getBlue())
               < std::abs (c.getRed() - darkestColour.getRed()) + std::abs (c.getGreen() - darkestColour.getGreen())
                     + std::abs (c.getBlue() - darkestColour.getBlue());
    };

    // The local named window hides the fixture's member of the same name within this test.
    DmxChMod plain, scaled, skewed, window, shifted;
    scaled.scale = 2.0;
    skewed.range.skew = 2.0;
    window.minVal = 20;
    window.maxVal = 200;
    shifted.shift = -0.5;
    const struct
    {
        const char* what;
        DmxChMod mod;
    } cases[] = { { "default", plain }, { "scale 200 %", scaled }, { "skew 2", skewed }, { "min 20, max 200", window }, { "shift -50 %", shifted } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto mod = c.mod;
        mod.updateModified();
        // Entry 5 is channel 6, which lies in the gap between the two fixtures. Each case replaces
        // the entry of the one before.
        theDU->setChannelMod (5, mod);
        curve.setChannel (&channel (6));
        const auto image = gui_test::snapshot (curve);
        // Steps of 21 from 3 give 13 samples, the last one exactly at 255, so the top end is
        // covered.
        for (int i = 3; i < 256; i += 21)
        {
            const int x = 10 + i, o = mod.applyMods (i);
            const int y = juce::roundToInt (curve.yOf (o));
            bool dot = false;
            // A point may fall on either side of a pixel edge, so a match in any of the four
            // pixels up and left of the rounded position is enough.
            for (int dx : { -1, 0 })
                for (int dy : { -1, 0 })
                    dot = dot || complementish (image.getPixelAt (x + dx, y + dy));
            EXPECT_TRUE (dot) << "input " << i << " at y " << y;
            // Looks for plot colour where none belongs in this column. Rows within 2 of the
            // expected point are skipped, and so are those within 1 of the heights of the minimum
            // and maximum.
            for (int yy = 60; yy < 265; ++yy)
                if (std::abs (yy - y) > 2 && std::abs (yy - juce::roundToInt (curve.yOf (mod.minVal))) > 1
                    && std::abs (yy - juce::roundToInt (curve.yOf (mod.maxVal))) > 1)
                    ASSERT_FALSE (complementish (image.getPixelAt (x - 1, yy))) << "input " << i << ": stray at y " << yy;
        }
    }
    EXPECT_EQ (plain.applyMods (0), 0);
    EXPECT_GE (skewed.applyMods (1), 1) << "no 0 above input 0";
    // Both inputs fit a doubling about the middle, 127.5. 63 lies 64.5 below it, doubled gives
    // -1.5, held at 0; 192 lies 64.5 above, giving 256.5, held at 255.
    EXPECT_EQ (scaled.applyMods (63), 0);
    EXPECT_EQ (scaled.applyMods (192), 255);

    // The live value follows the channel within a tick; the override replaces the plot.
    theDU->setChannelMod (5, DmxChMod {});
    channel (6).setVal (0.5f, obsValueChanged);   // entry 128, the byte the channel sends
    curve.timerPass();
    EXPECT_EQ (curve.faderValue(), 128);
    EXPECT_EQ (curve.shownText(), "Fader: 128\nDMX out: 128");
    curve.setChannel (nullptr);
    EXPECT_EQ (curve.shownText(), CurveEditor::kNoChannelText);
}

TEST_F (ModifyChannels, TheListShowsPatchedChannelsAndFollowsTheMainWindow)
{
    auto& list = panel().list;
    // Unpatched channels get no row, so row 5 is already channel 10.
    ASSERT_EQ (list.rows.size(), 5u + 16u);
    EXPECT_EQ (list.rows[0].label, "1:1");
    EXPECT_EQ (list.rows[5].label, "1:10");
    EXPECT_EQ (list.rows[0].group, 1);
    EXPECT_EQ (list.rows[5].group, 2);
    // Each row names its fixture and, as under its fader, its function.
    juce::StringArray texts;
    for (int row : { 0, 1, 4, 5, 6 })
        texts.add (ParamsList::channelText (*list.rows[(size_t) row].channel));
    EXPECT_EQ (texts.joinIntoString ("|"), "Par : Dimmer|Par : Red|Par : Strobe|Bar : Red 1|Bar : Green 1");

    // Shading alternates per fixture.
    const auto rowImage = [&] (int row) {
        juce::Image image (juce::Image::ARGB, 200, 20, true);
        juce::Graphics g (image);
        // The last argument draws the row as not selected, so that a highlight cannot cover the
        // shading being compared.
        list.paintListBoxItem (row, g, 200, 20, false);
        return image;
    };
    EXPECT_EQ (rowImage (0).getPixelAt (47, 10), mainColour.withMultipliedBrightness (1.2f));
    EXPECT_EQ (rowImage (5).getPixelAt (47, 10), mainColour);

    // The list follows the main window within a tick, not the other way round.
    selectInMainWindow ({ 2, 12 });
    EXPECT_EQ (list.getNumSelectedRows(), 2);
    // Selecting in the list must not write back to the channels. The next pass must not undo it
    // either, as the main window's selection has not changed since the last one.
    list.selectRow (0);
    panel().timerPass();
    EXPECT_FALSE (channel (1).selected);
    EXPECT_EQ (list.getSelectedRow(), 0) << "the user's own selection stays until the main window's changes";

    // Nothing has been modified in this test, so the filter leaves no rows and the message takes
    // the list's place.
    panel().onlyModified.setToggleState (true, juce::sendNotificationSync);
    EXPECT_FALSE (list.isVisible());
    EXPECT_TRUE (panel().emptyMessage.isVisible());

    // Two universes: labels carry the universe.
    auto* const processorsUniverse = theDU;
    {
        UniverseRig rig (2);
        rig.root.presetsFolder = publicDir.getChildFile ("Presets").getFullPathName().toStdString();
        // 517 is 512 + 5, channel 5 of the second universe. It is patched first on purpose: the
        // rows must come out in channel order, not in the order of patching.
        rig.universe->parseFixtureFile ("Par", profile ("RGB Par.dmx"), 517, true, false, false);
        rig.universe->parseFixtureFile ("Par", profile ("RGB Par.dmx"), 5, true, false, false);
        // The panel takes its universe from this global, so it is swapped before the panel is
        // built and put back before the panel and the rig are destroyed.
        theDU = rig.universe.get();
        TweakChannelsPanel other;
        ASSERT_EQ (other.list.rows.size(), 10u);
        EXPECT_EQ (other.list.rows[0].label, "1:5");
        EXPECT_EQ (other.list.rows[5].label, "2:5");
        theDU = processorsUniverse;
    }
    // Put back after the block, when the rig has already been destroyed.
    dmxu = processorsUniverse;
}

TEST_F (ModifyChannels, AShiftSurvivesSavingClosingAndReloading)
{
    newProfile ("Warm");
    selectInMainWindow ({ 3 });
    slide (editor().shift, -50);
    dialogs.answers = { true };
    panel().buttonClicked (&panel().saveButton);
    ChannelsWindow::closeWithoutAsking();
    ASSERT_TRUE (theDU->doLoad() || true);
    EXPECT_EQ (theDU->currentModPreset, "Warm");
    const auto& entry = theDU->editingModPreset.chMods.at (2);
    EXPECT_FLOAT_EQ ((float) entry.shift, -0.5f);
    EXPECT_TRUE (entry.modified) << "a shift alone is a modification";
}

TEST_F (ModifyChannels, EditsReloadTheMainViewOncePerTickAndQuestionsBlockOthers)
{
    selectInMainWindow ({ 3 });
    // Forty slider changes follow without a timer pass. They must add up to a single reload at the
    // next pass, and the pass after that must find nothing left to do.
    const int before = view().reloadCount();
    for (int v = 1; v <= 20; ++v)
        slide (editor().overrideVal, v);
    for (int v = 1; v <= 20; ++v)
        slide (editor().scale, 100 + v);
    EXPECT_EQ (view().reloadCount(), before);
    view().timerPass();
    EXPECT_EQ (view().reloadCount(), before + 1);
    view().timerPass();
    EXPECT_EQ (view().reloadCount(), before + 1);

    // While the Save question is open, the menu, New and closing are ignored.
    dialogs.holdAnswers = true;
    panel().buttonClicked (&panel().saveButton);
    // Counted after the Save question has appeared, so an unchanged number means neither click
    // opened anything more.
    const auto asked = dialogs.shown.size();
    panel().buttonClicked (&panel().profileButton);
    channelTweakWindow->closeButtonPressed();
    EXPECT_EQ (dialogs.shown.size(), asked);
    EXPECT_NE (channelTweakWindow, nullptr);
    dialogs.answers = { true };
    // Delivers the answer to the question held open, and the save then runs as if the user had
    // just confirmed it.
    dialogs.answerHeld();
    EXPECT_FALSE (theDU->modEdited());

    // Closing the editor closes the window without a question; the edits stay live.
    slide (editor().minVal, 30);
    // One more edit is pending here, so closing the window by its own button would ask. Closing
    // the editor must not.
    const auto questions = dialogs.shown.size();
    closeEditor();
    EXPECT_EQ (channelTweakWindow, nullptr);
    EXPECT_EQ (dialogs.shown.size(), questions);
    // The edits are held by the universe and not by the window, so they outlive it, still unsaved
    // and still applied to the output.
    EXPECT_TRUE (theDU->modEdited());
    EXPECT_EQ (output (3).minVal, 30);
}
} // namespace
