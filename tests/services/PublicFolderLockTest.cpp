// The lock that keeps one working engine per public folder: taken by the first, held against the
// other bundle, other processes and the other users who may write the folder, free again once its
// holder has gone (also when it died, and whatever children it left), and kept in this user's own
// lock folder, with a notice, when the public folder cannot hold it; never written through a file
// that is not its own, and never held by an account that may not write the folder.
#include "services/PublicFolderLock.h"

#include "services/ShellFixture.h"
#include "support/HeldChild.h"
#include "support/PresetFakes.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
using Outcome = PublicFolderLock::Outcome;

std::string pathOf (const juce::File& f)
{
    return f.getFullPathName().toStdString();
}

// The path an open descriptor names.
std::string openPath (int fd)
{
    char target[4096] = {};
    const auto n = ::readlink (("/proc/self/fd/" + std::to_string (fd)).c_str(), target, sizeof target - 1);
    return n > 0 ? std::string (target, (size_t) n) : std::string();
}

// A file system without locks below the folder: the lock call fails there as NFS without its lock
// service does.
PublicFolderLock::LockCall noLocksBelow (const juce::File& folder, int error = ENOLCK)
{
    return [prefix = pathOf (folder) + "/", error] (int fd) {
        return openPath (fd).rfind (prefix, 0) == 0 ? error : PublicFolderLock::lockOpenFile (fd);
    };
}

struct Folders
{
    TempFolder scratch;
    juce::File publicDir = scratch.dir.getChildFile ("public");
    juce::File local = scratch.dir.getChildFile ("local");

    Folders()
    {
        publicDir.createDirectory();
        local.createDirectory();
    }
    PublicFolderLock::Options options (const PublicFolderLock::LockCall& call = PublicFolderLock::lockOpenFile,
                                       std::chrono::milliseconds patience = PublicFolderLock::kPatience) const
    {
        return { pathOf (local), call, patience };
    }
    std::unique_ptr<PublicFolderLock> take (const std::string& holder, const PublicFolderLock::LockCall& call = PublicFolderLock::lockOpenFile)
    {
        return PublicFolderLock::take (pathOf (publicDir), holder, options (call));
    }
};

// An account other than the one running the tests: its user, its primary group and the other groups
// it belongs to. Accounts that the system does not list serve too (they are named by number).
struct Account
{
    uid_t uid;
    gid_t group;
    std::vector<gid_t> groups;
};

// A process of another account (nobody unless told; only root can start one): runs fn as that
// account, tells what fn said, and keeps what fn took (a lock held, a file open) until the test
// releases it; then runs atRelease (removes the files it named in leftBehind).
class AnotherAccount
{
public:
    static constexpr uid_t kAccount = 65534;

    AnotherAccount (const std::function<std::string()>& fn, std::vector<std::string> leftBehind = {})
        : AnotherAccount (Account { kAccount, kAccount, {} }, fn, [leftBehind] {
              for (const auto& file : leftBehind)
                  ::unlink (file.c_str());
          })
    {
    }
    AnotherAccount (const Account& account, const std::function<std::string()>& fn, const std::function<void()>& atRelease = {})
    {
        int told[2], released[2];
        if (::pipe (told) != 0 || ::pipe (released) != 0)
            return;
        pid = ::fork();
        if (pid == 0)
        {
            ::close (told[0]);
            ::close (released[1]);
            const bool becameIt = ::setgroups (account.groups.size(), account.groups.data()) == 0 && ::setgid (account.group) == 0
                                  && ::setuid (account.uid) == 0;
            const auto what = becameIt ? fn() : std::string ("no setuid");
            if (::write (told[1], what.data(), what.size()) != (ssize_t) what.size())
                ::_exit (1);
            ::close (told[1]);
            char c;
            while (::read (released[0], &c, 1) > 0)
            {
            }
            if (atRelease)
                atRelease();
            ::_exit (0);
        }
        ::close (told[1]);
        ::close (released[0]);
        releaseEnd = released[1];
        char buffer[512];
        for (ssize_t n; (n = ::read (told[0], buffer, sizeof buffer)) > 0;)
            said.append (buffer, (size_t) n);
        ::close (told[0]);
    }
    ~AnotherAccount() { release(); }
    AnotherAccount (const AnotherAccount&) = delete;
    AnotherAccount& operator= (const AnotherAccount&) = delete;

    void release()
    {
        if (pid <= 0)
            return;
        ::close (releaseEnd);
        int status = 0;
        ::waitpid (pid, &status, 0);
        pid = -1;
    }

    pid_t pid = -1;
    std::string said;

private:
    int releaseEnd = -1;
};

// A public folder of the given mode that other accounts can reach, and a lock folder of the other
// account's beside it.
struct ReachableFolders
{
    explicit ReachableFolders (mode_t publicMode)
    {
        publicDir.createDirectory();
        theirs.createDirectory();
        ::chmod (pathOf (publicDir).c_str(), publicMode);
        ::chown (pathOf (theirs).c_str(), AnotherAccount::kAccount, AnotherAccount::kAccount);
    }

    TempFolder reachable { TempFolder::Reach::everyone };
    juce::File publicDir = reachable.dir.getChildFile ("public");
    juce::File theirs = reachable.dir.getChildFile ("their locks");
};

// A file made and locked by the account running this, as anyone may where the folder lets them.
bool plantAndHold (const std::string& file)
{
    const int fd = ::open (file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    const std::string text = "pid=1\nholder=a text another account wrote\n";
    return fd >= 0 && ::write (fd, text.data(), text.size()) == (ssize_t) text.size() && ::flock (fd, LOCK_EX | LOCK_NB) == 0;
}

// This program's name as the system lists its processes.
std::string thisProgram()
{
    char comm[64] = {};
    const int fd = ::open ("/proc/self/comm", O_RDONLY | O_CLOEXEC);
    const auto n = fd >= 0 ? ::read (fd, comm, sizeof comm - 1) : 0;
    if (fd >= 0)
        ::close (fd);
    return juce::String (comm, (size_t) std::max<ssize_t> (n, 0)).trimEnd().toStdString();
}

// How notices name an account: by its name where the system lists it, else by its number.
std::string accountText (uid_t uid)
{
    const auto* entry = ::getpwuid (uid);
    return entry != nullptr ? std::string (entry->pw_name) : "uid " + std::to_string (uid);
}

// A process number that has just ended (and was reaped).
pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit (0);
    int status = 0;
    ::waitpid (child, &status, 0);
    return child;
}
} // namespace

TEST (PublicFolderLock, TheFirstTakesItTheOtherBundleFindsItHeldUntilItsHolderGoes)
{
    Folders f;
    auto first = f.take ("Pellaro");
    ASSERT_EQ (first->outcome(), Outcome::taken);
    EXPECT_TRUE (first->mayWork());
    EXPECT_EQ (first->notice(), "");
    EXPECT_EQ (first->lockFile(), pathOf (f.publicDir.getChildFile (".Pellaro.lock")));

    // The other bundle in the same host: its own open file of the same lock.
    {
        auto second = f.take ("Pellaro (inst)");
        EXPECT_EQ (second->outcome(), Outcome::heldElsewhere);
        EXPECT_FALSE (second->mayWork());
        EXPECT_EQ (second->notice(), "Another Pellaro instance drives this show: Pellaro in this host. Close it, or close "
                                     "this one and load Pellaro again once the other has closed.");
    }
    EXPECT_EQ (f.take ("Pellaro (inst)")->outcome(), Outcome::heldElsewhere) << "an inert one lets go of nothing";
    EXPECT_EQ (f.local.getNumberOfChildFiles (juce::File::findFiles), 1) << "this user's lock";

    first.reset();
    EXPECT_EQ (f.publicDir.getChildFile (".Pellaro.lock").loadFileAsString(), "") << "the holder's name cleared";
    EXPECT_EQ (f.local.getNumberOfChildFiles (juce::File::findFiles), 0) << "this user's lock file removed";
    auto third = f.take ("Pellaro (inst)");
    EXPECT_EQ (third->outcome(), Outcome::taken);
    EXPECT_TRUE (f.publicDir.getChildFile (".Pellaro.lock").loadFileAsString().contains ("holder=Pellaro (inst)\n"));
}

TEST (PublicFolderLock, AnotherProcessHoldsItUntilItEndsEvenByACrashWhateverChildrenItLeaves)
{
    Folders f;
    int ready[2], helperRuns[2];
    ASSERT_EQ (::pipe (ready), 0);
    ASSERT_EQ (::pipe (helperRuns), 0);
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // Another host: takes the lock, forks a helper that never calls exec and runs on after the
        // host, says so, and waits to be ended.
        ::close (helperRuns[1]);
        auto held = f.take ("Pellaro");
        const pid_t helper = ::fork();
        if (helper == 0)
        {
            char c;
            while (::read (helperRuns[0], &c, 1) > 0)
            {
            }
            ::_exit (0);
        }
        const char c = held->outcome() == Outcome::taken && helper > 0 ? 'y' : 'n';
        if (::write (ready[1], &c, 1) != 1)
            ::_exit (1);
        for (;;)
            ::pause();
    }
    ::close (helperRuns[0]);
    ::close (ready[1]);
    char c = 0;
    ASSERT_EQ (::read (ready[0], &c, 1), 1);
    ::close (ready[0]);
    ASSERT_EQ (c, 'y');

    auto second = f.take ("Pellaro (inst)");
    EXPECT_EQ (second->outcome(), Outcome::heldElsewhere);
    EXPECT_TRUE (juce::String (second->notice()).startsWith ("Another Pellaro instance drives this show: Pellaro in "))
        << second->notice();
    EXPECT_TRUE (juce::String (second->notice()).contains ("(process " + juce::String ((int) child) + ")")) << second->notice();

    // The host crashes: the kernel drops its lock (a moment after the host has gone: the next instance
    // looks again for that), the file it leaves behind is in nobody's way, and so is its helper, which
    // still runs.
    ASSERT_EQ (::kill (child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (f.publicDir.getChildFile (".Pellaro.lock").existsAsFile());
    auto after = f.take ("Pellaro (inst)");
    EXPECT_EQ (after->outcome(), Outcome::taken);
    EXPECT_EQ (after->notice(), "");
    ::close (helperRuns[1]); // the helper ends
}

// A child of the host made between the holder's start and its close (JUCE's child processes, a host's
// helpers) carries a copy of the lock's descriptor: the next instance works all the same.
TEST (PublicFolderLock, TheNextInstanceWorksWhileAChildOfTheHostCarriesTheLastOnesDescriptor)
{
    for (const auto how : { HeldChild::Made::byFork, HeldChild::Made::byBareClone })
    {
        SCOPED_TRACE (how == HeldChild::Made::byFork ? "fork" : "bare clone");
        Folders f;
        auto first = f.take ("Pellaro");
        ASSERT_EQ (first->outcome(), Outcome::taken);
        HeldChild child (how);
        ASSERT_TRUE (child.started());
        first.reset();
        auto next = f.take ("Pellaro (inst)");
        EXPECT_EQ (next->outcome(), Outcome::taken) << next->notice();
        EXPECT_EQ (next->notice(), "");
    }
}

// A lock held while its file names no holder that runs (a process left behind by one that ended holds
// it): a new instance looks again for a bounded time, and names no holder that is gone.
TEST (PublicFolderLock, AHolderLeftBehindIsWaitedForABoundedTime)
{
    Folders f;
    const auto lockFile = f.publicDir.getChildFile (".Pellaro.lock");
    const auto gone = endedProcess();
    ASSERT_TRUE (lockFile.replaceWithText ("pid=" + juce::String ((int) gone) + "\nholder=Pellaro\nprogram=gone\n"));
    const int fd = ::open (pathOf (lockFile).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::flock (fd, LOCK_EX | LOCK_NB), 0);
    HeldChild carrier (HeldChild::Made::byFork); // this descriptor is nobody's to close in children
    ASSERT_TRUE (carrier.started());
    ::close (fd);

    const auto quick = PublicFolderLock::take (pathOf (f.publicDir), "Pellaro (inst)",
                                               f.options (PublicFolderLock::lockOpenFile, std::chrono::milliseconds (0)));
    EXPECT_EQ (quick->outcome(), Outcome::heldElsewhere);
    const juce::String notice (quick->notice());
    EXPECT_TRUE (notice.startsWith ("Another Pellaro instance drives this show (its lock file names none that still runs")) << notice;
    EXPECT_FALSE (notice.contains (juce::String ((int) gone))) << notice;

    std::atomic<int> lockCalls { 0 };
    const PublicFolderLock::LockCall counted = [&] (int lockFd) {
        ++lockCalls;
        return PublicFolderLock::lockOpenFile (lockFd);
    };
    std::unique_ptr<PublicFolderLock> patient;
    std::thread next ([&] {
        patient = PublicFolderLock::take (pathOf (f.publicDir), "Pellaro (inst)", f.options (counted, test_wait::generousBound));
    });
    // Each look takes this user's lock and tries the folder's: a second look has begun.
    EXPECT_TRUE (test_wait::eventually ([&] { return lockCalls >= 3; }));
    carrier.release();
    next.join();
    EXPECT_EQ (patient->outcome(), Outcome::taken) << patient->notice();
}

// This user's instances for which the public folder cannot hold the lock (a file system whose locks
// one host's computer cannot take) and those for which it can keep each other out, whoever comes
// first (other users are kept out by the folder's lock alone).
TEST (PublicFolderLock, EveryInstanceOfThisUserIsKeptOut)
{
    for (const bool refusedFirst : { false, true })
    {
        SCOPED_TRACE (refusedFirst ? "the refused user first" : "the refused user second");
        Folders f;
        const auto refused = noLocksBelow (f.publicDir);
        auto first = refusedFirst ? f.take ("Pellaro", refused) : f.take ("Pellaro");
        ASSERT_TRUE (first->mayWork());
        auto second = refusedFirst ? f.take ("Pellaro (inst)") : f.take ("Pellaro (inst)", refused);
        EXPECT_EQ (second->outcome(), Outcome::heldElsewhere);
        EXPECT_TRUE (juce::String (second->notice()).startsWith ("Another Pellaro instance drives this show: Pellaro in this host"))
            << second->notice();
    }
}

TEST (PublicFolderLock, APublicFolderThatCannotHoldItKeepsItLocallyAndSaysSo)
{
    struct Case
    {
        const char* what;
        std::function<void (Folders&)> prepare;
        std::function<PublicFolderLock::LockCall (Folders&)> call;
        Outcome outcome;
        const char* reason; // in the notice
    };
    const auto realLocks = [] (Folders&) { return PublicFolderLock::LockCall (PublicFolderLock::lockOpenFile); };
    const auto lockFile = [] (Folders& f) { return f.publicDir.getChildFile (".Pellaro.lock"); };
    const Case cases[] = {
        { "a file system without locks", [] (Folders&) {}, [] (Folders& f) { return noLocksBelow (f.publicDir); },
          Outcome::takenLocally, "No locks available" },
        { "locks not supported", [] (Folders&) {}, [] (Folders& f) { return noLocksBelow (f.publicDir, EOPNOTSUPP); },
          Outcome::takenLocally, "Operation not supported" },
        { "a folder where the lock file goes", [&] (Folders& f) { lockFile (f).createDirectory(); }, realLocks,
          Outcome::takenLocally, "its lock file is a folder" },
        { "a link to a file outside where the lock file goes",
          [&] (Folders& f) { f.scratch.dir.getChildFile ("elsewhere").createSymbolicLink (lockFile (f), true); }, realLocks,
          Outcome::takenLocally, "its lock file is a link" },
        { "a FIFO where the lock file goes", [&] (Folders& f) { ::mkfifo (pathOf (lockFile (f)).c_str(), 0666); }, realLocks,
          Outcome::takenLocally, "its lock file is not a plain file" },
        { "a hard link to a file outside where the lock file goes",
          [&] (Folders& f) { ::link (pathOf (f.scratch.dir.getChildFile ("elsewhere")).c_str(), pathOf (lockFile (f)).c_str()); },
          realLocks, Outcome::takenLocally, "its lock file has another name too (a hard link)" },
        { "no locks anywhere", [] (Folders&) {}, [] (Folders& f) { return noLocksBelow (f.scratch.dir); },
          Outcome::noLock, "No locks available" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Folders f;
        // A file of this user's outside the public folder, which a planted lock file may lead to.
        const auto elsewhere = f.scratch.dir.getChildFile ("elsewhere");
        ASSERT_TRUE (elsewhere.replaceWithText ("not a lock"));
        ASSERT_EQ (::chmod (pathOf (elsewhere).c_str(), 0600), 0);
        c.prepare (f);
        const auto call = c.call (f);
        const Watchdog watchdog (c.what);
        auto first = f.take ("Pellaro", call);
        EXPECT_EQ (first->outcome(), c.outcome);
        const juce::String notice (first->notice());
        EXPECT_TRUE (notice.startsWith ("The public folder " + juce::String (pathOf (f.publicDir)) + " cannot hold the lock "
                                        "that keeps a second Pellaro from driving the same show (" + c.reason + ")"))
            << notice;
        struct stat st {};
        ASSERT_EQ (::stat (pathOf (elsewhere).c_str(), &st), 0);
        EXPECT_EQ (elsewhere.loadFileAsString(), "not a lock") << "nothing written through the planted file";
        EXPECT_EQ (st.st_mode & 07777, 0600u);
        if (c.outcome == Outcome::takenLocally)
        {
            EXPECT_TRUE (first->mayWork()) << "the first instance works";
            EXPECT_TRUE (notice.endsWith ("the lock in " + juce::String (pathOf (f.local)) + " keeps out this user's other "
                                          "instances on this computer, but not those of other users or of other computers "
                                          "that share the folder."))
                << notice;
            // The second of this user finds this user's lock held, whatever the folder lets it do.
            EXPECT_EQ (f.take ("Pellaro (inst)", call)->outcome(), Outcome::heldElsewhere);
            EXPECT_EQ (f.take ("Pellaro (inst)")->outcome(), Outcome::heldElsewhere);
            first.reset();
            EXPECT_EQ (f.take ("Pellaro (inst)", call)->outcome(), Outcome::takenLocally);
        }
        else
        {
            EXPECT_FALSE (first->mayWork()) << "nothing would keep a second one out";
            EXPECT_TRUE (notice.endsWith ("this one stays inert, since nothing would keep a second one out.")) << notice;
        }
    }
}

// A lock file that is no lock file of ours (a gigabyte, or one this user may not read): nothing is
// written into it, and the lock still keeps every instance but one out (all of them, while nothing
// tells whether another instance holds it).
TEST (PublicFolderLock, ALargeOrUnreadableLockFileIsLeftAsItIs)
{
    {
        Folders f;
        const auto lockFile = f.publicDir.getChildFile (".Pellaro.lock");
        const juce::int64 gigabyte = 1 << 30;
        {
            juce::FileOutputStream out (lockFile);
            ASSERT_TRUE (out.openedOk());
        }
        ASSERT_EQ (::truncate (pathOf (lockFile).c_str(), gigabyte), 0);
        auto first = f.take ("Pellaro");
        EXPECT_EQ (first->outcome(), Outcome::taken);
        auto second = f.take ("Pellaro (inst)");
        EXPECT_EQ (second->outcome(), Outcome::heldElsewhere);
        EXPECT_TRUE (juce::String (second->notice()).startsWith ("Another Pellaro instance drives this show: Pellaro in this host"))
            << "named by this user's lock file: " << second->notice();
        first.reset();
        EXPECT_EQ (lockFile.getSize(), gigabyte);
        juce::MemoryBlock start;
        juce::FileInputStream (lockFile).readIntoMemoryBlock (start, 64);
        EXPECT_EQ (start, juce::MemoryBlock (64, true)) << "never written";
    }
    if (::geteuid() == 0)
        GTEST_SKIP() << "every file is readable for root";
    Folders f;
    const auto lockFile = f.publicDir.getChildFile (".Pellaro.lock");
    ASSERT_TRUE (lockFile.replaceWithText ("pid=1\n"));
    const auto size = lockFile.getSize();
    ASSERT_EQ (::chmod (pathOf (lockFile).c_str(), 0), 0);
    // Nothing tells that no instance holds it: taken for held, with what to do about it.
    auto first = f.take ("Pellaro");
    EXPECT_EQ (first->outcome(), Outcome::heldElsewhere);
    EXPECT_TRUE (juce::String (first->notice()).contains (", a file of this user's that this user may not open, and no program on "
                                                          "this computer holds it"))
        << first->notice();
    EXPECT_TRUE (juce::String (first->notice()).contains ("give the file's owner read and write access to it again or remove the file"))
        << first->notice();
    EXPECT_EQ (lockFile.getSize(), size);
}

TEST (PublicFolderLock, AReadOnlyOrMissingPublicFolder)
{
    {
        // A public folder not made yet is made, as a new user's first start makes it.
        Folders f;
        const auto fresh = f.publicDir.getChildFile ("new/Pellaro");
        auto l = PublicFolderLock::take (pathOf (fresh), "Pellaro", f.options());
        EXPECT_EQ (l->outcome(), Outcome::taken);
        EXPECT_TRUE (fresh.getChildFile (".Pellaro.lock").existsAsFile());
    }
    if (::geteuid() == 0)
        GTEST_SKIP() << "a read-only folder is writable for root";
    Folders f;
    ASSERT_EQ (::chmod (pathOf (f.publicDir).c_str(), 0555), 0);
    auto first = f.take ("Pellaro");
    EXPECT_EQ (first->outcome(), Outcome::takenLocally);
    EXPECT_TRUE (juce::String (first->notice()).contains ("(Permission denied)")) << first->notice();
    EXPECT_EQ (f.take ("Pellaro (inst)")->outcome(), Outcome::heldElsewhere);
    ::chmod (pathOf (f.publicDir).c_str(), 0755);
}

TEST (PublicFolderLock, TheLockFileIsAsWritableAsItsFolder)
{
    // Users who share a public folder (one their group writes to) share its lock; those who may only
    // read the folder may not open it, and so cannot hold it.
    for (const auto& [folderMode, fileMode] : { std::pair { 0755, 0600 }, std::pair { 0775, 0660 }, std::pair { 0777, 0666 },
                                               std::pair { 0700, 0600 }, std::pair { 0757, 0606 } })
    {
        SCOPED_TRACE (folderMode);
        Folders f;
        ASSERT_EQ (::chmod (pathOf (f.publicDir).c_str(), (mode_t) folderMode), 0);
        auto l = f.take ("Pellaro");
        ASSERT_EQ (l->outcome(), Outcome::taken);
        struct stat st {};
        ASSERT_EQ (::stat (l->lockFile().c_str(), &st), 0);
        EXPECT_EQ (st.st_mode & 07777, (mode_t) fileMode);
    }
}

TEST (PublicFolderLock, TheHoldersTextIsReadBackShortAndPrintable)
{
    struct Case
    {
        const char* text;
        const char* holder;
    };
    const Case cases[] = {
        { "pid=77\nholder=Pellaro (inst)\nprogram=ardour-7.3\n", "Pellaro (inst) in this host" },
        { "pid=1234\nholder=Pellaro\nprogram=ardour-7.3\n", "Pellaro in ardour-7.3 (process 1234)" },
        { "pid=1234\n", "Pellaro in another program (process 1234)" },
        { "", "" },
        { "garbage without keys", "" },
        { "pid=5\nholder=a\x1b[2Jb\xc3\nprogram=x\n", "a[2Jb in x (process 5)" },
        { "pid=1234\nholder=Pellaro\nprogram=ardour\ncomputer=another-computer.example\n",
          "Pellaro in ardour (process 1234 on another-computer.example)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PublicFolderLock::holderFromFileText (c.text, 77), c.holder) << c.text;
    const auto longName = std::string (1000, 'x');
    EXPECT_EQ (PublicFolderLock::holderFromFileText ("pid=77\nholder=" + longName + "\n", 77), std::string (64, 'x') + " in this host");

    // Whether the holder named still runs.
    const auto self = std::to_string ((long) ::getpid());
    const auto gone = std::to_string ((long) endedProcess());
    const std::pair<std::string, bool> runs[] = {
        { "pid=" + self + "\nholder=Pellaro\n", true },
        { "pid=" + gone + "\nholder=Pellaro\n", false },
        { "pid=" + std::to_string ((long) ::getppid()) + "\nprogram=not-that-program\n", false },
        { "pid=" + gone + "\ncomputer=another-computer.example\n", true },
        { "", false },
        { "pid=-1\n", false },
        { "pid=x\n", false },
    };
    for (const auto& [text, running] : runs)
        EXPECT_EQ (PublicFolderLock::holderRuns (text), running) << text;
}

// Another account that may not write the public folder (here it can reach and read it) plants and
// locks files wherever a shared lock might be looked for (the computer's lock folders, named after
// the public folder), and locks the folder's own lock file if it can open it: this user's instance
// works all the same and says nothing about them. An older lock file of this user's, readable by
// everyone, is closed to others from then on; while it is not, their own instance does not hold it.
TEST (PublicFolderLock, AnAccountThatMayNotWriteTheFolderDecidesNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another account needs root";
    const ReachableFolders folders (0755);
    const auto& publicDir = folders.publicDir;
    TempFolder home;
    const ScopedEnvironmentVariable homeVariable ("HOME", home.dir.getFullPathName());
    const auto lockFile = publicDir.getChildFile (".Pellaro.lock");
    ASSERT_TRUE (lockFile.replaceWithText (""));
    ASSERT_EQ (::chmod (pathOf (lockFile).c_str(), 0644), 0);
    {
        // Its own instance may only read the folder's lock file: it works under its own lock alone.
        AnotherAccount reader ([&] {
            const auto l = PublicFolderLock::take (pathOf (publicDir), "Pellaro", { pathOf (folders.theirs) });
            return std::string (l->outcome() == Outcome::takenLocally ? "locally: " : "not locally: ") + l->notice();
        });
        EXPECT_TRUE (juce::String (reader.said).startsWith ("locally: The public folder " + juce::String (pathOf (publicDir))
                                                            + " cannot hold the lock that keeps a second Pellaro from driving "
                                                              "the same show (this user may only read it (Permission denied))"))
            << reader.said;
    }
    PublicFolderLock::take (pathOf (publicDir), "Pellaro").reset();

    struct stat folder {};
    ASSERT_EQ (::stat (pathOf (publicDir).c_str(), &folder), 0);
    const auto name = "Pellaro-" + std::to_string ((unsigned long long) folder.st_dev) + "-"
                      + std::to_string ((unsigned long long) folder.st_ino) + ".lock";
    std::vector<std::string> planted { "/tmp/" + name };
    if (::access ("/run/lock", W_OK) == 0)
        planted.push_back ("/run/lock/" + name);
    for (const auto& file : planted)
        ASSERT_FALSE (juce::File (file).exists()) << file;
    AnotherAccount other (
        [&] {
            std::string held;
            for (const auto& file : planted)
                held += plantAndHold (file) ? "planted " : "refused ";
            const int fd = ::open (pathOf (lockFile).c_str(), O_RDONLY | O_CLOEXEC);
            held += fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) == 0 ? "folder's" : "not the folder's";
            return held;
        },
        planted);
    ASSERT_TRUE (juce::String (other.said).startsWith ("planted ")) << other.said;
    EXPECT_TRUE (juce::String (other.said).endsWith ("not the folder's")) << other.said;

    for (const auto* holder : { "Pellaro", "Pellaro (inst)" })
    {
        SCOPED_TRACE (holder);
        const auto l = PublicFolderLock::take (pathOf (publicDir), holder);
        EXPECT_EQ (l->outcome(), Outcome::taken) << l->notice();
        EXPECT_EQ (l->notice(), "");
    }
    struct stat st {};
    ASSERT_EQ (::stat (pathOf (lockFile).c_str(), &st), 0);
    EXPECT_EQ (st.st_mode & 07777, 0600u);
    other.release();
    for (const auto& file : planted)
        EXPECT_FALSE (juce::File (file).exists()) << file;
}

// Another account that may write the public folder (everyone may, here) shares its lock: its
// instance keeps this user's out, and the notice names it with its account and says what to do.
TEST (PublicFolderLock, AHolderOfAnotherAccountIsNamedWithItsAccount)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another account needs root";
    const ReachableFolders folders (0777);
    const auto& publicDir = folders.publicDir;
    const auto& theirs = folders.theirs;
    Folders f;

    std::unique_ptr<PublicFolderLock> heldInTheirProcess;
    AnotherAccount other ([&] {
        heldInTheirProcess = PublicFolderLock::take (pathOf (publicDir), "Pellaro", { pathOf (theirs) });
        return heldInTheirProcess->mayWork() ? std::string ("works") : heldInTheirProcess->notice();
    });
    ASSERT_EQ (other.said, "works");

    const auto mine = PublicFolderLock::take (pathOf (publicDir), "Pellaro (inst)", f.options());
    EXPECT_EQ (mine->outcome(), Outcome::heldElsewhere);
    const juce::String program (thisProgram());
    EXPECT_EQ (juce::String (mine->notice()), "Another Pellaro instance drives this show: Pellaro in " + program + " (process "
                                                  + juce::String ((int) other.pid) + ") of the account nobody. Ask its user to "
                                                  "close it, or close this one and load Pellaro again once theirs has closed.");

    // Once it has gone, this user's instance works; the other account's lock folder is no place of
    // this user's.
    other.release();
    EXPECT_EQ (PublicFolderLock::take (pathOf (publicDir), "Pellaro (inst)", f.options())->outcome(), Outcome::taken);
    const auto refused = PublicFolderLock::take (pathOf (publicDir), "Pellaro (inst)",
                                                 { pathOf (theirs), noLocksBelow (publicDir) });
    EXPECT_EQ (refused->outcome(), Outcome::noLock);
    EXPECT_TRUE (juce::String (refused->notice()).endsWith (", nor can " + juce::String (pathOf (theirs)) + " (it belongs to the "
                                                            "account nobody): this one stays inert, since nothing would keep a "
                                                            "second one out."))
        << refused->notice();
}

// This user's lock folder serves only as a folder of this user's that nobody else may reach: a link
// or a file in its place is refused and named as the reason (nothing is written through the link),
// and a folder of this user's that others may write is closed to them and used.
TEST (PublicFolderLock, ThisUsersLockFolderIsThisUsersAlone)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&, const juce::File&)> plant; // where, a folder of this user's elsewhere
        const char* reason; // empty: it serves
    };
    const Case cases[] = {
        { "a link to a folder of this user's", [] (const juce::File& at, const juce::File& elsewhere) {
              elsewhere.createSymbolicLink (at, true); }, "it is a link or no folder" },
        { "a file", [] (const juce::File& at, const juce::File&) { at.replaceWithText ("x"); }, "it is a link or no folder" },
        { "a folder that others may write", [] (const juce::File& at, const juce::File&) {
              at.createDirectory();
              ::chmod (pathOf (at).c_str(), 0777); }, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Folders f;
        const auto at = f.scratch.dir.getChildFile ("mine");
        const auto elsewhere = f.scratch.dir.getChildFile ("elsewhere");
        ASSERT_TRUE (elsewhere.createDirectory());
        c.plant (at, elsewhere);
        const auto noLocks = noLocksBelow (f.publicDir);
        auto l = PublicFolderLock::take (pathOf (f.publicDir), "Pellaro", { pathOf (at), noLocks });
        const juce::String notice (l->notice());
        if (*c.reason != 0)
        {
            EXPECT_EQ (l->outcome(), Outcome::noLock);
            EXPECT_TRUE (notice.endsWith (", nor can " + juce::String (pathOf (at)) + " (" + c.reason + "): this one stays inert, "
                                          "since nothing would keep a second one out."))
                << notice;
            EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
            continue;
        }
        EXPECT_EQ (l->outcome(), Outcome::takenLocally) << notice;
        struct stat st {};
        ASSERT_EQ (::stat (pathOf (at).c_str(), &st), 0);
        EXPECT_EQ (st.st_mode & 07777, 0700u);
        EXPECT_EQ (PublicFolderLock::take (pathOf (f.publicDir), "Pellaro (inst)", { pathOf (at), noLocks })->outcome(),
                   Outcome::heldElsewhere);
    }
}

// A public folder everyone may write (sticky, as /tmp): another account made the lock file and let
// nobody else open it. This user's instance takes it for held, whether or not it is, and says whose
// the file is, or which process of that account holds it.
TEST (PublicFolderLock, ALockFileAnotherAccountKeepsToItselfIsNamedWithItsOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another account needs root";
    const ReachableFolders folders (01777);
    const auto& publicDir = folders.publicDir;
    const auto& theirs = folders.theirs;
    const auto lockFile = publicDir.getChildFile (".Pellaro.lock");
    ASSERT_TRUE (lockFile.replaceWithText (""));
    ASSERT_EQ (::chmod (pathOf (lockFile).c_str(), 0600), 0);
    const auto take = [&] {
        return AnotherAccount ([&] {
                   const auto l = PublicFolderLock::take (pathOf (publicDir), "Pellaro", { pathOf (theirs) });
                   return std::string (l->outcome() == Outcome::heldElsewhere ? "held: " : "not held: ") + l->notice();
               }).said;
    };

    EXPECT_EQ (take(), "held: Another Pellaro instance drives this show (as far as this user can tell): the lock is on "
                           + pathOf (lockFile) + ", a file of the account root that this user may not open, and no program on "
                           "this computer holds it, but one on another computer that shares the folder may. Where none does, ask "
                           "root to load Pellaro once, which opens the file to everyone who may write the folder, or remove the "
                           "file; then close this one and load Pellaro again.");

    const int fd = ::open (pathOf (lockFile).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::flock (fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ (take(), "held: Another Pellaro instance drives this show: Pellaro in " + thisProgram() + " (process "
                           + std::to_string (::getpid()) + ") of the account root. Ask its user to close it, or close this one "
                           "and load Pellaro again once theirs has closed.");
    ::close (fd);
}

namespace
{
// Two accounts whose shared group may write a public folder made group-writable the common way: no
// setgid bit, so each account's new files are in its own primary group. Each has a lock folder of
// its own.
struct GroupOfTwo
{
    static constexpr gid_t kGroup = 61190;
    const Account first { 61191, 61191, { kGroup } }, second { 61192, 61192, { kGroup } };
    TempFolder reachable { TempFolder::Reach::everyone };
    juce::File publicDir = reachable.dir.getChildFile ("shared");
    juce::File lockFile = publicDir.getChildFile (".Pellaro.lock");

    // folderOwner owns the folder; its group is the shared one.
    explicit GroupOfTwo (uid_t folderOwner = 0)
    {
        publicDir.createDirectory();
        ::chown (pathOf (publicDir).c_str(), folderOwner, kGroup);
        ::chmod (pathOf (publicDir).c_str(), 0775);
        for (const auto* account : { &first, &second })
        {
            const auto locks = locksOf (*account);
            locks.createDirectory();
            ::chown (pathOf (locks).c_str(), account->uid, account->group);
        }
    }

    juce::File locksOf (const Account& account) const { return reachable.dir.getChildFile ("locks of " + juce::String ((int) account.uid)); }

    // An instance of the account's: "works", or its notice. It holds what it took until it is
    // released, and then closes as an instance does.
    std::unique_ptr<AnotherAccount> start (const Account& account) const
    {
        auto held = std::make_shared<std::unique_ptr<PublicFolderLock>>();
        return std::make_unique<AnotherAccount> (
            account,
            [this, account, held] {
                *held = PublicFolderLock::take (pathOf (publicDir), "Pellaro", { pathOf (locksOf (account)) });
                return (*held)->mayWork() ? std::string ("works") : (*held)->notice();
            },
            [held] { held->reset(); });
    }

    // What an instance tells of one that runs in the process of the account.
    static std::string heldBy (const AnotherAccount& process, const Account& account)
    {
        return "Another Pellaro instance drives this show: Pellaro in " + thisProgram() + " (process " + std::to_string (process.pid)
               + ") of the account " + accountText (account.uid)
               + ". Ask its user to close it, or close this one and load Pellaro again once theirs has closed.";
    }
};

struct stat statOf (const juce::File& file)
{
    struct stat st {};
    EXPECT_EQ (::stat (pathOf (file).c_str(), &st), 0) << pathOf (file);
    return st;
}
} // namespace

// The two accounts share one lock whoever starts first: the other stays inert and names the one that
// works, and works once it has closed. The lock file takes the folder's group; where its maker may
// not give it that group (the folder's owner is no member of it), the file goes when its maker lets
// go, so that it keeps nobody out afterwards.
TEST (PublicFolderLock, TwoAccountsOfOneGroupShareAFolderWithoutSetgid)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as other accounts needs root";
    for (const bool ownerInGroup : { true, false })
    {
        SCOPED_TRACE (ownerInGroup ? "a folder of root's" : "a folder of the first account's, which is no member of its group");
        GroupOfTwo accounts (ownerInGroup ? 0 : 61191);
        auto first = accounts.start (ownerInGroup ? accounts.first : Account { 61191, 61191, {} });
        ASSERT_EQ (first->said, "works");
        const auto st = statOf (accounts.lockFile);
        EXPECT_EQ (st.st_mode & 07777, 0660u);
        EXPECT_EQ (st.st_gid, ownerInGroup ? GroupOfTwo::kGroup : 61191u);

        auto second = accounts.start (accounts.second);
        EXPECT_EQ (second->said, GroupOfTwo::heldBy (*first, accounts.first));
        second.reset();
        first.reset();
        EXPECT_EQ (accounts.lockFile.existsAsFile(), ownerInGroup);
        EXPECT_EQ (accounts.start (accounts.second)->said, "works");
    }
}

// Lock files made before the lock file took the folder's group, by the first account: the second may
// open one its group or everyone may read, and holds it; one closed to it is held, and the notice
// names the process of this computer that holds it, or else the file and whose it is. The first
// account's next instance mends the file, and from then on the second works once it has closed.
TEST (PublicFolderLock, AnOlderLockFileAnotherWriterMayNotOpenIsHeld)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as other accounts needs root";
    struct Case
    {
        mode_t mode;
        bool heldByItsMaker;
    };
    for (const auto& c : { Case { 0660, true }, Case { 0660, false }, Case { 0600, false }, Case { 0644, false } })
    {
        SCOPED_TRACE (testing::Message() << std::oct << c.mode << (c.heldByItsMaker ? " held" : " left behind"));
        GroupOfTwo accounts;
        const auto file = pathOf (accounts.lockFile);
        // The maker's older instance: the file in its own group, held as it stands.
        AnotherAccount older (accounts.first, [&] {
            const int fd = ::open (file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            const bool made = fd >= 0 && ::fchmod (fd, c.mode) == 0;
            if (made && ! c.heldByItsMaker)
                ::close (fd);
            return made && (! c.heldByItsMaker || ::flock (fd, LOCK_EX | LOCK_NB) == 0) ? std::string ("made") : std::string ("failed");
        });
        ASSERT_EQ (older.said, "made");
        ASSERT_EQ (statOf (accounts.lockFile).st_gid, 61191u);

        auto second = accounts.start (accounts.second);
        if (c.heldByItsMaker)
            EXPECT_EQ (second->said, GroupOfTwo::heldBy (older, accounts.first));
        else if ((c.mode & S_IROTH) != 0)
            EXPECT_EQ (second->said, "works");
        else
            EXPECT_EQ (second->said, "Another Pellaro instance drives this show (as far as this user can tell): the lock is on " + file
                                         + ", a file of the account " + accountText (61191) + " that this user may not open, and no "
                                           "program on this computer holds it, but one on another computer that shares the folder may. "
                                           "Where none does, ask " + accountText (61191) + " to load Pellaro once, which opens the file "
                                           "to everyone who may write the folder, or remove the file; then close this one and load "
                                           "Pellaro again.");
        second.reset();
        older.release();

        auto mended = accounts.start (accounts.first);
        ASSERT_EQ (mended->said, "works");
        const auto st = statOf (accounts.lockFile);
        EXPECT_EQ (st.st_mode & 07777, 0660u);
        EXPECT_EQ (st.st_gid, GroupOfTwo::kGroup);
        EXPECT_EQ (accounts.start (accounts.second)->said, GroupOfTwo::heldBy (*mended, accounts.first));
        mended.reset();
        EXPECT_EQ (accounts.start (accounts.second)->said, "works");
    }
}
