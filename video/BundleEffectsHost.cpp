#include "video/BundleEffectsHost.h"

#include "services/PluginEngine.h"
#include "video/FxSoftwareRenderer.h"
#include "video/PixelMapperOGL.h"
#include "video/SpaceFx.h"
#include "video/VideoOutput.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{
// How long a host thread waits for the message thread before it goes on without its lock.
constexpr std::chrono::milliseconds kMessageThreadWait { 2000 };

// Windows and GL contexts belong to the message thread, which paints and dispatches X events while
// another thread adds or removes them. A VST3 host on Linux makes and ends instances on its own
// thread while the bundle's message thread runs: this holds the message manager's lock meanwhile
// (nothing to do on the message thread, or where there is none). The message thread may itself wait
// for the caller, so the wait ends after kMessageThreadWait and the caller goes on unlocked.
class MessageThreadLock
{
public:
    MessageThreadLock()
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        if (mm == nullptr || mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager())
            return;
        std::mutex m;
        std::condition_variable ended;
        bool done = false, late = false;
        std::thread bound ([&] {
            std::unique_lock<std::mutex> l (m);
            if (! ended.wait_for (l, kMessageThreadWait, [&] { return done; }))
            {
                late = true;
                lock.abort();
            }
        });
        for (;;)
        {
            locked = lock.tryEnter();
            const std::lock_guard<std::mutex> l (m);
            if (locked || late)
                break;
        }
        {
            const std::lock_guard<std::mutex> l (m);
            done = true;
        }
        ended.notify_all();
        bound.join();
    }
    ~MessageThreadLock()
    {
        if (locked)
            lock.exit();
    }
    MessageThreadLock (const MessageThreadLock&) = delete;
    MessageThreadLock& operator= (const MessageThreadLock&) = delete;

private:
    juce::MessageManager::Lock lock;
    bool locked = false;
};
} // namespace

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
    const MessageThreadLock onMessageThread;
    auto* engine = spaceFxInstance();
    if (engine == nullptr || running != nullptr)
        return;
    engine->setRefreshRate (fxEngineRefresh);
    if (fxDisplayAvailable())
    {
        running = std::make_unique<PixelMapperOGL> (*engine);
        openGL = true;
        running->start();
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
    const MessageThreadLock onMessageThread;
    stopTimer();
    mapper = nullptr;
    if (running != nullptr)
        running->stop();
    running = nullptr;
    clearFrames();
}

void BundleEffectsHost::closeProjector()
{
    const MessageThreadLock onMessageThread;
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
