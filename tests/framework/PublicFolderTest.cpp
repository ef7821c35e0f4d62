// Paths below the public folder are opened through its descriptor: links that stay inside work,
// anything that leads outside is refused, with openat2 and with the walk of one component at a
// time that stands in for it on kernels without it.
#include "framework/files/BoundedRead.h"
#include "framework/files/PathAccess.h"
#include "framework/files/PublicDir.h"
#include "framework/files/PublicFolder.h"
#include "framework/files/SafeFiles.h"
#include "support/PresetFakes.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
void putLink (const juce::File& at, const juce::String& to)
{
    ASSERT_EQ (::symlink (to.toRawUTF8(), at.getFullPathName().toRawUTF8()), 0) << at.getFullPathName();
}

// Reads what a descriptor holds and closes it.
std::string readAndClose (int fd)
{
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read (fd, buffer, sizeof buffer)) > 0;)
        text.append (buffer, (size_t) n);
    ::close (fd);
    return text;
}

// The public folder is reached by a link of its own (its path as given differs from where it
// lies); beside it a folder outside. Links below it lead inside by every spelling, and outside.
struct BeneathPublicFolder : ::testing::TestWithParam<bool>
{
    BeneathPublicFolder()
    {
        setKernelBeneathResolution (GetParam());
        real = temp.dir.getChildFile ("Real public");
        outside = temp.dir.getChildFile ("Outside");
        given = temp.dir.getChildFile ("Public");
        real.getChildFile ("Media").createDirectory();
        real.getChildFile ("Media/file.txt").replaceWithText ("inside");
        outside.createDirectory();
        outside.getChildFile ("secret.txt").replaceWithText ("outside");
        putLink (given, real.getFullPathName());
        const auto tour = real.getChildFile ("Shows/Tour");
        tour.createDirectory();
        putLink (tour.getChildFile ("Relative"), "../../Media");
        putLink (tour.getChildFile ("ByGivenPath"), given.getFullPathName() + "/Media");
        putLink (tour.getChildFile ("ByRealPath"), real.getFullPathName() + "//Media/");
        putLink (tour.getChildFile ("Chain"), "Relative");
        putLink (tour.getChildFile ("Top"), "../..");
        putLink (tour.getChildFile ("Out"), outside.getFullPathName());
        putLink (tour.getChildFile ("OutRelative"), "../../../Outside");
        putLink (tour.getChildFile ("Climb"), "../../..");
        putLink (tour.getChildFile ("Proc"), "/proc/self/cwd");
        putLink (tour.getChildFile ("Loop"), "Loop");
        putLink (tour.getChildFile ("Nowhere"), "missing");
        savedInstallDir = installDir;
        installDir = given.getFullPathName();
    }
    ~BeneathPublicFolder() override
    {
        installDir = savedInstallDir;
        setKernelBeneathResolution (true);
    }

    TempFolder temp;
    juce::File real, outside, given;
    InstallDir savedInstallDir;
};
} // namespace

TEST_P (BeneathPublicFolder, LinksInsideAreFollowedAndNothingLeadsOutside)
{
    const struct
    {
        const char* path;
        int error; // 0: opens the file inside
    } cases[] = {
        { "Media/file.txt", 0 },
        { "Shows/Tour/Relative/file.txt", 0 },
        { "Shows/Tour/ByGivenPath/file.txt", 0 },
        { "Shows/Tour/ByRealPath/file.txt", 0 },
        { "Shows/Tour/Chain/file.txt", 0 },
        { "Shows/Tour/Top/Media/file.txt", 0 },
        { "Shows/Tour/../../Media/file.txt", 0 },
        { "Shows/../../Outside/secret.txt", EXDEV },
        { "Shows/Tour/Out/secret.txt", EXDEV },
        { "Shows/Tour/OutRelative/secret.txt", EXDEV },
        { "Shows/Tour/Climb/Outside/secret.txt", EXDEV },
        { "Shows/Tour/Proc/secret.txt", EXDEV },
        { "Shows/Tour/Loop", ELOOP },
        { "Shows/Tour/Nowhere", ENOENT },
        { "Media/missing.txt", ENOENT },
    };
    const auto folder = installDir.folder();
    for (const auto& c : cases)
    {
        const int fd = folder->open (c.path, O_RDONLY);
        if (c.error == 0)
            EXPECT_EQ (fd >= 0 ? readAndClose (fd) : std::string (std::strerror (-fd)), "inside") << c.path;
        else
        {
            EXPECT_EQ (fd, -c.error) << c.path;
            if (fd >= 0)
                EXPECT_NE (readAndClose (fd), "outside") << c.path;
        }
    }

    // Reads, writes and new folders by path go the same way.
    const auto tour = given.getFullPathName() + "/Shows/Tour/";
    EXPECT_TRUE (readBoundedFile (juce::File (tour + "Relative/file.txt"), file_kinds::preset).ok());
    ASSERT_EQ (::mkfifo (real.getChildFile ("Media/pipe.prt").getFullPathName().toRawUTF8(), 0600), 0);
    for (const auto& [name, why] : { std::pair { "Out/secret.txt", "outside the public folder" },
                                     std::pair { "Relative/pipe.prt", "not a plain file" }, std::pair { "Top/Media", "a folder" },
                                     std::pair { "Loop", "loops" }, std::pair { "Nowhere", "leads nowhere" } })
    {
        const Watchdog watchdog (std::string ("reading ") + name);
        const auto refused = readBoundedFile (juce::File (tour + name), file_kinds::preset);
        EXPECT_EQ (refused.outcome, BoundedRead::Outcome::refused) << name;
        EXPECT_TRUE (refused.message.contains (tour + name) && refused.message.contains (why)) << refused.message;
    }
    EXPECT_TRUE (writeFileAtomically (juce::File (tour + "Chain/new.txt"), "new", 3));
    EXPECT_EQ (real.getChildFile ("Media/new.txt").loadFileAsString(), "new");
    EXPECT_FALSE (writeFileAtomically (juce::File (tour + "Out/secret.txt"), "new", 3));
    EXPECT_FALSE (path_access::makeFolders ((tour + "Out/Bank").toStdString()));
    EXPECT_TRUE (path_access::makeFolders ((tour + "Top/Shows/New/Bank").toStdString()));
    EXPECT_TRUE (real.getChildFile ("Shows/New/Bank").isDirectory());
    EXPECT_EQ (outside.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 1);
    EXPECT_EQ (outside.getChildFile ("secret.txt").loadFileAsString(), "outside");
}

INSTANTIATE_TEST_SUITE_P (KernelAndWalk, BeneathPublicFolder, ::testing::Bool(),
                          [] (const auto& info) { return info.param ? "openat2" : "walk"; });

// The public folder changes at each engine start on the host's thread while workers read files
// below it: they see one folder or the other, never a text being replaced.
TEST (InstallDirPublished, ReassignedWhileAnotherThreadReads)
{
    TempFolder a, b;
    for (auto* folder : { &a, &b })
        folder->dir.getChildFile ("file.txt").replaceWithText ("text");
    const InstallDir saved = installDir;
    installDir = a.dir.getFullPathName();
    std::atomic<bool> done { false };
    std::thread reader ([&] {
        while (! done)
        {
            const auto publicDir = getPublicDir();
            EXPECT_TRUE (publicDir == a.dir.getFullPathName() + "/" || publicDir == b.dir.getFullPathName() + "/") << publicDir;
            EXPECT_TRUE (readBoundedFile (juce::File (publicDir + "file.txt"), file_kinds::preset).ok());
        }
    });
    for (int i = 0; i < 2000; ++i)
        installDir = (i % 2 == 0 ? b : a).dir.getFullPathName();
    done = true;
    reader.join();
    installDir = saved;
}
