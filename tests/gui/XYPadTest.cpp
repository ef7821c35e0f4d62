/*
 * Drives the X-Y pad with simulated mouse drags and checks the values it writes, its drawing and
 * the fixture channels that follow it. The last test checks how the panel's secondary controls
 * load their values from the selected channels. Selection is a flag on each channel: the tests set
 * the flags with select, then call updateSecondaryControls, which brings the pad's targets and the
 * global parameters up to date. PadRig holds the universe, root, panel and X-Y module that the
 * tests share.
 */
#include "ControlFixtures.h"
#include "gui/XYController.h"
#include "lighting/DmxUniverseFixture.h"
#include "lighting/GlobalDmx.h"
#include "modules/XYControl.h"

#include <gtest/gtest.h>

using namespace gui_test;

namespace
{
// Records the order in which the X-Y values change.
struct WriteOrder : Observer
{
    void changed (Observable* o, ObsReason r) override
    {
        // The cast needs every observed object to be an ADspParam; this observer is added only to
        // the X and Y parameters.
        if (r == obsValueChanged)
            names.add (static_cast<ADspParam*> (o)->name);
    }
    juce::StringArray names;
};

struct PadRig
{
    PadRig()
    {
        rig.root.registerModule (global);
        panel.universe = rig.universe.get();
        panel.globalFade = global;
        panel.compound = &rig.root;
        // The root lists the channels as published parameters; they stay the universe's.
        ownParams = rig.root.params.size();
        for (int ch = 1; ch <= rig.universe->numChannels(); ++ch)
            rig.root.params.push_back (&rig.channel (ch));
    }
    // This runs before any member is destroyed, so the root no longer lists the universe's
    // channels when it goes. The channels were appended last, so cutting the list back to its old
    // size removes just them.
    ~PadRig() { rig.root.params.resize (ownParams); }

    // Channels count from 1 and lastCh is inclusive: three functions from channel 10 give a
    // fixture over channels 10 to 12.
    void patch (int first, const juce::StringArray& functions)
    {
        DmxFixtureMapping f;
        f.owner = rig.universe.get();
        f.firstCh = first;
        f.lastCh = first + functions.size() - 1;
        for (int i = 0; i < functions.size(); ++i)
            rig.channel (first + i).functionName = functions[i];
        rig.universe->fixtures.push_back (f);
    }
    void select (std::initializer_list<int> channels)
    {
        // All flags are cleared first, so a call replaces the selection. The order of the listed
        // channels is lost: { 7, 3 } selects the same as { 3, 7 }.
        for (int ch = 1; ch <= rig.universe->numChannels(); ++ch)
            rig.channel (ch).selected = false;
        for (int ch : channels)
            rig.channel (ch).selected = true;
    }

    // The rig comes first because the members below take pointers to its root and arrays; being
    // first, it is also destroyed last.
    UniverseRig rig { 1 };
    GlobalDmx* global = new GlobalDmx (GlobalDmx::kModuleId, "Global Fade", 44100.0, &rig.root, &rig.arrays);
    XYControl xy { "X-Y Control", 44100.0, &rig.root };
    MainView main;
    ScopedPrefs prefs { "<ORU4PREFS/>" };
    PluginViewContainer panel { &main.component, {}, false, false, 600, 400 };
    RecordingParamListener heard;
    size_t ownParams = 0;
};
} // namespace

TEST (XYPad, DragSetsTheValues)
{
    PadRig r;
    auto pad = buildXYPad (r.panel, &r.xy, &r.rig.root, &r.heard);
    ASSERT_NE (pad, nullptr);
    EXPECT_EQ (pad->view->getBounds(), juce::Rectangle<int> (0, 100, 92, 92));
    EXPECT_EQ (r.panel.secondaryXY, &r.xy);
    EXPECT_EQ (buildXYPad (r.panel, nullptr, &r.rig.root, &r.heard), nullptr);

    WriteOrder order;
    r.xy.xParam->addObs (&order);
    r.xy.yParam->addObs (&order);
    auto& view = *pad->view;

    // The pad is 92 pixels wide and high, and each drag starts at its centre, 0.5. Moving 46
    // pixels right adds 46/92 and gives 1.0; with shift it adds a quarter of that, 0.125. Moving
    // 23 pixels down adds 0.25, and a drag past the top edge stops at 0.
    const struct
    {
        juce::Point<int> to;
        juce::ModifierKeys mods;
        float x, y;
    } drags[] = {
        { { 92, 46 }, {}, 1.0f, 0.5f },
        { { 92, 46 }, juce::ModifierKeys::shiftModifier, 0.625f, 0.5f },
        { { 46, -30 }, {}, 0.5f, 0.0f },
        { { 46, 69 }, {}, 0.5f, 0.75f },
    };
    for (const auto& d : drags)
    {
        // Only the view is put back to the centre; the parameters keep the last row's values until
        // the drag writes them.
        view.x = view.y = 0.5f;
        Mouse mouse (view);
        mouse.press (46, 46);
        mouse.drag (d.to.x, d.to.y, d.mods);
        mouse.release (d.to.x, d.to.y, d.mods);
        EXPECT_FLOAT_EQ (view.x, d.x);
        EXPECT_FLOAT_EQ (view.y, d.y);
        EXPECT_FLOAT_EQ (r.xy.xParam->value, d.x);
        EXPECT_FLOAT_EQ (r.xy.yParam->value, d.y);
    }
    // A StringArray returns an empty string for an index past its end, so too few recorded changes
    // fail the check and do not crash.
    EXPECT_EQ (order.names[0], "X Value");
    EXPECT_EQ (order.names[1], "Y Value");
    EXPECT_TRUE (r.heard.calls.empty()) << "no gesture reaches the editor's listener";
    // The observer is declared after the rig and so destroyed before it; left in place, the
    // parameters would keep a pointer to a dead object.
    r.xy.xParam->removeObs (&order);
    r.xy.yParam->removeObs (&order);

    // The dot and its cross.
    view.x = view.y = 0.5f;
    const auto image = paintOnce (view);
    EXPECT_EQ (image.getPixelAt (46, 46), juce::Colours::yellow);
    for (int i = 38; i <= 54; ++i)
    {
        EXPECT_EQ (image.getPixelAt (46, i), juce::Colours::yellow) << i;
        EXPECT_EQ (image.getPixelAt (i, 46), juce::Colours::yellow) << i;
    }
    // The first four points lie one pixel past the ends of the cross, which runs from 38 to 54.
    // The last two lie diagonally just outside the dot, which covers 42 to 49.
    for (auto p : { juce::Point<int> (46, 37), { 46, 55 }, { 37, 46 }, { 55, 46 }, { 41, 41 }, { 50, 50 } })
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();
    // This point is on neither arm of the cross, so only the dot can have coloured it.
    EXPECT_EQ (image.getPixelAt (44, 44), juce::Colours::yellow) << "the dot (42, 42, 8, 8)";
}

TEST (XYPad, PanChannelsOfSelectedMoversFollow)
{
    PadRig r;
    auto pad = buildXYPad (r.panel, &r.xy, &r.rig.root, &r.heard);
    r.patch (1, { "Dimmer", "Pan", "Tilt" });
    r.patch (10, { "Pan", "Tilt", "pan" });
    r.patch (20, { "Pan", "Tilt" });
    r.select ({ 1, 12 });
    r.panel.updateSecondaryControls();
    // One selected channel brings in its whole fixture: channel 1, a dimmer, leads to Pan on 2 and
    // Tilt on 3. Channel 12, named "pan" in lower case, is no target although it is the one
    // selected.
    EXPECT_EQ (r.xy.getXTargets(), (std::vector<ADspParam*> { &r.rig.channel (2), &r.rig.channel (10) }));
    EXPECT_EQ (r.xy.getYTargets(), (std::vector<ADspParam*> { &r.rig.channel (3), &r.rig.channel (11) }));

    Mouse mouse (*pad->view);
    mouse.press (46, 46);
    mouse.drag (69, 46);
    mouse.release (69, 46);
    EXPECT_FLOAT_EQ (r.rig.channel (2).value, 0.75f);
    EXPECT_FLOAT_EQ (r.rig.channel (10).value, 0.75f);
    // No channel of the fixture at 20 is selected, so the drag to 69/92 = 0.75 leaves it alone.
    EXPECT_EQ (r.rig.channel (20).value, 0.0f);
}

TEST (SecondaryControls, FollowTheSelection)
{
    PadRig r;
    auto& u = *r.rig.universe;
    // Gives a channel settings worked out from base, so that the channels can be told apart. The
    // arrays count from 0: fill (7, 6) writes index 6 with type 2, amount 0.6, speed 6, band 2,
    // attack 4 and release 56.
    auto fill = [&u] (int ch, int base) {
        const auto k = (size_t) (ch - 1);
        u.oscType[k] = 1 + base % 5;
        u.oscAmount[k] = 0.1f * (float) base;
        u.oscPhase[k] = 0.01f * (float) base;
        u.oscSpeed[k] = base;
        u.oscShape[k] = 0.02f * (float) base;
        u.changeFollower ((int) k, [base] (StlFollower& f) {
            f.band = base % 4;
            f.gain = 0.1f * (float) base;
            f.setAttack (1.0f + 0.5f * (float) base);
            f.setRelease (50.0f + (float) base);
            f.direction = base % 2;
        });
        u.invert[k] = base % 2;
        u.enabled[k] = 1;
    };
    fill (3, 3);
    fill (5, 5);
    fill (7, 6);
    // The order must match the vector built in expectedOf, since the two are compared position by
    // position.
    const char* names[] = { "ModType", "ModAmount", "ModPhase", "ModSpeed", "ModShape", "StlFreq",
                            "StlGain", "StlAttack", "StlRelease", "StlDir", "Invert", "Enabled" };
    auto values = [&] {
        std::vector<float> v;
        for (auto* n : names)
            v.push_back (r.global->getParamByName (n)->value);
        return v;
    };
    auto expectedOf = [&] (int ch) {
        const auto k = (size_t) (ch - 1);
        const auto& f = u.follower ((int) k);
        // A list parameter's value is not its index, so the stored index is converted before
        // comparing.
        auto listValue = [&] (const char* n, int i) { return static_cast<EnumParam*> (r.global->getParamByName (n))->valueOfIndex (i); };
        return std::vector<float> { listValue ("ModType", u.oscType[k]), u.oscAmount[k], u.oscPhase[k],
                                    listValue ("ModSpeed", u.oscSpeed[k]), u.oscShape[k], listValue ("StlFreq", f.band),
                                    f.gain, f.attack, f.release, listValue ("StlDir", f.direction),
                                    listValue ("Invert", u.invert[k]), listValue ("Enabled", u.enabled[k]) };
    };
    // True only if every parameter has the given state, so allEnabled (false) means that all are
    // disabled, not merely that some are.
    auto allEnabled = [&] (bool on) {
        for (auto* n : names)
            if (r.global->getParamByName (n)->enabled != on)
                return false;
        return true;
    };

    r.select ({ 5 });
    r.panel.updateSecondaryControls();
    EXPECT_EQ (values(), expectedOf (5));
    EXPECT_TRUE (allEnabled (true));
    EXPECT_EQ (r.global->modPhaseParam->min, 0.0f);
    EXPECT_EQ (r.global->modPhaseParam->max, 1.0f);
    EXPECT_FALSE (r.global->loadingSelection);

    r.select ({ 7, 3 });
    r.panel.updateSecondaryControls();
    // PadRig appends the channels in rising order, so 7 comes after 3 although select names it
    // first.
    EXPECT_EQ (values(), expectedOf (7)) << "the later channel in the parameter order";
    EXPECT_EQ (r.global->modPhaseParam->max, 2.0f);

    const auto kept = values();
    r.select ({});
    r.panel.updateSecondaryControls();
    EXPECT_TRUE (allEnabled (false));
    // With nothing selected the controls are disabled but keep the values of the last selection.
    EXPECT_EQ (values(), kept);
    EXPECT_EQ (r.global->modPhaseParam->min, 0.0f);
    EXPECT_EQ (r.global->modPhaseParam->max, 1.0f) << "equal bounds read as 0..1";

    // Twice with the same movers: each target observed once.
    r.patch (10, { "Pan", "Tilt" });
    r.select ({ 10 });
    // No pad is built in this test, so the X-Y module is handed to the panel here, which
    // buildXYPad does otherwise.
    r.panel.secondaryXY = &r.xy;
    r.panel.updateSecondaryControls();
    r.panel.updateSecondaryControls();
    int observed = 0;
    // Counts how often the X-Y module stands in the channel's observer list; adding it again on
    // the second update would give 2.
    for (auto* o : r.rig.channel (10).observerList())
        observed += o == &r.xy ? 1 : 0;
    EXPECT_EQ (observed, 1);

    // No universe: nothing.
    const auto before = values();
    const auto targets = r.xy.getXTargets();
    r.panel.universe = nullptr;
    // Channel 5 has settings of its own to load, so unchanged values and targets show that the
    // update left both alone.
    r.select ({ 5 });
    r.panel.updateSecondaryControls();
    EXPECT_EQ (values(), before);
    EXPECT_EQ (r.xy.getXTargets(), targets);
}
