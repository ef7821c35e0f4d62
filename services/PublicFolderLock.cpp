#include "services/PublicFolderLock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr size_t kMaxHolderText = 256;

std::string errorText (int error)
{
    return std::strerror (error);
}

bool heldByAnother (int error)
{
    return error == EAGAIN || error == EACCES || error == EWOULDBLOCK;
}

// Creates the folder and the folders above it that are missing; the errno of the first failure.
int makeFolders (const std::string& folder)
{
    for (size_t slash = folder.find ('/', 1);; slash = folder.find ('/', slash + 1))
    {
        const auto part = folder.substr (0, slash);
        if (! part.empty() && ::mkdir (part.c_str(), 0755) != 0 && errno != EEXIST)
            return errno;
        if (slash == std::string::npos)
            return 0;
    }
}

// This program's name as the kernel lists it.
std::string thisProgramName()
{
    char name[64] = {};
    if (FILE* f = std::fopen ("/proc/self/comm", "r"))
    {
        if (std::fgets (name, sizeof name, f) == nullptr)
            name[0] = 0;
        std::fclose (f);
    }
    std::string s (name);
    while (! s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

std::string valueOf (const std::string& text, const std::string& key)
{
    const auto line = "\n" + text;
    const auto at = line.find ("\n" + key + "=");
    if (at == std::string::npos)
        return {};
    const auto from = at + key.size() + 2;
    return line.substr (from, line.find ('\n', from) - from);
}

// Printable ASCII, at most 64 characters: the file is anyone's to write.
std::string printable (const std::string& s)
{
    std::string out;
    for (char c : s)
        if (c >= 0x20 && c < 0x7f && out.size() < 64)
            out += c;
    return out;
}

// Opens the lock file (made when missing) beneath the folder; the descriptor, or -errno. In a folder
// other users write to, only a file of this user's own is taken (ownOnly). Otherwise the file is as
// writable as its folder: users who share a public folder share its lock.
int openLockFile (const std::string& folder, const std::string& name, bool ownOnly)
{
    const int dir = ::open (folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -errno;
    struct stat folderStat {};
    const bool folderKnown = ::fstat (dir, &folderStat) == 0;
    // Never through a link; a pipe must not block the open.
    const int fd = ::openat (dir, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    const int error = errno;
    ::close (dir);
    if (fd < 0)
        return -error;
    struct stat st {};
    if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode) || (ownOnly && st.st_uid != ::geteuid()))
    {
        ::close (fd);
        return -EPERM;
    }
    const mode_t shared = (mode_t) (0644 | (folderKnown ? folderStat.st_mode & 0022 : 0));
    if (! ownOnly && st.st_uid == ::geteuid() && (st.st_mode & 07777) != shared)
        ::fchmod (fd, shared);
    return fd;
}

// What another instance wrote into the lock file it holds.
std::string readHolder (int fd)
{
    char buffer[kMaxHolderText] = {};
    const auto n = ::pread (fd, buffer, sizeof buffer - 1, 0);
    return n > 0 ? std::string (buffer, (size_t) n) : std::string();
}

void writeHolder (int fd, const std::string& holderName)
{
    const auto text = "pid=" + std::to_string ((long) ::getpid()) + "\nholder=" + printable (holderName)
                      + "\nprogram=" + printable (thisProgramName()) + "\n";
    if (::ftruncate (fd, 0) == 0)
        if (::pwrite (fd, text.data(), text.size(), 0) < 0)
            return; // the lock holds without it: the text only names the holder to others
}

std::string defaultLocalFolder()
{
    if (const char* runtime = std::getenv ("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
        return runtime;
    return "/tmp";
}
} // namespace

int PublicFolderLock::lockOpenFile (int fd)
{
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    if (::fcntl (fd, F_OFD_SETLK, &range) == 0)
        return 0;
    // A kernel older than open-file-description locks: flock locks belong to the open file too.
    if (errno == EINVAL)
        return ::flock (fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    return errno;
}

std::string PublicFolderLock::holderFromFileText (const std::string& fileText, long ownProcess)
{
    const auto pid = printable (valueOf (fileText, "pid"));
    const auto holder = printable (valueOf (fileText, "holder"));
    const auto program = printable (valueOf (fileText, "program"));
    if (pid.empty() && holder.empty())
        return {};
    const auto who = holder.empty() ? std::string ("Pellaro") : holder;
    if (pid == std::to_string (ownProcess))
        return who + " in this host";
    return who + " in " + (program.empty() ? std::string ("another program") : program) + " (process " + pid + ")";
}

bool PublicFolderLock::settle (int fd, Outcome whenTaken, const std::string& holderName, const LockCall& lock, int& failure)
{
    if (const int error = lock (fd); error == 0)
    {
        this->fd = fd;
        result = whenTaken;
        writeHolder (fd, holderName);
        return true;
    }
    else if (heldByAnother (error))
    {
        const auto holder = holderFromFileText (readHolder (fd), (long) ::getpid());
        ::close (fd);
        result = Outcome::heldElsewhere;
        text = std::string (kHeldElsewhere) + (holder.empty() ? "" : ": " + holder)
               + ". Close it, or close this one and load Pellaro again once the other has closed.";
        return true;
    }
    else
    {
        ::close (fd);
        failure = error;
        return false;
    }
}

std::unique_ptr<PublicFolderLock> PublicFolderLock::take (const std::string& publicFolder, const std::string& holderName,
                                                          const std::string& localFolder, const LockCall& lock)
{
    std::unique_ptr<PublicFolderLock> l (new PublicFolderLock());
    l->path = publicFolder + "/" + kFileName;

    // The public folder first.
    int failure = makeFolders (publicFolder);
    if (failure == 0)
    {
        const int fd = openLockFile (publicFolder, kFileName, false);
        if (fd < 0)
            failure = -fd;
        else if (l->settle (fd, Outcome::taken, holderName, lock, failure))
            return l;
    }

    // The public folder holds no lock: one in this computer's own folder, named after the folder.
    const auto why = "The public folder " + publicFolder + " cannot hold the lock that keeps a second Pellaro from "
                     "driving the same show (" + errorText (failure) + ")";
    const auto local = localFolder.empty() ? defaultLocalFolder() : localFolder;
    struct stat st {};
    if (::stat (publicFolder.c_str(), &st) == 0)
    {
        const auto name = "Pellaro-" + std::to_string ((unsigned long) ::geteuid()) + "-" + std::to_string ((unsigned long long) st.st_dev)
                          + "-" + std::to_string ((unsigned long long) st.st_ino) + ".lock";
        l->path = local + "/" + name;
        if (const int fd = openLockFile (local, name, true); fd >= 0 && l->settle (fd, Outcome::takenLocally, holderName, lock, failure))
        {
            if (l->result == Outcome::takenLocally)
                l->text = why + ": it is kept in " + local + " instead, which keeps out instances on this computer only.";
            return l;
        }
    }
    l->result = Outcome::unguarded;
    l->path.clear();
    l->text = why + ", nor can " + local + ": a second Pellaro on this folder would drive the same show. Run only one.";
    return l;
}

PublicFolderLock::~PublicFolderLock()
{
    if (fd >= 0)
        ::close (fd);
}
