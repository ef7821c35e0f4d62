/*
 * Puts a PluginViewContainer into a main view and drives it by clicks, drags, keys, drops and
 * timer ticks. The results are read from recorders: Notifications keeps parameter changes in
 * order, the object listeners keep the positions asked for, and RecordedNotices keeps messages to
 * the user. The other way round, FakeOutputStatus feeds the panel the state its lamp shows. Moves
 * reach a listener as requests, so the views themselves stay where they are in these tests.
 */
#include "ControlFixtures.h"
#include "gui/PluginKnobView.h"
#include "gui/PluginUserMessage.h"
#include "lighting/DmxUniverseFixture.h"
#include "lighting/GlobalDmx.h"
#include "modules/XYControl.h"

#include <gtest/gtest.h>

using namespace gui_test;

namespace
{
// Records every notification of the parameters it watches, with the global fade's guard at that
// moment.
struct Notifications : Observer
{
    explicit Notifications (GlobalDmx* g) : global (g) {}
    // Stops observing before the recorder goes. The watched parameters must still be alive then,
    // so declare the recorder after their owners, as the corner test does.
    ~Notifications() override
    {
        for (auto* p : watched)
            p->removeObs (this);
    }
    void watch (ADspParam* p)
    {
        p->addObs (this);
        watched.push_back (p);
    }
    void changed (Observable* source, ObsReason reason) override
    {
        // The cast holds because watch() registers with ADspParam objects only. The guard has to
        // be copied at this moment, as it is false again by the time the test looks.
        seen.push_back ({ static_cast<ADspParam*> (source), reason, global->loadingSelection });
    }

    struct Seen
    {
        ADspParam* param;
        ObsReason reason;
        bool guarded;
    };
    GlobalDmx* global;
    std::vector<ADspParam*> watched;
    std::vector<Seen> seen;
};

// Reads through pointers to the test's own flags, because the panel takes the object over by
// unique_ptr while the test goes on changing the state. Both pointers start unset, so assign them
// before anything asks for the status.
struct FakeOutputStatus : DmxOutputStatus
{
    bool writeFailed() const override { return *failed; }
    bool outputHeld() const override { return *held; }
    bool* failed;
    bool* held;
};

// Receives the user notices for as long as it lives, so it must exist before the panel whose
// notice is wanted. Each one is kept as title|text.
struct RecordedNotices : UserNotices
{
    RecordedNotices() { install (this); }
    ~RecordedNotices() override { install (nullptr); }
    void inform (const juce::String& title, const juce::String& text) override { told.add (title + "|" + text); }
    juce::StringArray told;
};

// Adds a knob view to the panel and gives back a plain pointer, which the tests never delete.
// Listener and parameter may both be null.
PluginKnobView* knob (PluginViewContainer& panel, PluginObjectListener* listener, ADspParam* param,
                      juce::Rectangle<int> r)
{
    auto* v = new PluginKnobView (&panel, listener, param, {}, r.getX(), r.getY(), 0.0f, drawKnob, r.getWidth(),
                                  r.getHeight(), 0, juce::Colours::red);
    panel.addView (v);
    return v;
}
} // namespace

TEST (PanelContainer, CornerPressClearsTheFaderSelection)
{
    UniverseRig rig;
    auto* global = new GlobalDmx (GlobalDmx::kModuleId, "Global Fade", 44100.0, &rig.root, &rig.arrays);
    rig.root.registerModule (global);
    XYControl xy ("X-Y Control", 44100.0, &rig.root);
    MainView main;
    ScopedPrefs prefs ("<ORU4PREFS/>");
    PluginViewContainer panel (&main.component, {}, false, false, 600, 300);
    panel.globalFade = global;
    panel.cornerXY = &xy;

    // Belongs to the same module as the settings and has a view on the panel, but isn't a DMX
    // channel, so its selection must survive the press.
    ADspParam* other = new ADspParam (global, "Other", 0.0f, 1.0f, 0.0f, true, false);
    global->addParam (other);
    for (int ch : { 5, 6, 7 })
        knob (panel, nullptr, &rig.channel (ch), { 200 + ch * 40, 100, 34, 100 });
    knob (panel, nullptr, other, { 500, 100, 30, 30 });
    rig.channel (5).selected = rig.channel (6).selected = true;
    other->selected = true;

    // The order counts: the expected list below is built from it and compared entry by entry.
    const juce::StringArray settings { "ModType", "ModAmount", "ModPhase", "ModSpeed", "ModShape", "StlFreq",
                                       "StlGain", "StlAttack", "StlRelease", "StlDir", "Invert", "Enabled" };
    Notifications heard (global);
    // Channel 7 is watched though it isn't selected, so a needless notification for it would show
    // up as an extra entry.
    for (auto* p : { (ADspParam*) xy.xParam, (ADspParam*) xy.yParam, (ADspParam*) &rig.channel (5),
                     (ADspParam*) &rig.channel (6), (ADspParam*) &rig.channel (7) })
        heard.watch (p);
    for (auto& name : settings)
        heard.watch (global->getParamByName (name));

    // Just outside the corner: nothing.
    for (auto p : { juce::Point<int> (150, 69), { 149, 70 } })
        Mouse (panel).click (p.x, p.y);
    EXPECT_TRUE (heard.seen.empty());

    // The corner is 150 wide and 70 high, so (149, 69) is the last point inside; x = 150 or y = 70
    // is already out.
    Mouse (panel).click (149, 69);
    std::vector<std::pair<ADspParam*, ObsReason>> expected { { xy.xParam, obsDisplayRefresh },
                                                             { xy.yParam, obsDisplayRefresh },
                                                             { &rig.channel (5), obsSelectionChanged },
                                                             { &rig.channel (6), obsSelectionChanged } };
    for (auto& name : settings)
        expected.push_back ({ global->getParamByName (name), obsDisplayRefresh });
    // Two axes, two selected channels and twelve settings make sixteen entries. A different count
    // has to end the test here, as the loop indexes both lists.
    ASSERT_EQ (heard.seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (heard.seen[i].param, expected[i].first) << i;
        EXPECT_EQ (heard.seen[i].reason, expected[i].second) << i;
        EXPECT_EQ (heard.seen[i].guarded, i >= 4) << "the guard is set around each setting only";
    }
    EXPECT_FALSE (global->loadingSelection);
    EXPECT_FALSE (xy.xParam->enabled || xy.yParam->enabled);
    EXPECT_FALSE (rig.channel (5).selected || rig.channel (6).selected);
    EXPECT_TRUE (other->selected) << "only channel parameters are deselected";
    for (auto& name : settings)
        EXPECT_FALSE (global->getParamByName (name)->enabled) << name;

    // Already disabled and deselected: nothing more to tell.
    heard.seen.clear();
    Mouse (panel).click (10, 10);
    EXPECT_TRUE (heard.seen.empty());

    // A panel without the fader panel's links takes the press as any other.
    PluginViewContainer plain (&main.component, {}, false, false, 300, 200);
    Mouse (plain).click (0, 0);
}

TEST (PanelContainer, StatusLampBlinksWhileTheOutputRuns)
{
    MainView main;
    ScopedPrefs prefs ("<ORU4PREFS/>");
    PluginViewContainer panel (&main.component, {}, false, true, 300, 200);
    bool failed = false, held = false;
    auto status = std::make_unique<FakeOutputStatus>();
    status->failed = &failed;
    status->held = &held;
    panel.setOutputStatus (std::move (status));
    panel.stopTimer(); // the test ticks

    ASSERT_NE (panel.statusLamp, nullptr);
    // The lamp hangs on the lower edge, its top at the height minus 32: 200 gives 168, and after
    // the resize further down 100 gives 68.
    EXPECT_EQ (panel.statusLamp->getBounds(), juce::Rectangle<int> (10, 168, 21, 23));
    EXPECT_EQ (panel.statusLamp->getParentComponent(), &panel);
    auto lit = [&] { return panel.statusLamp->getImage().getPixelAt (10, 11).getBrightness() > 0.6f; };
    EXPECT_FALSE (lit());

    // A running output turns the lamp over at each tick. A failed or held one puts it out and
    // keeps it out, so the first running tick afterwards lights it again: the first six ticks give
    // on, off, on, off, off, on.
    const struct
    {
        bool failed, held, lit;
    } ticks[] = {
        { false, false, true }, { false, false, false }, { false, false, true }, { true, false, false },
        { true, false, false }, { false, false, true },  { false, true, false }, { true, true, false },
        { false, false, true }, { false, false, false },
    };
    int step = 0;
    for (const auto& t : ticks)
    {
        failed = t.failed;
        held = t.held;
        panel.timerCallback();
        EXPECT_EQ (lit(), t.lit) << "tick " << step++;
        EXPECT_EQ (panel.lampPhase, t.lit);
    }

    panel.setSize (300, 100);
    EXPECT_EQ (panel.statusLamp->getBounds(), juce::Rectangle<int> (10, 68, 21, 23));

    // This panel has neither a lamp nor an output status, and a tick must cope with that.
    PluginViewContainer noLamp (&main.component, {}, false, false, 300, 200);
    noLamp.timerCallback();
    EXPECT_EQ (noLamp.statusLamp, nullptr);
}

TEST (PanelContainer, EditModeMovesThePickedView)
{
    MainView main;
    ScopedPrefs prefs ("<ORU4PREFS/>");
    PluginViewContainer panel (&main.component, {}, false, false, 400, 300);
    RecordingObjectListener first, second;
    // The two views overlap between (40, 40) and (70, 70), so the press at (50, 50) hits both.
    auto* a = knob (panel, &first, nullptr, { 10, 10, 60, 60 });
    auto* b = knob (panel, &second, nullptr, { 40, 40, 60, 60 });

    // Locked: a press picks nothing, a drag moves nothing.
    Mouse locked (panel);
    locked.press (50, 50);
    locked.drag (120, 130);
    EXPECT_FALSE (a->selected || b->selected);
    EXPECT_TRUE (second.positions.empty());

    panel.setLocked (false);
    EXPECT_FALSE (a->locked || b->locked);
    Mouse mouse (panel);
    mouse.press (50, 50);
    EXPECT_TRUE (a->selected && b->selected);
    // Both views under the pointer are selected, but the one added last is picked, and only its
    // listener hears of the moves.
    EXPECT_EQ (panel.pickedView, b);

    // Under half a pixel: nothing; beyond: the pointer, truncated.
    auto dragTo = [&] (float x, float y) {
        // The event is built by hand to give fractional pointer positions, measured against a
        // press at (50, 50).
        const auto now = juce::Time::getCurrentTime();
        panel.mouseDrag (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y },
                                           juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &panel,
                                           &panel, now, { 50.0f, 50.0f }, now, 1, true));
    };
    dragTo (50.3f, 50.3f);
    EXPECT_TRUE (second.positions.empty());
    dragTo (120.7f, 130.2f);
    ASSERT_EQ (second.positions.size(), 1u);
    EXPECT_EQ (second.positions[0], juce::Point<int> (120, 130));
    EXPECT_TRUE (first.positions.empty());

    // Arrow keys move by one pixel from where the view stands, also after locking again.
    second.positions.clear();
    panel.setLocked (true);
    const struct
    {
        int key;
        juce::Point<int> to;
    } keys[] = { { juce::KeyPress::upKey, { 40, 39 } },
                 { juce::KeyPress::downKey, { 40, 41 } },
                 { juce::KeyPress::leftKey, { 39, 40 } },
                 { juce::KeyPress::rightKey, { 41, 40 } } };
    // The listener only records, so the view still stands at (40, 40) even after the drag, and
    // each key counts from there, not from the previous key's target. The pick made while unlocked
    // outlasts the locking.
    for (const auto& k : keys)
    {
        EXPECT_TRUE (panel.keyPressed (juce::KeyPress (k.key), &panel));
        ASSERT_FALSE (second.positions.empty());
        EXPECT_EQ (second.positions.back(), k.to);
    }
    // A key the panel has no use for is reported as unused and moves nothing, so the count stays
    // at the four arrow keys.
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress ('a'), &panel));
    EXPECT_EQ (second.positions.size(), 4u);

    // A drop centres the view on the drop point; foreign components are ignored.
    second.positions.clear();
    juce::Component stranger;
    panel.itemDropped ({ {}, &stranger, { 200, 150 } });
    EXPECT_TRUE (second.positions.empty());
    panel.itemDropped ({ {}, b, { 200, 150 } });
    ASSERT_EQ (second.positions.size(), 1u);
    // A drag passes on the pointer itself, but a drop takes off half of the 60 by 60 view: 200 -
    // 30 and 150 - 30.
    EXPECT_EQ (second.positions[0], juce::Point<int> (170, 120));
    // The stranger is let in at this stage; it is itemDropped that turned it away above.
    EXPECT_TRUE (panel.isInterestedInDragSource ({ {}, &stranger, {} }));

    // Without a listener an arrow key is still used.
    PluginViewContainer other (&main.component, {}, false, false, 400, 300);
    auto* lone = knob (other, nullptr, nullptr, { 0, 0, 20, 20 });
    other.setLocked (false);
    Mouse (other).press (5, 5);
    EXPECT_EQ (other.pickedView, lone);
    EXPECT_TRUE (other.keyPressed (juce::KeyPress (juce::KeyPress::upKey), &other));
}

TEST (PanelContainer, PictureSizeAndBitmapWarning)
{
    MainView main;
    ScopedPrefs prefs ("<ORU4PREFS/>");
    ScopedResources resources;
    // The name panel.png is looked up as panel_png. The picture must be there before the panel is
    // built, because its 120 by 80 replaces the size passed in.
    resources->putImage ("panel_png", columns (120, 80, [] (int) { return juce::Colours::green; }));
    RecordedNotices notices;

    PluginViewContainer pictured (&main.component, "panel.png", false, false, 300, 200);
    EXPECT_EQ (pictured.getBounds(), juce::Rectangle<int> (0, 0, 120, 80));
    EXPECT_EQ (paintOnce (pictured).getPixelAt (60, 40), juce::Colours::green);
    EXPECT_TRUE (notices.told.isEmpty());
    ASSERT_NE (pictured.messageBox, nullptr);
    // The box is a child of the main view, not of the panel, so the panel's small size doesn't
    // confine it.
    EXPECT_EQ (pictured.messageBox->getParentComponent(), &main.component);
    EXPECT_FALSE (pictured.messageBox->isVisible());

    PluginViewContainer bitmap (&main.component, "panel.bmp", false, false, 300, 200);
    // The list was still empty after the png panel, so this entry comes from the bmp one. That
    // panel gets no picture and keeps the 300 by 200 passed in.
    EXPECT_EQ (notices.told, juce::StringArray { "Oops|Trying to open a bmp. Use only pngs!" });
    EXPECT_EQ (bitmap.getBounds(), juce::Rectangle<int> (0, 0, 300, 200));
}
