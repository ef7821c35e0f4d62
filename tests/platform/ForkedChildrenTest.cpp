// Descriptors closed in forked children: a child closes what is registered and nothing that took
// a registered number after its owner closed it, and a host that forks from a signal handler on a
// thread in the middle of a registration or a close gets its child at once.
#include "platform/ForkedChildren.h"

#include "support/Eventually.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// Forks; the child's exit status is 0 when check holds in it.
bool holdsInAChild (const std::function<bool()>& check)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit (check() ? 0 : 1);
    int status = 0;
    return child > 0 && ::waitpid (child, &status, 0) == child && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

bool isOpen (int fd)
{
    return ::fcntl (fd, F_GETFD) != -1;
}

ino_t inodeOf (int fd)
{
    struct stat st {};
    return ::fstat (fd, &st) == 0 ? st.st_ino : 0;
}

// The host's forks from a signal handler: each makes a child that ends at once, and counts itself.
std::atomic<int> forksInHandler { 0 };
std::atomic<pid_t> lastChild { 0 };

void forkingHandler (int)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit (0);
    lastChild.store (child);
    forksInHandler.fetch_add (1);
}
} // namespace

TEST (ForkedChildren, AChildClosesWhatIsRegisteredAndNothingThatTookItsNumberSince)
{
    int registered[2], other[2];
    ASSERT_EQ (::pipe2 (registered, O_CLOEXEC), 0);
    ASSERT_EQ (::pipe2 (other, O_CLOEXEC), 0);
    ASSERT_TRUE (forked_children::closeIn (registered[0]));
    EXPECT_TRUE (holdsInAChild ([&] { return ! isOpen (registered[0]) && isOpen (registered[1]) && isOpen (other[0]); }));
    EXPECT_TRUE (isOpen (registered[0])) << "the parent keeps it";

    // The descriptor closed while its registration still stands (a fork between its owner's close
    // and the end of that call), and its number taken by another file meanwhile.
    const int number = registered[0];
    const auto inode = inodeOf (number);
    ASSERT_EQ (::close (number), 0);
    ASSERT_EQ (::dup3 (other[0], number, O_CLOEXEC), number);
    ASSERT_NE (inodeOf (number), inode);
    EXPECT_TRUE (holdsInAChild ([&] { return isOpen (number); })) << "another file under the same number is left alone";
    forked_children::closeOwned (number);
    EXPECT_FALSE (isOpen (number)) << "closed once, by its owner's call";

    // The registration is gone with the close: the number's next file is closed in no child.
    ASSERT_EQ (::dup3 (other[0], number, O_CLOEXEC), number);
    EXPECT_TRUE (holdsInAChild ([&] { return isOpen (number); }));
    for (int fd : { number, registered[1], other[0], other[1] })
        ::close (fd);
}

// A thread registers and closes a descriptor without pause, as instances start and close; the host
// sends it signals whose handler forks, one at a time. Every fork returns in the handler (a fork
// that waited for something the interrupted thread holds would never return: the watchdog ends
// the program then) and its child ends.
TEST (ForkedChildren, AForkFromASignalHandlerInTheMiddleOfARegistrationReturns)
{
    struct sigaction action {}, before {};
    action.sa_handler = forkingHandler;
    sigemptyset (&action.sa_mask);
    const int signal = SIGRTMIN + 3;
    ASSERT_EQ (::sigaction (signal, &action, &before), 0);

    std::atomic<bool> stop { false };
    std::atomic<long> rounds { 0 };
    std::thread owner ([&] {
        while (! stop.load())
        {
            const int fd = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);
            forked_children::closeIn (fd);
            forked_children::closeOwned (fd);
            rounds.fetch_add (1);
        }
    });
    {
        const Watchdog watchdog ("a fork in a signal handler on the registering thread");
        for (int n = 0; n < 300; ++n)
        {
            const long roundsBefore = rounds.load();
            if (! test_wait::eventually ([&] { return rounds.load() > roundsBefore; }))
            {
                ADD_FAILURE() << "the owner stopped before signal " << n;
                break;
            }
            ASSERT_EQ (::pthread_kill (owner.native_handle(), signal), 0);
            if (! test_wait::eventually ([&] { return forksInHandler.load() == n + 1; }))
            {
                ADD_FAILURE() << "fork " << n << " never returned";
                break;
            }
            int status = 0;
            EXPECT_EQ (::waitpid (lastChild.load(), &status, 0), lastChild.load());
            EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
        }
        stop = true;
        owner.join();
    }
    ::sigaction (signal, &before, nullptr);
}
