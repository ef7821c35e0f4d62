#include "framework/files/PublicFolder.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

OwnedFd& OwnedFd::operator= (OwnedFd&& other) noexcept
{
    if (this != &other)
        reset (other.release());
    return *this;
}

int OwnedFd::release()
{
    return std::exchange (fd, -1);
}

void OwnedFd::reset (int descriptor)
{
    if (fd >= 0)
        ::close (fd);
    fd = descriptor;
}

namespace
{
std::atomic<bool> kernelResolutionAllowed { true };
std::atomic<bool> kernelLacksOpenat2 { false };

constexpr int maxLinksFollowed = 40; // as the kernel

std::vector<std::string> componentsOf (const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size())
    {
        const auto end = std::min (path.find ('/', start), path.size());
        if (end > start)
            parts.push_back (path.substr (start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string withoutTrailingSeparators (std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

int failure()
{
    return -errno;
}

// Whether the descriptor's folder is the one the path names now.
bool sameFolder (int folder, const std::string& path)
{
    struct stat opened {}, named {};
    return ::fstat (folder, &opened) == 0 && opened.st_nlink > 0 && ::stat (path.c_str(), &named) == 0
           && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

int openWithKernel (int folder, const std::string& relative, int flags, mode_t mode)
{
    open_how how {};
    how.flags = (unsigned long long) (flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const auto fd = ::syscall (SYS_openat2, folder, relative.empty() ? "." : relative.c_str(), &how, sizeof how);
    return fd >= 0 ? (int) fd : failure();
}

// What a link holds; false when it is no link (any more).
bool linkText (int folder, const char* name, std::string& text)
{
    char buffer[PATH_MAX];
    const auto n = ::readlinkat (folder, name, buffer, sizeof buffer);
    if (n < 0 || (size_t) n >= sizeof buffer)
        return false;
    text.assign (buffer, (size_t) n);
    return true;
}

// The components of an absolute link's target below the folder, when it names the folder by one of
// its spellings; the rest may hold "..", which the walk keeps inside.
bool targetBelowFolder (const std::string& target, const std::vector<std::vector<std::string>>& spellings,
                        std::vector<std::string>& below)
{
    const auto parts = componentsOf (target);
    for (const auto& spelling : spellings)
        if (! spelling.empty() || target == "/")
            if (parts.size() >= spelling.size() && std::equal (spelling.begin(), spelling.end(), parts.begin()))
            {
                below.assign (parts.begin() + (long) spelling.size(), parts.end());
                return true;
            }
    return false;
}

// Resolves the path one component at a time from the folder's descriptor, each component opened
// with O_NOFOLLOW relative to the folder opened before it, links read and resolved here, ".."
// taken back along the folders already opened: nothing swapped meanwhile can lead outside.
int openByWalk (int root, const std::vector<std::vector<std::string>>& spellings, const std::string& relative, int flags,
                mode_t mode)
{
    std::vector<OwnedFd> entered; // the folders below root, in order
    auto here = [&] { return entered.empty() ? root : entered.back().get(); };
    const auto parts = componentsOf (relative);
    std::deque<std::string> rest (parts.begin(), parts.end());
    if (rest.empty())
        rest.push_back (".");
    int links = 0;
    while (! rest.empty())
    {
        auto name = std::move (rest.front());
        rest.pop_front();
        const bool last = rest.empty();
        if (name == "." || name == "..")
        {
            if (name == "..")
            {
                if (entered.empty())
                    return -EXDEV;
                entered.pop_back();
            }
            if (last)
            {
                const int fd = ::openat (here(), ".", flags | O_CLOEXEC, mode);
                return fd >= 0 ? fd : failure();
            }
            continue;
        }

        const int how = last ? flags | O_NOFOLLOW | O_CLOEXEC : O_PATH | O_NOFOLLOW | O_CLOEXEC;
        OwnedFd opened (::openat (here(), name.c_str(), how, mode));
        bool isLink = false;
        if (opened.valid())
        {
            struct stat st {};
            if (::fstat (opened.get(), &st) != 0)
                return failure();
            isLink = S_ISLNK (st.st_mode); // only with O_PATH
            if (! isLink)
            {
                if (last)
                    return opened.release();
                if (! S_ISDIR (st.st_mode))
                    return -ENOTDIR;
                entered.push_back (std::move (opened));
                continue;
            }
        }
        else
        {
            const int error = errno;
            struct stat st {};
            if ((error != ELOOP && error != ENOTDIR) || ::fstatat (here(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0
                || ! S_ISLNK (st.st_mode))
                return -error;
        }

        if (++links > maxLinksFollowed)
            return -ELOOP;
        std::string target;
        if (! linkText (here(), name.c_str(), target))
        {
            rest.push_front (name); // no longer a link: look again
            continue;
        }
        if (target.empty())
            return -ENOENT;
        std::vector<std::string> inner;
        if (target[0] == '/')
        {
            if (! targetBelowFolder (target, spellings, inner))
                return -EXDEV;
            entered.clear();
            if (inner.empty())
                inner.push_back (".");
        }
        else
            inner = componentsOf (target);
        rest.insert (rest.begin(), inner.begin(), inner.end());
    }
    return -ENOENT;
}
} // namespace

void setKernelBeneathResolution (bool allowed)
{
    kernelResolutionAllowed = allowed;
}

PublicFolder::PublicFolder (const juce::String& path, std::shared_ptr<PublicFolderClaim> claim)
    : given (path), folderPath (withoutTrailingSeparators (path.toStdString())), owner (std::move (claim))
{
}

PublicFolder::~PublicFolder()
{
    if (fd >= 0)
        ::close (fd);
    for (const int old : retired)
        ::close (old);
}

bool PublicFolder::holds (const std::string& absolutePath, std::string& relative) const
{
    if (folderPath.empty() || folderPath[0] != '/' || absolutePath.empty() || absolutePath[0] != '/'
        || absolutePath.find ('\0') != std::string::npos)
        return false;
    const auto folder = componentsOf (folderPath);
    const auto parts = componentsOf (absolutePath);
    if (parts.size() < folder.size() || ! std::equal (folder.begin(), folder.end(), parts.begin()))
        return false;
    relative.clear();
    for (auto it = parts.begin() + (long) folder.size(); it != parts.end(); ++it)
        relative += (relative.empty() ? "" : "/") + *it;
    return true;
}

int PublicFolder::descriptor (std::vector<std::vector<std::string>>& spellingsNow) const
{
    const std::lock_guard<std::mutex> held (lock);
    if (fd >= 0 && ! sameFolder (fd, folderPath))
    {
        retired.push_back (fd); // moved or removed since: the folder at the path now is another
        fd = -1;
        ++changes;
    }
    if (fd < 0)
    {
        if (folderPath.empty() || folderPath[0] != '/')
            return -ENOENT;
        OwnedFd opened (::open (folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (! opened.valid())
            return failure();
        if (owner != nullptr && ! owner->claim (opened.get()))
            return -ESTALE;
        fd = opened.release();
        ++changes;
        spellings = { componentsOf (folderPath) };
        if (char* real = ::realpath (folderPath.c_str(), nullptr))
        {
            if (const auto resolved = componentsOf (real); resolved != spellings.front())
                spellings.push_back (resolved);
            std::free (real);
        }
    }
    spellingsNow = spellings;
    return fd;
}

int PublicFolder::checkAtPath() const
{
    std::vector<std::vector<std::string>> spellingsNow;
    const int root = descriptor (spellingsNow);
    return root >= 0 ? 0 : root;
}

int PublicFolder::open (const std::string& relative, int flags, mode_t mode) const
{
    std::vector<std::vector<std::string>> spellingsNow;
    const int root = descriptor (spellingsNow);
    if (root < 0)
        return root;
    if (kernelResolutionAllowed && ! kernelLacksOpenat2)
    {
        // EAGAIN: a rename anywhere on the system met a ".." on the way, and the kernel could not
        // be sure the path stayed beneath; it asks for another try. After a few, the walk.
        int fd = -EAGAIN;
        for (int attempt = 0; attempt < 8 && fd == -EAGAIN; ++attempt)
            fd = openWithKernel (root, relative, flags, mode);
        if (fd == -ENOSYS)
            kernelLacksOpenat2 = true;
        // EXDEV: outside, or an absolute link that names a place inside; the walk tells them apart.
        else if (fd != -EXDEV && fd != -EAGAIN)
            return fd;
    }
    return openByWalk (root, spellingsNow, relative, flags, mode);
}

bool PublicFolder::make() const
{
    if (folderPath.empty() || folderPath[0] != '/')
        return false;
    const juce::File folder (juce::String::fromUTF8 (folderPath.c_str()));
    return folder.isDirectory() || (folder.createDirectory().wasOk() && folder.isDirectory());
}
