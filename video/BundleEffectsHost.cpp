#include "video/BundleEffectsHost.h"

#include "gui/MessageThreadHold.h"
#include "services/PluginEngine.h"
#include "video/FxSoftwareRenderer.h"
#include "video/PixelMapperOGL.h"
#include "video/SpaceFx.h"
#include "video/VideoOutput.h"

#include <cstdlib>

bool fxDisplayAvailable()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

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
    const MessageThreadHold messageThread;
    auto* engine = spaceFxInstance();
    if (engine == nullptr || running != nullptr)
        return;
    engine->setRefreshRate (fxEngineRefresh);
    auto gl = fxDisplayAvailable() ? std::make_unique<PixelMapperOGL> (*engine) : nullptr;
    if (gl != nullptr)
        gl->start();
    if (gl != nullptr && gl->hasWindow())
    {
        running = std::move (gl);
        openGL = true;
        startTimer (3000);
    }
    else
    {
        startSoftware (*engine);
    }
    mapper = std::make_unique<FxPixelMapper> (*engine);
    mapper->start();
}

void BundleEffectsHost::startSoftware (SpaceFx& engine)
{
    running = std::make_unique<FxSoftwareRenderer> (engine);
    openGL = false;
    running->start();
}

void BundleEffectsHost::timerCallback()
{
    stopTimer();
    auto* gl = dynamic_cast<PixelMapperOGL*> (running.get());
    auto* engine = spaceFxInstance();
    if (gl == nullptr || gl->framesRendered() > 0 || engine == nullptr)
        return;
    // No OpenGL context came up (no GLX, a remote display): draw in software instead.
    gl->stop();
    running = nullptr;
    startSoftware (*engine);
}

void BundleEffectsHost::stopRenderer()
{
    // The fallback timer and the pixel mapper call back on the message thread, which may not be the
    // caller's: held, neither is under way while they go.
    const MessageThreadHold messageThread;
    stopTimer();
    mapper = nullptr;
    if (running != nullptr)
        running->stop();
    running = nullptr;
    clearFrames();
}

void BundleEffectsHost::closeProjector()
{
    const MessageThreadHold messageThread;
    VideoOutput::close();
}

void BundleEffectsHost::deleteEffectsEngine()
{
    ::deleteEffectsEngine();
}

std::unique_ptr<EffectsHost> makeBundleEffectsHost()
{
    return std::make_unique<BundleEffectsHost>();
}
