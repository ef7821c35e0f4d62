#include "framework/threads/MessageThreadWork.h"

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

namespace
{
// One piece of work for finishOnMessageThread; it is emptied where it runs.
struct Finish
{
    std::function<void()> work;
};

class ShutdownMarker;

// The work not yet run, in the order it was asked for, and the marker that runs it with JUCE's
// shutdown (under lock).
struct Finishes
{
    std::mutex lock;
    std::vector<std::shared_ptr<Finish>> waiting;
    ShutdownMarker* marker = nullptr;
};

Finishes& finishes()
{
    static auto* const f = new Finishes();
    return *f;
}

// Set on the thread that runs the waiting work with JUCE's shutdown: work asked for meanwhile runs
// at once there.
thread_local bool finishingAtShutdown = false;

void runAndEmpty (Finish& finish)
{
    auto work = std::move (finish.work);
    finish.work = nullptr;
    if (work)
        work();
}

// JUCE ends what it keeps for its shutdown newest first, before its message manager (and the
// messages it still holds). The marker is replaced by a new one at every request, so it is always
// newer than whatever the waiting work may use; deleted by JUCE's shutdown it runs all the work.
class ShutdownMarker : private juce::DeletedAtShutdown
{
public:
    ~ShutdownMarker() override
    {
        std::vector<std::shared_ptr<Finish>> due;
        {
            auto& f = finishes();
            const std::lock_guard<std::mutex> l (f.lock);
            if (f.marker != this)
                return; // replaced, or let go by the message thread
            f.marker = nullptr;
            due.swap (f.waiting);
        }
        finishingAtShutdown = true;
        for (auto& finish : due)
            runAndEmpty (*finish);
        finishingAtShutdown = false;
    }
};

// On the message thread: runs the work unless JUCE's shutdown ran it; the marker goes with the last.
void finishPosted (const std::shared_ptr<Finish>& finish)
{
    ShutdownMarker* unneeded = nullptr;
    {
        auto& f = finishes();
        const std::lock_guard<std::mutex> l (f.lock);
        const auto at = std::find (f.waiting.begin(), f.waiting.end(), finish);
        if (at == f.waiting.end())
            return;
        f.waiting.erase (at);
        if (f.waiting.empty())
            std::swap (unneeded, f.marker);
    }
    runAndEmpty (*finish);
    delete unneeded;
}
} // namespace

void finishOnMessageThread (std::function<void()> work)
{
    if (onMessageThread() || finishingAtShutdown)
    {
        work();
        return;
    }
    auto finish = std::make_shared<Finish>();
    finish->work = std::move (work);
    ShutdownMarker* replaced = nullptr;
    {
        auto& f = finishes();
        auto* marker = new ShutdownMarker();
        const std::lock_guard<std::mutex> l (f.lock);
        f.waiting.push_back (finish);
        replaced = f.marker;
        f.marker = marker;
    }
    delete replaced;
    // A refused post leaves the work to JUCE's shutdown; one dropped with the message manager finds
    // it done there.
    juce::MessageManager::callAsync ([finish] { finishPosted (finish); });
}

void endOnMessageThread (std::shared_ptr<void> object)
{
    if (object == nullptr)
        return;
    auto held = std::make_shared<std::shared_ptr<void>> (std::move (object));
    finishOnMessageThread ([held] { held->reset(); });
}

void PostedCalls::post (std::function<void()> call)
{
    if (! alive->load())
        return;
    juce::MessageManager::callAsync ([token = alive, call = std::move (call)] {
        if (token->load())
            call();
    });
}

void PostedCalls::cancel()
{
    alive->store (false);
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
