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
#include <sys/xattr.h>
#include <unistd.h>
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

juce::String cannotBeWritten (const juce::File& file, const juce::File& folderNeeded)
{
    if (::access (folderNeeded.getFullPathName().toRawUTF8(), W_OK) == 0)
        return file.getFullPathName() + " cannot be written";
    return file.getFullPathName() + " cannot be written ("
           + (folderNeeded == file.getParentDirectory() ? juce::String ("its folder") : "the folder " + folderNeeded.getFullPathName())
           + " may not be written to)";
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

// The journal's bytes on the disk before the target is touched.
bool writeJournal (const juce::File& journal, const void* data, size_t size)
{
    if (! writeFileAtomically (journal, data, size))
        return false;
    const OwnedFd written (::open (journal.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    return written.valid() && ::fsync (written.get()) == 0;
}

// Writes the bytes into the file itself (the one examined as st), through the journal.
juce::String writeInPlace (const juce::File& target, const struct stat& st, const juce::File& journal, const void* data, size_t size)
{
    const auto path = target.getFullPathName();
    if (! writeJournal (journal, data, size))
    {
        journal.deleteFile();
        return cannotBeWritten (target, journal.getParentDirectory());
    }
    const OwnedFd out (::open (path.toRawUTF8(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    const int openError = errno;
    struct stat now {};
    if (! out.valid() || ::fstat (out.get(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino)
    {
        journal.deleteFile();
        return path + " cannot be written (" + (out.valid() ? juce::String ("it changed meanwhile") : systemText (openError)) + ")";
    }
    if (! writeAllAt (out.get(), static_cast<const char*> (data), size) || ::ftruncate (out.get(), (off_t) size) != 0
        || ::fsync (out.get()) != 0)
        return path + " could not be written in full (" + systemText (errno) + "): the settings are kept in "
               + journal.getFullPathName() + ", and put in place at the next start";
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
            return { juce::File (folder == "/" ? "/" + nameOf (path) : folder + "/" + nameOf (path)), {} };
        }
        if (! S_ISLNK (st.st_mode))
        {
            if (links == 0)
                return { settingsFile, {} };
            int error = 0;
            const auto real = resolved (path, error);
            return real.empty() ? SettingsTarget { {}, leadsNowhere (error, folderOf (path)) } : SettingsTarget { juce::File (real), {} };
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

juce::String writeSettingsBytes (const juce::File& target, const juce::File& journal, const void* data, size_t size)
{
    const auto path = target.getFullPathName().toStdString();
    struct stat st {};
    if (::lstat (path.c_str(), &st) != 0)
    {
        if (errno != ENOENT)
            return target.getFullPathName() + " cannot be examined (" + systemText (errno) + ")";
        return writeFileAtomically (target, data, size) ? juce::String() : cannotBeWritten (target, target.getParentDirectory());
    }
    if (! S_ISREG (st.st_mode))
        return target.getFullPathName() + " is not a plain file";
    if ((st.st_mode & 0222) == 0)
        return target.getFullPathName() + " is read-only";
    if (::access (path.c_str(), W_OK) != 0)
        return target.getFullPathName() + " is read-only for this user (" + systemText (errno) + ")";
    if (aNewFileKeepsItsForm (path, st))
        return writeFileAtomically (target, data, size) ? juce::String() : cannotBeWritten (target, target.getParentDirectory());
    return writeInPlace (target, st, journal, data, size);
}

juce::String finishInterruptedSave (const juce::File& target, const juce::File& journal)
{
    struct stat st {};
    if (::lstat (journal.getFullPathName().toRawUTF8(), &st) != 0)
        return {};
    // Complete only when it reads as a settings file: a journal cut short is no document, and a save
    // never writes an empty one.
    const auto read = readBoundedFile (journal, FileKind { "settings journal", SettingsFile::kMaxBytes });
    juce::String why;
    if (read.ok() && read.bytes.getSize() > 0 && readSettingsText (read.bytes).readable)
        why = writeSettingsBytes (target, journal, read.bytes.getData(), read.bytes.getSize());
    if (why.isEmpty())
        journal.deleteFile();
    return why;
}
