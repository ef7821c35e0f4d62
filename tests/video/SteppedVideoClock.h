#pragma once

#include "support/Eventually.h"
#include "video/FxVideoClock.h"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <vector>

// A video clock that stands still until the test moves it, in place of the system's while it lives
// (make it before the shapes it drives and let it go after them). The shapes' threads wait on it;
// the test waits until they all wait for a later moment (they did everything due by now), looks,
// and moves the clock on to the next moment one waits for: frame by frame, however slow the machine.
//
// Waiting until the threads settle tells that they are done only when nothing else woke them
// meanwhile: after a change that wakes a thread (a new video, speed or loop), wait for what the
// change does instead.
class SteppedVideoClock final : public FxVideoClock
{
public:
    SteppedVideoClock() { setFxVideoClock (this); }
    ~SteppedVideoClock() override { setFxVideoClock (nullptr); }
    SteppedVideoClock (const SteppedVideoClock&) = delete;
    SteppedVideoClock& operator= (const SteppedVideoClock&) = delete;

    double nowMs() override
    {
        const std::lock_guard<std::mutex> l (lock);
        return now;
    }

    void waitUntil (const juce::Thread& thread, double momentMs) override
    {
        {
            const std::lock_guard<std::mutex> l (lock);
            if (momentMs >= 0.0 && momentMs <= now)
                return;
            waiting.push_back ({ &thread, momentMs });
        }
        changed.notify_all();
        thread.wait (-1);   // woken by advanceTo, or by the shape itself
        {
            const std::lock_guard<std::mutex> l (lock);
            std::erase_if (waiting, [&thread] (const Waiter& w) { return w.thread == &thread; });
        }
        changed.notify_all();
    }

    // Waits until `threads` threads wait, each for a moment after now or for nothing but a notify.
    bool settle (int threads)
    {
        std::unique_lock<std::mutex> l (lock);
        return settled (l, threads);
    }

    // Once `threads` threads wait, the earliest moment one waits for; infinity when none waits for a
    // moment. Read as they settle: a thread that a notify left over from before woke on its way
    // into the wait is back in it a moment later, for the same moment.
    double nextMoment (int threads)
    {
        std::unique_lock<std::mutex> l (lock);
        settled (l, threads);
        double next = std::numeric_limits<double>::infinity();
        for (const auto& w : waiting)
            if (w.momentMs >= 0.0)
                next = std::min (next, w.momentMs);
        return next;
    }

    // Once `threads` threads wait, those waiting for nothing but a notify.
    int resting (int threads)
    {
        std::unique_lock<std::mutex> l (lock);
        settled (l, threads);
        return (int) std::count_if (waiting.begin(), waiting.end(), [] (const Waiter& w) { return w.momentMs < 0.0; });
    }

    // Moves the clock to ms and wakes every thread whose moment came.
    void advanceTo (double ms)
    {
        const std::lock_guard<std::mutex> l (lock);
        now = ms;
        std::erase_if (waiting, [this] (const Waiter& w) {
            const bool due = w.momentMs >= 0.0 && w.momentMs <= now;
            if (due)
                w.thread->notify();
            return due;
        });
    }

private:
    bool settled (std::unique_lock<std::mutex>& l, int threads)
    {
        return changed.wait_for (l, test_wait::generousBound, [&] { return (int) waiting.size() == threads; });
    }

    struct Waiter
    {
        const juce::Thread* thread;
        double momentMs;
    };

    std::mutex lock;
    std::condition_variable changed;
    double now = 0.0;
    std::vector<Waiter> waiting;
};
