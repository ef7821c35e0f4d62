#include "framework/files/SafeFiles.h"

#include "framework/files/PathAccess.h"

#include <cerrno>
#include <dirent.h>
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
// A temporary file is named "." + the target's name + this + up to 16 hexadecimal digits.
constexpr const char* kTemporaryMark = ".temp-";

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

// Gives a new file the form of another: its owner and group as far as this user may give them (a
// user gives a file only a group of theirs; only the superuser gives one to another user), then its
// permissions; where the group could not be given, the group the file has gets no access.
void giveForm (int fd, const struct stat& form)
{
    if (::fchown (fd, form.st_uid, form.st_gid) != 0)
        (void) ::fchown (fd, (uid_t) -1, form.st_gid);
    struct stat now {};
    auto mode = form.st_mode & 0777;
    if (::fstat (fd, &now) != 0 || now.st_gid != form.st_gid)
        mode &= ~(mode_t) 070;
    ::fchmod (fd, mode);
}

// The form a new file takes: that of a given file, that of the plain file it replaces, or none.
struct NewForm
{
    const struct stat* given = nullptr;
    bool ofReplaced = false;
    mode_t mode = 0644; // without a form
};

// A hidden temporary file made in the target's folder (through that folder's descriptor, never
// following a link at its name), filled by fill, then renamed over the target within the same
// folder. Where it takes a form, it is made readable by its owner at most (never by more than the
// form allows) and takes the form before its first byte. durable: its bytes reach the disk before it takes the target's
// name, and the name after. The temporary file goes on any failure, and errno then says why.
bool replaceThroughTemporary (const juce::File& target, const NewForm& newForm, bool durable, const std::function<bool (int)>& fill)
{
    const auto parent = path_access::openParent (target.getFullPathName().toStdString());
    if (! parent.ok())
    {
        errno = parent.error;
        return false;
    }
    const int folder = parent.folder.get();
    struct stat replaced {};
    const struct stat* form = newForm.given;
    if (form == nullptr && newForm.ofReplaced && ::fstatat (folder, parent.name.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG (replaced.st_mode))
        form = &replaced;
    const mode_t mode = form != nullptr ? (form->st_mode & 0600) : newForm.mode;
    std::string temporary;
    OwnedFd out;
    for (int attempt = 0; attempt < 16 && ! out.valid(); ++attempt)
    {
        temporary = "." + parent.name + kTemporaryMark + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).toStdString();
        out.reset (::openat (folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (! out.valid() && errno != EEXIST)
            return false;
    }
    if (! out.valid())
        return false;
    if (form != nullptr)
        giveForm (out.get(), *form);
    const bool written = fill (out.get()) && (! durable || ::fsync (out.get()) == 0) && ::close (out.release()) == 0;
    // renameat replaces the target in one step, so no moment exists without a complete file; a
    // link at the target's name is replaced, its destination left alone.
    if (written && ::renameat (folder, temporary.c_str(), folder, parent.name.c_str()) == 0)
    {
        if (durable)
            if (const OwnedFd entries (::openat (folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); entries.valid())
                ::fsync (entries.get());
        return true;
    }
    const int error = errno;
    ::unlinkat (folder, temporary.c_str(), 0);
    errno = error;
    return false;
}

bool writeAllOf (const void* data, size_t size, int fd)
{
    return writeAll (fd, static_cast<const char*> (data), size);
}
} // namespace

bool writeFileAtomically (const juce::File& target, const void* data, size_t size)
{
    return replaceThroughTemporary (target, NewForm { nullptr, true }, false, [&] (int fd) { return writeAllOf (data, size, fd); });
}

bool writeFileAtomically (const juce::File& target, const void* data, size_t size, const struct stat& form)
{
    return replaceThroughTemporary (target, NewForm { &form, false }, true, [&] (int fd) { return writeAllOf (data, size, fd); });
}

bool copyOpenedFileAtomically (int source, const juce::File& target)
{
    struct stat st {};
    if (::fstat (source, &st) != 0 || ! S_ISREG (st.st_mode))
        return false;
    return replaceThroughTemporary (target, NewForm { nullptr, false, (mode_t) (st.st_mode & 0666) }, false, [source] (int fd) {
        return readOpenedFile (source, [fd] (const char* data, size_t size) { return writeAll (fd, data, size); });
    });
}

bool readOpenedFile (int fd, const std::function<bool (const char*, size_t)>& take)
{
    std::vector<char> buffer (1 << 16);
    for (off_t offset = 0;;)
    {
        const auto n = ::pread (fd, buffer.data(), buffer.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (! take (buffer.data(), (size_t) n))
            return false;
        offset += n;
    }
}

void removeLeftoverTemporaries (const juce::File& target)
{
    const auto parent = path_access::openParent (target.getFullPathName().toStdString());
    if (! parent.ok())
        return;
    const int fd = ::openat (parent.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* const folder = fd >= 0 ? ::fdopendir (fd) : nullptr;
    if (folder == nullptr)
    {
        if (fd >= 0)
            ::close (fd);
        return;
    }
    const auto prefix = "." + parent.name + kTemporaryMark;
    while (const auto* entry = ::readdir (folder))
    {
        const std::string name (entry->d_name);
        if (name.size() <= prefix.size() || name.size() > prefix.size() + 16 || name.compare (0, prefix.size(), prefix) != 0
            || name.find_first_not_of ("0123456789abcdef", prefix.size()) != std::string::npos)
            continue;
        struct stat st {};
        if (::fstatat (::dirfd (folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG (st.st_mode) && st.st_uid == ::geteuid())
            ::unlinkat (::dirfd (folder), name.c_str(), 0);
    }
    ::closedir (folder);
}
