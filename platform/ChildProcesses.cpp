#include "platform/ChildProcesses.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <utility>

#if defined(__linux__)
extern "C" { // glibc 2.36's header declares them without C linkage
#include <sys/pidfd.h>
}
#include <sys/wait.h>
#include <unistd.h>
#endif

std::vector<int> ChildrenStartedBy::ofThisThread()
{
    std::vector<int> pids;
#if defined(__linux__)
    std::ifstream children ("/proc/thread-self/children");
    for (int pid = 0; children >> pid;)
        pids.push_back (pid);
#endif
    return pids;
}

ChildrenStartedBy::ChildrenStartedBy (const std::function<void()>& call)
{
    auto before = ofThisThread();
    call();
#if defined(__linux__)
    std::sort (before.begin(), before.end());
    for (const int pid : ofThisThread())
    {
        if (std::binary_search (before.begin(), before.end(), pid))
            continue;
        const int fd = pidfd_open (pid, 0);
        if (fd < 0)
            continue; // reaped meanwhile
        // Still a child of this process (not reaped and the number taken again meanwhile).
        siginfo_t info {};
        if (waitid (P_PIDFD, (id_t) fd, &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            descriptors.push_back (fd);
        else
            close (fd);
    }
#endif
}

ChildrenStartedBy::~ChildrenStartedBy()
{
    end();
}

ChildrenStartedBy::ChildrenStartedBy (ChildrenStartedBy&& other) noexcept : descriptors (std::exchange (other.descriptors, {})) {}

ChildrenStartedBy& ChildrenStartedBy::operator= (ChildrenStartedBy&& other) noexcept
{
    if (this != &other)
    {
        end();
        descriptors = std::exchange (other.descriptors, {});
    }
    return *this;
}

void ChildrenStartedBy::end()
{
#if defined(__linux__)
    for (const int fd : descriptors)
    {
        siginfo_t info {};
        // Ended already, or still running (no process reported): killed first. A child that was
        // reaped meanwhile (by whoever started it) answers "no child".
        if (waitid (P_PIDFD, (id_t) fd, &info, WEXITED | WNOHANG | WNOWAIT) == 0)
        {
            if (info.si_pid == 0)
                pidfd_send_signal (fd, SIGKILL, nullptr, 0);
            while (waitid (P_PIDFD, (id_t) fd, &info, WEXITED) != 0 && errno == EINTR)
            {
            }
        }
        close (fd);
    }
#endif
    descriptors.clear();
}
