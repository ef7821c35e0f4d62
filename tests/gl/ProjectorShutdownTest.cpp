// The plug-in's shutdown with the projector open, as the bundles run it: the effects host's OpenGL
// renderer drawing, the projector showing its frames.
#include "services/PluginEngine.h"
#include "services/ShellFixture.h"
#include "support/EngineHost.h"
#include "support/gui/MessageLoop.h"
#include "video/BundleEffectsHost.h"
#include "video/FxFrames.h"
#include "video/SpaceFx.h"
#include "video/VideoOutput.h"
#include "video/VideoPanel.h"

#include <gtest/gtest.h>

namespace
{
// Answers one resource name with the embedded algorithm; other names get an empty string.
struct ShippedAlgorithm : ResourceProvider
{
    std::string getNamedResource (const juce::String& name) override
    {
        return name == "Pellaro_pub" ? EngineHost::embeddedAlgorithm() : std::string();
    }
};
} // namespace

using ProjectorShutdown = ShellFixture;

TEST_F (ProjectorShutdown, ThePlugInClosesAnOpenProjectorBeforeItsRendererStops)
{
    {
        // The inner scope ends the engine's life before the last checks. The test itself never
        // closes the projector, so finding it closed after the brace shows that the engine's
        // teardown did it.
        StartupServices services;
        services.resources = std::make_unique<ShippedAlgorithm>();
        services.effects = makeBundleEffectsHost();
        // Taken before services is moved into the engine: the move passes on ownership but leaves
        // the object where it is, so the pointer can still be used inside this scope.
        const auto* effects = dynamic_cast<BundleEffectsHost*> (services.effects.get());
        ASSERT_NE (effects, nullptr);
        PluginEngine engine (std::move (services));
        engine.start();
        engine.releaseOutput();
        ASSERT_NE (engine.root(), nullptr) << engine.loadError();
        ASSERT_NE (effects->renderer(), nullptr);

        VideoOutput::open();
        ASSERT_TRUE (VideoOutput::isOpen());
        auto* panel = videoOp->panel();
        const int frames = videoImageCounter.load();
        // Asks for at least three further video frames and two paints, so both sides are known to
        // be running when the scope ends.
        EXPECT_TRUE (waitFor ([&] { return videoImageCounter.load() > frames + 2 && panel->paints() > 1; }))
            << "the renderer draws and the projector shows its frames";
    }
    EXPECT_FALSE (VideoOutput::isOpen());
    // The engine maker is global and would otherwise carry over into later tests.
    setFxEngineMaker (nullptr);
}
