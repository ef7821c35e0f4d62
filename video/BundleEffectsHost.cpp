#include "video/BundleEffectsHost.h"

#include "framework/threads/MessageThreadWork.h"
#include "services/PluginEngine.h"
#include "video/FxSoftwareRenderer.h"
#include "video/SpaceFx.h"
#include "video/VideoOutput.h"

BundleEffectsHost::BundleEffectsHost()
{
    installSpaceFxMaker();
}

BundleEffectsHost::~BundleEffectsHost()
{
    stopRenderer();
}

void BundleEffectsHost::startRenderer (ADspModule*)
{
    auto* engine = spaceFxInstance();
    if (engine == nullptr || running != nullptr)
        return;
    engine->setRefreshRate (fxEngineRefresh);
    running = std::make_unique<FxSoftwareRenderer> (*engine);
    running->start();
    mapper = std::make_unique<FxPixelMapper> (*engine);
    mapper->start();
}

void BundleEffectsHost::stopRenderer()
{
    // The pixel mapper's pass on the message thread and the render thread read the engine: a pass
    // under way ends first, then the thread.
    mapper = nullptr;
    if (running != nullptr)
        running->stop();
    running = nullptr;
    clearFrames();
}

void BundleEffectsHost::closeProjector()
{
    // The window shows the process-wide video image, which outlives the engine: where the message
    // loop no longer runs, it closes with JUCE's shutdown, before the desktop goes.
    finishOnMessageThread (&VideoOutput::close);
}

void BundleEffectsHost::deleteEffectsEngine()
{
    ::deleteEffectsEngine();
}

std::unique_ptr<EffectsHost> makeBundleEffectsHost()
{
    return std::make_unique<BundleEffectsHost>();
}
