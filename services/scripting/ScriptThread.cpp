/*
 * Hands jobs to a lazily started worker thread, with one mutex and two condition variables between
 * it and the asker. The asker publishes a shared Run in current, then sleeps until the job is
 * done, an action is queued or the deadline passes. The worker runs the job unlocked, and
 * perform() inside it blocks while the asker executes the action. Only the worker clears current,
 * after the job has ended.
 */
#include "services/scripting/ScriptThread.h"

#include <pthread.h>

namespace
{
// The run the calling thread is executing: set on a script thread for the length of each job.
thread_local const ScriptThread* runningOwner = nullptr;
thread_local const std::atomic<bool>* runningAbandoned = nullptr;
} // namespace

ScriptThread::~ScriptThread()
{
    {
        const std::lock_guard<std::mutex> l (lock);
        stopping = true;
        threadWakes.notify_all();
    }
    // Joined after the lock is released, because the worker must retake it to see stopping. Not
    // joinable if no run ever started it.
    if (worker.joinable())
        worker.join();
}

ScriptThread::Outcome ScriptThread::run (std::function<void()> job, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::unique_lock<std::mutex> l (lock);
    if (current != nullptr)
        return Outcome::refused;

    // Shared, because after a timeout the asker returns while the worker still uses this Run.
    auto r = std::make_shared<Run>();
    r->job = std::move (job);
    current = r;
    if (! worker.joinable())
        worker = std::thread ([this] { threadLoop(); });
    threadWakes.notify_all();

    for (;;)
    {
        askerWakes.wait_until (l, deadline, [&] { return r->done || ! r->actions.empty(); });
        while (! r->actions.empty())
        {
            auto* action = r->actions.front();
            r->actions.pop_front();
            // Unlocked so that the action may call busy() or run() without deadlocking. The popped
            // Action stays valid on the script thread's stack, since only this thread sets
            // abandoned.
            l.unlock();
            action->fn();
            l.lock();
            action->performed = true;
            threadWakes.notify_all();
        }
        if (r->done)
            return Outcome::finished;
        // A running action is not cut short: with a bound of 100 ms, one lasting from 90 to 140 ms
        // completes, its perform() returns true, and an unfinished job then times out.
        if (std::chrono::steady_clock::now() >= deadline)
        {
            r->abandoned = true;
            threadWakes.notify_all();
            return Outcome::timedOut;
        }
    }
}

bool ScriptThread::perform (const std::function<void()>& fn)
{
    if (runningOwner != this)
        return false;
    std::unique_lock<std::mutex> l (lock);
    auto r = current;
    if (r == nullptr || r->abandoned)
        return false;
    Action action { fn };
    r->actions.push_back (&action);
    askerWakes.notify_all();
    threadWakes.wait (l, [&] { return action.performed || r->abandoned; });
    if (action.performed)
        return true;
    // Abandoned before the asker took it: it is still queued and must not outlive this call.
    std::erase (r->actions, &action);
    return false;
}

bool ScriptThread::runsOnCallingThread() const noexcept
{
    return runningOwner == this;
}

bool ScriptThread::abandoned() noexcept
{
    return runningAbandoned != nullptr && runningAbandoned->load (std::memory_order_relaxed);
}

bool ScriptThread::busy() const
{
    const std::lock_guard<std::mutex> l (lock);
    return current != nullptr;
}

void ScriptThread::threadLoop()
{
    pthread_setname_np (pthread_self(), "PythonScripts");
    std::unique_lock<std::mutex> l (lock);
    for (;;)
    {
        threadWakes.wait (l, [this] { return stopping || (current != nullptr && current->job != nullptr); });
        if (stopping)
            return;
        auto r = current;
        auto job = std::move (r->job);
        r->job = nullptr;
        l.unlock();

        runningOwner = this;
        runningAbandoned = &r->abandoned;
        try
        {
            job();
        }
        catch (...)
        {
            // A job that throws ends its run; the host goes on.
        }
        runningOwner = nullptr;
        runningAbandoned = nullptr;

        l.lock();
        r->done = true;
        current = nullptr;
        askerWakes.notify_all();
    }
}
