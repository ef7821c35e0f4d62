#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Holds JUCE's message thread while it lives, when the caller is another thread: what that thread
// runs (the desktop's events, repaints, timer callbacks) is not under way meanwhile, and a callback
// that was has ended. On the message thread itself, or on a thread that holds it already, it holds
// nothing and costs nothing.
//
// A host may create and delete the plug-in on a thread of its own: a VST3 host without its run loop
// attached calls it there while JUCE's plug-in message thread runs the desktop and every timer.
// Windows are put on the desktop and taken down, and objects with timers deleted, inside a hold.
//
// The message thread may itself be waiting for the caller (a host that calls back into the plug-in
// from it): the wait ends after kLongestWait and the caller goes on without the hold, as it would
// have without one, so the host never hangs. A process without a message manager has no message
// thread, and nothing is held.
class MessageThreadHold
{
public:
    static constexpr std::chrono::milliseconds kLongestWait { 2000 };

    MessageThreadHold();
    ~MessageThreadHold();

    // Whether the message thread is held now, or needs no holding.
    bool holds() const { return ! needed || gained; }

    MessageThreadHold (const MessageThreadHold&) = delete;
    MessageThreadHold& operator= (const MessageThreadHold&) = delete;

private:
    juce::MessageManager::Lock lock;
    bool needed = false;
    bool gained = false;
};

inline MessageThreadHold::MessageThreadHold()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager())
        return;
    needed = true;

    // tryEnter waits until the message thread stops for this lock or abort() is called; a watch
    // thread calls abort() once the longest wait has passed.
    std::mutex m;
    std::condition_variable ended;
    bool done = false, late = false;
    std::thread watch ([&]
    {
        std::unique_lock<std::mutex> l (m);
        if (! ended.wait_for (l, kLongestWait, [&] { return done; }))
        {
            late = true;
            lock.abort();
        }
    });
    for (;;)
    {
        gained = lock.tryEnter();
        const std::lock_guard<std::mutex> l (m);
        if (gained || late)
            break;
    }
    {
        const std::lock_guard<std::mutex> l (m);
        done = true;
    }
    ended.notify_all();
    watch.join();
}

inline MessageThreadHold::~MessageThreadHold()
{
    if (gained)
        lock.exit();
}
