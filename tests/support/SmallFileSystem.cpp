/*
 * Mounts a tmpfs of a chosen number of pages over a folder and sets how many of its blocks stay
 * free. The constructor either completes the mount or records the step that failed, and the
 * destructor detaches only a mount that was made. leaveFree resizes a single filler file from what
 * statvfs reports at that moment, and freeAll deletes that file.
 */
#include "support/SmallFileSystem.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

SmallFileSystem::SmallFileSystem (const juce::File& at, int blocks) : folder (at), filler (at.getChildFile ("filler"))
{
    const auto failed = [this] (const char* what) { failure = std::string (what) + ": " + std::strerror (errno); };
    const auto path = folder.getFullPathName().toStdString();
    const auto size = "size=" + std::to_string ((long long) blocks * ::sysconf (_SC_PAGESIZE)) + ",mode=0755";
    // Mounts made in the namespace stay in it: none reaches the system's.
    if (::unshare (CLONE_NEWNS) != 0)
        failed ("a mount namespace of its own cannot be made");
    else if (::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        failed ("the mounts cannot be made private");
    else if (! folder.createDirectory())
        failure = "the folder " + path + " cannot be made";
    else if (::mount ("pellaro-test", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) != 0)
        failed ("a tmpfs cannot be mounted");
    else
        isMounted = true;
}

SmallFileSystem::~SmallFileSystem()
{
    // MNT_DETACH takes the mount out of the tree at once, even while a file in it is still open.
    if (isMounted)
        ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
}

int SmallFileSystem::blockSize() const
{
    struct statvfs st {};
    return ::statvfs (folder.getFullPathName().toRawUTF8(), &st) == 0 ? (int) st.f_bsize : 0;
}

int SmallFileSystem::freeBlocks() const
{
    struct statvfs st {};
    return ::statvfs (folder.getFullPathName().toRawUTF8(), &st) == 0 ? (int) st.f_bavail : 0;
}

void SmallFileSystem::leaveFree (int blocks)
{
    // The filler's own blocks, rounded up, count as available because the file is emptied first.
    // With 4096-byte blocks, a 40960-byte filler, 5 blocks free and 3 to leave: 10 + 5 - 3 = 12
    // blocks wanted.
    const auto taken = (filler.getSize() + blockSize() - 1) / blockSize();
    const auto wanted = taken + freeBlocks() - blocks;
    const int fd = ::open (filler.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (::ftruncate (fd, 0) == 0 && wanted > 0)
        (void) ::fallocate (fd, 0, 0, (off_t) wanted * blockSize());
    ::close (fd);
}

void SmallFileSystem::freeAll()
{
    filler.deleteFile();
}
