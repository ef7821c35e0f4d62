/*
 * Reaches paths by offering them first to the public folder in force: what it holds is opened
 * beneath its descriptor, the rest as the path says. Work on a name itself goes through
 * openParent(), which opens the containing folder with open() and leaves the last component
 * unresolved, so the *at calls act on that very entry in a folder already pinned. Errors are
 * negative errno in results, positive in Parent and Entry, and plain false from the calls that
 * change the disk.
 */
#include "framework/files/PathAccess.h"

#include "framework/files/PublicDir.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace path_access
{
namespace
{
int failure()
{
    return -errno;
}

bool isSingleName (const std::string& name)
{
    return ! name.empty() && name != "." && name != ".." && name.find ('/') == std::string::npos;
}

// The path split at its last separator: the folder part ("/" at the top) and the last component.
bool splitLast (const std::string& path, std::string& folder, std::string& name)
{
    // "/a/b//" gives end 4 and slash 2, so folder "/a" and name "b"; "/" leaves an empty name,
    // which isSingleName() refuses.
    auto end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    const auto slash = path.rfind ('/', end - 1);
    if (path.empty() || slash == std::string::npos)
        return false;
    folder = slash == 0 ? std::string ("/") : path.substr (0, slash);
    name = path.substr (slash + 1, end - slash - 1);
    return isSingleName (name);
}
} // namespace

int open (const std::string& path, int flags, mode_t mode)
{
    // c_str() would cut the path at a NUL and open a different one.
    if (path.empty() || path.find ('\0') != std::string::npos)
        return -ENOENT;
    // The shared pointer keeps this folder and its descriptor alive through the call, even if
    // another is published meanwhile.
    const auto folder = installDir.folder();
    std::string relative;
    if (folder->holds (path, relative))
        return folder->open (relative, flags, mode);
    const int fd = ::open (path.c_str(), flags | O_CLOEXEC, mode);
    return fd >= 0 ? fd : failure();
}

Parent openParent (const std::string& path)
{
    Parent parent;
    std::string folder;
    if (! splitLast (path, folder, parent.name))
    {
        parent.error = EINVAL;
        return parent;
    }
    // O_PATH is enough for the *at calls and needs no read permission on the folder.
    const int fd = open (folder, O_PATH | O_DIRECTORY);
    if (fd < 0)
        parent.error = -fd;
    else
        parent.folder.reset (fd);
    return parent;
}

int lookAt (const std::string& path, struct stat& st)
{
    const auto parent = openParent (path);
    if (! parent.ok())
        return -parent.error;
    return ::fstatat (parent.folder.get(), parent.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : failure();
}

bool makeFolders (const std::string& path, mode_t mode)
{
    const auto publicFolder = installDir.folder();
    std::string relative;
    if (! publicFolder->holds (path, relative))
    {
        const juce::File folder (juce::String::fromUTF8 (path.c_str()));
        return juce::File::isAbsolutePath (folder.getFullPathName()) && (folder.isDirectory() || folder.createDirectory().wasOk())
               && folder.isDirectory();
    }
    // Must come before open(), which finds no descriptor while the folder itself is missing.
    if (! publicFolder->make())
        return false;
    OwnedFd here (publicFolder->open ({}, O_PATH | O_DIRECTORY));
    std::string sofar;
    size_t start = 0;
    while (here.valid() && start < relative.size())
    {
        // For "shows/old" the first turn takes "shows" and sets start to 6; the second finds no
        // separator, takes "old" up to the size 9, and ends the loop.
        const auto end = std::min (relative.find ('/', start), relative.size());
        const auto name = relative.substr (start, end - start);
        start = end + 1;
        if (! isSingleName (name))
            return false;
        sofar += (sofar.empty() ? "" : "/") + name;
        // EEXIST also covers a plain file of that name; the reopening with O_DIRECTORY then fails,
        // leaves here invalid and makes the result false.
        if (::mkdirat (here.get(), name.c_str(), mode) != 0 && errno != EEXIST)
            return false;
        // Opened again beneath the public folder: a link put in its place is followed only inside.
        here.reset (publicFolder->open (sofar, O_PATH | O_DIRECTORY));
    }
    return here.valid();
}

bool removeFile (const std::string& path)
{
    // The last component is not followed, so a link is removed itself and its target stays.
    const auto parent = openParent (path);
    return parent.ok() && ::unlinkat (parent.folder.get(), parent.name.c_str(), 0) == 0;
}

bool removeEmptyFolder (const std::string& path)
{
    const auto parent = openParent (path);
    return parent.ok() && ::unlinkat (parent.folder.get(), parent.name.c_str(), AT_REMOVEDIR) == 0;
}

bool rename (const std::string& from, const std::string& to)
{
    const auto a = openParent (from);
    const auto b = openParent (to);
    return a.ok() && b.ok() && ::renameat (a.folder.get(), a.name.c_str(), b.folder.get(), b.name.c_str()) == 0;
}

bool Entry::utf8() const
{
    // isValidString() stops at a NUL, so one inside the name has to be looked for separately.
    return juce::CharPointer_UTF8::isValidString (name.c_str(), (int) name.size()) && name.find ('\0') == std::string::npos;
}

std::vector<Entry> list (const std::string& folder, int* error)
{
    std::vector<Entry> entries;
    const int fd = open (folder, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
    if (error != nullptr)
        *error = fd < 0 ? fd : 0;
    if (fd < 0)
        return entries;
    DIR* dir = ::fdopendir (fd);
    if (dir == nullptr)
    {
        // Taken before close(), which may overwrite errno. The descriptor is still ours to close
        // here; after a successful fdopendir() it belongs to dir, and closedir() closes it.
        if (error != nullptr)
            *error = failure();
        ::close (fd);
        return entries;
    }
    const auto prefix = folder.empty() || folder.back() != '/' ? folder + "/" : folder;
    while (const auto* d = ::readdir (dir))
    {
        Entry e;
        e.name = d->d_name;
        if (e.name == "." || e.name == "..")
            continue;
        struct stat st {};
        if (::fstatat (fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile
        e.link = S_ISLNK (st.st_mode);
        if (e.link)
        {
            // Where the link leads, reached as any path below the folder is.
            const OwnedFd target (open (prefix + e.name, O_PATH));
            if (! target.valid())
            {
                e.kind = Entry::Kind::refused;
                e.error = -target.get();
                entries.push_back (std::move (e));
                continue;
            }
            // Overwrites the link's own data, so kind, device and inode below describe the target,
            // and two links to one file share an inode.
            if (::fstat (target.get(), &st) != 0)
                continue;
        }
        e.kind = S_ISDIR (st.st_mode) ? Entry::Kind::folder : S_ISREG (st.st_mode) ? Entry::Kind::file : Entry::Kind::other;
        e.device = st.st_dev;
        e.inode = st.st_ino;
        entries.push_back (std::move (e));
    }
    ::closedir (dir);
    return entries;
}

juce::String whyNotReached (int error)
{
    // EXDEV comes from the public folder's own resolution, when ".." climbs above it or an
    // absolute link names a place outside.
    if (error == EXDEV)
        return "it is a link that leads outside the public folder";
    if (error == ELOOP)
        return "it is a link that loops";
    if (error == ENOENT || error == ENOTDIR)
        return "it is a link that leads nowhere";
    if (error == ESTALE)
        return "the public folder was replaced, and this instance does not hold the one now at its path";
    return "it cannot be reached (" + juce::String (std::strerror (error)) + ")";
}

juce::String printableName (const std::string& name)
{
    juce::String text;
    size_t i = 0;
    while (i < name.size())
    {
        // The longest run that is valid UTF-8 goes as it is.
        size_t j = i;
        while (j < name.size() && name[j] != '\0')
        {
            const auto c = (unsigned char) name[j];
            // The lead byte gives the sequence length; 0 marks a continuation or impossible byte,
            // which ends the run.
            const size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
            if (n == 0 || j + n > name.size() || ! juce::CharPointer_UTF8::isValidString (name.c_str() + j, (int) n))
                break;
            j += n;
        }
        text += juce::String::fromUTF8 (name.c_str() + i, (int) (j - i));
        // The byte that ended the run is escaped and skipped, so each turn advances: "a" followed
        // by 0xff becomes a\xff. Padding matters for NUL, written \x00.
        if (j < name.size())
            text += "\\x" + juce::String::toHexString ((int) (unsigned char) name[j]).paddedLeft ('0', 2);
        i = j + 1;
    }
    return text;
}
} // namespace path_access
