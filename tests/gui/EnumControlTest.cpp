/*
 * Drives list controls with simulated mouse gestures and typed label text, then reads the chosen
 * entry back from the parameter. The fixture installs the preferences text before a controller is
 * built, and control() registers a behaviour with the root compound, creates the controller and
 * attaches the recording listener. A list stores its choice as a value from 0 to 1, so the checks
 * convert between value and entry index. Depending on behaviour and look, a press steps at once,
 * picks by position, or leaves the step to a release at the same spot.
 */
#include "ControlFixtures.h"
#include "gui/PluginEnumController.h"

#include <gtest/gtest.h>

using namespace gui_test;

namespace
{
// Entries are found by the parameter's exact name, so the lists added below must be called "Mode",
// "Pick" or "Box" to get these looks.
const char* kEnumLooks = R"(<ORU4PREFS><GUIPREFS>
    <CONTROLPREFS name="Mode" draw="5" w="60" h="90"/>
    <CONTROLPREFS name="Pick" draw="2" w="100" h="20"/>
    <CONTROLPREFS name="Box" draw="6" w="80" h="20"/>
  </GUIPREFS></ORU4PREFS>)";

struct EnumControlTest : ControlsFixture, testing::Test
{
    EnumControlTest() : ControlsFixture (kEnumLooks) {}

    EnumParam* list = host->addList ("Mode", { "a", "b", "c", "d" });

    // The listener is attached after construction, so it records nothing the constructor might
    // report.
    std::unique_ptr<PluginEnumController> control (EnumParam* p, ControlBehaviour b = ctlDrag)
    {
        root.setPluginControlBehaviour (p, b);
        auto c = std::make_unique<PluginEnumController> (&panel, &root, p, 0, 0, nullptr);
        c->paramListener = &listener;
        return c;
    }
    int entry (EnumParam* p) const { return p->indexOfValue (p->value); }
};
} // namespace

TEST_F (EnumControlTest, EntryValuesBothWays)
{
    // With four entries the inner ones sit in the middle of their quarter, entry 1 at 1.5 / 4 =
    // 0.375, while the first and last sit on 0 and 1.
    for (auto [i, v] : { std::pair { 0, 0.0f }, { 1, 0.375f }, { 2, 0.625f }, { 3, 1.0f } })
    {
        EXPECT_FLOAT_EQ (list->valueOfIndex (i), v);
        EXPECT_EQ (list->indexOfValue (v), i);
    }
    list->fixedCount = 8;
    // With a count of eight, entry 1 lies a quarter of the way into the second eighth (0.125 to
    // 0.25), not at its middle, 0.1875.
    EXPECT_FLOAT_EQ (list->valueOfIndex (1), 0.15625f);
    EXPECT_EQ (list->indexOfValue (0.15625f), 1);
}

TEST_F (EnumControlTest, ClicksStepThroughTheEntries)
{
    auto c = control (list);
    EXPECT_EQ (c->view->stepCount, 4);
    Mouse mouse (*c->view);
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
    // Runs from entry 0: plain clicks go up and wrap from 3 to 0, shift clicks go down and wrap
    // from 0 to 3.
    const struct
    {
        juce::ModifierKeys keys;
        int expected;
    } steps[] = { { {}, 1 }, { {}, 2 }, { {}, 3 }, { {}, 0 }, { shift, 3 }, { shift, 2 } };
    for (const auto& s : steps)
    {
        mouse.click (10, 10, s.keys);
        EXPECT_EQ (entry (list), s.expected);
    }
    EXPECT_EQ (listener.kinds().front(), "begin");
    EXPECT_EQ (listener.kinds().back(), "end");

    // A release elsewhere ends a drag and does not step.
    list->setEnumVal (1, obsValueChanged);
    mouse.press (10, 10);
    mouse.release (12, 10);
    EXPECT_EQ (entry (list), 1);
}

TEST_F (EnumControlTest, TogglePressStepsOnce)
{
    auto c = control (list, ctlToggle);
    list->setEnumVal (3, obsValueChanged);
    Mouse mouse (*c->view);
    mouse.press (10, 10);
    // The step from 3 wraps to 0 and is already made at the press, unlike the drag behaviour,
    // which waits for the release.
    EXPECT_EQ (entry (list), 0);
    EXPECT_TRUE (list->userEditing);
    mouse.release (10, 10);
    EXPECT_EQ (entry (list), 0) << "the release adds no second step";
    EXPECT_FALSE (list->userEditing);
}

TEST_F (EnumControlTest, IgnoredClicks)
{
    auto c = control (list);
    Mouse mouse (*c->view);
    mouse.click (10, 10, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    mouse.click (10, 10, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    list->enabled = false;
    mouse.click (10, 10);
    EXPECT_EQ (entry (list), 0);
    // A refused click reports nothing at all, not even the begin of a gesture.
    EXPECT_TRUE (listener.calls.empty());

    list->enabled = true;
    auto* box = host->addList ("Box", { "x", "y" });
    auto drop = control (box);
    Mouse (*drop->view).click (10, 10);
    EXPECT_EQ (entry (box), 0) << "a drop-down ignores the release";
    // The drop-down's press is reported, and it is the only call since the refused clicks above.
    EXPECT_EQ (listener.kinds(), std::vector<std::string> { "begin" });
}

TEST_F (EnumControlTest, PickByPosition)
{
    auto* pick = host->addList ("Pick", { "1", "2", "3", "4" });
    root.setPluginControlBehaviour (pick, ctlPickX);
    auto byX = std::make_unique<PluginEnumController> (&panel, &root, pick, 0, 0, nullptr);
    Mouse (*byX->view).press (70, 5); // no film strip: across the view's own 100 pixels
    // The view keeps the raw 70 / 100; the entry follows from the quarter it falls in, 0.5 to
    // 0.75, which is index 2.
    EXPECT_FLOAT_EQ (byX->view->viewValue, 0.7f);
    EXPECT_EQ (entry (pick), 2);
}

TEST_F (EnumControlTest, ExclusiveListsResetOneAnother)
{
    auto* other = new ControlHostModule (&root, "Other");
    EnumParam* lists[] = { host->addList ("A", { "off", "on" }), host->addList ("B", { "off", "on" }),
                           host->addList ("C", { "off", "on" }) };
    auto* stranger = other->addList ("D", { "off", "on" });
    std::vector<std::unique_ptr<PluginEnumController>> controls;
    for (auto* l : lists)
        controls.push_back (control (l, ctlExclusive));
    controls.push_back (control (stranger, ctlExclusive));
    // Switched on directly, so that a reset reaching beyond the module would show as a 0 at the
    // end.
    stranger->setVal (1.0f, obsValueChanged);

    Mouse (*controls[1]->view).click (10, 10);
    EXPECT_EQ (lists[0]->value, 0.0f);
    EXPECT_EQ (lists[1]->value, 1.0f);
    EXPECT_EQ (lists[2]->value, 0.0f);
    Mouse (*controls[2]->view).click (10, 10);
    EXPECT_EQ (lists[1]->value, 0.0f);
    EXPECT_EQ (lists[2]->value, 1.0f);
    EXPECT_EQ (stranger->value, 1.0f) << "another module's list is no part of the group";
}

TEST_F (EnumControlTest, RefreshFollowsEveryNotification)
{
    auto c = control (list);
    Mouse mouse (*c->view);
    mouse.press (10, 10);
    list->setEnumVal (2, obsValueChanged); // also during the user's own gesture
    c->refreshGraphics();
    // Entry 2 of four is 0.625; the open gesture does not hold the view at its old value.
    EXPECT_FLOAT_EQ (c->view->viewValue, 0.625f);
    EXPECT_EQ (c->valueLabel->label->getText(), "c");
    // Released two pixels away, so the gesture ends without a step and entry 2 stays.
    mouse.release (10, 12);

    // The synchronous notification stands in for a user's edit and reaches the parameter before
    // the next line.
    c->valueLabel->label->setText ("b", juce::sendNotificationSync);
    EXPECT_EQ (entry (list), 1);
    c->valueLabel->label->setText ("nothing", juce::sendNotificationSync);
    EXPECT_EQ (entry (list), 0) << "a text that names no entry selects the first";
    EXPECT_EQ (c->valueLabel->label->getText(), "a");
}
