/*
 * Loads the engine, finds a fixed set of its parameters by name and builds a knob or list control
 * for each, checking the size and draw style that the shipped preferences give. It then destroys
 * the engine while the controls still exist, and uses them without their parameters before they go
 * too.
 */
#include "ControlFixtures.h"
#include "gui/PluginEnumController.h"
#include "gui/PluginKnobController.h"
#include "support/EngineHost.h"

#include <gtest/gtest.h>

using namespace gui_test;

namespace
{
const std::pair<const char*, VectorDrawStyle> kKnobs[] = {
    { "Level", drawBarV }, { "Attack", drawBarV }, { "Release", drawBarV }, { "Amount", drawBarV },
    { "Offset", drawBarV }, { "Shape", drawBarV }, { "MasterTempo", drawBarV }, { "Crossfade", drawBarV },
    { "Master Speed", drawBarH }, { "Grand Master", drawBarH },
};
const std::pair<const char*, VectorDrawStyle> kLists[] = {
    { "Enabled", drawBarH }, { "Invert", drawBarH }, { "Band", drawBarV }, { "Dir", drawBarV },
    { "Type", drawBarV }, { "Speed", drawBarV }, { "Autoplay Bank", drawBarV },
};
} // namespace

TEST (ShippedLooks, EditorControlsOfTheEmbeddedAlgorithm)
{
    auto engine = std::make_unique<EngineHost>();
    ASSERT_TRUE (engine->load()) << engine->error();
    // The preferences are in place before the first control is built, and stay until the controls
    // are gone.
    ScopedPrefs prefs (shippedPrefs());
    MainView main;
    PluginViewContainer panel (&main.component, {}, false, false, 600, 400);
    RecordingParamListener listener;
    auto* root = engine->root();

    // Declared after the panel and the listener that the controls are given, so the controls are
    // destroyed before them even if an assertion ends the test early.
    std::vector<std::unique_ptr<PublishedParamController>> controls;
    for (auto [name, style] : kKnobs)
    {
        SCOPED_TRACE (name);
        auto* p = root->getNamedParam (name);
        ASSERT_NE (p, nullptr);
        controls.push_back (std::make_unique<PluginKnobController> (&panel, root, p, 0, 0, &listener));
        EXPECT_EQ (controls.back()->view->getBounds(), juce::Rectangle<int> (0, 0, 60, 90));
        EXPECT_EQ (controls.back()->view->drawStyle, style);
    }
    for (auto [name, style] : kLists)
    {
        SCOPED_TRACE (name);
        // The cast gives null both for a missing name and for a parameter that is not a list, so
        // the assertion below catches either.
        auto* p = dynamic_cast<EnumParam*> (root->getNamedParam (name));
        ASSERT_NE (p, nullptr) << "a list parameter";
        // The lists get no listener, unlike the knobs, so the click near the end reaches them with
        // neither listener nor parameter.
        controls.push_back (std::make_unique<PluginEnumController> (&panel, root, p, 0, 0, nullptr));
        EXPECT_EQ (controls.back()->view->getBounds(), juce::Rectangle<int> (0, 0, 60, 90));
        EXPECT_EQ (controls.back()->view->drawStyle, style);
    }
    for (auto& c : controls)
        c->setBounds ({ 10, 20, 60, 90 });
    for (auto& c : controls)
        snapshot (*c->view);

    // The engine goes first: the controllers forget their parameters; refreshing, drawing and
    // destroying them stays safe.
    for (auto& c : controls)
        c->dirty = true;
    // The controls were marked dirty just before this, so they enter the refresh calls below with
    // a refresh pending and no parameter to read.
    engine.reset();
    for (auto& c : controls)
    {
        EXPECT_EQ (c->param, nullptr);
        c->refreshGraphics();
        c->refreshGraphicsSlower();
        Mouse (*c->view).click (5, 5);
        snapshot (*c->view);
    }
    controls.clear();
}
