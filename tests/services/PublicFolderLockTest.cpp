// The lock that keeps one working engine per public folder: taken by the first, held against the
// other bundle and other processes, free again once its holder has gone (also when it died), and
// kept elsewhere, with a notice, when the public folder cannot hold it.
#include "services/PublicFolderLock.h"

#include "support/PresetFakes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
    std::unique_ptr<PublicFolderLock> take (const std::string& holder, const PublicFolderLock::LockCall& call = PublicFolderLock::lockOpenFile)
    {
        return PublicFolderLock::take (pathOf (publicDir), holder, pathOf (local), call);
    }
};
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

    first.reset();
    auto third = f.take ("Pellaro (inst)");
    EXPECT_EQ (third->outcome(), Outcome::taken);
    EXPECT_TRUE (f.publicDir.getChildFile (".Pellaro.lock").loadFileAsString().contains ("holder=Pellaro (inst)\n"));
}

TEST (PublicFolderLock, AnotherProcessHoldsItUntilItEndsEvenByACrash)
{
    Folders f;
    int ready[2];
    ASSERT_EQ (::pipe (ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // Another host: takes the lock, says so, and waits to be ended.
        auto held = f.take ("Pellaro");
        const char c = held->outcome() == Outcome::taken ? 'y' : 'n';
        if (::write (ready[1], &c, 1) != 1)
            ::_exit (1);
        for (;;)
            ::pause();
    }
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

    // The host crashes: the kernel drops its lock, the file it leaves behind is in nobody's way.
    ASSERT_EQ (::kill (child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (f.publicDir.getChildFile (".Pellaro.lock").existsAsFile());
    auto after = f.take ("Pellaro (inst)");
    EXPECT_EQ (after->outcome(), Outcome::taken);
    EXPECT_EQ (after->notice(), "");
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
    const Case cases[] = {
        { "a file system without locks", [] (Folders&) {}, [] (Folders& f) { return noLocksBelow (f.publicDir); },
          Outcome::takenLocally, "No locks available" },
        { "locks not supported", [] (Folders&) {}, [] (Folders& f) { return noLocksBelow (f.publicDir, EOPNOTSUPP); },
          Outcome::takenLocally, "Operation not supported" },
        { "a folder where the lock file goes", [] (Folders& f) { f.publicDir.getChildFile (".Pellaro.lock").createDirectory(); },
          realLocks, Outcome::takenLocally, "Is a directory" },
        { "a link where the lock file goes",
          [] (Folders& f) { f.scratch.dir.getChildFile ("elsewhere").createSymbolicLink (f.publicDir.getChildFile (".Pellaro.lock"), true); },
          realLocks, Outcome::takenLocally, "Too many levels of symbolic links" },
        { "no locks anywhere", [] (Folders&) {}, [] (Folders& f) { return noLocksBelow (f.scratch.dir); },
          Outcome::unguarded, "No locks available" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Folders f;
        c.prepare (f);
        const auto call = c.call (f);
        auto first = f.take ("Pellaro", call);
        EXPECT_EQ (first->outcome(), c.outcome);
        EXPECT_TRUE (first->mayWork()) << "the first instance works";
        const juce::String notice (first->notice());
        EXPECT_TRUE (notice.startsWith ("The public folder " + juce::String (pathOf (f.publicDir)) + " cannot hold the lock "
                                        "that keeps a second Pellaro from driving the same show (" + c.reason + ")"))
            << notice;
        EXPECT_FALSE (f.scratch.dir.getChildFile ("elsewhere").exists()) << "nothing made through the link";
        if (c.outcome == Outcome::takenLocally)
        {
            EXPECT_TRUE (notice.endsWith ("it is kept in " + juce::String (pathOf (f.local))
                                          + " instead, which keeps out instances on this computer only."))
                << notice;
            // The second on this computer finds the local lock held.
            EXPECT_EQ (f.take ("Pellaro (inst)", call)->outcome(), Outcome::heldElsewhere);
            first.reset();
            EXPECT_EQ (f.take ("Pellaro (inst)", call)->outcome(), Outcome::takenLocally);
        }
        else
        {
            EXPECT_TRUE (notice.endsWith ("a second Pellaro on this folder would drive the same show. Run only one.")) << notice;
        }
    }
}

TEST (PublicFolderLock, AReadOnlyOrMissingPublicFolder)
{
    {
        // A public folder not made yet is made, as a new user's first start makes it.
        Folders f;
        const auto fresh = f.publicDir.getChildFile ("new/Pellaro");
        auto l = PublicFolderLock::take (pathOf (fresh), "Pellaro", pathOf (f.local));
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
    // Users who share a public folder (one their group writes to) share its lock.
    for (const auto& [folderMode, fileMode] : { std::pair { 0755, 0644 }, std::pair { 0775, 0664 }, std::pair { 0777, 0666 },
                                               std::pair { 0700, 0644 } })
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
    };
    for (const auto& c : cases)
        EXPECT_EQ (PublicFolderLock::holderFromFileText (c.text, 77), c.holder) << c.text;
    const auto longName = std::string (1000, 'x');
    EXPECT_EQ (PublicFolderLock::holderFromFileText ("pid=77\nholder=" + longName + "\n", 77), std::string (64, 'x') + " in this host");
}
