#include "services/SettingsTarget.h"

#include "framework/files/BoundedRead.h"
#include "framework/files/PublicFolder.h"
#include "framework/files/SafeFiles.h"
#include "services/SettingsFile.h"
#include "services/SettingsJournal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
// As many links as the system follows on one path.
constexpr int kMostLinks = 40;

juce::String systemText (int error)
{
    return juce::String (std::strerror (error));
}

std::string folderOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == 0 || slash == std::string::npos ? std::string ("/") : path.substr (0, slash);
}

std::string nameOf (const std::string& path)
{
    return path.substr (path.rfind ('/') + 1);
}

// The path with every link, "." and ".." resolved, or empty (and error) where it leads nowhere.
std::string resolved (const std::string& path, int& error)
{
    char* real = ::realpath (path.c_str(), nullptr);
    if (real == nullptr)
    {
        error = errno;
        return {};
    }
    std::string s (real);
    std::free (real);
    return s;
}

juce::String leadsNowhere (int error, const std::string& folder)
{
    if (error == ELOOP)
        return "is a link that loops";
    if (error == ENOENT)
        return "is a link into the folder " + juce::File (folder).getFullPathName() + ", which is not there";
    return "is a link that leads nowhere (" + systemText (error) + ")";
}

bool isOneOfMyGroups (gid_t group)
{
    if (group == ::getegid())
        return true;
    const int count = ::getgroups (0, nullptr);
    std::vector<gid_t> groups ((size_t) std::max (count, 0));
    const int got = count > 0 ? ::getgroups (count, groups.data()) : 0;
    for (int i = 0; i < got; ++i)
        if (groups[(size_t) i] == group)
            return true;
    return false;
}

// Whether a new file, renamed over the target, can keep all the target had: one name only, an
// owner and a group this user may give it, no access list, and a folder this user may write.
bool aNewFileKeepsItsForm (const std::string& path, const struct stat& st)
{
    const bool superuser = ::geteuid() == 0;
    return st.st_nlink == 1 && (superuser || (st.st_uid == ::geteuid() && isOneOfMyGroups (st.st_gid)))
           && ::lgetxattr (path.c_str(), "system.posix_acl_access", nullptr, 0) <= 0
           && ::access (folderOf (path).c_str(), W_OK) == 0;
}

juce::String cannotBeWritten (const juce::File& file, const juce::File& folderNeeded, int error)
{
    if (::access (folderNeeded.getFullPathName().toRawUTF8(), W_OK) == 0)
        return file.getFullPathName() + " cannot be written (" + systemText (error) + ")";
    return file.getFullPathName() + " cannot be written ("
           + (folderNeeded == file.getParentDirectory() ? juce::String ("its folder") : "the folder " + folderNeeded.getFullPathName())
           + " may not be written to)";
}

juce::String waitsText (const juce::File& target, const juce::File& journal, const juce::String& why)
{
    return "The latest settings are kept in " + journal.getFullPathName() + ", not yet in " + target.getFullPathName()
           + ", which could not take them (" + why + "): a later save, or the next start, puts them in place once it can";
}

// What is there, where it is no plain file.
juce::String kindOf (const struct stat& st)
{
    if (S_ISDIR (st.st_mode))
        return "a folder";
    if (S_ISCHR (st.st_mode) || S_ISBLK (st.st_mode))
        return "a device";
    if (S_ISFIFO (st.st_mode))
        return "a pipe";
    if (S_ISSOCK (st.st_mode))
        return "a socket";
    return "no plain file";
}

SettingsTarget examined (SettingsTarget target, const struct stat& st, bool throughLink)
{
    target.throughLink = throughLink;
    if (! S_ISREG (st.st_mode))
    {
        target.notPlain = kindOf (st);
        target.nullDevice = S_ISCHR (st.st_mode) && major (st.st_rdev) == 1 && minor (st.st_rdev) == 3;
    }
    return target;
}

bool writeAllAt (int fd, const char* data, size_t size)
{
    for (off_t at = 0; size > 0;)
    {
        const auto n = ::pwrite (fd, data, size, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        at += n;
        size -= (size_t) n;
    }
    return true;
}

// The file itself (the one examined as st), opened to be read and written, never anything else at
// its path; or why not.
OwnedFd openExamined (const juce::File& target, const struct stat& st, juce::String& why)
{
    OwnedFd fd (::open (target.getFullPathName().toRawUTF8(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    struct stat now {};
    if (! fd.valid() || ::fstat (fd.get(), &now) != 0)
        why = systemText (errno);
    else if (! S_ISREG (now.st_mode) || now.st_dev != st.st_dev || now.st_ino != st.st_ino)
        why = "it changed meanwhile";
    else
        return fd;
    return {};
}

// The opened file's bytes, from its start; false when it holds more than most, or cannot be read.
bool readAllOf (int fd, juce::MemoryBlock& bytes, size_t most)
{
    bytes.reset();
    return readOpenedFile (fd, [&bytes, most] (const char* data, size_t size) {
        if (bytes.getSize() + size > most)
        {
            errno = EFBIG;
            return false;
        }
        bytes.append (data, size);
        return true;
    });
}

// Puts the bytes into the opened file. Room for them is taken first: where the file system has
// none, the file is left as it was. Empty, or why not.
juce::String putInPlace (int fd, const void* data, size_t size)
{
    if (size > 0 && ::fallocate (fd, FALLOC_FL_KEEP_SIZE, 0, (off_t) size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS
        && errno != EINVAL)
        return systemText (errno);
    if (! writeAllAt (fd, static_cast<const char*> (data), size) || ::ftruncate (fd, (off_t) size) != 0 || ::fsync (fd) != 0)
        return systemText (errno);
    return {};
}

// Writes the bytes into the file itself (the one examined as st), through the journal, which
// records what the file held.
SettingsWrite writeInPlace (const juce::File& target, const struct stat& st, const juce::File& journal, const void* data, size_t size)
{
    juce::String why;
    const auto file = openExamined (target, st, why);
    juce::MemoryBlock before;
    if (! file.valid())
        return { target.getFullPathName() + " cannot be written (" + why + ")" };
    if (! readAllOf (file.get(), before, SettingsFile::kMaxBytes))
        return { target.getFullPathName() + " cannot be read before it is written (" + systemText (errno) + ")" };
    const auto bytes = settings_journal::make (juce::MemoryBlock (data, size), before, (uint64_t) st.st_ino);
    // The journal takes the file's permissions, owner and group: it is read by no one the file is not.
    if (! writeFileAtomically (journal, bytes.getData(), bytes.getSize(), st))
    {
        const int error = errno;
        return { cannotBeWritten (target, journal.getParentDirectory(), error) };
    }
    if (const auto notPut = putInPlace (file.get(), data, size); notPut.isNotEmpty())
        return { waitsText (target, journal, notPut), true };
    journal.deleteFile();
    return {};
}
} // namespace

SettingsTarget settingsTarget (const juce::File& settingsFile)
{
    auto path = settingsFile.getFullPathName().toStdString();
    for (int links = 0; links <= kMostLinks; ++links)
    {
        struct stat st {};
        if (::lstat (path.c_str(), &st) != 0)
        {
            const int error = errno;
            // Nothing at the path itself: the first save makes the file (and its folder). Other
            // failures are told by what reads or writes it.
            if (links == 0)
                return { settingsFile, {} };
            int folderError = error;
            const auto folder = error == ENOENT ? resolved (folderOf (path), folderError) : std::string();
            if (folder.empty() || nameOf (path).empty())
                return { {}, leadsNowhere (folderError, folderOf (path)) };
            return { juce::File (folder == "/" ? "/" + nameOf (path) : folder + "/" + nameOf (path)), {}, true };
        }
        if (! S_ISLNK (st.st_mode))
        {
            if (links == 0)
                return examined ({ settingsFile, {} }, st, false);
            int error = 0;
            const auto real = resolved (path, error);
            if (real.empty() || ::lstat (real.c_str(), &st) != 0)
                return { {}, leadsNowhere (real.empty() ? error : errno, folderOf (path)) };
            return examined ({ juce::File (real), {} }, st, true);
        }
        char to[PATH_MAX];
        const auto n = ::readlink (path.c_str(), to, sizeof to);
        if (n <= 0 || (size_t) n >= sizeof to)
            return { {}, leadsNowhere (n < 0 ? errno : ENAMETOOLONG, folderOf (path)) };
        const std::string next (to, (size_t) n);
        path = next[0] == '/' ? next : folderOf (path) + "/" + next;
    }
    return { {}, leadsNowhere (ELOOP, {}) };
}

juce::File settingsJournalFor (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile ("." + settingsFile.getFileName() + ".saving");
}

SettingsWrite writeSettingsBytes (const juce::File& target, const juce::File& journal, const void* data, size_t size)
{
    const auto path = target.getFullPathName().toStdString();
    struct stat st {};
    if (::lstat (path.c_str(), &st) != 0)
    {
        if (errno != ENOENT)
            return { target.getFullPathName() + " cannot be examined (" + systemText (errno) + ")" };
        if (writeFileAtomically (target, data, size))
            return {};
        const int error = errno;
        return { cannotBeWritten (target, target.getParentDirectory(), error) };
    }
    if (! S_ISREG (st.st_mode))
        return { target.getFullPathName() + " is not a plain file" };
    if ((st.st_mode & 0222) == 0)
        return { target.getFullPathName() + " is read-only" };
    if (::access (path.c_str(), W_OK) != 0)
        return { target.getFullPathName() + " is read-only for this user (" + systemText (errno) + ")" };
    if (! aNewFileKeepsItsForm (path, st))
        return writeInPlace (target, st, journal, data, size);
    if (writeFileAtomically (target, data, size))
        return {};
    const int error = errno;
    return { cannotBeWritten (target, target.getParentDirectory(), error) };
}

juce::File settingsKeptCopyFor (const juce::File& settingsFile, int number)
{
    const auto name = settingsFile.getFileName() + ".unsaved";
    return settingsFile.getSiblingFile (number == 0 ? name : name + "." + juce::String (number));
}

namespace
{
// A journal beside the settings file that holds whole settings, read; or why it could not be read.
struct JournalFound
{
    bool there = false;
    settings_journal::Contents contents;
    bool whole = false;
    juce::String unread;
};

JournalFound findJournal (const juce::File& journal)
{
    JournalFound found;
    struct stat st {};
    if (::lstat (journal.getFullPathName().toRawUTF8(), &st) != 0 || ! S_ISREG (st.st_mode))
        return found;
    found.there = true;
    auto read = readBoundedFile (journal, FileKind { "settings journal", settings_journal::kMaxBytes });
    if (! read.ok())
    {
        found.unread = read.reason.isNotEmpty() ? read.reason : juce::String ("it is gone meanwhile");
        return found;
    }
    found.contents = settings_journal::read (read.bytes);
    // Whole only when it reads as a settings file: a save never writes an empty one.
    found.whole = ! found.contents.settings.isEmpty() && readSettingsText (found.contents.settings).readable;
    return found;
}

// What the target is next to the journal's save; its file opened where it is a plain file.
struct TargetNow
{
    int error = 0;                   // lstat's, where it failed
    bool plain = false;
    struct stat st {};
    OwnedFd fd;                      // the plain file, opened to be read and written
    juce::String whyNotOpened;
    juce::String whyNotRead;         // a plain file that could not be read: it is not told apart
    settings_journal::FileState state = settings_journal::FileState::changed;
};

TargetNow examineTarget (const juce::File& target, const settings_journal::Contents& journal)
{
    TargetNow now;
    if (::lstat (target.getFullPathName().toRawUTF8(), &now.st) != 0)
    {
        now.error = errno;
        return now;
    }
    now.plain = S_ISREG (now.st.st_mode);
    if (! now.plain)
        return now;
    now.fd = openExamined (target, now.st, now.whyNotOpened);
    juce::MemoryBlock bytes;
    // A file larger than the plug-in reads is none a save of it left.
    if (now.fd.valid() && readAllOf (now.fd.get(), bytes, SettingsFile::kMaxBytes))
        now.state = settings_journal::stateOf (journal, bytes, (uint64_t) now.st.st_ino, readSettingsText (bytes).readable);
    else if (now.fd.valid() && errno != EFBIG)
        now.whyNotRead = systemText (errno);
    else if (! now.fd.valid())
    {
        // One that may not be written is still told apart.
        const auto read = readBoundedFile (target, FileKind { "settings file", SettingsFile::kMaxBytes });
        if (read.ok())
            now.state = settings_journal::stateOf (journal, read.bytes, (uint64_t) now.st.st_ino, readSettingsText (read.bytes).readable);
    }
    return now;
}

// The journal's settings kept under a name that says what they are, where the file they waited for
// changed meanwhile: renamed, never copied (a full disk has no room for a copy) and never over a
// file that is there; then cut to the settings alone.
juce::File keepJournal (const juce::File& settingsFile, const juce::File& journal, const settings_journal::Contents& contents, int& error)
{
    for (int number = 0; number < 1000; ++number)
    {
        const auto kept = settingsKeptCopyFor (settingsFile, number);
        const auto from = journal.getFullPathName(), to = kept.getFullPathName();
        bool moved = ::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) == 0;
        // A file system that cannot rename without replacing: a second name, then the first goes.
        if (! moved && errno == EINVAL)
            moved = ::link (from.toRawUTF8(), to.toRawUTF8()) == 0 && ::unlink (from.toRawUTF8()) == 0;
        if (moved)
        {
            if (contents.hasRecord)
                (void) ::truncate (kept.getFullPathName().toRawUTF8(), (off_t) contents.settings.getSize());
            return kept;
        }
        if (errno != EEXIST)
        {
            error = errno;
            return {};
        }
    }
    error = EEXIST;
    return {};
}

juce::String changedText (const juce::File& target, const TargetNow& now)
{
    if (now.error == ENOENT)
        return target.getFullPathName() + " was removed";
    if (! now.plain)
        return target.getFullPathName() + " was replaced by " + kindOf (now.st);
    return target.getFullPathName() + " was changed";
}
} // namespace

juce::MemoryBlock journalStandingFor (const juce::File& settingsFile, const juce::File& target)
{
    auto found = findJournal (settingsJournalFor (settingsFile));
    if (! found.whole)
        return {};
    struct stat st {};
    if (::lstat (target.getFullPathName().toRawUTF8(), &st) == 0 && S_ISREG (st.st_mode))
    {
        const auto read = readBoundedFile (target, FileKind { "settings file", SettingsFile::kMaxBytes });
        const bool reads = read.ok() && readSettingsText (read.bytes).readable;
        if (reads && settings_journal::stateOf (found.contents, read.bytes, (uint64_t) st.st_ino, true) == settings_journal::FileState::changed)
            return {};
    }
    return std::move (found.contents.settings);
}

UnfinishedSave finishInterruptedSave (const juce::File& settingsFile, const juce::File& target)
{
    const auto journal = settingsJournalFor (settingsFile);
    auto found = findJournal (journal);
    if (! found.there)
        return {};
    UnfinishedSave left;
    if (found.unread.isNotEmpty())
    {
        left.why = "the journal " + journal.getFullPathName() + " of an earlier save is left as it is: " + found.unread;
        return left;
    }
    // One that is no whole settings document was cut short while it was written, before the file
    // was touched: the file holds the settings.
    if (! found.whole)
    {
        journal.deleteFile();
        return {};
    }

    const auto wait = [&] (const juce::String& why) {
        left.waits = true;
        left.bytes = found.contents.settings;
        left.why = waitsText (target, journal, why);
        left.stillWaits = "an earlier save still waits in " + journal.getFullPathName() + " to go into " + target.getFullPathName()
                          + ", which could not take it (" + why + ")";
        return left;
    };
    const auto now = examineTarget (target, found.contents);
    using settings_journal::FileState;
    if (now.error != 0 && now.error != ENOENT)
        return wait (systemText (now.error));
    if (now.whyNotRead.isNotEmpty())
        return wait (now.whyNotRead);
    if (now.state == FileState::whole)
    {
        journal.deleteFile();
        return {};
    }
    if (now.state == FileState::changed)
    {
        // The file as its user or another program left it stands; the save that waited for the file
        // it knew is kept, not lost.
        int error = 0;
        left.keptAs = keepJournal (settingsFile, journal, found.contents, error);
        if (left.keptAs == juce::File())
        {
            left.why = changedText (target, now) + " while a save of the settings waited in " + journal.getFullPathName()
                       + " to go into it, and that journal is left as it is: it cannot be given another name (" + systemText (error) + ")";
            return left;
        }
        left.kept = "The settings file " + changedText (target, now) + " while a save of the settings waited to go into it: it stands as it is, and the settings of that save are kept as "
                    + left.keptAs.getFullPathName();
        return left;
    }
    if (! now.fd.valid())
        return wait (now.whyNotOpened);
    if (const auto why = putInPlace (now.fd.get(), found.contents.settings.getData(), found.contents.settings.getSize()); why.isNotEmpty())
        return wait (why);
    journal.deleteFile();
    return {};
}

void removeLeftoversOfSaves (const juce::File& settingsFile, const SettingsTarget& target)
{
    removeLeftoverTemporaries (settingsFile);
    removeLeftoverTemporaries (settingsJournalFor (settingsFile));
    if (target.found() && target.file != settingsFile && ! target.isOtherThanAFile())
        removeLeftoverTemporaries (target.file);
}
