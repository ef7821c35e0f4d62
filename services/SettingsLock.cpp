/*
 * Opens the lock file, checks what was opened, then tries for the lock; a failure other than
 * contention leaves fd at -1, so the object is neither held nor busy.
 */
#include "services/SettingsLock.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

juce::File SettingsLock::lockFileFor (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile ("." + settingsFile.getFileName() + ".lock");
}

SettingsLock::SettingsLock (const juce::File& settingsFile, int tries, LockFile lockFile)
{
    const auto path = lockFileFor (settingsFile).getFullPathName();
    const int make = lockFile == LockFile::makeWhenMissing ? O_CREAT : 0;
    fd = ::open (path.toRawUTF8(), O_RDWR | make | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return;
    struct stat st {};
    // Checks the descriptor, not the path, so the file judged is the very one locked below.
    if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode) || st.st_uid != ::geteuid())
    {
        ::close (fd);
        fd = -1;
        return;
    }
    for (int attempt = 0; attempt < tries; ++attempt)
    {
        // The first try comes at once: 10 tries sleep nine times, at least 18 ms in all.
        if (attempt > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            return;
        if (errno != EWOULDBLOCK && errno != EINTR)
        {
            ::close (fd);
            fd = -1;
            return;
        }
    }
    // fd stays open here, so held() needs this flag too.
    othersHoldIt = true;
}

SettingsLock::~SettingsLock()
{
    if (fd >= 0)
        ::close (fd); // releases the lock
}
