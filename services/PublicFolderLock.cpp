#include "services/PublicFolderLock.h"

#include "platform/ForkedChildren.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
using HeldFile = PublicFolderLock::HeldFile;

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

// A short text file of the system (a program's name, this computer's name), its first line.
std::string firstLineOf (const char* file)
{
    char line[64] = {};
    if (FILE* f = std::fopen (file, "r"))
    {
        if (std::fgets (line, sizeof line, f) == nullptr)
            line[0] = 0;
        std::fclose (f);
    }
    std::string s (line);
    while (! s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

std::string thisComputer()
{
    char name[256] = {};
    return ::gethostname (name, sizeof name - 1) == 0 ? std::string (name) : std::string();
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

// Why a file cannot serve as a lock file; empty when it can.
std::string lockFileRefusal (const struct stat& st)
{
    if (S_ISLNK (st.st_mode))
        return "its lock file is a link";
    if (S_ISDIR (st.st_mode))
        return "its lock file is a folder";
    if (! S_ISREG (st.st_mode))
        return "its lock file is not a plain file";
    if (st.st_nlink != 1)
        return "its lock file has another name too (a hard link)";
    return {};
}

// A lock file as opened beneath its folder's descriptor: the descriptor, or why it cannot serve.
struct OpenedLockFile
{
    int fd = -1;
    bool writable = false;
    std::string why;
    struct stat st {};
};

// Opens the lock file, made with the mode given when it is missing. A file that is there is opened
// only when it is a plain file with one name, for writing where it may be, else for reading; a file
// swapped meanwhile is looked at again.
OpenedLockFile openLockFile (int folder, const std::string& name, mode_t mode)
{
    OpenedLockFile opened;
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        struct stat st {};
        if (::fstatat (folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        {
            if (errno != ENOENT)
                return opened.why = errorText (errno), opened;
            const int fd = ::openat (folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | flags, mode);
            if (fd < 0)
            {
                if (errno == EEXIST)
                    continue;
                return opened.why = errorText (errno), opened;
            }
            ::fchmod (fd, mode); // whatever the process's file-creation mask
            opened.fd = fd;
            opened.writable = true;
            ::fstat (fd, &opened.st);
            return opened;
        }
        if (auto why = lockFileRefusal (st); ! why.empty())
            return opened.why = why, opened;
        int fd = ::openat (folder, name.c_str(), O_RDWR | flags);
        const bool writable = fd >= 0;
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
            fd = ::openat (folder, name.c_str(), O_RDONLY | flags);
        if (fd < 0)
        {
            if (errno == ENOENT || errno == ELOOP)
                continue;
            return opened.why = errorText (errno), opened;
        }
        struct stat now {};
        if (::fstat (fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino || ! lockFileRefusal (now).empty())
        {
            ::close (fd);
            continue;
        }
        opened.fd = fd;
        opened.writable = writable;
        opened.st = now;
        return opened;
    }
    opened.why = "its lock file keeps changing";
    return opened;
}

// What a holder wrote into the lock file it holds.
std::string readHolder (int fd)
{
    char buffer[kMaxHolderText] = {};
    const auto n = ::pread (fd, buffer, sizeof buffer - 1, 0);
    return n > 0 ? std::string (buffer, (size_t) n) : std::string();
}

void writeHolder (HeldFile& file, const struct stat& st, const std::string& holderName)
{
    if (! file.writable || st.st_size > PublicFolderLock::kMaxFileBytes)
        return;
    const auto text = "pid=" + std::to_string ((long) ::getpid()) + "\nholder=" + printable (holderName) + "\nprogram="
                      + printable (firstLineOf ("/proc/self/comm")) + "\ncomputer=" + printable (thisComputer()) + "\n";
    // The lock holds without it: the text only names the holder to others.
    file.wroteText = ::ftruncate (file.fd, 0) == 0 && ::pwrite (file.fd, text.data(), text.size(), 0) == (ssize_t) text.size();
}

enum class LockFileOutcome
{
    taken,
    held,
    unusable
};

// Locks an opened lock file: taken (into held, the descriptor registered to be closed in forked
// children), held by another (heldText: what its file says), or unusable (why).
LockFileOutcome settle (OpenedLockFile opened, const PublicFolderLock::LockCall& lock, HeldFile& held, std::string& why,
                        std::string& heldText)
{
    if (opened.fd < 0)
    {
        why = opened.why;
        return LockFileOutcome::unusable;
    }
    forked_children::closeIn (opened.fd);
    if (const int error = lock (opened.fd); error != 0)
    {
        if (heldByAnother (error))
            heldText = readHolder (opened.fd);
        else
            why = errorText (error);
        forked_children::closeOwned (opened.fd);
        return heldByAnother (error) ? LockFileOutcome::held : LockFileOutcome::unusable;
    }
    held.fd = opened.fd;
    held.writable = opened.writable;
    held.device = opened.st.st_dev;
    held.inode = opened.st.st_ino;
    return LockFileOutcome::taken;
}

void release (HeldFile& file, bool clearText)
{
    if (file.fd < 0)
        return;
    if (file.removeWhenLetGo)
    {
        // Removed while still held: whoever opened it meanwhile finds it gone once it holds it.
        struct stat st {};
        if (::lstat (file.path.c_str(), &st) == 0 && st.st_dev == file.device && st.st_ino == file.inode)
            ::unlink (file.path.c_str());
    }
    if (clearText && file.wroteText && ::ftruncate (file.fd, 0) != 0)
        file.wroteText = false;
    ::flock (file.fd, LOCK_UN);
    forked_children::closeOwned (file.fd);
    file.fd = -1;
}

std::string heldNotice (const std::string& heldText)
{
    const auto holder = PublicFolderLock::holderFromFileText (heldText, (long) ::getpid());
    const auto close = ". Close it, or close this one and load Pellaro again once the other has closed.";
    if (PublicFolderLock::holderRuns (heldText) && ! holder.empty())
        return std::string (PublicFolderLock::kHeldElsewhere) + ": " + holder + close;
    return std::string (PublicFolderLock::kHeldElsewhere)
           + " (its lock file names none that still runs: a process left behind by one that has closed may hold it)" + close;
}
} // namespace

std::string PublicFolderLock::computerLockFolder()
{
    struct stat st {};
    if (::stat ("/run/lock", &st) == 0 && S_ISDIR (st.st_mode) && (st.st_mode & 01777) == 01777)
        return "/run/lock";
    return "/tmp";
}

int PublicFolderLock::lockOpenFile (int fd)
{
    return ::flock (fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

std::string PublicFolderLock::holderFromFileText (const std::string& fileText, long ownProcess)
{
    const auto pid = printable (valueOf (fileText, "pid"));
    const auto holder = printable (valueOf (fileText, "holder"));
    const auto program = printable (valueOf (fileText, "program"));
    const auto computer = printable (valueOf (fileText, "computer"));
    if (pid.empty() && holder.empty())
        return {};
    const auto who = holder.empty() ? std::string ("Pellaro") : holder;
    const bool here = computer.empty() || computer == printable (thisComputer());
    if (here && pid == std::to_string (ownProcess))
        return who + " in this host";
    return who + " in " + (program.empty() ? std::string ("another program") : program) + " (process " + pid
           + (here ? std::string() : " on " + computer) + ")";
}

bool PublicFolderLock::holderRuns (const std::string& fileText)
{
    const auto pidText = valueOf (fileText, "pid");
    const auto computer = printable (valueOf (fileText, "computer"));
    if (pidText.empty() || pidText.size() > 9 || pidText.find_first_not_of ("0123456789") != std::string::npos)
        return false;
    if (! computer.empty() && computer != printable (thisComputer()))
        return true;
    const auto pid = (pid_t) std::atol (pidText.c_str());
    if (pid <= 0)
        return false;
    if (pid == ::getpid())
        return true;
    if (::kill (pid, 0) != 0 && errno == ESRCH)
        return false;
    // A number the system has given to another program since.
    const auto program = printable (valueOf (fileText, "program"));
    const auto runs = firstLineOf (("/proc/" + pidText + "/comm").c_str());
    return program.empty() || runs.empty() || printable (runs) == program;
}

std::unique_ptr<PublicFolderLock> PublicFolderLock::take (const std::string& publicFolder, const std::string& holderName,
                                                          const Options& options)
{
    int failure = makeFolders (publicFolder);
    const int folder = failure == 0 ? ::open (publicFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
    if (folder < 0)
    {
        failure = failure != 0 ? failure : errno;
        std::unique_ptr<PublicFolderLock> l (new PublicFolderLock());
        l->path = publicFolder + "/" + kFileName;
        l->text = "The public folder " + publicFolder + " cannot be opened (" + errorText (failure)
                  + "), so nothing keeps a second Pellaro from driving its show: this one stays inert.";
        return l;
    }
    auto l = takeIn (folder, publicFolder, holderName, options);
    ::close (folder);
    return l;
}

std::unique_ptr<PublicFolderLock> PublicFolderLock::takeIn (int folder, const std::string& publicFolder,
                                                            const std::string& holderName, const Options& options)
{
    const auto until = std::chrono::steady_clock::now() + options.patience;
    for (;;)
    {
        std::unique_ptr<PublicFolderLock> l (new PublicFolderLock());
        l->ownerProcess = ::getpid();
        l->path = publicFolder + "/" + kFileName;
        struct stat folderStat {};
        if (::fstat (folder, &folderStat) != 0)
        {
            l->text = "The public folder " + publicFolder + " cannot be reached (" + errorText (errno) + "): this one stays inert.";
            return l;
        }
        l->device = folderStat.st_dev;
        l->inode = folderStat.st_ino;

        // This computer's lock first: it keeps out every user here, whatever the folder's file is.
        const auto localFolder = options.localFolder.empty() ? computerLockFolder() : options.localFolder;
        const auto localName = "Pellaro-" + std::to_string ((unsigned long long) folderStat.st_dev) + "-"
                               + std::to_string ((unsigned long long) folderStat.st_ino) + ".lock";
        std::string localWhy, ownWhy, heldText;
        auto local = LockFileOutcome::unusable;
        const int localDir = ::open (localFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (localDir < 0)
            localWhy = errorText (errno);
        for (int attempt = 0; localDir >= 0 && attempt < 4; ++attempt)
        {
            local = settle (openLockFile (localDir, localName, 0666), options.lock, l->local, localWhy, heldText);
            if (local != LockFileOutcome::taken)
                break;
            // Held only while its name still leads to it: a holder removes it before letting go.
            struct stat named {};
            if (::fstatat (localDir, localName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == l->local.device
                && named.st_ino == l->local.inode)
                break;
            release (l->local, false);
            local = LockFileOutcome::unusable;
            localWhy = "its lock file keeps changing";
        }
        if (localDir >= 0)
            ::close (localDir);
        l->local.path = localFolder + "/" + localName;
        l->local.removeWhenLetGo = local == LockFileOutcome::taken;

        // Then the folder's own: it keeps out other computers. A file of ours is as writable as its folder.
        auto own = LockFileOutcome::unusable;
        if (local != LockFileOutcome::held)
        {
            const auto shared = (mode_t) (0644 | (folderStat.st_mode & 0022));
            auto opened = openLockFile (folder, kFileName, shared);
            if (opened.fd >= 0 && opened.writable && opened.st.st_uid == ::geteuid() && (opened.st.st_mode & 07777) != shared)
                ::fchmod (opened.fd, shared);
            const auto openedStat = opened.st;
            own = settle (std::move (opened), options.lock, l->own, ownWhy, heldText);
            l->own.path = l->path;
            if (own == LockFileOutcome::taken)
                writeHolder (l->own, openedStat, holderName);
        }
        if (local == LockFileOutcome::taken)
        {
            struct stat st {};
            ::fstat (l->local.fd, &st);
            writeHolder (l->local, st, holderName);
        }

        const auto why = "The public folder " + publicFolder + " cannot hold the lock that keeps a second Pellaro from "
                         "driving the same show (" + ownWhy + ")";
        if (local == LockFileOutcome::held || own == LockFileOutcome::held)
        {
            l->letGo (false);
            l->result = Outcome::heldElsewhere;
            l->text = heldNotice (heldText);
            if (holderRuns (heldText) || std::chrono::steady_clock::now() >= until)
                return l;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            continue;
        }
        if (own == LockFileOutcome::taken)
            l->result = Outcome::taken;
        else if (local == LockFileOutcome::taken)
        {
            l->result = Outcome::takenLocally;
            l->text = why + ": the lock in " + localFolder + " keeps out the instances of every user of this computer, "
                      "but not those of other computers that share the folder.";
        }
        else
        {
            l->result = Outcome::noLock;
            l->text = why + ", nor can " + localFolder + " (" + localWhy + "): this one stays inert, since nothing would "
                      "keep a second one out.";
        }
        return l;
    }
}

void PublicFolderLock::letGo (bool writeIntoPublicFolder)
{
    // A forked child that runs this (one that never called exec) holds nothing of its parent's.
    if (::getpid() != ownerProcess)
        return;
    release (own, writeIntoPublicFolder);
    release (local, true);
}

void PublicFolderLock::letGoWithoutWriting()
{
    letGo (false);
}

PublicFolderLock::~PublicFolderLock()
{
    letGo (true);
}
