#include "services/PublicFolderLock.h"

#include "platform/ForkedChildren.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
int makeFolders (const std::string& folder, mode_t mode = 0755)
{
    for (size_t slash = folder.find ('/', 1);; slash = folder.find ('/', slash + 1))
    {
        const auto part = folder.substr (0, slash);
        if (! part.empty() && ::mkdir (part.c_str(), mode) != 0 && errno != EEXIST)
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

// An account's name as the system knows it, else its number.
std::string accountName (uid_t uid)
{
    struct passwd entry {}, *found = nullptr;
    char buffer[1024];
    if (::getpwuid_r (uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr && found->pw_name != nullptr)
        return found->pw_name;
    return "uid " + std::to_string ((unsigned long) uid);
}

// This user's home folder: HOME where it is an absolute path (as the settings and the public folder
// follow it), else the account's.
std::string homeFolder()
{
    if (const char* home = std::getenv ("HOME"); home != nullptr && home[0] == '/')
        return home;
    struct passwd entry {}, *found = nullptr;
    char buffer[1024];
    if (::getpwuid_r (::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr && found->pw_dir != nullptr
        && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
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

// This user's lock folder, opened: made when missing, used only when it is a folder of this
// user's and no link, and kept out of every other account's reach. -1 and why otherwise.
int openPrivateFolder (const std::string& path, std::string& why)
{
    if (path.empty() || path[0] != '/')
    {
        why = "this user has no home folder";
        return -1;
    }
    if (const int error = makeFolders (path, 0700); error != 0)
    {
        why = errorText (error);
        return -1;
    }
    const int fd = ::open (path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat (fd, &st) != 0)
    {
        why = errno == ELOOP || errno == ENOTDIR ? "it is a link or no folder" : errorText (errno);
        if (fd >= 0)
            ::close (fd);
        return -1;
    }
    if (st.st_uid != ::geteuid())
        why = "it belongs to the account " + printable (accountName (st.st_uid));
    else if ((st.st_mode & 077) != 0 && ::fchmod (fd, 0700) != 0)
        why = "its mode cannot be set to 0700 (" + errorText (errno) + ")";
    if (! why.empty())
    {
        ::close (fd);
        return -1;
    }
    return fd;
}

// A lock file as opened beneath its folder's descriptor: the descriptor, or why it cannot serve.
// closedToThisUser: a plain lock file there that this user may neither write nor read (st tells
// whose it is).
struct OpenedLockFile
{
    int fd = -1;
    bool writable = false, closedToThisUser = false;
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
            if (errno == EACCES)
            {
                opened.closedToThisUser = true;
                opened.st = st;
                opened.why = st.st_uid != ::geteuid() ? "its lock file belongs to the account " + printable (accountName (st.st_uid))
                                                            + ", who has not let this user open it"
                                                      : "this user may not open its lock file";
                return opened;
            }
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

// A lock another holds: what its file says, where the file is and whose it is. A lock file closed
// to this user says nothing: its text is then that of the process of this computer that holds it,
// where one does (lockedHere).
struct HeldLock
{
    std::string text, file;
    uid_t owner = 0;
    bool closedToThisUser = false, lockedHere = false;
};

// The process of this computer that holds a lock on the file (the kernel's list of locks), as a
// holder's text names it: "pid=…" and "program=…". Empty when none is listed; lockedHere tells
// whether one is, also when the list does not say which process it is.
std::string localHolderOf (const struct stat& file, bool& lockedHere)
{
    lockedHere = false;
    FILE* locks = std::fopen ("/proc/locks", "re");
    if (locks == nullptr)
        return {};
    std::string holder;
    char line[256];
    // The list has a line per lock of the computer: a bounded number of them is looked at.
    for (int lines = 0; lines < 100000 && holder.empty() && std::fgets (line, sizeof line, locks) != nullptr; ++lines)
    {
        // "1: FLOCK  ADVISORY  WRITE 4242 fe:01:1234 0 EOF"; a waiter's line has "->" after the number.
        char type[16] = {}, mode[16] = {}, access[16] = {};
        long pid = 0;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf (line, "%*d: %15s %15s %15s %ld %x:%x:%llu", type, mode, access, &pid, &major, &minor, &inode) != 7
            || makedev (major, minor) != file.st_dev || inode != (unsigned long long) file.st_ino)
            continue;
        lockedHere = true;
        if (pid > 0)
            holder = "pid=" + std::to_string (pid) + "\nprogram=" + printable (firstLineOf (("/proc/" + std::to_string (pid) + "/comm").c_str()))
                     + "\n";
    }
    std::fclose (locks);
    return holder;
}

// Whether the name in the folder still leads to the file held: a holder that removes its lock
// file does so while it holds it, so a lock taken on a file no longer there holds nothing.
bool stillNamed (int folder, const char* name, const HeldFile& held)
{
    struct stat named {};
    return ::fstatat (folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.device && named.st_ino == held.inode;
}

// Gives a lock file of this user's the mode and group that let every writer of the folder open it;
// whether every writer can (a file of another account is as its owner left it).
bool openToTheFoldersWriters (OpenedLockFile& opened, const struct stat& folder, mode_t mode)
{
    auto& st = opened.st;
    if (st.st_uid == ::geteuid())
    {
        if ((st.st_mode & 07777) != mode && ::fchmod (opened.fd, mode) == 0)
            st.st_mode = (st.st_mode & ~07777) | mode;
        // The folder's group, where its members write it: the file is theirs to open too. A user
        // may give a file only a group of theirs.
        if ((folder.st_mode & S_IWGRP) != 0 && st.st_gid != folder.st_gid && ::fchown (opened.fd, (uid_t) -1, folder.st_gid) == 0)
            st.st_gid = folder.st_gid;
    }
    const bool groupMayOpen = (folder.st_mode & S_IWGRP) == 0 || (st.st_gid == folder.st_gid && (st.st_mode & S_IRGRP) != 0)
                              || (st.st_mode & S_IROTH) != 0;
    const bool othersMayOpen = (folder.st_mode & S_IWOTH) == 0 || (st.st_mode & S_IROTH) != 0;
    return groupMayOpen && othersMayOpen;
}

// Locks an opened lock file: taken (into held, the descriptor registered to be closed in forked
// children), held by another (heldBy), or unusable (why).
LockFileOutcome settle (OpenedLockFile opened, const std::string& file, const PublicFolderLock::LockCall& lock, HeldFile& held,
                        std::string& why, HeldLock& heldBy)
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
            heldBy = { readHolder (opened.fd), file, opened.st.st_uid };
        else
            why = errorText (error);
        forked_children::closeOwned (opened.fd);
        return heldByAnother (error) ? LockFileOutcome::held : LockFileOutcome::unusable;
    }
    held.fd = opened.fd;
    held.path = file;
    held.writable = opened.writable;
    held.device = opened.st.st_dev;
    held.inode = opened.st.st_ino;
    return LockFileOutcome::taken;
}

// Lets go of a lock held; mayWrite: its file may be written (its text cleared) or removed.
void release (HeldFile& file, bool mayWrite)
{
    if (file.fd < 0)
        return;
    if (file.removeWhenLetGo && mayWrite)
    {
        // Removed while still held: whoever opened it meanwhile finds it gone once it holds it.
        struct stat st {};
        if (::lstat (file.path.c_str(), &st) == 0 && st.st_dev == file.device && st.st_ino == file.inode)
            ::unlink (file.path.c_str());
    }
    if (mayWrite && file.wroteText && ::ftruncate (file.fd, 0) != 0)
        file.wroteText = false;
    ::flock (file.fd, LOCK_UN);
    forked_children::closeOwned (file.fd);
    file.fd = -1;
}

// The account a holder's process runs under, where the file names one of this computer that runs.
bool holderAccount (const std::string& fileText, uid_t& account)
{
    const auto pid = valueOf (fileText, "pid");
    const auto computer = printable (valueOf (fileText, "computer"));
    struct stat st {};
    if (! PublicFolderLock::holderRuns (fileText) || (! computer.empty() && computer != printable (thisComputer()))
        || ::stat (("/proc/" + pid).c_str(), &st) != 0)
        return false;
    account = st.st_uid;
    return true;
}

// What the user is told about a lock another holds: the holder where its file names one that runs,
// else the lock file and whose it is, with what this user can do about it.
std::string heldNotice (const HeldLock& heldBy)
{
    const auto holder = PublicFolderLock::holderFromFileText (heldBy.text, (long) ::getpid());
    const std::string again = "close this one and load Pellaro again once ";
    uid_t account = ::geteuid();
    if (heldBy.closedToThisUser && (holder.empty() || ! PublicFolderLock::holderRuns (heldBy.text)))
    {
        // Nothing this user may read names the holder: the file is told, and what can be done.
        const bool own = heldBy.owner == ::geteuid();
        const auto ownerName = printable (accountName (heldBy.owner));
        const auto told = std::string (PublicFolderLock::kHeldElsewhere) + " (as far as this user can tell): the lock is on "
                          + heldBy.file + ", " + (own ? std::string ("a file of this user's") : "a file of the account " + ownerName)
                          + " that this user may not open, and ";
        if (heldBy.lockedHere)
            return told + "a program on this computer holds it: " + again + "it has ended.";
        return told + "no program on this computer holds it, but one on another computer that shares the folder may. Where "
                      "none does, "
               + (own ? std::string ("give the file's owner read and write access to it again")
                      : "ask " + ownerName + " to load Pellaro once, which opens the file to everyone who may write the folder,")
               + " or remove the file; then close this one and load Pellaro again.";
    }
    if (! holder.empty() && PublicFolderLock::holderRuns (heldBy.text))
    {
        if (holderAccount (heldBy.text, account) && account != ::geteuid())
            return std::string (PublicFolderLock::kHeldElsewhere) + ": " + holder + " of the account "
                   + printable (accountName (account)) + ". Ask its user to close it, or " + again + "theirs has closed.";
        return std::string (PublicFolderLock::kHeldElsewhere) + ": " + holder + ". Close it, or " + again + "the other has closed.";
    }
    const auto whose = heldBy.owner == ::geteuid() ? std::string()
                                                   : ", a file of the account " + printable (accountName (heldBy.owner));
    return std::string (PublicFolderLock::kHeldElsewhere)
           + " (its lock file names none that still runs: a process left behind by one that has closed may hold it). "
             "The lock is on " + heldBy.file + whose + ": " + again + "the programs that ran Pellaro have ended.";
}
} // namespace

std::string PublicFolderLock::privateLockFolder()
{
    // The runtime folder is this user's alone while the user is logged in: looked up by number, so
    // that every process of the user finds the same one whatever its environment.
    const auto runtime = "/run/user/" + std::to_string ((unsigned long) ::geteuid());
    struct stat st {};
    if (::lstat (runtime.c_str(), &st) == 0 && S_ISDIR (st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0)
        return runtime + "/Pellaro";
    const auto home = homeFolder();
    return home.empty() ? std::string() : home + "/.cache/Pellaro";
}

mode_t PublicFolderLock::lockFileMode (mode_t folderMode)
{
    return (mode_t) (0600 | ((folderMode & 0020) != 0 ? 0060 : 0) | ((folderMode & 0002) != 0 ? 0006 : 0));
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
    const auto privateFolder = options.privateFolder.empty() ? privateLockFolder() : options.privateFolder;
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

        // This user's lock first: it keeps out this user's other instances, whatever the folder's file is.
        const auto privateName = "Pellaro-" + std::to_string ((unsigned long long) folderStat.st_dev) + "-"
                                 + std::to_string ((unsigned long long) folderStat.st_ino) + ".lock";
        std::string privateWhy, ownWhy;
        HeldLock heldBy;
        auto mine = LockFileOutcome::unusable;
        const int privateDir = openPrivateFolder (privateFolder, privateWhy);
        for (int attempt = 0; privateDir >= 0 && attempt < 4; ++attempt)
        {
            mine = settle (openLockFile (privateDir, privateName, 0600), privateFolder + "/" + privateName, options.lock, l->mine,
                           privateWhy, heldBy);
            if (mine != LockFileOutcome::taken)
                break;
            if (stillNamed (privateDir, privateName.c_str(), l->mine))
                break;
            release (l->mine, false);
            mine = LockFileOutcome::unusable;
            privateWhy = "its lock file keeps changing";
        }
        if (privateDir >= 0)
            ::close (privateDir);
        l->mine.removeWhenLetGo = mine == LockFileOutcome::taken;

        // Then the folder's own: it keeps out the other users who may write the folder, and other
        // computers. Only they may open it, so nobody else can hold it; one of them that may not
        // open it finds it held, as it may be.
        auto own = LockFileOutcome::unusable;
        struct stat ownStat {};
        const bool mayWriteFolder = ::faccessat (folder, ".", W_OK, AT_EACCESS) == 0;
        const int whyNotWriter = errno;
        for (int attempt = 0; mine != LockFileOutcome::held && attempt < 4; ++attempt)
        {
            auto opened = openLockFile (folder, kFileName, lockFileMode (folderStat.st_mode));
            if (opened.closedToThisUser && mayWriteFolder)
            {
                own = LockFileOutcome::held;
                bool lockedHere = false;
                auto holder = localHolderOf (opened.st, lockedHere);
                heldBy = { std::move (holder), l->path, opened.st.st_uid, true, lockedHere };
                break;
            }
            const bool openToAll = opened.fd >= 0 && openToTheFoldersWriters (opened, folderStat, lockFileMode (folderStat.st_mode));
            if (opened.fd >= 0 && ! opened.writable && ! mayWriteFolder)
            {
                // A file its owner may hold against this user, who may only read the folder.
                opened.why = "this user may only read it (" + errorText (whyNotWriter) + ")";
                ::close (opened.fd);
                opened.fd = -1;
            }
            ownStat = opened.st;
            own = settle (std::move (opened), l->path, options.lock, l->own, ownWhy, heldBy);
            if (own != LockFileOutcome::taken)
                break;
            if (stillNamed (folder, kFileName, l->own))
            {
                // A file some writers of the folder may not open goes with its holder: left behind,
                // it would keep them out for good.
                l->own.removeWhenLetGo = ! openToAll;
                writeHolder (l->own, ownStat, holderName);
                break;
            }
            release (l->own, false);
            own = LockFileOutcome::unusable;
            ownWhy = "its lock file keeps changing";
        }
        if (mine == LockFileOutcome::taken)
        {
            struct stat st {};
            ::fstat (l->mine.fd, &st);
            writeHolder (l->mine, st, holderName);
        }

        const auto why = "The public folder " + publicFolder + " cannot hold the lock that keeps a second Pellaro from "
                         "driving the same show (" + ownWhy + ")";
        if (mine == LockFileOutcome::held || own == LockFileOutcome::held)
        {
            l->letGo (false);
            l->result = Outcome::heldElsewhere;
            l->text = heldNotice (heldBy);
            // Looked at again only where a readable file names no holder that runs (a holder left behind).
            if (heldBy.closedToThisUser || holderRuns (heldBy.text) || std::chrono::steady_clock::now() >= until)
                return l;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            continue;
        }
        if (own == LockFileOutcome::taken)
            l->result = Outcome::taken;
        else if (mine == LockFileOutcome::taken)
        {
            l->result = Outcome::takenLocally;
            l->text = why + ": the lock in " + privateFolder + " keeps out this user's other instances on this computer, "
                      "but not those of other users or of other computers that share the folder.";
        }
        else
        {
            l->result = Outcome::noLock;
            l->text = why + ", nor can " + (privateFolder.empty() ? std::string ("this user's own lock folder") : privateFolder)
                      + " (" + privateWhy + "): this one stays inert, since nothing would keep a second one out.";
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
    release (mine, true);
}

void PublicFolderLock::letGoWithoutWriting()
{
    letGo (false);
}

PublicFolderLock::~PublicFolderLock()
{
    letGo (true);
}
