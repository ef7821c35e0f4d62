#include "framework/MessageThreadWork.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace
{
bool onMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}
} // namespace

bool runOnMessageThread (std::function<void()> work)
{
    if (onMessageThread())
    {
        work();
        return true;
    }
    return juce::MessageManager::callAsync (std::move (work));
}

void endOnMessageThread (std::shared_ptr<void> object)
{
    if (object == nullptr)
        return;
    if (onMessageThread())
    {
        object.reset();
        return;
    }
    auto held = std::make_shared<std::shared_ptr<void>> (std::move (object));
    if (juce::MessageManager::callAsync ([held] { held->reset(); }))
        return;
    static std::mutex keptLock;
    static auto* const kept = new std::vector<std::shared_ptr<void>>();
    const std::lock_guard<std::mutex> l (keptLock);
    kept->push_back (std::move (*held));
}

struct PeriodicWork::Entry
{
    std::recursive_mutex callLock; // held while the callback runs
    bool alive = true;             // under callLock
    int intervalMs = 1;
    double nextDueMs = 0.0;        // under the registry's lock
    std::function<void()> work;
};

namespace
{
class Driver;

// Every started callback, and the driver while one exists (both under lock).
struct Registry
{
    std::mutex lock;
    std::vector<std::shared_ptr<PeriodicWork::Entry>> entries;
    Driver* driver = nullptr;
    std::recursive_mutex passLock; // held while a pass calls back
    std::atomic<int> pauses { 0 };
};

Registry& registry()
{
    static auto* const r = new Registry();
    return *r;
}

int shortestInterval (const Registry& r)
{
    int shortest = 1000;
    for (const auto& e : r.entries)
        shortest = std::min (shortest, e->intervalMs);
    return shortest;
}

// The timer on the message thread that runs what is due. Made there while callbacks are started,
// it ends itself there once none is left, or with JUCE's shutdown (a plug-in's JUCE shuts down
// when its last instance goes and starts again with the next one, on a new message thread).
class Driver : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    ~Driver() override
    {
        auto& r = registry();
        const std::lock_guard<std::mutex> l (r.lock);
        if (r.driver == this)
            r.driver = nullptr;
    }

    // Message thread, registry locked.
    static void makeIfNeeded (Registry& r)
    {
        if (r.driver != nullptr || r.entries.empty())
            return;
        r.driver = new Driver();
        r.driver->startTimer (shortestInterval (r));
    }

    // Message thread, registry locked.
    void follow (const Registry& r)
    {
        if (const int interval = shortestInterval (r); interval != getTimerInterval())
            startTimer (interval);
    }

private:
    void timerCallback() override
    {
        auto& r = registry();
        std::vector<std::shared_ptr<PeriodicWork::Entry>> due;
        bool ended = false;
        {
            const std::lock_guard<std::mutex> l (r.lock);
            if (r.entries.empty())
            {
                r.driver = nullptr;
                ended = true;
            }
            else
            {
                const double now = juce::Time::getMillisecondCounterHiRes();
                for (auto& e : r.entries)
                {
                    // Half a millisecond early counts: the timer's own clock has whole milliseconds.
                    if (now + 0.5 < e->nextDueMs)
                        continue;
                    e->nextDueMs = now - e->nextDueMs > e->intervalMs ? now + e->intervalMs : e->nextDueMs + e->intervalMs;
                    due.push_back (e);
                }
                follow (r);
            }
        }
        if (ended)
        {
            delete this;
            return;
        }
        const std::lock_guard<std::recursive_mutex> pass (r.passLock);
        for (auto& e : due)
        {
            if (r.pauses.load() > 0)
                break;
            const std::lock_guard<std::recursive_mutex> l (e->callLock);
            if (e->alive)
                e->work();
        }
    }
};
} // namespace

PeriodicWork::~PeriodicWork()
{
    stop();
}

void PeriodicWork::start (int intervalMs, std::function<void()> work)
{
    stop();
    auto e = std::make_shared<Entry>();
    e->intervalMs = std::max (1, intervalMs);
    e->work = std::move (work);
    e->nextDueMs = juce::Time::getMillisecondCounterHiRes() + e->intervalMs;
    entry = e;

    auto& r = registry();
    bool post = false;
    {
        const std::lock_guard<std::mutex> l (r.lock);
        r.entries.push_back (std::move (e));
        if (onMessageThread())
        {
            Driver::makeIfNeeded (r);
            r.driver->follow (r);
        }
        else
        {
            post = r.driver == nullptr;
        }
    }
    // Every start without a driver asks for one: a post may be lost with the message loop it went
    // to, and one more that finds a driver made does nothing. Where no loop takes posts the next
    // start asks again.
    if (post)
        juce::MessageManager::callAsync ([] {
            auto& reg = registry();
            const std::lock_guard<std::mutex> l (reg.lock);
            Driver::makeIfNeeded (reg);
        });
}

void PeriodicWork::stop()
{
    if (entry == nullptr)
        return;
    const auto e = std::move (entry);
    entry = nullptr;
    {
        auto& r = registry();
        const std::lock_guard<std::mutex> l (r.lock);
        r.entries.erase (std::remove (r.entries.begin(), r.entries.end(), e), r.entries.end());
    }
    // A driver pass that took the callback before it left the list finds it ended.
    const std::lock_guard<std::recursive_mutex> l (e->callLock);
    e->alive = false;
}

bool PeriodicWork::isRunning() const
{
    return entry != nullptr;
}

int PeriodicWork::intervalMs() const
{
    return entry != nullptr ? entry->intervalMs : 0;
}

int PeriodicWork::liveCount()
{
    auto& r = registry();
    const std::lock_guard<std::mutex> l (r.lock);
    return (int) r.entries.size();
}

PeriodicWorkPause::PeriodicWorkPause()
{
    auto& r = registry();
    ++r.pauses;
    const std::lock_guard<std::recursive_mutex> waitForThePassUnderWay (r.passLock);
}

PeriodicWorkPause::~PeriodicWorkPause()
{
    --registry().pauses;
}
