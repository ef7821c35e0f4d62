/*
 * Exercises what the editor's controls share: a view's lock, outline and behaviour, a panel's
 * ownership and size, the tick that drives refreshing, and the mark that tells a controller its
 * parameter changed. Views are handed to a panel as raw pointers and deleted with it. Controllers
 * stay with the test and are registered for ticking by address, so they are declared before the
 * ControllerRefresh and outlive it. A parameter change from another thread does no drawing; it
 * sets a mark that takeDirty reports once and clears.
 */
#include "gui/PluginController.h"
#include "gui/PluginViewContainer.h"
#include "support/GraphFakes.h"
#include "support/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace gui_test;

namespace
{
struct BehaviourRecorder : PluginObjectListener
{
    void valueChanged (const PluginObject*) override {}
    void wantsNewPosition (const PluginObject*, int, int) override {}
    void behaviourTypeChanged (ControlBehaviour b) override { behaviours.push_back (b); }
    std::vector<ControlBehaviour> behaviours;
};

// A view that notes its own destruction.
struct NotingView : PluginObjectView
{
    // The flag is the test's own and is held by reference, because it is read after the view is
    // gone.
    explicit NotingView (bool& goneFlag) : PluginObjectView (nullptr), gone (goneFlag) {}
    ~NotingView() override { gone = true; }
    bool& gone;
};

// Writes down the fast count at each slow call, which gives both the number of slow calls and
// their place among the fast ones: { 5 } is one slow call made after five fast ones.
struct CountingController : PluginController
{
    CountingController() : PluginController (nullptr, nullptr) {}
    void refreshGraphics() override { ++fast; }
    void refreshGraphicsSlower() override { slow.push_back (fast); }
    int fast = 0;
    std::vector<int> slow; // the fast count at each slow call
};

struct WatchingController : ObservingController
{
    using ObservingController::ObservingController;
    // Left empty so that nothing but the test takes the dirty mark.
    void refreshGraphics() override {}
};
} // namespace

TEST (PluginObjectView, LockedViewsTakeClicksUnlockedOnesLetThemThrough)
{
    MainView main;
    PluginViewContainer panel (&main.component, "nothing.png", false, false, 200, 100);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 200, 100)) << "no picture: the fallback size";
    auto* view = new PluginObjectView (nullptr);
    view->setBounds (10, 10, 50, 50);
    panel.addView (view);
    EXPECT_TRUE (view->isVisible());
    panel.setVisible (true); // hit-testing looks at showing components only

    // The view covers 10 to 59 on both axes, so this point hits it; once unlocked, the same point
    // falls through to the panel.
    EXPECT_EQ (panel.getComponentAt (20, 20), view);
    panel.setLocked (false);
    EXPECT_FALSE (view->locked);
    EXPECT_EQ (panel.getComponentAt (20, 20), &panel);
    panel.setLocked (true);
    EXPECT_EQ (panel.getComponentAt (20, 20), view);
}

TEST (PluginObjectView, SelectedViewHasAOnePixelYellowOutline)
{
    PluginObjectView view (nullptr);
    view.setBounds (0, 0, 20, 10);
    EXPECT_EQ (paintOnce (view).getPixelAt (0, 0).getAlpha(), 0);

    view.selected = true;
    const auto image = paintOnce (view);
    // The view is 20 by 10, so (19, 9) is its last pixel and checks the right and bottom edges at
    // once.
    for (auto [x, y] : { std::pair { 0, 0 }, { 19, 9 }, { 10, 0 }, { 0, 5 } })
        EXPECT_EQ (image.getPixelAt (x, y), juce::Colours::yellow) << x << "," << y;
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (10, 5).getAlpha(), 0);
}

TEST (PluginObjectView, BehaviourReachesTheListener)
{
    BehaviourRecorder listener;
    PluginObjectView view (&listener);
    EXPECT_EQ (view.behaviour, ctlDrag);
    EXPECT_TRUE (view.locked);
    view.setBehaviourType (ctlToggle);
    EXPECT_EQ (view.behaviour, ctlToggle);
    // Comparing the whole list also shows that neither the constructor nor a repeated report added
    // an entry.
    EXPECT_EQ (listener.behaviours, std::vector<ControlBehaviour> { ctlToggle });

    PluginObjectView silent (nullptr);
    silent.setBehaviourType (ctlMomentary); // no listener: only stored
    EXPECT_EQ (silent.behaviour, ctlMomentary);
    EXPECT_TRUE (silent.getCurrentSubImage().isNull());
}

TEST (PluginViewContainer, OwnsItsViews)
{
    bool first = false, second = false;
    {
        PluginViewContainer panel (nullptr, {}, false, false, 10, 10);
        panel.addView (new NotingView (first));
        panel.addView (nullptr);
        panel.addView (new NotingView (second));
        // The null view keeps its place in the list but adds no child component, hence three views
        // and two children.
        EXPECT_EQ (panel.views.size(), 3u);
        EXPECT_EQ (panel.getNumChildComponents(), 2);
    }
    EXPECT_TRUE (first);
    EXPECT_TRUE (second);
}

TEST (PluginViewContainer, TakesTheSizeOfItsPicture)
{
    ScopedResources resources;
    // The picture is stored with an underscore and requested below with a dot; its 120 by 45
    // pixels then win over the 300 by 200 fallback.
    resources->putImage ("panelpicture_png", columns (120, 45, [] (int) { return juce::Colours::red; }));
    PluginViewContainer panel (nullptr, "panelpicture.png", false, false, 300, 200);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 120, 45));
    EXPECT_EQ (snapshot (panel).getPixelAt (60, 20), juce::Colours::red);
}

TEST (ControllerRefresh, EveryFifthTickRunsTheSlowerRefreshOfVisibleControllers)
{
    CountingController shown, hidden;
    hidden.setVisible (false);
    ControllerRefresh refresh;
    refresh.add (&shown);
    refresh.add (&hidden);

    for (int i = 0; i < 5; ++i)
        refresh.tick();
    EXPECT_EQ (shown.fast, 5);
    EXPECT_EQ (shown.slow, std::vector<int> { 5 }) << "one slow call, after the fifth tick's fast ones";
    EXPECT_EQ (hidden.fast, 0);
    EXPECT_TRUE (hidden.slow.empty());

    hidden.setVisible (true);
    for (int i = 0; i < 5; ++i)
        refresh.tick();
    // The second slow call comes at the tenth tick. The controller shown since the sixth has only
    // five fast calls by then: ticks missed while hidden are not made up.
    EXPECT_EQ (shown.slow, (std::vector<int> { 5, 10 }));
    EXPECT_EQ (hidden.fast, 5);
    EXPECT_EQ (hidden.slow, std::vector<int> { 5 });

    refresh.remove (&hidden);
    refresh.tick();
    EXPECT_EQ (hidden.fast, 5);
}

TEST (ObservingController, NotificationsFromAnyThreadOnlyMarkItDirty)
{
    RootFixture f;
    FakeModule module (&f.root);
    // Made with new because the test deletes it before the controller that watches it.
    auto* param = new ADspParam (&module, "Level", 0.0f, 1.0f, 0.0f, false, false);
    WatchingController controller (param, nullptr);

    std::thread audio ([param] {
        for (int i = 1; i <= 1000; ++i)
            param->setVal ((float) i / 1000.0f, obsValueChanged);
    });
    // Joined first, so all thousand changes are in. They leave a single mark, which the first
    // takeDirty clears for the second.
    audio.join();
    EXPECT_TRUE (controller.takeDirty());
    EXPECT_FALSE (controller.takeDirty());

    controller.changed (&f.root, obsValueChanged); // another observable: ignored
    EXPECT_FALSE (controller.takeDirty());

    delete param; // the parameter goes before its controller
    EXPECT_EQ (controller.param, nullptr);
    controller.changed (param, obsValueChanged); // a stale pointer is no longer its parameter
    // Covers the deletion as well: neither it nor the late call may leave a mark.
    EXPECT_FALSE (controller.takeDirty());
}
