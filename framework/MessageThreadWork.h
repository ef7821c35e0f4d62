#pragma once

#include <functional>
#include <memory>

// Work that must run on JUCE's message thread, asked for by objects that a host makes and deletes
// on threads of its own. Nothing here ever waits for the message thread: work is posted there, and
// where no message loop takes posts (none yet, or one told to stop) it does not run.

// Runs work now when the caller is the message thread, else posts it there. False when it neither
// ran nor could be posted (no message manager, or its loop has been told to stop).
bool runOnMessageThread (std::function<void()> work);

// Ends an object on the message thread: at once on that thread, else posted there. Where nothing
// can be posted any more the object is kept, unended, for the life of the process: it is never
// ended on another thread.
void endOnMessageThread (std::shared_ptr<void> object);

template <typename T>
void endOnMessageThread (std::unique_ptr<T> object)
{
    endOnMessageThread (std::shared_ptr<void> (std::move (object)));
}

// A callback run every interval on the message thread. One driver, made and ended on that thread,
// runs every started callback when it is due: the objects that own them are not timers themselves
// and may go on any thread.
//
// stop (and the destructor) may be called on any thread: it waits for a call of the callback that
// is under way (the callback's own work, never the message thread's), and afterwards the callback
// does not run again. Called from within the callback, it only keeps it from running again.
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
// any thread, it waits for a driver pass under way to end (the callbacks' own work), never for the
// message thread.
class PeriodicWorkPause
{
public:
    PeriodicWorkPause();
    ~PeriodicWorkPause();

    PeriodicWorkPause (const PeriodicWorkPause&) = delete;
    PeriodicWorkPause& operator= (const PeriodicWorkPause&) = delete;
};
