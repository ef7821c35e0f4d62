// The fader panel of the Controls tab over universes patched by hand: the rack's faders and layout,
// the scroller's window, strip and width changes, the wheel, and the universe selector's column.
#include "EditorFixture.h"

#include "editor/ChannelsWindow.h"
#include "editor/FaderRack.h"
#include "editor/OutputsDialog.h"
#include "editor/UniverseSelector.h"
#include "gui/LumorLookAndFeel.h"
#include "lighting/DmxUniverseFixture.h"
#include "services/PluginEngine.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/MessageLoop.h"

namespace
{
using gui_test::Mouse;

struct RackRig : ShellFixture
{
    void build (int universes, const juce::String& settings = {})
    {
        if (settings.isNotEmpty())
            writeSettings (settings);
        rig = std::make_unique<UniverseRig> (universes);
        rig->universe->fixtures.reserve (16);
        main.setBounds (0, 0, 1200, 700);
        panel = std::make_unique<FaderPanel> (&main, &rig->root);
        panel->setBounds (0, 0, 1000, 400);
        // The rig's universe is not among the root's modules: the rack is told it.
        rack().universeModule = rack().container->universe = rig->universe.get();
        rack().createFaders (&listener, nullptr);
        panel->scroller->resized();
    }
    void TearDown() override
    {
        panel.reset();
        rig.reset();
        ShellFixture::TearDown();
    }

    // A fixture of n channels from first on, with its profile and one head.
    DmxFixtureMapping& patch (int first, int n, int colour = DmxFixtureMapping::blue)
    {
        DmxFixtureMapping f;
        f.owner = rig->universe.get();
        f.firstCh = first;
        f.lastCh = first + n - 1;
        f.colour = colour;
        f.addHead();
        for (int ch = first; ch < first + n && ch <= rig->universe->numChannels(); ++ch)
        {
            rig->channel (ch).profilePath = "DmxLibrary/Generic/Par.dmx";
            rig->channel (ch).setChName (ch == first ? "Par" : "");
        }
        auto& list = rig->universe->fixtures;
        list.push_back (f);
        std::sort (list.begin(), list.end(), [] (auto& a, auto& b) { return a.firstCh < b.firstCh; });
        for (auto& each : list)
            if (each.firstCh == first)
                return each;
        return list.back();
    }
    void overrideChannel (int ch)
    {
        DmxChMod mod;
        mod.overrideOn = true;
        rig->arrays.setChMod (ch - 1, mod);
    }

    FaderRack& rack() { return *panel->rack; }
    FaderScroller& scroller() { return *panel->scroller; }
    UniverseSelector& selector() { return *panel->selector; }
    std::vector<int> channelsShown()
    {
        std::vector<int> out;
        for (auto& c : rack().controllers)
            out.push_back (c->channelParam->channel);
        return out;
    }
    void hideUnused (bool on)
    {
        selector().hideButton.setToggleState (on, juce::sendNotification);
    }

    std::unique_ptr<UniverseRig> rig;
    juce::Component main;
    std::unique_ptr<FaderPanel> panel;
    gui_test::RecordingParamListener listener;
    FakeDialogs dialogs;
};

TEST_F (RackRig, FadersOfTheUniverseAndTheirLayout)
{
    build (2);
    patch (1, 6);
    patch (20, 6);
    patch (510, 6); // crosses into the second universe
    overrideChannel (22);

    // Every channel of the universe, patched or not, laid out in a row.
    ASSERT_EQ (rack().controllers.size(), 512u);
    const int h = rack().getHeight();
    EXPECT_EQ (h, 400 - 40);
    for (int i : { 0, 1, 511 })
    {
        EXPECT_EQ (rack().controllers[(size_t) i]->view->getBounds(), juce::Rectangle<int> (10 + 42 * i, 44, 34, h - 94)) << i;
        EXPECT_EQ (rack().controllers[(size_t) i]->paramListener, &listener);
    }
    EXPECT_EQ (rack().container->getWidth(), 21514);

    // Hidden unused: patched channels only, without the overridden one; the fixture across the
    // universes keeps the channels that lie in this universe.
    hideUnused (true);
    std::vector<int> expected { 1, 2, 3, 4, 5, 6, 20, 21, 23, 24, 25, 510, 511, 512 };
    EXPECT_EQ (channelsShown(), expected);
    EXPECT_TRUE (rack().controllers.front()->skipHidden);
    EXPECT_EQ (DmxHandler::running(), nullptr); // the override flags come without a driver

    // The second universe: only the rest of that fixture.
    selector().chooseUniverse (2);
    EXPECT_EQ (channelsShown(), (std::vector<int> { 513, 514, 515 }));

    // An empty universe hidden: no faders, a 10-pixel content, and a window that does not scroll.
    rig->universe->fixtures.clear();
    for (int ch = 1; ch <= 1024; ++ch)
        rig->channel (ch).profilePath.clear();
    selector().chooseUniverse (1);
    hideUnused (false);
    hideUnused (true);
    EXPECT_TRUE (rack().controllers.empty());
    EXPECT_EQ (rack().container->getWidth(), 10);
    scroller().resized();
    scroller().windowX = 40;
    scroller().scrollRack();
    EXPECT_EQ (rack().getViewPositionX(), 0);
}

TEST_F (RackRig, FaderWidthFromTheSettingsButtonsAndStripEdges)
{
    const struct
    {
        const char* stored;
        int width;
    } settings[] = { { "28.9", 28 }, { "5", 16 }, { "1e12", 60 }, { "abc", 16 } };
    for (const auto& s : settings)
    {
        SCOPED_TRACE (s.stored);
        dropSettings();
        build (1, "<VALUE name=\"faderw\" val=\"" + juce::String (s.stored) + "\"/>");
        EXPECT_EQ (faderW, s.width);
    }

    dropSettings();
    build (1, "<VALUE name=\"faderw\" val=\"21\"/>");
    auto& buttons = *panel->widthButtons;
    buttons.narrower.triggerClick();
    buttons.narrower.triggerClick();
    for (int i = 0; i < 30; ++i)
        buttons.wider.triggerClick();
    ASSERT_TRUE (deliverPostedMessages());
    // The buttons stay within 20..40, the layout follows.
    EXPECT_EQ (faderW, 40);
    EXPECT_EQ (rack().controllers[1]->view->getX(), 10 + 48);

    // An edge of the window dragged: narrower to 16, wider to 60, not past.
    auto& s = scroller();
    s.windowX = 0;
    s.updateWindowWidth();
    const int edge = s.windowX + s.windowWidth;
    Mouse mouse (s);
    mouse.press (edge, 10);
    ASSERT_EQ (s.dragMode, FaderScroller::rightEdge);
    mouse.drag (edge + 100, 10);
    EXPECT_EQ (faderW, 16);
    mouse.drag (edge + 101, 10); // one pixel: nothing
    EXPECT_EQ (faderW, 16);
    mouse.drag (edge - 100, 10);
    EXPECT_EQ (faderW, 60);
    mouse.release (edge - 100, 10);
    EXPECT_EQ (s.dragMode, FaderScroller::none);

    // A universe change (or any rebuild) returns to the stored width.
    selector().chooseUniverse (1);
    EXPECT_EQ (faderW, 60); // the universe shown: no rebuild
    rack().createFaders (nullptr, nullptr);
    EXPECT_EQ (faderW, 21);
}

TEST_F (RackRig, ScrollerWindowPagesAndScrolls)
{
    build (1);
    auto& s = scroller();
    const int w = s.getWidth(), content = rack().container->getWidth(), visible = rack().getViewWidth();
    ASSERT_EQ (w, 1000 - 180);
    EXPECT_EQ (s.windowWidth, std::max (10, w * visible / content));

    Mouse mouse (s);
    // Right of the window: one window on; again and again up to the end, where the rack shows its
    // last faders.
    for (int i = 0; i < 30; ++i)
        mouse.click (w - 2, 10);
    EXPECT_EQ (s.windowX, w - s.windowWidth);
    EXPECT_EQ (rack().getViewPositionX(), content - visible);
    // Left of it: back one window, never below 0.
    mouse.click (1, 10);
    EXPECT_EQ (s.windowX, w - 2 * s.windowWidth);
    for (int i = 0; i < 30; ++i)
        mouse.click (1, 10);
    EXPECT_EQ (s.windowX, 0);
    EXPECT_EQ (rack().getViewPositionX(), 0);

    // Dragging the window moves the rack in proportion, clamped to the strip.
    const int middle = s.windowWidth / 2;
    mouse.press (middle, 10);
    ASSERT_EQ (s.dragMode, FaderScroller::moveWindow);
    mouse.drag (middle + 100, 10);
    EXPECT_EQ (s.windowX, 100);
    EXPECT_EQ (rack().getViewPositionX(), juce::roundToInt (100.0 / (w - s.windowWidth) * (content - visible)));
    mouse.drag (middle + 5000, 10);
    EXPECT_EQ (s.windowX, w - s.windowWidth);
    mouse.drag (middle - 5000, 10);
    EXPECT_EQ (s.windowX, 0);
    mouse.release (0, 10);

    // Content that fits: the window fills the strip and the rack stays at 0.
    panel->setBounds (0, 0, 1000, 400);
    dropSettings();
    writeSettings ("<VALUE name=\"hideUnused\" val=\"1\"/>");
    patch (1, 3);
    hideUnused (true);
    s.resized();
    EXPECT_GE (s.windowWidth, w);
    mouse.click (5, 10);
    EXPECT_EQ (rack().getViewPositionX(), 0);
}

TEST_F (RackRig, StripShowsTheFixturesOfTheUniverse)
{
    build (2);
    patch (1, 6, DmxFixtureMapping::blue);
    auto& selected = patch (100, 6, DmxFixtureMapping::blue);
    selected.heads.front().selected = true;
    patch (510, 6, 0); // red, across two universes: in neither strip
    auto& s = scroller();
    s.windowX = 700; // the window's outline out of the way
    const auto image = gui_test::snapshot (s);
    const double scale = (s.getWidth() - 4) / 512.0;
    const int y = s.getHeight() / 2;
    const auto at = [&] (int channel) { return image.getPixelAt ((int) ((channel - 1 + 0.5) * scale + 2), y); };

    EXPECT_TRUE (gui_test::near (at (3), juce::Colour (69, 69, 130)));
    EXPECT_TRUE (gui_test::near (at (103), juce::Colour (160, 160, 191), 3));
    EXPECT_TRUE (gui_test::near (at (50), darkerColour)); // unpatched: a gap
    EXPECT_TRUE (gui_test::near (at (511), darkerColour));

    // The list is only read: it stays in channel order and unchanged.
    EXPECT_EQ (rig->universe->fixtures.size(), 3u);
    EXPECT_EQ (rig->universe->fixtures[1].firstCh, 100);
}

TEST_F (RackRig, WheelStepsTheSelectedFadersWithinTheirRange)
{
    build (1);
    auto& a = rig->channel (1);
    auto& b = rig->channel (2);
    auto& c = rig->channel (3);
    a.selected = b.selected = true;
    a.setEnumVal (255, obsValueChanged);
    b.setEnumVal (0, obsValueChanged);
    c.setEnumVal (10, obsValueChanged);

    const auto wheel = [this] (float delta, bool reversed = false)
    {
        juce::MouseWheelDetails d {};
        d.deltaY = delta;
        d.isReversed = reversed;
        panel->mouseWheelMove (gui_test::mouseEvent (*panel, { 10, 10 }, {}, { 10, 10 }), d);
    };
    wheel (0.5f); // 32 up
    EXPECT_EQ (a.indexOfValue (a.value), 255);
    EXPECT_EQ (b.indexOfValue (b.value), 32);
    EXPECT_EQ (c.indexOfValue (c.value), 10); // not selected
    wheel (0.001f); // rounds to 0: one step
    EXPECT_EQ (b.indexOfValue (b.value), 33);
    wheel (0.5f, true); // reversed: down
    EXPECT_EQ (b.indexOfValue (b.value), 1);
    wheel (-1.0f);
    EXPECT_EQ (b.indexOfValue (b.value), 0);
    EXPECT_EQ (a.indexOfValue (a.value), 255 - 32 - 64);

    // Over a fader the wheel reaches the panel too: the rack itself never scrolls by it.
    auto& fader = *rack().controllers[2]->view;
    juce::MouseWheelDetails up {};
    up.deltaY = 0.25f;
    fader.mouseWheelMove (gui_test::mouseEvent (fader, { 5, 5 }, {}, { 5, 5 }), up);
    EXPECT_EQ (a.indexOfValue (a.value), 255 - 32 - 64 + 16);
    EXPECT_EQ (rack().getViewPositionX(), 0);
    // Each step is an edit: the listener saw the parameter.
    EXPECT_FALSE (listener.calls.empty());
}

TEST_F (RackRig, UniverseMenuChoosesTheRackAndTheStrip)
{
    build (9);
    patch (1, 6);
    patch (510, 6);
    auto& s = selector();
    EXPECT_EQ (s.universeButton.getButtonText(), "Select\n universe: 1");

    dialogs.menuChoices = { 2 };
    s.universeButton.triggerClick();
    ASSERT_TRUE (deliverPostedMessages());
    ASSERT_FALSE (dialogs.menus.empty());
    const auto& items = dialogs.shown.back().buttons;
    ASSERT_EQ (items.size(), 9);
    EXPECT_EQ (items[0], "Universe 1 (2)");
    EXPECT_EQ (items[1], "Universe 2 (1)");
    EXPECT_EQ (items[8], "Universe 9");
    std::vector<bool> breaks;
    for (juce::PopupMenu::MenuItemIterator it (dialogs.menus.back()); it.next();)
        breaks.push_back (it.getItem().shouldBreakAfter);
    EXPECT_EQ (breaks, (std::vector<bool> { false, false, false, false, false, false, false, true, false }));
    EXPECT_EQ (rack().universe, 1);
    EXPECT_EQ (scroller().universe, 1);
    EXPECT_EQ (rack().controllers.front()->channelParam->channel, 513);
    EXPECT_EQ (s.universeButton.getButtonText(), "Universe: 2");

    // The universe already shown: the faders stay; dismissing the menu changes nothing.
    const auto* first = rack().controllers.front().get();
    s.chooseUniverse (2);
    EXPECT_EQ (rack().controllers.front().get(), first);
    dialogs.menuChoices = { 0 };
    s.universeButton.triggerClick();
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (rack().universe, 1);
    EXPECT_EQ (s.selectedUniverse, 1);
}

TEST_F (RackRig, StoredHideUnusedOpensHidden)
{
    build (1, "<VALUE name=\"hideUnused\" val=\"1\"/>");
    EXPECT_TRUE (selector().hideButton.getToggleState());
    EXPECT_TRUE (rack().hideUnused);
    EXPECT_TRUE (scroller().hideUnused);
    EXPECT_TRUE (rack().controllers.empty());
}

TEST_F (RackRig, ConfigureOpensTheOutputsWindow)
{
    build (1);
    selector().configureButton.triggerClick();
    ASSERT_TRUE (deliverPostedMessages());
    ASSERT_EQ (dialogs.windows.size(), 1u);
    auto* window = dynamic_cast<FakeDialogs::Window*> (dialogs.windows.back().getComponent());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Configure Universes");
    juce::Component::SafePointer<juce::Component> content (window->content.get());
    ASSERT_NE (dynamic_cast<AllOutputs*> (content.getComponent()), nullptr);
    EXPECT_EQ (content->getBounds().getWidth(), 600);
    EXPECT_EQ (content->getBounds().getHeight(), 500);
    delete window; // closed: the content goes with it
    EXPECT_EQ (content.getComponent(), nullptr);
}

// The real window: Escape closes it and the content goes with it.
TEST_F (RackRig, EscapeClosesTheOutputsWindowAndDeletesItsContent)
{
    build (1);
    EditorDialogs::install (nullptr);
    main.addToDesktop (0);
    selector().configureButton.triggerClick();
    juce::DialogWindow* window = nullptr;
    const auto dialogOnTheDesktop = [&window] {
        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            if (auto* w = dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)))
                window = w;
        return window != nullptr;
    };
    ASSERT_TRUE (waitFor (dialogOnTheDesktop));
    EXPECT_EQ (window->getName(), "Configure Universes");
    juce::Component::SafePointer<juce::Component> content (window->getContentComponent());
    ASSERT_NE (dynamic_cast<AllOutputs*> (content.getComponent()), nullptr);
    static_cast<juce::Component*> (window)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (waitFor ([&content] { return content.getComponent() == nullptr; }));
    main.removeFromDesktop();
    EditorDialogs::install (&dialogs);
}

//==============================================================================
// In the editor: the faders on the refresh, arrow keys, Modify and the outputs dialog closing.
struct RackInEditor : EditorFixture
{
    FaderRack& rack() { return *tree().bottomArea->faderPanel->rack; }
};

TEST_F (RackInEditor, ArrowKeysStepTheSelectedFadersAsADrag)
{
    openEditor();
    ASSERT_EQ (rack().controllers.size(), 512u);
    EXPECT_EQ (rack().controllers.front()->paramListener, &view());
    auto* du = theDU;
    ASSERT_NE (du, nullptr);
    auto& ch = *du->channels[4];
    for (auto* p : du->getRoot()->getSelectedDmxChannels())
        p->selected = false;

    // None selected: the key is used, nothing moves.
    ch.setEnumVal (250, obsValueChanged);
    EXPECT_TRUE (view().keyPressed (juce::KeyPress (juce::KeyPress::upKey), nullptr));
    EXPECT_EQ (ch.indexOfValue (ch.value), 250);

    ch.selected = true;
    struct Counting : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float v) override { values.push_back (v); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::vector<float> values;
    } host;
    processor->addListener (&host);
    EXPECT_TRUE (view().keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0), nullptr));
    EXPECT_EQ (ch.indexOfValue (ch.value), 255);
    EXPECT_TRUE (view().keyPressed (juce::KeyPress (juce::KeyPress::downKey), nullptr));
    EXPECT_EQ (ch.indexOfValue (ch.value), 254);
    processor->removeListener (&host);
    // The host sees the channel at its top, then one step down.
    ASSERT_EQ (host.values.size(), 2u);
    EXPECT_FLOAT_EQ (host.values.front(), 1.0f);

    // The refresh moves the fader to the value set from outside.
    ch.setEnumVal (0, obsValueChanged);
    view().timerPass();
    EXPECT_LT (rack().controllers[4]->view->viewValue, 0.01f);
    EXPECT_EQ (ch.indexOfValue (ch.value), 0);
    view().keyPressed (juce::KeyPress (juce::KeyPress::downKey), nullptr);
    EXPECT_EQ (ch.indexOfValue (ch.value), 0);
}

TEST_F (RackInEditor, ModifyTwiceOpensOneWindow)
{
    openEditor();
    auto& selector = *tree().bottomArea->faderPanel->selector;
    selector.modifyButton.triggerClick();
    ASSERT_TRUE (deliverPostedMessages());
    auto* first = channelTweakWindow;
    ASSERT_NE (first, nullptr);
    selector.modifyButton.triggerClick();
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (channelTweakWindow, first);
    ChannelsWindow::closeWithoutAsking();
}

TEST_F (RackInEditor, DeviceTypeChangeKeepsTheStatusPathAndTheProcessorsReference)
{
    ASSERT_TRUE (publicDir.getChildFile ("Presets").createDirectory());
    ASSERT_NE (theDU, nullptr);
    if (theDU->dmxOuts.empty())
        theDU->dmxOuts.push_back (DmxOut {});
    openEditor();
    const int references = DmxHandler::referenceCount();
    DmxHandler::instance();
    tree().bottomArea->faderPanel->selector->configureButton.triggerClick();
    ASSERT_TRUE (deliverPostedMessages());
    ASSERT_EQ (dialogs.windows.size(), 1u);
    auto* window = dynamic_cast<FakeDialogs::Window*> (dialogs.windows.back().getComponent());
    auto& outputs = dynamic_cast<AllOutputs&> (*window->content);
    auto* usb = dynamic_cast<UsbOutput*> (outputs.holder.rows.front().get());
    ASSERT_NE (usb, nullptr);
    usb->deviceType.setSelectedId (usb->deviceType.getSelectedId() == 1 ? 2 : 1, juce::sendNotificationSync);

    EXPECT_EQ (DmxHandler::referenceCount(), references);
    EXPECT_NE (DmxHandler::running(), nullptr);
    // The texts of the driver made afresh still reach the view.
    dialogs.shown.clear();
    DmxHandler::instance()->feedbackToUI ("From the new driver");
    view().flushStatus();
    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_EQ (dialogs.shown[0].text, "From the new driver");
    delete window;
}

TEST_F (RackInEditor, ReloadRebuildsTheFaders)
{
    openEditor();
    const auto* before = rack().controllers.front().get();
    view().forceReload (false);
    ASSERT_EQ (rack().controllers.size(), 512u);
    EXPECT_NE (rack().controllers.front().get(), before);
    EXPECT_EQ (rack().controllers.front()->paramListener, &view());
}
} // namespace
