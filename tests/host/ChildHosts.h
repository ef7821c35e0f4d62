#pragma once
// Copies of the host test program started as host processes of their own, each running a filter of
// its tests with its output in a file.

#include "host/ProgramCopies.h"
#include "support/Eventually.h"

#include <signal.h>
#include <sys/wait.h>

#include <string>

namespace hosttest
{
// A copy running the test HostChild.DISABLED_OnTheSharedShow in the role given (the variable
// PELLARO_CHILD_ROLE); ended by force if the test leaves it running.
class ChildHost
{
public:
    ChildHost (const std::string& role, const std::string& logFile) : output (logFile)
    {
        pid = startCopy ({ "--gtest_also_run_disabled_tests", "--gtest_filter=HostChild.DISABLED_OnTheSharedShow" }, output,
                         { "PELLARO_CHILD_ROLE=" + role });
    }
    ~ChildHost()
    {
        if (pid > 0 && ! ended)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
        }
    }
    ChildHost (const ChildHost&) = delete;
    ChildHost& operator= (const ChildHost&) = delete;

    bool started() const { return pid > 0; }

    // Waits until the condition holds; false when the process ended before. The child's own waits
    // (each up to the generous bound) come before what it tells: this waits for several of them.
    template <class Condition>
    bool waitWhileRunning (Condition condition)
    {
        test_wait::eventually ([&] { return condition() || reaped (WNOHANG); }, 5 * test_wait::generousBound);
        return condition();
    }

    // Waits for the end: its exit code, or 128 + the signal that ended it.
    int exitStatus()
    {
        reaped (0);
        return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }

    std::string log() const { return contentsOf (output); }

private:
    bool reaped (int options)
    {
        if (! ended && pid > 0 && ::waitpid (pid, &status, options) == pid)
            ended = true;
        return ended;
    }

    std::string output;
    pid_t pid = -1;
    int status = 0;
    bool ended = false;
};
} // namespace hosttest
