#include "framework/files/SafeFiles.h"

#include "framework/files/PathAccess.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

bool isSafeName (const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find_first_of (std::string ("/\\\0", 3)) == std::string::npos;
}

std::string childPath (const std::string& folder, const std::string& name)
{
    if (folder.empty() || ! isSafeName (name))
        return {};
    return folder + "/" + name;
}

std::string relativeChildPath (const std::string& folder, const std::string& relative)
{
    if (folder.empty() || relative.empty())
        return {};
    std::string path = folder;
    size_t start = 0;
    while (start <= relative.size())
    {
        const auto end = std::min (relative.find_first_of ("/\\", start), relative.size());
        const auto part = relative.substr (start, end - start);
        if (! isSafeName (part))
            return {};
        path += "/" + part;
        start = end + 1;
    }
    return path;
}

namespace
{
// The path's components without empty ones; false when one of them is "." or "..".
bool splitComponents (const std::string& path, std::vector<std::string>& parts)
{
    parts.clear();
    size_t start = 0;
    while (start <= path.size())
    {
        const auto end = std::min (path.find ('/', start), path.size());
        const auto part = path.substr (start, end - start);
        if (part == "." || part == "..")
            return false;
        if (! part.empty())
            parts.push_back (part);
        start = end + 1;
    }
    return true;
}
} // namespace

bool isInsideFolder (const std::string& path, const std::string& folder)
{
    if (folder.empty() || path.empty() || path.find ('\0') != std::string::npos)
        return false;
    std::vector<std::string> p, f;
    if (! splitComponents (path, p) || ! splitComponents (folder, f) || p.size() < f.size())
        return false;
    if ((path[0] == '/') != (folder[0] == '/'))
        return false;
    return std::equal (f.begin(), f.end(), p.begin());
}

namespace
{
bool writeAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto n = ::write (fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= (size_t) n;
    }
    return true;
}

// Gives a new file what the plain file it replaces had: its permissions, and its owner and group as
// far as this user may give them (a user gives a file only a group of theirs; only the superuser
// gives one to another user).
void takeFormOfReplaced (int folder, const std::string& name, int fd)
{
    struct stat replaced {};
    if (::fstatat (folder, name.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (replaced.st_mode))
        return;
    if (::fchown (fd, replaced.st_uid, replaced.st_gid) != 0)
        (void) ::fchown (fd, (uid_t) -1, replaced.st_gid);
    ::fchmod (fd, replaced.st_mode & 0777);
}

// A hidden temporary file made in the target's folder (through that folder's descriptor, never
// following a link at its name), filled by fill, then renamed over the target within the same
// folder; keepForm: it takes the form of the file it replaces (takeFormOfReplaced). The temporary
// file goes on any failure.
bool replaceThroughTemporary (const juce::File& target, mode_t mode, bool keepForm, const std::function<bool (int)>& fill)
{
    const auto parent = path_access::openParent (target.getFullPathName().toStdString());
    if (! parent.ok())
        return false;
    const int folder = parent.folder.get();
    std::string temporary;
    OwnedFd out;
    for (int attempt = 0; attempt < 16 && ! out.valid(); ++attempt)
    {
        temporary = "." + parent.name + ".temp-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).toStdString();
        out.reset (::openat (folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (! out.valid() && errno != EEXIST)
            return false;
    }
    if (! out.valid())
        return false;
    if (keepForm)
        takeFormOfReplaced (folder, parent.name, out.get());
    const bool written = fill (out.get()) && ::close (out.release()) == 0;
    // renameat replaces the target in one step, so no moment exists without a complete file; a
    // link at the target's name is replaced, its destination left alone.
    if (written && ::renameat (folder, temporary.c_str(), folder, parent.name.c_str()) == 0)
        return true;
    ::unlinkat (folder, temporary.c_str(), 0);
    return false;
}
} // namespace

bool writeFileAtomically (const juce::File& target, const void* data, size_t size)
{
    return replaceThroughTemporary (target, 0644, true, [&] (int fd) { return writeAll (fd, static_cast<const char*> (data), size); });
}

bool copyOpenedFileAtomically (int source, const juce::File& target)
{
    struct stat st {};
    if (::fstat (source, &st) != 0 || ! S_ISREG (st.st_mode))
        return false;
    return replaceThroughTemporary (target, st.st_mode & 0666, false, [source] (int fd) {
        std::vector<char> buffer (1 << 16);
        for (off_t offset = 0;;)
        {
            const auto n = ::pread (source, buffer.data(), buffer.size(), offset);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            if (! writeAll (fd, buffer.data(), (size_t) n))
                return false;
            offset += n;
        }
    });
}
