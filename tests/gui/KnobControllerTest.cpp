/*
 * Checks how a PluginKnobController lays out its knob view and labels from the preferences, and
 * how values travel between that view, the parameter and the main view's listener. A test adds a
 * parameter whose name picks a preferences entry, builds a controller for it, then plays the
 * mouse, the typist or the host. Host changes show in the view after a refresh, whereas drags and
 * typed text are checked straight away. The panel, root, host and listener belong to the fixture,
 * so the controllers of one test share them.
 */
#include "ControlFixtures.h"
#include "gui/PluginKnobController.h"
#include "lighting/DmxChannelParam.h"

#include <gtest/gtest.h>

using namespace gui_test;

namespace
{
// An entry applies to the parameter of the same name, so a test chooses its layout by what it
// calls the parameter. LabelsBesideOtherStyles shows the outer element's font size reaching an
// entry and its value offset not doing so.
const char* kKnobLooks = R"(<ORU4PREFS><GUIPREFS fontSize="13" valOffsetX="7">
    <CONTROLPREFS name="BarV" draw="5" w="60" h="90"/>
    <CONTROLPREFS name="BarH" draw="4" w="60" h="90"/>
    <CONTROLPREFS name="Round" draw="1" w="40" h="40" colour="FF00FF00" m="3"/>
    <CONTROLPREFS name="Huge" draw="1" w="5000" h="90"/>
    <CONTROLPREFS name="Button" draw="2" w="50" h="20" label="Go"/>
  </GUIPREFS></ORU4PREFS>)";

struct KnobControllerTest : ControlsFixture, testing::Test
{
    KnobControllerTest() : ControlsFixture (kKnobLooks) {}

    // The controller is handed raw pointers to the fixture's panel, root and listener. Tests keep
    // the result in a local, which is destroyed before the fixture, so those pointers outlive the
    // controller.
    std::unique_ptr<PluginKnobController> control (ADspParam* p)
    {
        return std::make_unique<PluginKnobController> (&panel, &root, p, 0, 0, &listener);
    }
    void refresh (PluginController& c) { c.refreshGraphics(); }
};
} // namespace

TEST_F (KnobControllerTest, BarLayouts)
{
    auto v = control (host->add ("BarV"));
    EXPECT_EQ (v->view->getBounds(), juce::Rectangle<int> (0, 0, 60, 90));
    EXPECT_EQ (v->view->drawStyle, drawBarV);
    v->setBounds ({ 100, 200, 60, 90 });
    EXPECT_EQ (v->view->getBounds(), juce::Rectangle<int> (100, 200, 60, 90));
    // The bar is halved along its height and each half gives up 4 px at both ends: 90 / 2 - 8 =
    // 37. The name starts at 200 + 4, the value at 200 + 45 + 4 = 249.
    EXPECT_EQ (v->nameLabel->getBounds(), juce::Rectangle<int> (100, 204, 60, 37));
    EXPECT_EQ (v->valueLabel->getBounds(), juce::Rectangle<int> (100, 249, 60, 37));
    EXPECT_EQ (v->nameLabel->label->getJustificationType(), juce::Justification::centredTop);
    EXPECT_EQ (v->valueLabel->label->getJustificationType(), juce::Justification::centredBottom);
    EXPECT_TRUE (v->valueLabel->label->isEditableOnSingleClick()) << "a bar's value label takes typed values";

    auto h = control (host->add ("BarH"));
    h->setBounds ({ 100, 200, 60, 90 });
    // The same split across the width: 60 / 2 - 8 = 22, starting at 100 + 4 and 100 + 30 + 4.
    EXPECT_EQ (h->nameLabel->getBounds(), juce::Rectangle<int> (104, 200, 22, 90));
    EXPECT_EQ (h->valueLabel->getBounds(), juce::Rectangle<int> (134, 200, 22, 90));
    EXPECT_EQ (h->valueLabel->label->getJustificationType(), juce::Justification::centredRight);

    // Half of 10 less 8 would be -3.
    h->setBounds ({ 0, 0, 10, 10 }); // label sides below 0 become 0
    EXPECT_EQ (h->nameLabel->getWidth(), 0);

}

TEST_F (KnobControllerTest, LabelsBesideOtherStyles)
{
    auto round = control (host->add ("Round"));
    EXPECT_EQ (round->view->getBounds(), juce::Rectangle<int> (0, 0, 40, 40));
    EXPECT_EQ (round->view->colour, juce::Colour (0xFF00FF00));
    EXPECT_EQ (round->view->margin, 3);
    // Both labels are centred on the knob's middle, x 20. The name ends at the knob's top edge;
    // the value starts at its bottom edge and is wider by the margin on either side, 40 + 2 * 3 =
    // 46. An inherited offset of 7 would move it from -3 to 4.
    EXPECT_EQ (round->nameLabel->getBounds(), juce::Rectangle<int> (-20, -15, 80, 15));
    EXPECT_EQ (round->valueLabel->getBounds(), juce::Rectangle<int> (-3, 40, 46, 15)) << "an entry does not inherit GUIPREFS' offsets";
    EXPECT_FLOAT_EQ (round->nameLabel->label->getFont().getHeight(), 13.0f);
    EXPECT_TRUE (round->valueLabel->showBackground);
    EXPECT_TRUE (round->valueLabel->label->isEditableOnSingleClick());
    round->setBounds ({ 5, 5, 10, 10 }); // does nothing for these styles
    EXPECT_EQ (round->view->getPosition(), juce::Point<int> (0, 0));

    auto huge = control (host->add ("Huge"));
    EXPECT_EQ (huge->view->getWidth(), 0) << "a side above 4096 counts as absent";

    auto button = control (host->add ("Button"));
    EXPECT_EQ (button->view->caption, "Go");

    // Without an entry: GUIPREFS' value offset, a knob of the view's own choosing, a 12-point default.
    ScopedPrefs none ("<ORU4PREFS/>");
    auto plain = control (host->add ("Plain"));
    EXPECT_EQ (plain->view->getBounds(), juce::Rectangle<int> (0, 0, 0, 0));
    EXPECT_FLOAT_EQ (plain->nameLabel->label->getFont().getHeight(), 12.0f);
    EXPECT_EQ (plain->view->drawStyle, drawKnob);
    // Four controllers are alive here, each with a knob view, a name label and a value label.
    EXPECT_EQ (panel.views.size(), 12u);
}

TEST_F (KnobControllerTest, EditsReachTheParameterAndTheListener)
{
    auto* p = host->add ("BarV", -10.0f, 30.0f, 0.0f);
    auto c = control (p);
    c->setBounds ({ 0, 0, 60, 90 });
    Mouse mouse (*c->view);
    mouse.press (30, 45);
    mouse.drag (30, 15); // 30 px up: a tenth of the range
    mouse.release (30, 15);
    EXPECT_EQ (listener.kinds(), (std::vector<std::string> { "begin", "value", "end" }));
    // The value 0 lies at 0.25 of the range -10 to 30. The drag adds 30 / 300 = 0.1, and 0.35 of
    // the range is the value 4.
    EXPECT_NEAR (p->value, -10.0f + 40.0f * 0.35f, 1e-4f);
    EXPECT_EQ (listener.calls[1].param, p);
    EXPECT_EQ (c->valueLabel->label->getText(), p->getDispModVal (false));
}

TEST_F (KnobControllerTest, HostChangesDoNotMoveTheViewUnderTheHand)
{
    auto* p = host->add ("BarV");
    auto c = control (p);
    Mouse mouse (*c->view);
    mouse.press (5, 5);
    p->setVal (0.8f, obsValueChanged); // the host, while the user holds the control
    refresh (*c);
    EXPECT_EQ (c->view->viewValue, 0.0f);
    mouse.release (5, 5);
    // The change made during the press is dropped, not postponed: without a newer notification the
    // view stays at 0 after the release, and the next host change gets through.
    refresh (*c);
    EXPECT_EQ (c->view->viewValue, 0.0f);
    p->setVal (0.6f, obsValueChanged);
    refresh (*c);
    EXPECT_FLOAT_EQ (c->view->viewValue, 0.6f);
    EXPECT_EQ (c->valueLabel->label->getText(), p->getDispModVal (false));

    // A hidden controller is left out by the refresh driver; shown again it catches up.
    ControllerRefresh driver;
    // The driver holds a plain pointer. It is declared after the controller and so is destroyed
    // before it.
    driver.add (c.get());
    c->setVisible (false);
    EXPECT_FALSE (c->view->isVisible());
    p->setVal (0.2f, obsValueChanged);
    driver.tick();
    EXPECT_FLOAT_EQ (c->view->viewValue, 0.6f);
    c->setVisible (true);
    driver.tick();
    EXPECT_FLOAT_EQ (c->view->viewValue, 0.2f);
}

TEST_F (KnobControllerTest, TypedValuesGoThroughTheParameterAlone)
{
    auto* p = host->add ("Round", 0.0f, 100.0f, 50.0f);
    auto c = control (p);
    // 1e39 is beyond the largest float, about 3.4e38. A NaN stored in the parameter would fail
    // both range checks below, since comparisons with NaN are false.
    const juce::String texts[] = { "25", "garbage", "", "nan", "1e39", "-1e39", juce::String::repeatedString ("9", 10000) };
    for (const auto& text : texts)
    {
        SCOPED_TRACE (text.substring (0, 20).toStdString());
        // The synchronous notification runs the label's listeners before setText returns, so the
        // value and the rewritten text can be checked at once.
        c->valueLabel->label->setText (text, juce::sendNotificationSync);
        EXPECT_GE (p->value, 0.0f);
        EXPECT_LE (p->value, 100.0f);
        EXPECT_EQ (c->valueLabel->label->getText(), p->getDispModVal (false));
    }
    EXPECT_TRUE (listener.calls.empty()) << "typing reports nothing to the main view";
}

TEST_F (KnobControllerTest, SidechainPairExcludesItself)
{
    auto* chain = host->add ("SChain", 0.0f, 2.0f, 0.0f);
    auto* chain34 = host->add ("SChain34", 0.0f, 1.0f, 1.0f);
    auto c = control (chain);
    c->view->setViewValue (0.999f);
    c->valueChanged (c->view.getComponent());
    EXPECT_EQ (chain34->value, 1.0f) << "just below the maximum leaves the other alone";
    c->view->setViewValue (1.0f);
    c->valueChanged (c->view.getComponent());
    EXPECT_EQ (chain34->value, 0.0f);

    chain34->setVal (1.0f, obsValueChanged);
    auto other = control (chain34);
    // The text of the maximum is read while the parameter stands at 1. Typing "0" first is needed
    // because a JUCE label reports no change when it is given the text it already has.
    const auto typedMax = chain34->getDispVal (false);
    other->valueLabel->label->setText ("0", juce::sendNotificationSync);
    other->valueLabel->label->setText (typedMax, juce::sendNotificationSync); // typed, at its maximum
    EXPECT_EQ (chain->value, 0.0f);
}

TEST_F (KnobControllerTest, NameOverrideAndDisabledValue)
{
    auto* p = host->add ("BarV");
    auto c = control (p);
    c->setName ("Speed");
    p->setVal (0.5f, obsValueChanged);
    refresh (*c);
    EXPECT_EQ (c->nameLabel->label->getText(), "Speed");

    // Writing the field notifies no observer, so the refresh finds nothing to do until
    // obsDisplayRefresh is sent.
    p->enabled = false;
    refresh (*c);
    EXPECT_TRUE (c->valueLabel->isVisible()) << "nothing notified yet";
    p->notify (obsDisplayRefresh);
    refresh (*c);
    EXPECT_FALSE (c->valueLabel->isVisible());
    p->enabled = true;
    p->notify (obsDisplayRefresh);
    refresh (*c);
    EXPECT_TRUE (c->valueLabel->isVisible());
}

TEST_F (KnobControllerTest, EditModeMovesAndStoresThePosition)
{
    auto* p = host->add ("Round");
    auto c = control (p);
    c->wantsNewPosition (c->view.getComponent(), 50, 60);
    EXPECT_EQ (c->view->getPosition(), juce::Point<int> (50, 60));
    // The labels follow the view: the name sits at 50 - 20 and 60 - 15, the value at 60 + 40,
    // directly below the knob.
    EXPECT_EQ (c->nameLabel->getPosition(), juce::Point<int> (30, 45));
    EXPECT_EQ (c->valueLabel->getPosition(), juce::Point<int> (50, 100));
    EXPECT_EQ (root.paramTweaks[p]->x, 50);
    EXPECT_EQ (root.paramTweaks[p]->y, 60);
    c->wantsNewPosition (c->nameLabel.getComponent(), 1, 1); // only the view moves the control
    EXPECT_EQ (c->view->getPosition(), juce::Point<int> (50, 60));

    c->view->setBehaviourType (ctlMomentary);
    EXPECT_EQ (root.getPluginControlBehaviour (p), ctlMomentary);
}

TEST_F (KnobControllerTest, ChannelParameterGetsAChannelLabel)
{
    ScopedPrefs none ("<ORU4PREFS/>");
    auto* channel = host->publish (new DmxChannelParam (44100.0f, 7, host, "7", {}));
    auto c = control (channel);
    ASSERT_NE (c->channelLabel, nullptr);
    // Without an entry the knob has no size, so the label is centred on x 0, from -3 to 3.
    EXPECT_EQ (c->channelLabel->getBounds(), juce::Rectangle<int> (-3, -12, 6, 15));
    auto plain = control (host->add ("Other"));
    EXPECT_EQ (plain->channelLabel, nullptr);
}
