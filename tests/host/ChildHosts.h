#pragma once
// Copies of the host test program started as host processes of their own, each running a filter of
// its tests with its output in a file.

#include "support/Eventually.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace hosttest
{
// Starts this program again with the arguments, its output going to the file; the process id, or
// -1 when it could not start.
inline pid_t startCopy (const std::vector<std::string>& arguments, const std::string& outputFile)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    std::vector<std::string> args { "/proc/self/exe" };
    args.insert (args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn (&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    return failed == 0 ? pid : -1;
}

inline std::string contentsOf (const std::string& file)
{
    std::ifstream in (file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A copy running the test HostChild.DISABLED_OnTheSharedShow in the role given (the variable
// PELLARO_CHILD_ROLE); ended by force if the test leaves it running.
class ChildHost
{
public:
    ChildHost (const std::string& role, const std::string& logFile) : output (logFile)
    {
        setenv ("PELLARO_CHILD_ROLE", role.c_str(), 1);
        pid = startCopy ({ "--gtest_also_run_disabled_tests", "--gtest_filter=HostChild.DISABLED_OnTheSharedShow" }, output);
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
