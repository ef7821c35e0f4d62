#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// One long-lived thread on which scripts run, one at a time, each for a bounded time.
//
// The thread that asks for a run waits for it, and while it waits it performs, in the order they
// come, the actions the run hands back with perform(): so everything a script changes is changed
// on the asking thread, before the script's call returns. When the bound passes, the asker goes on
// and the run is abandoned: actions it hands back afterwards are not performed, and the run learns
// that it should stop (abandoned()). The thread stays with an abandoned run until the run returns;
// meanwhile every new run is refused.
class ScriptThread
{
public:
    enum class Outcome
    {
        finished,   // the job returned within the bound
        timedOut,   // the bound passed; the job was abandoned (it may still be running)
        refused     // a run still holds the thread (also when an action asks for a run)
    };

    ScriptThread() = default;
    // Ends the thread. Only while no run holds it: a bundle keeps its script thread for the life of
    // the process.
    ~ScriptThread();

    // Runs job on the script thread and waits for it at most bound, performing its actions.
    Outcome run (std::function<void()> job, std::chrono::milliseconds bound);

    // On the script thread, within a run: performs action on the thread waiting for the run and
    // returns true once it has. False, with action not performed, when the run was abandoned.
    bool perform (const std::function<void()>& action);

    // Whether the calling thread is this script thread inside a run.
    bool runsOnCallingThread() const noexcept;
    // On a script thread inside a run: whether the run was abandoned. False elsewhere.
    static bool abandoned() noexcept;
    // Whether a run holds the thread.
    bool busy() const;

private:
    struct Action
    {
        const std::function<void()>& fn;
        bool performed = false;
    };

    struct Run
    {
        std::function<void()> job;
        std::deque<Action*> actions;   // handed back, waiting for the asker
        bool done = false;
        std::atomic<bool> abandoned { false };
    };

    void threadLoop();

    mutable std::mutex lock;
    std::condition_variable askerWakes, threadWakes;
    std::shared_ptr<Run> current;   // the run holding the thread, null when idle
    bool stopping = false;
    std::thread worker;

    ScriptThread (const ScriptThread&) = delete;
    ScriptThread& operator= (const ScriptThread&) = delete;
};
