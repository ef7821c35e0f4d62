// The stage plot over a temporary show: icons for patched fixtures, selection and edit-mode moves
// by synthetic mouse, the commands of the toolbar through fake dialogs, the live colours read back
// from the painted picture, the beam window, and the layout saved to the show's DmxConfig.xml.
#include "EditorFixture.h"

#include "editor/BeamWindow.h"
#include "editor/DevicePanel.h"
#include "editor/NewFixtureChooser.h"
#include "framework/graph/CompoundModule.h"
#include "gui/LumorLookAndFeel.h"
#include "lighting/DmxConfigFile.h"
#include "lighting/DmxUniverse.h"
#include "services/PluginEngine.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/MessageLoop.h"
#include "video/FxRect.h"
#include "video/SpaceFx.h"

#include <cmath>

namespace
{
using gui_test::Mouse;

// Test profiles, written into the show's fixture library.
const std::pair<const char*, const char*> kProfiles[] = {
    { "Six.dmx", "Dimmer\nD,0,255\nRed\nD,0,255\nGreen\nD,0,255\nBlue\nD,0,255\nStrobe\nV,0,255\nMacro\nV,0,255\n" },
    { "Eleven.dmx", "Speed\nV,0,255\nS2\nV,0,255\nS3\nV,0,255\nS4\nV,0,255\nS5\nV,0,255\nS6\nV,0,255\n"
                    "S7\nV,0,255\nS8\nV,0,255\nS9\nV,0,255\nS10\nV,0,255\nS11\nV,0,255\n" },
    { "Rgbaw.dmx", "Red\nD,0,255\nGreen\nD,0,255\nBlue\nD,0,255\nAmber\nD,0,255\nWhite\nD,0,255\n" },
    { "Dimmer.dmx", "Dimmer\nD,0,255\n" },
    { "Wheel.dmx", "Colour\nN,0,84,Dark Blue\nN,85,169,Orange\nN,170,255,Gobo\n" },
    { "Speed.dmx", "Speed\nV,0,255\n" },
    { "Mover.dmx", "Pan\nV,0,255\nTilt\nV,0,255\nDimmer\nD,0,255\n" },
};

// Tests call makePlot before the helpers that use plot, and patch before makePlot when they want
// icons. Icon numbers in select and selected count from 1, while centreOf and the icons vector
// count from 0.
struct StagePlot : EditorFixture
{
    void SetUp() override
    {
        EditorFixture::SetUp();
        ASSERT_TRUE (publicDir.getChildFile ("Presets").createDirectory());
        ASSERT_TRUE (library().createDirectory());
        for (auto [name, text] : kProfiles)
            ASSERT_TRUE (library().getChildFile (name).replaceWithText (text));
        ASSERT_NE (theDU, nullptr);
        // visOn is a global that outlives the test, so its value is kept for TearDown. Tests that
        // check live colours turn it on themselves.
        savedVisOn = visOn;
        visOn = false;
        // An editor closed on its Effects tab leaves the mode on, and the plot's mouse would move
        // the effect shape instead of the heads.
        fxMode = false;
    }
    void TearDown() override
    {
        // Destroying the plot writes a layout that is still unsaved, so this must happen before
        // the base class takes the show down.
        plot.reset();
        visOn = savedVisOn;
        vis3D = true;
        fxMode = false;
        EditorFixture::TearDown();
    }

    juce::File library() const { return publicDir.getChildFile ("DmxLibrary/Test"); }
    std::string profile (const char* name) const { return library().getChildFile (name).getFullPathName().toStdString(); }

    // Patches count fixtures of the profile from channel 1 on and makes the plot (600 x 600).
    void patch (const char* name, int count, int first = 1)
    {
        // The return value moves the next start on by the channels just used: five fixtures of
        // Six.dmx from channel 1 start at 1, 7, 13, 19 and 25. The numbers in the names begin at
        // Fx1 again with each call.
        for (int i = 0, ch = first; i < count; ++i)
            ch += theDU->parseFixtureFile ("Fx" + std::to_string (i + 1), profile (name), ch, true, false, false);
    }
    DevicePanel& makePlot (int w = 600, int h = 600)
    {
        plot = std::make_unique<DevicePanel>();
        plot->setSize (w, h);
        plot->doRefresh();   // the rebuild for the new size, which the timer would do
        // The rebuild has just been done by hand, so the pending request is dropped and does not
        // count as outstanding when a test runs timerPass.
        needDevicePanelRefresh = false;
        return *plot;
    }
    // Places head i (0-based, icon order) and rebuilds.
    void place (std::initializer_list<juce::Point<float>> places)
    {
        int i = 0;
        for (auto p : places)
        {
            // The place is written to the head, not to the icon, because doRefresh makes the icons
            // from the heads. A shorter list leaves the remaining heads alone. Fetch icons from
            // the plot again after this call.
            plot->icons[(size_t) i]->head->xpos = p.x;
            plot->icons[(size_t) i]->head->ypos = p.y;
            ++i;
        }
        plot->doRefresh();
    }
    juce::Point<int> centreOf (int i) const
    {
        auto& icon = *plot->icons[(size_t) i];
        // The factor 600 matches makePlot's default size, so another plot size would give wrong
        // pixels here. An icon at x = 0.1 with side 30 has its centre at 60 + 15 = 75.
        return { (int) (icon.x * 600) + icon.side() / 2, (int) (icon.y * 600) + icon.side() / 2 };
    }
    // The numbers come out in icon order, whatever order the icons were selected in, so expected
    // lists are written ascending.
    std::vector<int> selected() const
    {
        std::vector<int> s;
        for (size_t i = 0; i < plot->icons.size(); ++i)
            if (plot->icons[i]->isSelected())
                s.push_back ((int) i + 1);
        return s;
    }
    void select (std::initializer_list<int> oneBased)
    {
        plot->deselectAll();
        // Passing the plot's own selectedIcons keeps that list in step with the icon's flag; the
        // toolbar commands need both to agree.
        for (int i : oneBased)
            plot->icons[(size_t) i - 1]->select (true, plot->selectedIcons);
    }
    void toggle (juce::Button& b, bool on)
    {
        // The state is set silently and the handler called by hand, so it runs exactly once and
        // before toggle returns.
        b.setToggleState (on, juce::dontSendNotification);
        plot->buttonClicked (&b);
    }
    DmxConfig stored() const
    {
        // This parses the file on disk afresh, so a test sees what was really saved and not what
        // the universe holds in memory.
        return readDmxConfig (theDU->configFile().loadFileAsString(), theDU->numChannels(), {}).config;
    }
    // With no dialog shown this gives an empty text, so a comparison fails in the ordinary way
    // instead of reading from an empty list.
    juce::String lastText() const { return dialogs.shown.empty() ? juce::String() : dialogs.shown.back().text; }

    std::unique_ptr<DevicePanel> plot;
    bool savedVisOn = false;
};

using Sel = std::vector<int>;

TEST_F (StagePlot, ClicksShiftControlAndRubberBandsSelectHeads)
{
    patch ("Six.dmx", 5);
    makePlot();
    ASSERT_EQ (plot->icons.size(), 5u);
    // At 600 pixels the icons start at x = 60, 150, 240, 330 and 420, all at y = 300. Each is 30
    // wide, which leaves 60 pixels of empty plot between neighbours for the bands and clicks
    // below.
    place ({ { 0.1f, 0.5f }, { 0.25f, 0.5f }, { 0.4f, 0.5f }, { 0.55f, 0.5f }, { 0.7f, 0.5f } });
    Mouse m (*plot);
    const auto click = [&] (int oneBased, juce::ModifierKeys keys = {}) {
        const auto c = centreOf (oneBased - 1);
        m.click (c.x, c.y, keys);
    };
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier), control (juce::ModifierKeys::ctrlModifier);

    click (1);
    EXPECT_EQ (selected(), (Sel { 1 }));
    click (3, shift);
    EXPECT_EQ (selected(), (Sel { 1, 2, 3 }));
    click (2, control);
    EXPECT_EQ (selected(), (Sel { 1, 3 }));
    // Taking icon 2 out with Control did not make it the anchor: a range from 2 to 3 would have
    // brought it back into the selection.
    click (3, shift);
    EXPECT_EQ (selected(), (Sel { 1, 3 })) << "Shift on the anchor changes nothing";
    click (1);
    EXPECT_EQ (selected(), (Sel { 1, 3 })) << "a click on a selected icon keeps the group";

    // A band from above icon 4 to below icon 5 replaces the selection; with Control it adds.
    m.press (320, 200);
    // The band covers x from 320 to 500 and y from 200 to 400. Icon 3 ends at 270, so only icons 4
    // and 5 lie within.
    m.drag (500, 400);
    m.release (500, 400);
    EXPECT_EQ (selected(), (Sel { 4, 5 }));
    m.press (40, 200, control);
    // Icon 1 spans 60 to 90 and this band ends at 80, so touching part of an icon is enough to
    // select it.
    m.drag (80, 400, control);
    m.release (80, 400, control);
    EXPECT_EQ (selected(), (Sel { 1, 4, 5 }));

    // A fixture-label click on a fader selects a head: the plot shows its frame at once.
    plot->icons[1]->head->selected = true;
    // The test plays the fader's part: it sets the flag on the head behind the plot's back and
    // then calls the listener, which must be this plot for the frame to appear.
    ASSERT_EQ (DmxChannelController::fixtureListener, plot.get());
    DmxChannelController::fixtureListener->fixtureSelectionChanged();
    // Icon 2 starts at (150, 300), so this pixel lies on the top edge of its frame.
    EXPECT_EQ (gui_test::paintOnce (*plot).getPixelAt (151, 300), juce::Colour (juce::Colours::white));

    // A click on the empty plot clears everything, the channel faders' selection too.
    theDU->channels[100]->selected = true;
    // All icons begin at y = 300, so y = 100 is certain to be empty plot.
    m.click (300, 100);
    EXPECT_EQ (selected(), Sel {});
    EXPECT_FALSE (theDU->channels[100]->selected);
}

TEST_F (StagePlot, EditModeDragsRotateAndSaveAtTheFiftyFirstTick)
{
    patch ("Six.dmx", 3);
    makePlot();
    // The first two icons have their centres at (135, 300) and (435, 300). Their common box is
    // centred on (285, 300), the pivot used for the rotation below.
    place ({ { 0.2f, 0.475f }, { 0.7f, 0.475f }, { 0.1f, 0.1f } });
    toggle (plot->editButton, true);
    EXPECT_TRUE (plot->newFixtureButton.isVisible());
    select ({ 1, 2 });
    Mouse m (*plot);

    // Under 3 pixels nothing moves, but the release writes every head (even one changed behind the icon).
    plot->icons[2]->head->xpos = 0.9f;
    const auto c = centreOf (0);
    m.press (c.x, c.y);
    m.drag (c.x + 2, c.y);
    m.release (c.x + 2, c.y);
    EXPECT_FLOAT_EQ (plot->icons[0]->x, 0.2f);
    // The head was set to 0.9 while its icon stayed at 0.1. The release copies every icon's place
    // to its head, so the icon's value wins even though head 3 is not selected.
    EXPECT_FLOAT_EQ (plot->icons[2]->head->xpos, 0.1f);
    EXPECT_TRUE (plot->hasUnsavedLayout());
    EXPECT_TRUE (plot->toolbar.isVisible());

    // The rotate handle sits at the frame's bottom-left corner once painted: a quarter turn about
    // the centre of the selection's box.
    gui_test::paintOnce (*plot);
    const auto handle = plot->rotateHandleArea().getCentre().toInt();
    ASSERT_EQ (handle, juce::Point<int> (95, 340));
    const juce::Point<int> centre (285, 300);
    // A quarter turn maps an offset (dx, dy) to (-dy, dx). The handle's offset from the pivot is
    // (-190, 40), so the mouse goes to the offset (-40, -190), which is the point (245, 110).
    const auto turned = centre + juce::Point<int> (centre.y - handle.y, handle.x - centre.x);
    m.press (handle.x, handle.y);
    m.drag (turned.x, turned.y);
    m.release (turned.x, turned.y);
    // The first icon's centre goes from 150 pixels left of the pivot to 150 above it, at (285,
    // 150). Less half a side, that is (270, 135), or 0.45 and 0.225 of the plot.
    EXPECT_NEAR (plot->icons[0]->x, 0.45f, 1e-3f);
    EXPECT_NEAR (plot->icons[0]->y, 0.225f, 1e-3f);
    EXPECT_NEAR (plot->icons[1]->x, 0.45f, 1e-3f);
    EXPECT_NEAR (plot->icons[1]->y, 0.725f, 1e-3f);
    EXPECT_NEAR (plot->icons[1]->head->ypos, 0.725f, 1e-3f);

    // By about one degree (less than a step) nothing turns.
    gui_test::paintOnce (*plot);
    // The earlier turn moved the selection's box and the handle with it, so the plot is painted
    // again before the handle's place is read.
    const auto h2 = plot->rotateHandleArea().getCentre();
    const auto cc = juce::Point<float> (plot->selectionBounds().centre().x * 600, plot->selectionBounds().centre().y * 600);
    // The extra 0.02 radians are about 1.15 degrees. Keeping the handle's own distance as the
    // radius makes the drag a pure turn, apart from rounding to whole pixels.
    const float a = std::atan2 (h2.y - cc.y, h2.x - cc.x) + 0.02f, r = h2.getDistanceFrom (cc);
    m.press ((int) h2.x, (int) h2.y);
    m.drag ((int) std::lround (cc.x + r * std::cos (a)), (int) std::lround (cc.y + r * std::sin (a)));
    EXPECT_NEAR (plot->icons[0]->x, 0.45f, 1e-3f);
    EXPECT_NEAR (plot->icons[0]->y, 0.225f, 1e-3f);
    // The release point is far from the handle on purpose: turning follows the drags alone, and
    // the checks after the next drag still count from 0.45.
    m.release (0, 0);

    // A drag moves every selected head by the same fraction.
    const auto c2 = centreOf (1);
    m.press (c2.x, c2.y);
    // On 600 pixels this is +0.1 across and -0.05 down, applied to both selected heads: x goes
    // from 0.45 to 0.55 for the first and y from 0.725 to 0.675 for the second.
    m.drag (c2.x + 60, c2.y - 30);
    m.release (c2.x + 60, c2.y - 30);
    EXPECT_NEAR (plot->icons[0]->x, 0.55f, 1e-3f);
    EXPECT_NEAR (plot->icons[1]->y, 0.675f, 1e-3f);
    EXPECT_FLOAT_EQ (plot->icons[2]->x, 0.1f);

    // Saved by the 51st tick, not before.
    const auto before = theDU->configFile().loadFileAsString();
    // No timerPass has run since the plot was made, so the count starts here. These passes must
    // leave the file as it was, and the single pass after the loop writes it.
    for (int tick = 1; tick <= DevicePanel::kSaveTicks; ++tick)
        plot->timerPass();
    EXPECT_TRUE (theDU->configFile().loadFileAsString() == before);
    plot->timerPass();
    EXPECT_FALSE (plot->hasUnsavedLayout());
    const auto config = stored();
    ASSERT_EQ (config.fixtures.size(), 3u);
    EXPECT_NEAR (config.fixtures[0].heads[0].xpos, 0.55f, 1e-3f);
    EXPECT_NEAR (config.fixtures[1].heads[0].ypos, 0.675f, 1e-3f);

    // Closing the plot saves what is still unsaved.
    place ({ { 0.3f, 0.3f } });
    // The place helper writes to the heads directly and marks nothing, so the change has to be
    // announced by hand for the closing plot to save it.
    plot->markLayoutChanged();
    plot.reset();
    EXPECT_NEAR (stored().fixtures[0].heads[0].xpos, 0.3f, 1e-3f);
}

TEST_F (StagePlot, AFailedSaveKeepsTheLayoutMarkedAndSaysSoOnce)
{
    patch ("Six.dmx", 1);
    makePlot();
    ASSERT_TRUE (theDU->doSave());
    const auto file = theDU->configFile();
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.createDirectory());   // no file can be written in its place
    auto* status = theDU->getRoot()->errorParam;
    ASSERT_NE (status, nullptr);
    // The status text is emptied first, so whatever is found in it later was put there by the
    // failed save.
    status->setValueX ({}, true);

    plot->markLayoutChanged();
    // The loop is long enough for two save attempts. The index starts at 0, so tick == kSaveTicks
    // is the first attempt; its message is checked and wiped, and a repeat at the second attempt
    // would show up after the loop.
    for (int tick = 0; tick < 2 * (DevicePanel::kSaveTicks + 1); ++tick)
    {
        plot->timerPass();
        if (tick == DevicePanel::kSaveTicks)
        {
            EXPECT_TRUE (plot->hasUnsavedLayout());
            EXPECT_TRUE (status->text.contains ("could not be saved")) << status->text;
            status->setValueX ({}, true);
        }
    }
    EXPECT_TRUE (plot->hasUnsavedLayout());
    EXPECT_FALSE (status->text.contains ("could not be saved; it will")) << "said once";

    ASSERT_TRUE (file.deleteRecursively());
    // Nothing marks the layout again here: the mark that survived the failures is enough for the
    // next round of ticks to write the file once the path is free.
    for (int tick = 0; tick <= DevicePanel::kSaveTicks; ++tick)
        plot->timerPass();
    EXPECT_FALSE (plot->hasUnsavedLayout());
    EXPECT_TRUE (file.existsAsFile());
}

TEST_F (StagePlot, IconCentresShowWhatTheChannelsMake)
{
    // SetUp switches this off, and the colours checked here come from live channel values.
    visOn = true;
    const auto plain = juce::Colour::fromHSV (0.175f, 0.2f, 1.0f, 1.0f);
    struct Case
    {
        const char* name;
        const char* profile;
        std::vector<std::pair<int, int>> values;   // channel offset, DMX value
        juce::Colour centre;                        // transparent: the plot's ground shows
        int colourCode = 2;
        // The tweak runs after the values are set and receives the 0-based index of the fixture's
        // first channel. It serves states that a plain DMX value cannot express.
        std::function<void (DmxUniverse&, int index)> tweak = {};
    } cases[] = {
        { "amber alone", "Rgbaw.dmx", { { 3, 255 } }, juce::Colour (255, 168, 84) },
        { "white and red", "Rgbaw.dmx", { { 0, 255 }, { 4, 255 } }, juce::Colour (255, 127, 127) },
        { "overridden dimmer", "Dimmer.dmx", { { 0, 0 } }, plain, 2, [] (DmxUniverse& u, int index) {
              // The auto variable is a copy, so the change takes effect only when setChMod writes
              // it back. The override of 255 must win over the channel's own 0.
              auto mod = u.arrays->chMod (index);
              mod.overrideOn = true;
              mod.overrideVal = 255;
              u.arrays->setChMod (index, mod);
          } },
        { "inverted dimmer at 0", "Dimmer.dmx", { { 0, 0 } }, plain, 2,
          [] (DmxUniverse& u, int index) { u.arrays->invert[(size_t) index] = 1; } },
        { "Dark Blue", "Wheel.dmx", { { 0, 30 } }, juce::Colour (0, 0, 255) },
        { "Orange", "Wheel.dmx", { { 0, 120 } }, juce::Colour (255, 128, 0) },
        { "Gobo", "Wheel.dmx", { { 0, 200 } }, juce::Colours::white },
        { "colour code 6", "Speed.dmx", {}, juce::Colours::transparentBlack, 6 },
        { "red without colour or dimmer", "Speed.dmx", {}, juce::Colour (92, 49, 49), 0 },
    };
    // Starts of 1, 21, 41 and so on keep the override and the inversion set by one case away from
    // the channels of the next, since neither is undone.
    int first = 1;   // each case on channels of its own
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The previous case's fixture is removed first, so that front() and icon 0 belong to the
        // current case.
        if (! theDU->fixtures.empty())
            theDU->unpatchFixturesAt (theDU->fixtures.front().firstCh);
        patch (c.profile, 1, first);
        theDU->fixtures.front().colour = c.colourCode;
        // Channels count from 1 and the vector from 0, hence the minus one. The DMX value is
        // scaled to the range from 0 to 1 that setVal is given.
        for (auto [offset, value] : c.values)
            theDU->channels[(size_t) (first - 1 + offset)]->setVal ((float) value / 255.0f, obsValueChanged);
        if (c.tweak)
            c.tweak (*theDU, first - 1);
        first += 20;
        makePlot();
        place ({ { 0.5f, 0.5f } });
        const auto image = gui_test::paintOnce (*plot);
        // An icon placed at 0.5 starts at pixel 300 and is 30 wide, so (315, 315) is its centre.
        const auto seen = image.getPixelAt (315, 315);
        const auto expected = c.centre.isTransparent() ? darkestColour : c.centre;
        EXPECT_TRUE (gui_test::near (seen, expected)) << gui_test::describe (seen) << " for " << gui_test::describe (expected);
    }
}

TEST_F (StagePlot, SmallIconsAreSquareLargeOnesRounded)
{
    patch ("Speed.dmx", 2);
    makePlot();
    place ({ { 0.1f, 0.1f }, { 0.5f, 0.5f } });
    // The base side is 30 pixels, a twentieth of the plot, and the scale doubles it. The second
    // icon then covers 300 to 360, with its corner and centre at the pixels read below.
    plot->icons[1]->setScale (2.0f);   // 60 pixels
    plot->updateOverlay();
    const auto image = gui_test::paintOnce (*plot);
    const auto body = getDmxCol (2);
    EXPECT_EQ (plot->icons[0]->side(), 30);
    EXPECT_FALSE (plot->icons[0]->rounded);
    EXPECT_TRUE (plot->icons[1]->rounded);
    EXPECT_NE (image.getPixelAt (60, 60), darkestColour) << "a square's corner is filled";
    EXPECT_EQ (image.getPixelAt (300, 300), darkestColour) << "a rounded icon's corner is not";
    EXPECT_FALSE (image.getPixelAt (330, 330) == darkestColour) << gui_test::describe (body);
}

TEST_F (StagePlot, NewFixturesArePatchedNamedSelectedAndLaidOut)
{
    patch ("Eleven.dmx", 1, 20);
    makePlot();
    toggle (plot->editButton, true);

    // Through the two dialogs: the library menu, then the details.
    plot->buttonClicked (&plot->newFixtureButton);
    ASSERT_FALSE (dialogs.windows.empty());
    // The list holds pointers that turn null when a window is destroyed, which the later checks
    // use to tell whether the chooser is still open.
    auto* window = dynamic_cast<FakeDialogs::Window*> (dialogs.windows.back().getComponent());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Creating new fixture");
    auto* chooser = dynamic_cast<NewFixtureChooser*> (window->content.get());
    ASSERT_NE (chooser, nullptr);
    dialogs.menuChoices.push_back (0);   // dismissed: the window stays
    chooser->fixButton.triggerClick();
    // triggerClick only posts the click, so the queue has to be run before its effects can be
    // checked.
    ASSERT_TRUE (deliverPostedMessages());
    ASSERT_NE (dialogs.windows.back().getComponent(), nullptr);
    EXPECT_EQ (chooser->fixButton.getButtonText(), "Choose a fixture to patch...");
    const auto& items = dialogs.menus.back();
    int sixId = 0;
    // The item's id depends on what the library holds, so it is looked up by text, submenus
    // included. If the name is missing, sixId stays 0 and the check after the loop stops the test.
    for (juce::PopupMenu::MenuItemIterator it (items, true); it.next();)
        if (it.getItem().text == "Six")
            sixId = it.getItem().itemID;
    ASSERT_GE (sixId, FixButton::kFirstItemId);

    juce::StringPairArray refused;
    refused.set ("univ", "1");
    refused.set ("ch", "1");
    refused.set ("Name", "Par");
    refused.set ("Number", "4");
    // The fake dialogs answer from queues, so the form and the menu choice must be in place before
    // the click that opens them.
    dialogs.forms.push_back (refused);
    dialogs.menuChoices.push_back (sixId);
    chooser->fixButton.triggerClick();
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (dialogs.windows.back().getComponent(), nullptr) << "choosing closes the window";
    EXPECT_EQ (dialogs.formFields.back()[2].initial, "Six");
    // Four fixtures of six channels need 1 to 24, and the fixture patched at 20 holds 20 to 30.
    // The first run of 24 free channels therefore starts at 31.
    EXPECT_EQ (dialogs.shown.back().title, "Insufficient free channels!");
    EXPECT_EQ (lastText(), "You need 24 channels starting at U1:1. A fixture exists at U1:20\n\n"
                           "The first free channel with room for them is U1:31.");
    EXPECT_EQ (theDU->fixtures.size(), 1u);

    DevicePanel::NewFixtureRequest r;
    r.profilePath = juce::String (profile ("Six.dmx"));
    r.iconName = "Par";
    r.universe = 1;
    r.channel = 100;
    r.count = 4;
    plot->patchNewFixtures (r);
    ASSERT_EQ (theDU->fixtures.size(), 5u);
    for (int i = 0; i < 4; ++i)
    {
        const auto& f = theDU->fixtures[(size_t) i + 1];
        // The blocks follow each other without gaps, at 100, 106, 112 and 118.
        EXPECT_EQ (f.firstCh, 100 + 6 * i);
        EXPECT_EQ (f.dispName, "Par" + std::to_string (i + 1));
    }
    EXPECT_EQ (selected(), (Sel { 2, 3, 4, 5 }));
    EXPECT_FLOAT_EQ (plot->icons[2]->y, plot->icons[1]->y);
    // The new icons are 30 pixels wide on 600, so the row's step is 1.1 times 0.05. It matches the
    // row function of the layout code.
    EXPECT_NEAR (plot->icons[2]->x - plot->icons[1]->x, 1.1f * 0.05f, 1e-4f) << "a horizontal row";
    EXPECT_TRUE (plot->hasUnsavedLayout());

    // A conflict with a fixture at the last channel of universe 1 is named as such.
    theDU->parseFixtureFile ("Dim", profile ("Dimmer.dmx"), 512, true, false, false);
    // Six channels from 507 end at 512, so the block fits the universe and only the dimmer on 512
    // stands in the way.
    r.channel = 507;
    r.count = 1;
    plot->patchNewFixtures (r);
    EXPECT_TRUE (lastText().contains ("A fixture exists at U1:512\n")) << lastText();
}

// A fixture's channels go out on one universe: a start from which they would run past its end is
// refused as a clash is, naming the first start that fits.
TEST_F (StagePlot, AFixtureRunningPastItsUniversesEndIsRefusedWithTheFirstStartThatFits)
{
    patch ("Rgbaw.dmx", 1);
    makePlot();
    DevicePanel::NewFixtureRequest r;
    r.profilePath = juce::String (profile ("Rgbaw.dmx"));
    r.iconName = "Par";
    r.universe = 1;
    // Five channels from 510 would reach 514, past the universe's 512. The first fixture holds 1
    // to 5, so 6 is the first start with room.
    r.channel = 510;
    plot->patchNewFixtures (r);
    ASSERT_FALSE (dialogs.shown.empty());
    EXPECT_EQ (dialogs.shown.back().title, "Insufficient free channels!");
    EXPECT_EQ (lastText(), "You need 5 channels starting at U1:510. A fixture's channels must lie in one universe, and 5 channels "
                           "from U1:510 run past the end of universe 1.\n\nThe first free channel with room for them is U1:6.");
    ASSERT_EQ (theDU->fixtures.size(), 1u);
    // Index 509 is channel 510: a refusal must leave no trace on the channels it was asked for.
    EXPECT_EQ (theDU->channels[509]->fixtureName, "");
}

TEST_F (StagePlot, NewFixturesOutsideTheUniversesAreRefused)
{
    makePlot();
    const int n = theDU->numUniverses();
    struct Case
    {
        const char* what;
        int universe, channel, count;
        const char* profileName;
    } cases[] = {
        { "universe 0", 0, 1, 1, "Six.dmx" },
        { "universe above the count", n + 1, 1, 1, "Six.dmx" },
        { "channel 0", 1, 0, 1, "Six.dmx" },
        { "channel 600", 1, 600, 1, "Six.dmx" },
        { "count 0", 1, 1, 0, "Six.dmx" },
        { "count -1", 1, 1, -1, "Six.dmx" },
        { "past the last channel", n, 510, 1, "Six.dmx" },
        { "missing profile", 1, 1, 1, "Missing.dmx" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The list is emptied for every case, so the size checked at the end counts this case's
        // warnings alone.
        dialogs.shown.clear();
        DevicePanel::NewFixtureRequest r;
        r.profilePath = juce::String (profile (c.profileName));
        // The very long name goes through the refusals as well, so building a warning has to cope
        // with it.
        r.iconName = juce::String::repeatedString ("x", 10000);
        r.universe = c.universe;
        r.channel = c.channel;
        r.count = c.count;
        plot->patchNewFixtures (r);
        EXPECT_TRUE (theDU->fixtures.empty());
        EXPECT_EQ (theDU->channels[0]->fixtureName, "");
        // A missing profile is the engine's to report; the others get one warning here.
        EXPECT_EQ (dialogs.shown.size(), c.profileName == std::string ("Missing.dmx") ? 0u : 1u);
    }
}

TEST_F (StagePlot, LongNamesAndDamagedProfilesPatchOrRefuseCleanly)
{
    ASSERT_TRUE (library().getChildFile ("Broken.dmx").replaceWithText ("\n,,,\nD,abc,999\nRed\nX,300,-4,\nN,5"));
    ASSERT_TRUE (library().getChildFile ("Empty.dmx").replaceWithText (""));
    makePlot();
    // Live colours are on, so painting also has to work out a colour from whatever channels a
    // damaged profile produced.
    visOn = true;
    for (const char* name : { "Broken.dmx", "Empty.dmx", "Six.dmx" })
    {
        SCOPED_TRACE (name);
        DevicePanel::NewFixtureRequest r;
        r.profilePath = juce::String (profile (name));
        r.iconName = juce::String::repeatedString ("w", 10000);
        // The start moves on by 50 only when the previous profile was really patched; after a
        // refusal the same channels are tried again.
        r.channel = 1 + 50 * (int) theDU->fixtures.size();
        plot->patchNewFixtures (r);
        gui_test::paintOnce (*plot);
        // Either outcome is accepted for a damaged profile, but the icons must match the fixtures
        // one for one.
        EXPECT_EQ (plot->icons.size(), theDU->fixtures.size());
    }
    ASSERT_FALSE (theDU->fixtures.empty());
    // Patching adds the running number even to a single fixture, so 10000 letters become 10001.
    // Renaming a single fixture, below, adds none.
    EXPECT_EQ (plot->icons.back()->name.length(), 10001);

    // Renaming to a long text and dismissing the menus leave everything as it was otherwise.
    select ({ (int) plot->icons.size() });
    dialogs.texts.push_back (juce::String::repeatedString ("n", 10000));
    plot->buttonClicked (&plot->renameButton);
    EXPECT_EQ (plot->icons.back()->name.length(), 10000);
    select ({ 1 });
    const auto colour = theDU->fixtures.front().colour;
    for (auto* b : { &plot->colourButton, &plot->layoutButton, &plot->alignButton })
        plot->buttonClicked (b);   // each menu dismissed
    EXPECT_EQ (theDU->fixtures.front().colour, colour);
}

TEST_F (StagePlot, RenameResizeLabelAndDelete)
{
    patch ("Six.dmx", 3);
    makePlot();
    toggle (plot->editButton, true);
    select ({ 1, 2, 3 });

    dialogs.texts.push_back ("Wash");
    plot->buttonClicked (&plot->renameButton);
    EXPECT_EQ (dialogs.shown.back().title, "Modify the fixture name:");
    // No timerPass lies between the click and this read, so a rename has to reach the file at
    // once, without waiting for the ticks.
    const auto names = stored().fixtures;
    ASSERT_EQ (names.size(), 3u);
    EXPECT_EQ (names[0].dispName, "Wash1");
    EXPECT_EQ (names[2].dispName, "Wash3");
    EXPECT_EQ (plot->icons[1]->name, "Wash2");

    // Both icons leave each command with one common value. Scales 0.5 and 2.9 both become 3.0, and
    // 0.21 and 1.0 both become 0.2. The label mode follows the first icon and wraps: 3 gives 0 and
    // 1 gives 2, whatever the second icon had.
    struct Case
    {
        juce::Button* button;
        std::vector<float> scales;
        std::vector<int> labels;
        float scaleAfter;
        int labelAfter;
    } cases[] = {
        { &plot->biggerButton, { 0.5f, 2.9f }, { 1, 1 }, 3.0f, 1 },
        { &plot->smallerButton, { 0.21f, 1.0f }, { 1, 1 }, 0.2f, 1 },
        { &plot->labelButton, { 1.0f, 1.0f }, { 3, 1 }, 1.0f, 0 },
        { &plot->labelButton, { 1.0f, 1.0f }, { 1, 3 }, 1.0f, 2 },
    };
    for (const auto& c : cases)
    {
        select ({ 1, 2 });
        for (int i = 0; i < 2; ++i)
        {
            plot->icons[(size_t) i]->setScale (c.scales[(size_t) i]);
            plot->icons[(size_t) i]->setLabelMode (c.labels[(size_t) i]);
        }
        plot->buttonClicked (c.button);
        for (int i = 0; i < 2; ++i)
        {
            // The results are read from the heads, not the icons, since the heads are what a
            // rebuild and a save start from.
            EXPECT_FLOAT_EQ (plot->icons[(size_t) i]->head->scale, c.scaleAfter);
            EXPECT_EQ (plot->icons[(size_t) i]->head->showLbl, c.labelAfter);
        }
    }

    // Deleting one fixture frees its channels; deleting the last makes every channel dimmable.
    select ({ 2 });
    // This single answer is used up by the first attempt. The second deletion finds no queued
    // answer and goes through.
    dialogs.answers.push_back (false);
    plot->buttonClicked (&plot->deleteButton);
    EXPECT_EQ (theDU->fixtures.size(), 3u) << "No keeps them";
    EXPECT_EQ (dialogs.shown.back().text, "This will delete ALL the selected fixtures.\n\nDo you want to continue?");
    select ({ 2 });
    plot->buttonClicked (&plot->deleteButton);
    ASSERT_EQ (theDU->fixtures.size(), 2u);
    EXPECT_EQ (plot->icons.size(), 2u);
    // The second of three six-channel fixtures held channels 7 to 12. They go back to their plain
    // numbers and to a display from 0 to 255.
    for (int ch = 7; ch <= 12; ++ch)
    {
        auto* p = theDU->channels[(size_t) ch - 1];
        EXPECT_EQ (p->chName, std::to_string (ch));
        EXPECT_EQ (p->fixtureName, "");
        EXPECT_EQ (p->convertNormValToDispVal (1.0f, false), "255");
        // While other fixtures remain, a freed channel is not dimmable. Only an empty patch makes
        // all channels dimmable, as the end of this test checks.
        EXPECT_EQ (theDU->arrays->dimmable[(size_t) ch - 1], 0);
        EXPECT_EQ (theDU->arrays->blackout[(size_t) ch - 1], -1);
    }
    select ({ 1, 2 });
    plot->buttonClicked (&plot->deleteButton);
    EXPECT_TRUE (theDU->fixtures.empty());
    for (int ch : { 1, 9, theDU->numChannels() })
        EXPECT_EQ (theDU->arrays->dimmable[(size_t) ch - 1], 1) << ch;
}

TEST_F (StagePlot, CommandsThatNeedASelectionSayOrDoNothing)
{
    patch ("Six.dmx", 2);
    makePlot();
    toggle (plot->editButton, true);
    for (auto* b : { &plot->colourButton, &plot->alignButton })
    {
        plot->buttonClicked (b);
        EXPECT_EQ (lastText(), "Select some fixtures first!");
    }
    const auto shown = dialogs.shown.size();
    // These commands stay silent without a selection, unlike the two above, so the count of
    // dialogs must not change.
    for (auto* b : { &plot->renameButton, &plot->smallerButton, &plot->labelButton, &plot->beamsButton })
        plot->buttonClicked (b);
    EXPECT_EQ (dialogs.shown.size(), shown);
    EXPECT_EQ (plot->getBeamWindow(), nullptr);

    // Colour menu, then a dismissed align menu.
    select ({ 2 });
    // The menu's item id is not the colour code: choosing item 6 stores colour 4 in the fixture.
    dialogs.menuChoices = { 6 };   // "Purple"
    plot->buttonClicked (&plot->colourButton);
    EXPECT_EQ (theDU->fixtures[1].colour, 4);
    EXPECT_EQ (plot->icons[1]->colour, getDmxCol (4));
    select ({ 1, 2 });
    // A rebuild of the icons (as after a resize) keeps the heads' selection for the commands at once,
    // not only from the timer's next look.
    plot->doRefresh();
    const float x0 = plot->icons[0]->x;
    plot->buttonClicked (&plot->alignButton);
    // The menu appears only because the selection was found; without one, the last dialog would be
    // the request to select fixtures. No choice is queued, so the menu counts as dismissed and
    // nothing moves.
    EXPECT_EQ (dialogs.shown.back().buttons,
               juce::StringArray ({ "Vertical align", "Top", "Centre", "Bottom", "-", "Horizontal align", "Left", "Centre",
                                    "Right", "-", "Space evenly", "Horizontal", "Vertical", "-" }));
    EXPECT_FLOAT_EQ (plot->icons[0]->x, x0);
}

TEST_F (StagePlot, TheGridDialogRefusesRowSizesThatMakeNoGrid)
{
    patch ("Speed.dmx", 5);
    makePlot();
    toggle (plot->editButton, true);
    place ({ { 0.1f, 0.1f }, { 0.2f, 0.1f }, { 0.3f, 0.1f }, { 0.4f, 0.1f }, { 0.5f, 0.1f } });
    select ({ 1, 2, 3, 4, 5 });
    // Both answers are texts, as a form returns them. The direction is the number of the entry in
    // the list, where "2" stands for vertical.
    const auto form = [] (const char* rowSize, const char* direction) {
        juce::StringPairArray v;
        v.set ("rowsize", rowSize);
        v.set ("layout", direction);
        return v;
    };

    dialogs.forms = { form ("5", "0") };
    plot->layoutSelectedIcons (DevicePanel::gridLayout);
    // For five icons the dialog proposes rows of three. The answer of 5 is refused, as a row size
    // must be less than the number of icons, and the icons stay put.
    EXPECT_EQ (dialogs.formFields.back()[0].initial, "3");
    EXPECT_EQ (lastText(), "Invalid row size");
    EXPECT_FLOAT_EQ (plot->icons[4]->x, 0.5f);

    dialogs.forms = { form ("2", "2") };   // vertical: columns of 3 and 2
    plot->layoutSelectedIcons (DevicePanel::gridLayout);
    EXPECT_FLOAT_EQ (plot->icons[2]->x, 0.1f);
    EXPECT_GT (plot->icons[2]->y, plot->icons[1]->y);
    // The fourth icon starts the second column, so its x grows while its y returns to the top at
    // 0.1.
    EXPECT_GT (plot->icons[3]->x, 0.1f);
    EXPECT_FLOAT_EQ (plot->icons[3]->y, 0.1f);
    EXPECT_NEAR (plot->icons[3]->head->xpos, plot->icons[3]->x, 1e-6f);
}

TEST_F (StagePlot, BeamWindowShowsTheFirstHeadAndChangesOnlyWhatTheUserMoves)
{
    patch ("Six.dmx", 1);
    patch ("Mover.dmx", 1, 7);
    patch ("Dimmer.dmx", 1, 10);
    makePlot();
    toggle (plot->editButton, true);
    // These two references serve only to prepare the heads before doRefresh rebuilds the icons;
    // the checks further down fetch the icons anew.
    auto& par = *plot->icons[0];
    auto& mover = *plot->icons[1];
    par.head->beamWidth = 40.0f;
    par.head->beamDist = 0.3f;
    mover.head->beamWidth = 12.0f;
    mover.head->beamDist = 0.8f;
    mover.head->panRange = 360.0f;
    plot->doRefresh();
    select ({ 1, 2 });
    plot->buttonClicked (&plot->beamsButton);
    auto* w = plot->getBeamWindow();
    ASSERT_NE (w, nullptr);
    EXPECT_EQ (w->getName(), "Beam properties");
    // The heads differ, 40 against 12, and the window shows the first one's value. Filling the
    // slider must not count as a user's change, or the mover would lose its 12.
    EXPECT_EQ (w->beamWidth.getValue(), 40.0);
    EXPECT_FLOAT_EQ (plot->icons[1]->head->beamWidth, 12.0f) << "opening changes nothing";

    // The synchronous notification runs the slider's handler before setValue returns, so both
    // heads can be checked straight away.
    w->beamWidth.setValue (50.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plot->icons[0]->head->beamWidth, 50.0f);
    EXPECT_FLOAT_EQ (plot->icons[1]->head->beamWidth, 50.0f);
    // Only the property that was moved is written to the selection. The other values stay
    // different from head to head.
    EXPECT_FLOAT_EQ (plot->icons[0]->head->beamDist, 0.3f);
    EXPECT_FLOAT_EQ (plot->icons[1]->head->beamDist, 0.8f);
    EXPECT_FLOAT_EQ (plot->icons[1]->head->panRange, 360.0f);
    EXPECT_TRUE (plot->hasUnsavedLayout());

    w->scanner.triggerClick();
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_FALSE (plot->icons[1]->head->movingYoke);
    // Choosing the scanner clears the moving-head button, so the two act as alternatives.
    EXPECT_FALSE (w->movingHead.getToggleState());

    // What shows: plain RGB + mover without 3-D; with 3-D the pan, tilt and orientation rows too.
    struct Case
    {
        bool perspective;
        std::vector<int> icons;
        // Icon 1 is the RGB fixture, 2 the mover and 3 the lone dimmer. Pan and orientation need
        // both 3-D and a mover in the selection; direction needs 3-D and no mover; the hue shows
        // for the dimmer alone.
        bool hue, direction, pan, orient;
    } cases[] = {
        { false, { 1, 2 }, false, false, false, false },
        { true, { 1, 2 }, false, false, true, true },
        { true, { 1 }, false, true, false, false },
        { true, { 3 }, true, true, false, false },
        { false, { 2 }, false, false, false, false },
    };
    for (const auto& c : cases)
    {
        vis3D = c.perspective;
        plot->deselectAll();
        for (int i : c.icons)
            plot->icons[(size_t) i - 1]->select (true, plot->selectedIcons);
        // The selection is changed behind the plot's back, so the window has to be told to look at
        // it again.
        plot->updateBeamWindow();
        EXPECT_EQ (w->hue.isVisible(), c.hue);
        EXPECT_EQ (w->direction.isVisible(), c.direction);
        EXPECT_EQ (w->panRange.isVisible(), c.pan);
        EXPECT_EQ (w->panReverse.isVisible(), c.pan);
        EXPECT_EQ (w->orientX.isVisible(), c.orient);
        EXPECT_EQ (w->scanner.isVisible(), c.orient);
        EXPECT_TRUE (w->distance.isVisible() && w->beamWidth.isVisible());
    }
    toggle (plot->editButton, false);
    EXPECT_EQ (plot->getBeamWindow(), nullptr) << "leaving edit mode closes it";
}

TEST_F (StagePlot, WhileTheEffectsTabShowsTheCurrentShapeIsMovedAndSized)
{
    makePlot();
    auto* fx = spaceFxInstance();
    ASSERT_NE (fx, nullptr);
    ASSERT_NE (fx->liveScene, nullptr);
    fx->liveScene->addShape (std::make_unique<FxRect>());
    fx->setPosition (0.1f, 0.1f, 0.8f, 0.8f);
    const bool savedFxMode = fxMode;
    fxMode = true;
    Mouse m (*plot);
    // The returned flag is checked too, because without a current shape the four numbers would
    // stay 0 and mean nothing.
    const auto box = [fx] {
        float x = 0, y = 0, w = 0, h = 0;
        EXPECT_TRUE (fx->getPosition (x, y, w, h));
        return juce::Rectangle<float> (x, y, w, h);
    };
    const auto expectBox = [&] (juce::Rectangle<float> want) {
        const auto got = box();
        EXPECT_NEAR (got.getX(), want.getX(), 1e-4f);
        EXPECT_NEAR (got.getY(), want.getY(), 1e-4f);
        EXPECT_NEAR (got.getWidth(), want.getWidth(), 1e-4f);
        EXPECT_NEAR (got.getHeight(), want.getHeight(), 1e-4f);
    };

    m.press (60, 60);   // the top-left corner, dragged past the plot's edge
    // The drag is -300 pixels, or -0.5 of the plot, but the corner stops at 0. The opposite corner
    // stays at 0.9, so the box grows to 0.9.
    m.drag (-240, -240);
    m.release (-240, -240);
    expectBox ({ 0.0f, 0.0f, 0.9f, 0.9f });
    m.press (0, 0);   // and past the opposite corner: the smallest box
    // The corner is pulled 0.9 to the right, onto the fixed corner at 0.9. The smallest side of
    // 0.05 stops it at 0.85.
    m.drag (540, 540);
    m.release (540, 540);
    expectBox ({ 0.85f, 0.85f, 0.05f, 0.05f });
    fx->setPosition (0.1f, 0.1f, 0.8f, 0.8f);
    m.press (300, 300);   // inside: the whole box, up to the edge
    // Half the plot is asked for, but a box 0.8 wide can start no further right than 0.2.
    m.drag (600, 300);
    m.release (600, 300);
    expectBox ({ 0.2f, 0.1f, 0.8f, 0.8f });

    // A click outside every shape leaves none current, so nothing is edited.
    fxMode = false;
    // Pixel 30 is 0.05 of the plot, outside the box that now runs from 0.2 to 1.0 across and from
    // 0.1 to 0.9 down.
    m.click (30, 30);
    float x, y, w, h;
    EXPECT_FALSE (fx->getPosition (x, y, w, h));
    fxMode = savedFxMode;
}

TEST_F (StagePlot, EditorReloadPlacesIconsOnTheAutomaticGrid)
{
    struct Case
    {
        int icons;
        std::vector<juce::Point<float>> places;   // empty: left where they are, and selected
    } cases[] = {
        { 2, {} },
        { 4, { { 0.3f, 0.3f }, { 0.7f, 0.3f }, { 0.3f, 0.7f }, { 0.7f, 0.7f } } },
        { 5, { { 0.2333f, 0.3f }, { 0.5f, 0.3f }, { 0.7667f, 0.3f }, { 0.2333f, 0.7f }, { 0.5f, 0.7f } } },
    };
    openEditor();
    // This is the editor's own plot, not the fixture's plot member, which stays empty in this
    // test.
    auto& stage = *tree().upperRow->devicePanel;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.icons);
        theDU->unpatchFixturesAt (1);
        for (int i = 0; i < c.icons; ++i)
            theDU->parseFixtureFile ("S", profile ("Speed.dmx"), 1 + i, true, false, false);
        view().forceReload (true);
        ASSERT_EQ ((int) stage.icons.size(), c.icons);
        for (size_t i = 0; i < stage.icons.size(); ++i)
        {
            const auto& icon = *stage.icons[i];
            // For two icons the automatic grid gives no places, so they keep the starting x of 0.1
            // and stay selected. From the larger counts here on, they are spread out and
            // deselected.
            if (c.places.empty())
            {
                EXPECT_FLOAT_EQ (icon.x, 0.1f);
                EXPECT_TRUE (icon.isSelected());
                continue;
            }
            // The table holds thirds rounded to four digits, such as 0.2333, so the tolerance is
            // wider than in the pure geometry tests.
            EXPECT_NEAR (icon.x, c.places[i].x, 1e-4f);
            // The head is checked as well as the icon, since a place left in the icon alone would
            // be lost at the next rebuild.
            EXPECT_NEAR (icon.head->ypos, c.places[i].y, 1e-4f);
            EXPECT_FALSE (icon.isSelected());
        }
    }
}
} // namespace
