#include "platform/ChildProcesses.h"

#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// A child that ends at once (left unreaped it stays a zombie), or one that waits for a signal.
pid_t startChild (bool endsAtOnce)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        if (! endsAtOnce)
            pause();
        _exit (0);
    }
    return pid;
}

bool isChildOfThisProcess (pid_t pid)
{
    int status = 0;
    return waitpid (pid, &status, WNOHANG) == 0;
}

bool isGone (pid_t pid)
{
    int status = 0;
    return waitpid (pid, &status, WNOHANG) == -1 && errno == ECHILD;
}

void endChild (pid_t pid)
{
    kill (pid, SIGKILL);
    int status = 0;
    waitpid (pid, &status, 0);
}
} // namespace

TEST (ChildrenStartedBy, EndsAndReapsWhatTheCallLeftRunningOrUnreaped)
{
    pid_t ended = -1, running = -1, reapedByTheCall = -1;
    {
        ChildrenStartedBy left ([&] {
            ended = startChild (true);
            running = startChild (false);
            reapedByTheCall = startChild (true);
            int status = 0;
            waitpid (reapedByTheCall, &status, 0);
        });
        ASSERT_GT (ended, 0);
        ASSERT_GT (running, 0);
        EXPECT_EQ (left.held(), 2);
        EXPECT_TRUE (isChildOfThisProcess (running));
    }
    EXPECT_TRUE (isGone (ended)) << "reaped, no zombie";
    EXPECT_TRUE (isGone (running)) << "killed and reaped";
}

TEST (ChildrenStartedBy, LeavesOtherThreadsChildrenAndEarlierOnesAlone)
{
    const pid_t earlier = startChild (false);
    ASSERT_GT (earlier, 0);
    std::atomic<pid_t> otherThreads { -1 };
    std::atomic<bool> holderMade { false };
    // The other thread's child is started during the call; the thread lives on until the holder is
    // made (a thread's children go to another thread of the process when it ends).
    std::thread other ([&] {
        otherThreads = startChild (false);
        test_wait::eventually ([&] { return holderMade.load(); });
    });
    {
        ChildrenStartedBy left ([&] { ASSERT_TRUE (test_wait::eventually ([&] { return otherThreads.load() > 0; })); });
        holderMade = true;
        EXPECT_EQ (left.held(), 0);
    }
    other.join();
    EXPECT_TRUE (isChildOfThisProcess (earlier));
    EXPECT_TRUE (isChildOfThisProcess (otherThreads));
    endChild (earlier);
    endChild (otherThreads);
}
