#pragma once

#include <csignal>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// A child process that waits until the test releases it, as a host's child does until its exec:
// made by fork() (whose handlers run in it) or by a bare clone (which keeps its copies of the
// parent's descriptors as they are, as a child of vfork or posix_spawn does until its exec). It runs
// nothing but a read of its pipe.
class HeldChild
{
public:
    enum class Made
    {
        byFork,
        byBareClone
    };

    explicit HeldChild (Made how = Made::byFork)
    {
        int ends[2];
        if (::pipe (ends) != 0)
            return;
        pid = how == Made::byFork ? ::fork() : (pid_t) ::syscall (SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, nullptr);
        if (pid == 0)
        {
            ::close (ends[1]);
            char c;
            while (::read (ends[0], &c, 1) > 0)
            {
            }
            ::_exit (0);
        }
        ::close (ends[0]);
        writeEnd = ends[1];
    }
    ~HeldChild() { release(); }
    HeldChild (const HeldChild&) = delete;
    HeldChild& operator= (const HeldChild&) = delete;

    bool started() const { return pid > 0; }
    // Lets it end, and waits for it.
    void release()
    {
        if (pid <= 0)
            return;
        ::close (writeEnd);
        int status = 0;
        ::waitpid (pid, &status, 0);
        pid = -1;
    }

private:
    pid_t pid = -1;
    int writeEnd = -1;
};
