#pragma once

#include <pthread.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

// The forks this process has made since the first call (counted by a fork handler, which glibc runs
// for every fork() whoever calls it; a spawn, which copies nothing of the process, is not one).
inline int forksOfThisProcess()
{
    static std::atomic<int> forks { 0 };
    static const bool counting = pthread_atfork ([] { ++forks; }, nullptr, nullptr) == 0;
    (void) counting;
    return forks.load();
}

// A host's helper processes: short-lived threads each start one (a tool a host's worker runs) and
// end, so that the kernel hands the helper, running or ended, to the process's first thread, the
// one that opens editors and dialogs. The host reaps each itself, those that have ended as it goes
// and the rest at the end; a helper it cannot wait for was reaped by someone else.
class HostHelpers
{
public:
    HostHelpers() : starter ([this] { run(); }) {}
    ~HostHelpers() { stopAndWaitForEach(); }
    HostHelpers (const HostHelpers&) = delete;
    HostHelpers& operator= (const HostHelpers&) = delete;

    // Stops starting them and waits for each: how many could not be waited for (someone else
    // reaped them).
    int stopAndWaitForEach()
    {
        if (starter.joinable())
        {
            stopping = true;
            starter.join();
        }
        const std::lock_guard<std::mutex> lock (startedLock);
        for (const pid_t pid : started)
            if (::waitpid (pid, nullptr, 0) != pid)
                ++lost;
        started.clear();
        return lost;
    }

    // How many it has started.
    int count() const
    {
        const std::lock_guard<std::mutex> lock (startedLock);
        return startedInAll;
    }

    // Calls visit with the ids of those not yet reaped, while none is being started.
    template <class Visit>
    void withStarted (Visit visit) const
    {
        const std::lock_guard<std::mutex> lock (startedLock);
        visit (started);
    }

private:
    void run()
    {
        while (! stopping)
        {
            std::thread ([this] {
                char program[] = "/bin/sleep", time[] = "0.2";
                char* argv[] = { program, time, nullptr };
                const std::lock_guard<std::mutex> lock (startedLock);
                pid_t pid = -1;
                if (::posix_spawn (&pid, program, nullptr, nullptr, argv, environ) == 0)
                {
                    started.push_back (pid);
                    ++startedInAll;
                }
                reapThoseEnded();
            }).join();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    // Under the lock.
    void reapThoseEnded()
    {
        std::erase_if (started, [this] (pid_t pid) {
            const pid_t result = ::waitpid (pid, nullptr, WNOHANG);
            if (result == -1)
                ++lost;
            return result != 0;
        });
    }

    mutable std::mutex startedLock;
    std::vector<pid_t> started; // not yet reaped
    int startedInAll = 0, lost = 0;
    std::atomic<bool> stopping { false };
    std::thread starter;
};
