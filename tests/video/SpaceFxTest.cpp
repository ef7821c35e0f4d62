#include "tests/video/EffectsRig.h"
#include "video/FxLocks.h"
#include "video/FxVideo.h"

#include <gtest/gtest.h>

namespace
{
const char* const redArea = R"(<SpaceFx fxEnabled="1"><FxRect x="0" y="0" w="1" h="1"/></SpaceFx>)";
const char* const circleScene = R"(<SpaceFx><FxCircle/></SpaceFx>)";

struct Recorder : FxSceneListener
{
    Recorder (std::vector<int>& log, int id) : log (log), id (id) {}
    void fxChanged() override
    {
        log.push_back (id);
        if (onCall)
            onCall();
    }
    std::vector<int>& log;
    int id;
    std::function<void()> onCall;
};
} // namespace

TEST (SpaceFx, CrossfadeRisesLinearlyOverLightsRendersOnly)
{
    EffectsRig rig;
    rig.load (redArea, 1.0f);
    ASSERT_TRUE (rig.engine.fading);
    for (int k = 1; k <= 20; ++k)
    {
        // Within the rounding of an 8-bit alpha and its premultiplication.
        EXPECT_NEAR (redAt (rig.render (0), 160, 120), 255.0 * 0.05 * (k - 1), 1.5) << k;
        rig.render (1);
        rig.render (1);
    }
    EXPECT_EQ (redAt (rig.render (0), 160, 120), 255);
    EXPECT_FALSE (rig.engine.fading);
    EXPECT_EQ (rig.engine.fadingScene, nullptr);
    EXPECT_EQ (redAt (rig.render (1), 400, 300), 255);
}

TEST (SpaceFx, WithoutUniverseAPassDrawsAndAdvancesNothing)
{
    EffectsRig rig;
    rig.load (redArea, 1.0f);
    rig.universe.reset();
    const float loud[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
    rig.engine.addAudio (loud, 25.0f);
    EXPECT_EQ (redAt (rig.render (0), 160, 120), 0);
    EXPECT_EQ (rig.engine.fadeProgress, 0.0f);
    EXPECT_EQ (rig.engine.liveScene->shapes[0]->elapsedMs, 0.0f);
}

TEST (SpaceFx, InstallingAPresetSwitchesScenesByItsFxEnabled)
{
    struct Case
    {
        const char* enabled;   // nullptr: no attribute
        bool on;
    };
    const Case cases[] = { { "1", true }, { "0", false }, { "2", true }, { "x", false }, { nullptr, true } };
    for (const auto& c : cases)
        for (const float fade : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (juce::String (c.enabled != nullptr ? c.enabled : "absent") + " fade " + juce::String (fade));
            EffectsRig rig;
            rig.load (circleScene, 0.0f);
            const auto before = rig.engine.liveScene;
            const auto xml = juce::String ("<SpaceFx") + (c.enabled != nullptr ? juce::String (" fxEnabled=\"") + c.enabled + "\"" : "")
                           + "><FxRect/></SpaceFx>";
            rig.load (xml.toRawUTF8(), fade);

            auto& e = rig.engine;
            EXPECT_EQ (e.enabled, c.on);
            EXPECT_EQ (e.scene->fxEnabled, c.on);
            EXPECT_EQ (tagsOf (*e.scene), juce::StringArray ({ "FxRect", "FxVideo" }));
            EXPECT_EQ (e.scene->currentIndex, -1);
            if (! c.on)
            {
                // The old scene stays in view; the preset's shapes wait unseen.
                EXPECT_EQ (e.liveScene, before);
                EXPECT_EQ (e.offScene, before);
                EXPECT_EQ (tagsOf (*e.liveScene), juce::StringArray ({ "FxCircle", "FxVideo" }));
                EXPECT_FALSE (e.fading);
            }
            else if (fade == 0.0f)
            {
                EXPECT_EQ (e.liveScene, before) << "refilled in place";
                EXPECT_FALSE (e.fading);
            }
            else
            {
                EXPECT_NE (e.liveScene, before);
                EXPECT_EQ (e.liveScene, e.scene);
                EXPECT_EQ (e.fadingScene, before);
                EXPECT_TRUE (e.fading);
            }
        }
}

TEST (SpaceFx, PresetWithoutSceneKeepsOrFadesOutTheShapes)
{
    EffectsRig rig;
    rig.load (circleScene, 0.0f);
    const auto before = rig.engine.scene;
    rig.load (nullptr, 0.0f);
    EXPECT_EQ (rig.engine.liveScene, before);
    EXPECT_EQ (tagsOf (*before), juce::StringArray ({ "FxCircle", "FxVideo" }));

    rig.load (nullptr, 1.0f);
    EXPECT_TRUE (rig.engine.fading);
    EXPECT_EQ (rig.engine.fadingScene, before);
    EXPECT_EQ (tagsOf (*rig.engine.liveScene), juce::StringArray ({ "FxVideo" }));
    EXPECT_TRUE (rig.engine.liveScene->empty);

    // A fade time that is no number counts as 0.
    rig.load (circleScene, std::numeric_limits<float>::quiet_NaN());
    rig.render (0);
    EXPECT_FALSE (rig.engine.fading);
}

TEST (SpaceFx, ListenersAreToldLastFirstAndMayRemoveThemselves)
{
    EffectsRig rig;
    std::vector<int> log;
    Recorder a (log, 1), b (log, 2), c (log, 3);
    for (auto* r : { &a, &b, &c, &b })
        rig.engine.addListener (r);
    b.onCall = [&] { rig.engine.removeListener (&b); };
    c.onCall = [&] { rig.engine.removeListener (&c); };
    rig.load (circleScene, 0.0f);
    EXPECT_EQ (log, (std::vector<int> { 3, 2, 1 }));
    log.clear();
    rig.load (circleScene, 0.0f);
    EXPECT_EQ (log, (std::vector<int> { 1 }));
}

TEST (SpaceFx, BandLevelsArePeakHeldSmoothedAndTimeAddsUp)
{
    EffectsRig rig;
    rig.load (circleScene, 0.0f);
    for (float level : { 0.2f, 0.7f, 0.4f })
    {
        const float levels[4] = { 0.0f, level, 0.0f, 0.0f };
        rig.engine.addAudio (levels, 10.0f);
    }
    rig.render (1);   // the video pass takes nothing
    rig.render (0);
    const auto& circle = *rig.engine.liveScene->shapes[0];
    EXPECT_NEAR (circle.levels[1], 0.6275f, 1e-4f);
    EXPECT_NEAR (circle.levels[0], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ (circle.elapsedMs, 30.0f);
    EXPECT_FLOAT_EQ (circle.rotator.elapsedMs, 30.0f);
    EXPECT_NEAR (circle.colour.levels[1], 0.6275f, 1e-4f);

    rig.render (0);
    EXPECT_NEAR (circle.levels[1], 0.4726f, 1e-4f);
    EXPECT_EQ (circle.elapsedMs, 0.0f);
}

TEST (SpaceFx, SwitchingEffectsOffShowsAnEmptySceneAndOnShowsTheSceneAgain)
{
    EffectsRig rig;
    rig.load (circleScene, 0.0f);
    const auto scene = rig.engine.scene;
    rig.engine.disableEffects();
    EXPECT_FALSE (rig.engine.enabled);
    EXPECT_FALSE (scene->fxEnabled);
    EXPECT_TRUE (rig.engine.liveScene->empty);
    EXPECT_EQ (redAt (rig.render (0), 160, 120), 0);

    rig.engine.enableEffects();
    EXPECT_TRUE (rig.engine.enabled);
    EXPECT_EQ (rig.engine.liveScene, scene);
    EXPECT_EQ (redAt (rig.render (0), 160, 120), 255);
}

TEST (SpaceFx, RefreshRateOutsideItsRangeIsBounded)
{
    SpaceFx engine;
    const std::pair<int, int> cases[] = { { 0, 20 }, { -5, 20 }, { 1, 1 }, { 30, 30 }, { 60, 60 }, { 61, 60 }, { 1000, 60 } };
    for (auto [set, expected] : cases)
    {
        engine.setRefreshRate (set);
        EXPECT_EQ (engine.refreshRate(), expected) << set;
    }
}
