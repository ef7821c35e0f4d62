#pragma once

#include <atomic>
#include <functional>
#include <memory>

// Work that must run on JUCE's message thread, asked for by objects that a host makes and deletes
// on threads of its own. Nothing here ever waits for the message thread: work is posted there, and
// where no message loop takes posts (none yet, or one told to stop) it does not run there (what
// must be done before JUCE ends then runs with JUCE's shutdown: finishOnMessageThread).

// Runs work now when the caller is the message thread, else posts it there. False when it neither
// ran nor could be posted (no message manager, or its loop has been told to stop). A post that no
// loop has taken when JUCE shuts down is dropped unrun: work that must not be lost so goes through
// finishOnMessageThread.
bool runOnMessageThread (std::function<void()> work);

// Work that must be done before JUCE ends (a window closed, an object that uses the desktop or
// JUCE's timers ended): at once on the message thread, else posted there. Where JUCE shuts down
// before a message loop has taken the post (a plug-in's JUCE goes with its last instance: its
// message thread stops first, then JUCE shuts down on the host's thread), the work runs during that
// shutdown, in the order it was asked for, before JUCE ends anything that existed when it was asked
// for (the desktop, the timer thread): on the thread that shuts JUCE down, where JUCE ends its own
// windows then. It never runs after JUCE's shutdown, nor on another thread while JUCE runs; where
// JUCE never shuts down (it never started) it never runs.
void finishOnMessageThread (std::function<void()> work);

// Ends an object as finishOnMessageThread does work: on the message thread, or with JUCE's
// shutdown; where neither comes, it is kept, unended, for the life of the process.
void endOnMessageThread (std::shared_ptr<void> object);

template <typename T>
void endOnMessageThread (std::unique_ptr<T> object)
{
    endOnMessageThread (std::shared_ptr<void> (std::move (object)));
}

// Calls an owner posts to the message thread that may reach out of the plug-in (a host's callbacks:
// a latency change, a parameter edit). A periodic callback never calls the host itself: stop and
// PeriodicWorkPause wait for a callback under way, and a host that makes or deletes an instance
// while holding a lock of its own that its callback takes too would then wait for itself. Posted
// calls run as messages of their own; nothing waits for them. cancel (and the destructor), on any
// thread, only keeps the calls that have not begun from running; the owner makes it its first step
// of going. A call that began just before may still be under way while the owner goes (the host
// holding it up): once it has called the host it touches nothing of the owner.
class PostedCalls
{
public:
    PostedCalls() = default;
    ~PostedCalls() { cancel(); }

    // Posts the call (also from the message thread: never run at once). Nothing after cancel.
    void post (std::function<void()> call);
    void cancel();

    PostedCalls (const PostedCalls&) = delete;
    PostedCalls& operator= (const PostedCalls&) = delete;

private:
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};

// A callback run every interval on the message thread. One driver, made and ended on that thread,
// runs every started callback when it is due: the objects that own them are not timers themselves
// and may go on any thread.
//
// stop (and the destructor) may be called on any thread: it waits for a call of the callback that
// is under way (the callback's own work, never the message thread's), and afterwards the callback
// does not run again. Called from within the callback, it only keeps it from running again. So a
// callback never calls the host (it posts such calls: PostedCalls).
class PeriodicWork
{
public:
    PeriodicWork() = default;
    ~PeriodicWork();

    // Runs work every intervalMs (at least 1) from now on; a callback started before is stopped.
    void start (int intervalMs, std::function<void()> work);
    void stop();
    bool isRunning() const;
    // The interval of the running callback; 0 when none runs.
    int intervalMs() const;

    // Started callbacks of the process.
    static int liveCount();

    struct Entry;

    PeriodicWork (const PeriodicWork&) = delete;
    PeriodicWork& operator= (const PeriodicWork&) = delete;

private:
    std::shared_ptr<Entry> entry;
};

// While one lives, no periodic callback of the process starts: an engine's start-up and shutdown on
// a host's thread, while the message thread runs, build and free what the callbacks read. Made on
// any thread, it waits for a driver pass under way to end (the callbacks' own work, which never
// calls the host: see PostedCalls), never for the message thread.
class PeriodicWorkPause
{
public:
    PeriodicWorkPause();
    ~PeriodicWorkPause();

    PeriodicWorkPause (const PeriodicWorkPause&) = delete;
    PeriodicWorkPause& operator= (const PeriodicWorkPause&) = delete;
};
