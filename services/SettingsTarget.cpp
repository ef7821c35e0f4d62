#include "services/SettingsTarget.h"

#include "framework/files/BoundedRead.h"
#include "framework/files/PublicFolder.h"
#include "framework/files/SafeFiles.h"
#include "services/SettingsFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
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

// Puts the bytes into the file itself (the one examined as st), never anything else at its path.
// Room for them is taken first: where the file system has none, the file is left as it was. Empty,
// or why not.
juce::String putInPlace (const juce::File& target, const struct stat& st, const void* data, size_t size)
{
    const OwnedFd out (::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (! out.valid())
        return systemText (errno);
    struct stat now {};
    if (::fstat (out.get(), &now) != 0)
        return systemText (errno);
    if (! S_ISREG (now.st_mode) || now.st_dev != st.st_dev || now.st_ino != st.st_ino)
        return "it changed meanwhile";
    if (size > 0 && ::fallocate (out.get(), FALLOC_FL_KEEP_SIZE, 0, (off_t) size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS
        && errno != EINVAL)
        return systemText (errno);
    if (! writeAllAt (out.get(), static_cast<const char*> (data), size) || ::ftruncate (out.get(), (off_t) size) != 0
        || ::fsync (out.get()) != 0)
        return systemText (errno);
    return {};
}

// Writes the bytes into the file itself (the one examined as st), through the journal.
SettingsWrite writeInPlace (const juce::File& target, const struct stat& st, const juce::File& journal, const void* data, size_t size)
{
    // The journal takes the file's permissions, owner and group: it is read by no one the file is not.
    if (! writeFileAtomically (journal, data, size, st))
    {
        const int error = errno;
        return { cannotBeWritten (target, journal.getParentDirectory(), error) };
    }
    if (const auto why = putInPlace (target, st, data, size); why.isNotEmpty())
        return { waitsText (target, journal, why), true };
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

juce::MemoryBlock wholeJournal (const juce::File& journal)
{
    struct stat st {};
    if (::lstat (journal.getFullPathName().toRawUTF8(), &st) != 0 || ! S_ISREG (st.st_mode))
        return {};
    // Whole only when it reads as a settings file: a save never writes an empty one.
    auto read = readBoundedFile (journal, FileKind { "settings journal", SettingsFile::kMaxBytes });
    if (! read.ok() || read.bytes.isEmpty() || ! readSettingsText (read.bytes).readable)
        return {};
    return std::move (read.bytes);
}

UnfinishedSave finishInterruptedSave (const juce::File& target, const juce::File& journal)
{
    struct stat st {};
    if (::lstat (journal.getFullPathName().toRawUTF8(), &st) != 0 || ! S_ISREG (st.st_mode))
        return {};
    UnfinishedSave left;
    const auto read = readBoundedFile (journal, FileKind { "settings journal", SettingsFile::kMaxBytes });
    if (! read.ok())
    {
        left.why = "the journal " + journal.getFullPathName() + " of an earlier save is left as it is: "
                   + (read.reason.isNotEmpty() ? read.reason : juce::String ("it is gone meanwhile"));
        return left;
    }
    // One that is no whole settings document was cut short while it was written, before the file
    // was touched: the file holds the settings.
    if (read.bytes.isEmpty() || ! readSettingsText (read.bytes).readable)
    {
        journal.deleteFile();
        return {};
    }

    const auto wait = [&] (const juce::String& why) {
        left.waits = true;
        left.bytes = read.bytes;
        left.why = waitsText (target, journal, why);
        return left;
    };
    struct stat now {};
    if (::lstat (target.getFullPathName().toRawUTF8(), &now) != 0)
    {
        const int error = errno;
        // The file was removed meanwhile: made anew from the journal, with its form.
        if (error != ENOENT)
            return wait (systemText (error));
        if (! writeFileAtomically (target, read.bytes.getData(), read.bytes.getSize(), st))
            return wait (systemText (errno));
    }
    else if (! S_ISREG (now.st_mode))
        return wait ("it is " + kindOf (now) + ", not a plain file");
    else if (const auto why = putInPlace (target, now, read.bytes.getData(), read.bytes.getSize()); why.isNotEmpty())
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
