/*
 * Drives channel faders with simulated mouse events and checks the effect on selection, channel
 * values, labels and the X-Y pad. Each test gets a fresh FaderRig, which builds a fader the first
 * time its channel is asked for and patches fixtures into the universe's list. The last channel
 * used and the fixture listener are static in DmxChannelController, so the rig sets them up anew
 * for each test. No timer is awaited: tests that need current graphics call the refresh methods
 * themselves. The last test does so while a second thread sends notifications.
 */
#include "ControlFixtures.h"
#include "gui/DmxChannelController.h"
#include "lighting/DmxUniverseFixture.h"
#include "lighting/GlobalDmx.h"
#include "modules/XYControl.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace gui_test;

namespace
{
struct CountingFixtureListener : FixtureSelectionListener
{
    void fixtureSelectionChanged() override { ++count; }
    int count = 0;
};

// Two universes, faders built on demand in one panel, fixtures patched by hand.
struct FaderRig : testing::Test
{
    FaderRig()
    {
        // Static values that outlive a test: -1 stands for no channel used yet. Without the reset,
        // a Shift click could start its range at a channel from the test before.
        DmxChannelController::lastCh = DmxChannelController::lastChNumClicked = -1;
        DmxChannelController::fixtureListener = &fixtureListener;
        rig.universe->fixtures.reserve (16); // patch hands out references into the list
    }
    ~FaderRig() override
    {
        // fixtureListener is declared after faders and so would be destroyed before them. Clearing
        // the faders here, and then the static pointer, leaves nothing pointing at a listener that
        // is gone.
        faders.clear();
        DmxChannelController::fixtureListener = nullptr;
    }

    DmxChannelController& fader (int ch)
    {
        // Looking the channel up already adds its empty entry, so size() below counts the new
        // fader: the first one gets 10 + 1 * 42 = 52. The position follows the order of creation,
        // not the channel number. Map references stay valid as further faders are added.
        auto& f = faders[ch];
        if (f == nullptr)
            f = std::make_unique<DmxChannelController> (&panel, &rig.channel (ch), &rig.root, xy.get(),
                                                        10 + (int) faders.size() * 42, 34);
        return *f;
    }
    DmxChannelView& view (int ch) { return *fader (ch).view; }

    // A fixture of the given functions from channel first on, its name on the first channel. Patch
    // in channel order: the reference stays valid.
    DmxFixtureMapping& patch (int first, const juce::StringArray& functions, const std::string& name, int colour = 0)
    {
        DmxFixtureMapping f;
        f.owner = rig.universe.get();
        f.firstCh = first;
        // Inclusive: three functions from channel 10 on end at 12.
        f.lastCh = first + functions.size() - 1;
        f.dispName = name;
        f.colour = colour;
        f.addHead();
        for (int i = 0; i < functions.size(); ++i)
        {
            auto& ch = rig.channel (first + i);
            // Only the first channel carries the fixture's name; the others are cleared, so a name
            // from an earlier patch doesn't stay behind.
            ch.setChName (i == 0 ? name : std::string());
            ch.functionName = functions[i];
        }
        auto& u = *rig.universe;
        u.fixtures.push_back (f);
        // Sorting moves the elements themselves. If a fixture at 10 were patched after one at 20,
        // the reference handed out for 20 would then show the one at 10.
        std::sort (u.fixtures.begin(), u.fixtures.end(),
                   [] (const DmxFixtureMapping& a, const DmxFixtureMapping& b) { return a.firstCh < b.firstCh; });
        for (auto& each : u.fixtures)
            if (each.firstCh == first)
                return each;
        // Not reached, since the fixture just added has this first channel; it is there so that
        // each path returns something.
        return u.fixtures.back();
    }

    // Writes the flags directly, without a click, so lastCh keeps its value and a test has to set
    // it separately where it matters.
    void selectOnly (std::initializer_list<int> channels)
    {
        for (int ch = 1; ch <= rig.universe->numChannels(); ++ch)
            rig.channel (ch).selected = false;
        for (int ch : channels)
            rig.channel (ch).selected = true;
    }

    // Channel numbers count from 1 and run on through both universes, so the result can hold a
    // number such as 520.
    std::set<int> selection()
    {
        std::set<int> s;
        for (int ch = 1; ch <= rig.universe->numChannels(); ++ch)
            if (rig.channel (ch).selected)
                s.insert (ch);
        return s;
    }

    void setOverride (int ch, int value)
    {
        DmxChMod mod;
        mod.overrideOn = true;
        mod.overrideVal = value;
        // The arrays count from 0, the channels from 1: channel 5 is entry 4. The fresh mod also
        // puts the entry's other settings back to their defaults.
        rig.arrays.setChMod (ch - 1, mod);
    }

    // The order matters: xy needs rig.root, panel needs main.component, and the faders point into
    // rig, xy and panel. Destruction runs the other way, so what is pointed at outlives its users.
    UniverseRig rig { 2 };
    std::unique_ptr<XYControl> xy = std::make_unique<XYControl> ("X-Y Control", 44100.0, &rig.root);
    MainView main;
    ScopedPrefs prefs { "<ORU4PREFS/>" };
    PluginViewContainer panel { &main.component, {}, false, false, 1200, 700 };
    std::map<int, std::unique_ptr<DmxChannelController>> faders;
    CountingFixtureListener fixtureListener;
};

const auto kShift = juce::ModifierKeys::shiftModifier;
const auto kCommand = juce::ModifierKeys::commandModifier;
} // namespace

TEST_F (FaderRig, ClicksCarryTheSelection)
{
    for (int ch = 1; ch <= 8; ++ch)
        fader (ch);
    selectOnly ({ 1, 2, 3 });

    // The rows build on each other, each starting from the selection and lastCh the one before
    // left, so they can't be reordered. In the last row lastCh is 7: Shift on 2 adds 2 to 7, and 8
    // stays selected from before. A Shift range therefore extends the selection instead of
    // replacing it.
    const struct
    {
        int ch;
        juce::ModifierKeys mods;
        std::set<int> after;
        int last;
    } clicks[] = {
        { 5, {}, { 5 }, 5 },                    // plain: only the clicked one
        { 8, kShift, { 5, 6, 7, 8 }, 8 },        // a range from the last channel used
        { 6, kCommand, { 5, 7, 8 }, 6 },         // one channel out
        { 6, kCommand, { 5, 6, 7, 8 }, 6 },      // ... and in again
        { 7, {}, { 5, 6, 7, 8 }, 7 },           // plain on a selected fader keeps the set
        { 2, kShift, { 2, 3, 4, 5, 6, 7, 8 }, 2 },
    };
    for (const auto& c : clicks)
    {
        SCOPED_TRACE (c.ch);
        Mouse (view (c.ch)).click (5, 300, c.mods);
        EXPECT_EQ (selection(), c.after);
        EXPECT_EQ (DmxChannelController::lastCh, c.last);
    }

    // Shift with no channel used before selects only the clicked one.
    selectOnly ({});
    DmxChannelController::lastCh = -1;
    Mouse (view (4)).click (5, 300, kShift);
    EXPECT_EQ (selection(), std::set<int> { 4 });

    // A press re-enables a disabled channel.
    rig.universe->enabled[4] = 0;
    // The enabled state is kept twice, at index 4 of the universe's list and on channel 5 itself.
    // The press has to set both.
    rig.channel (5).enabled = false;
    Mouse (view (5)).click (5, 300);
    EXPECT_TRUE (rig.channel (5).enabled);
    EXPECT_EQ (rig.universe->enabled[4], 1);
}

TEST_F (FaderRig, DoubleClickSelectsTheSameFunction)
{
    auto& a = patch (10, { "Red", "Green", "Blue" }, "Par A");
    auto& c = patch (20, { "Red", "Green", "Blue" }, "Par C");
    // Channel 520 lies past the 512 channels of the first universe, so the match has to reach
    // across universes.
    auto& b = patch (520, { "Red", "Green", "Blue" }, "Par B");
    rig.channel (30).functionName = "red"; // another name
    selectOnly ({});
    // Calls the handler directly, without the presses that come before a real double click; those
    // would change the selection on their own.
    auto doubleClick = [this] (int ch) { view (ch).mouseDoubleClick (mouseEvent (view (ch), { 5, 5 }, {}, { 5, 5 }, 2)); };

    doubleClick (10);
    EXPECT_EQ (selection(), (std::set<int> { 10, 20, 520 }));

    // The clicked fixture is selected on the stage plot: only selected fixtures' channels.
    selectOnly ({});
    // All three fixtures have a Red channel, but C is not selected on the plot, so its channel 20
    // must drop out while 10 and 520 remain.
    a.heads.front().selected = b.heads.front().selected = true;
    c.heads.front().selected = false;
    doubleClick (10);
    EXPECT_EQ (selection(), (std::set<int> { 10, 520 }));
    EXPECT_EQ (DmxChannelController::lastCh, 10);
}

TEST_F (FaderRig, DraggingMovesEverySelectedChannel)
{
    for (int ch : { 5, 6, 7, 8 })
        fader (ch);
    selectOnly ({ 5, 6, 7 });
    Mouse mouse (view (5));
    mouse.press (5, 300);
    // Up by 60 pixels from the press, which raises the value. The exact amount is left open; what
    // counts is that channels 6 and 7 end at the same value as the dragged one.
    mouse.drag (5, 240);
    const float v = rig.channel (5).value;
    EXPECT_GT (v, 0.0f);
    for (int ch : { 6, 7 })
    {
        EXPECT_FLOAT_EQ (rig.channel (ch).value, v) << ch;
        EXPECT_TRUE (rig.channel (ch).userEditing) << ch;
    }
    // Channel 8 has a fader but is not selected, so the drag must leave it alone.
    EXPECT_EQ (rig.channel (8).value, 0.0f);
    // userEditing lasts from the press to the release and has to be cleared on the channels that
    // were moved along too, not just on the one under the mouse.
    mouse.release (5, 240);
    for (int ch : { 5, 6, 7 })
        EXPECT_FALSE (rig.channel (ch).userEditing) << ch;

    // Shift or Command at the press: nothing moves.
    for (auto mods : { kShift, kCommand })
    {
        selectOnly ({ 5, 6, 7 });
        // Channel 6 still has the value from the drag above, so the comparison is with that and
        // not with zero.
        const float before = rig.channel (6).value;
        Mouse m (view (6));
        m.press (5, 300, mods);
        m.drag (5, 200, mods);
        m.release (5, 200, mods);
        EXPECT_EQ (rig.channel (6).value, before);
    }
}

TEST_F (FaderRig, OverriddenChannelShowsItsOverrideAndIgnoresTheMouse)
{
    auto& f = fader (5);
    setOverride (5, 128);
    selectOnly ({});
    // Both refreshes are run by hand, as no timer does it here. The override of 128 then shows as
    // the fraction 128 / 255, about 0.502, on the fader and as the number in brackets on its
    // label.
    f.refreshGraphics();
    f.refreshGraphicsSlower();
    EXPECT_FLOAT_EQ (f.view->viewValue, 128.0f / 255.0f);
    EXPECT_EQ (f.valueLabel->getText(), "[ 128 ]");

    // The drag would set a high value on an ordinary channel. Here the press must neither select
    // the channel nor mark it as being edited.
    Mouse mouse (*f.view);
    mouse.press (5, 300);
    mouse.drag (5, 100);
    mouse.release (5, 100);
    EXPECT_TRUE (selection().empty());
    EXPECT_FALSE (rig.channel (5).userEditing);
}

TEST_F (FaderRig, LabelsSpanTheFixture)
{
    auto& par = patch (1, { "Dimmer", "Red", "Green", "Blue", "Pan", "Tilt" }, "Mover", 2);
    // One fader more than the fixture has channels: 7 belongs to no fixture and is the one removed
    // at the end.
    for (int ch = 1; ch <= 7; ++ch)
        fader (ch);
    for (int ch = 17; ch <= 17; ++ch)
        fader (ch);

    auto& first = fader (1);
    first.refreshGraphicsSlower();
    // Six faders of 34 pixels and the five gaps of 8 between them: 204 + 40 = 244.
    EXPECT_EQ (first.fixtureLabel->getWidth(), 6 * 34 + 5 * 8);
    EXPECT_EQ (first.fixtureLabel->getY(), first.view->getY() - 34);
    EXPECT_EQ (first.fixtureLabel->backgroundColour, juce::Colour (69, 69, 130));
    EXPECT_TRUE (first.fixtureLabel->showBackground);
    EXPECT_FALSE (first.fixtureLabel->showOutline);
    EXPECT_EQ (fader (2).fixtureLabel->getWidth(), 0) << "following faders show no fixture label";

    par.heads.front().selected = true;
    first.refreshLayout();
    EXPECT_TRUE (first.fixtureLabel->showOutline);

    // A channel without a fixture shows its number in place of a name, on a label only as wide as
    // the fader.
    auto& plain = fader (17);
    EXPECT_EQ (plain.fixtureLabel->getText(), "17");
    EXPECT_FALSE (plain.fixtureLabel->showBackground);
    EXPECT_EQ (plain.fixtureLabel->label->getFont().getHeight(), 14.0f);
    EXPECT_EQ (plain.fixtureLabel->label->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (plain.fixtureLabel->getWidth(), 34);

    // Below the fader: function and value.
    const auto vb = first.view->getBounds();
    // The labels are 50 wide, the fader's 34 and 8 more on each side, so they start 8 to its left
    // and stay centred under it.
    EXPECT_EQ (first.functionLabel->getBounds(), juce::Rectangle<int> (vb.getX() - 8, vb.getBottom() + 10, 50, 17));
    EXPECT_EQ (first.valueLabel->getBounds(), juce::Rectangle<int> (vb.getX() - 8, vb.getBottom() + 25, 50, 17));
    EXPECT_EQ (first.functionLabel->getText(), "Dimmer");

    // The rack's layout and a rebuild: the panel keeps no view of a removed fader.
    first.setBounds ({ 10, 44, 34, 400 });
    // The label follows the new bounds: top 44, height 400 and the offset of 25 give 469.
    EXPECT_EQ (first.valueLabel->getY(), 44 + 400 + 25);
    const auto viewsBefore = panel.views.size();
    faders.erase (7);
    // Four views go with a fader: the fader itself and its fixture, function and value labels. One
    // left behind would be a dangling pointer in the panel.
    EXPECT_EQ (panel.views.size(), viewsBefore - 4);
}

TEST_F (FaderRig, FixtureLabelClicksSelectFixtures)
{
    auto& a = patch (1, { "Dimmer", "Red" }, "A");
    auto& b = patch (3, { "Dimmer", "Red" }, "B");
    auto& c = patch (5, { "Dimmer", "Red" }, "C");
    auto selectedFixtures = [&] {
        return std::vector<bool> { a.heads.front().selected, b.heads.front().selected, c.heads.front().selected };
    };
    auto clickLabel = [this] (int ch, juce::ModifierKeys mods = {}) { Mouse (*fader (ch).fixtureLabel).click (3, 3, mods); };

    // Set directly, without a click, so that the plain click on B has a selection to replace and
    // the listener's count starts at zero.
    a.heads.front().selected = true;
    clickLabel (3);
    EXPECT_EQ (selectedFixtures(), (std::vector<bool> { false, true, false }));
    clickLabel (3);
    EXPECT_EQ (selectedFixtures(), (std::vector<bool> { false, true, false })) << "again keeps it";
    clickLabel (5, juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (selectedFixtures(), (std::vector<bool> { false, true, true }));
    clickLabel (5, juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (selectedFixtures(), (std::vector<bool> { false, true, false }));
    // The plain click leaves only A selected and makes channel 1 the start of the range. Shift on
    // C's label then takes in B, which lies between them.
    clickLabel (1);
    clickLabel (5, kShift);
    EXPECT_EQ (selectedFixtures(), (std::vector<bool> { true, true, true }));
    EXPECT_EQ (DmxChannelController::lastChNumClicked, 5);
    // One notification for each of the six label clicks, including the repeated one on B that
    // changed nothing.
    EXPECT_EQ (fixtureListener.count, 6);
}

TEST_F (FaderRig, MoverSelectionEnablesThePad)
{
    patch (1, { "Dimmer", "Pan", "Tilt" }, "Mover");
    patch (4, { "Dimmer" }, "Par");
    // Both are switched off first, so that finding them on can only come from the click on the
    // fixture with Pan and Tilt. The one with just a Dimmer has to switch them off again.
    xy->xParam->enabled = xy->yParam->enabled = false;
    selectOnly ({});
    Mouse (view (1)).click (5, 300);
    EXPECT_TRUE (xy->xParam->enabled && xy->yParam->enabled);
    Mouse (view (4)).click (5, 300);
    EXPECT_FALSE (xy->xParam->enabled || xy->yParam->enabled);
}

TEST_F (FaderRig, NotificationsFromAnotherThreadOnlyMark)
{
    // The faders are all built before the thread starts, so the map doesn't change while both
    // threads are at work.
    for (int ch = 1; ch <= 16; ++ch)
        fader (ch);
    std::atomic<bool> stop { false };
    std::thread writer ([&] {
        // Goes round channels 1 to 16; each seventh notification is a selection change, the rest
        // are value changes, so both kinds meet the refreshes.
        for (int i = 0; ! stop; ++i)
            rig.channel (1 + i % 16).notify (i % 7 == 0 ? obsSelectionChanged : obsValueChanged);
    });
    // 200 rounds of the quick refresh, with the slower one in every fifth, 40 in all. There is no
    // expectation in the loop: it passes if both threads get through it.
    for (int tick = 0; tick < 200; ++tick)
        for (auto& [ch, f] : faders)
        {
            f->refreshGraphics();
            if (tick % 5 == 0)
                f->refreshGraphicsSlower();
        }
    stop = true;
    // Joined before anything else is touched: a std::thread destroyed while still joinable ends
    // the program, and the steps below take a fader off its channel.
    writer.join();

    // A parameter that goes is forgotten.
    auto& f = fader (3);
    // The channel isn't really deleted here, so the fader is first taken off its observers and
    // then told of the deletion by hand.
    rig.channel (3).removeObs (&f);
    f.changed (&rig.channel (3), obsDeleted);
    EXPECT_EQ (f.channelParam, nullptr);
    // Marked by hand so that the refreshes have something to do without a channel. These calls and
    // the click have no expectation of their own; they must just get by with the null
    // channelParam.
    f.dirty = true;
    f.refreshGraphics();
    f.refreshGraphicsSlower();
    Mouse (*f.view).click (5, 300);
}
