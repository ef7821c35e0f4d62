#include "lighting/DmxModules.h"
#include "support/EngineHost.h"
#include "support/Eventually.h"
#include "video/BundleEffectsHost.h"
#include "video/FxSoftwareRenderer.h"
#include "video/SpaceFx.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// DISPLAY unset while it lives.
struct NoDisplay
{
    NoDisplay()
    {
        if (const char* d = std::getenv ("DISPLAY"))
            saved = d;
        unsetenv ("DISPLAY");
    }
    ~NoDisplay()
    {
        if (saved.isNotEmpty())
            setenv ("DISPLAY", saved.toRawUTF8(), 1);
    }
    juce::String saved;
};
} // namespace

// The engine as the bundles start it without a display: the effects host's software renderer
// draws the scene, and a rectangle over a head drives the head's channels to the DMX output.
TEST (EffectsEndToEnd, WithoutDisplayTheSoftwareRendererLightsAHead)
{
    NoDisplay noDisplay;
    BundleEffectsHost effects;
    {
        EngineHost host;
        ASSERT_TRUE (host.load()) << host.error();
        host.prepare (44100.0);
        auto* u = dynamic_cast<DmxUniverse*> (host.findModule (EngineHost::kUniverseId));
        ASSERT_NE (u, nullptr);
        auto* engine = spaceFxInstance();
        ASSERT_NE (engine, nullptr);
        EXPECT_EQ (engine->universe(), u);

        auto& head = u->fixtures.emplace_back().heads.emplace_back (1);
        head.redCh = u->channels[0];
        head.greenCh = u->channels[1];
        head.blueCh = u->channels[2];
        head.xpos = head.ypos = 0.1f;
        head.sz = 0.0f;
        engine->loadScene (juce::parseXML (R"(<SpaceFx><FxRect x="0" y="0" w="0.5" h="0.5"/></SpaceFx>)").get(), 0.0f);

        const int before = fxImageCounter.load();
        effects.startRenderer (u);
        EXPECT_NE (dynamic_cast<FxSoftwareRenderer*> (effects.renderer()), nullptr);
        effects.pixelMapper()->mapPass(); // the head wants the lights image drawn
        ASSERT_TRUE (test_wait::eventually ([before] { return fxImageCounter.load() >= before + 2; }))
            << "the software renderer draws";

        for (int pass = 0; pass < 2; ++pass)
        {
            effects.pixelMapper()->mapPass();
            host.runSilence (44100 / 20);
            host.advanceMessageTime (50);
        }
        EXPECT_EQ (host.sharedValue (0), 255);
        EXPECT_EQ (host.sharedValue (1), 0);
        EXPECT_EQ (host.sharedValue (2), 0);
        effects.stopRenderer();
    }
    effects.deleteEffectsEngine();
    setFxEngineMaker (nullptr);
}
