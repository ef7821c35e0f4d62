#include "framework/BoundedRead.h"

#include "framework/PublicDir.h"
#include "framework/SafeFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{
// An absolute path whose components are free of "." and ".." (and NUL).
bool isPlainAbsolutePath (const std::string& path)
{
    return ! path.empty() && path[0] == '/' && isInsideFolder (path, "/");
}

// The path with every link followed, or empty with errno set.
std::string realPathOf (const std::string& path)
{
    char* real = ::realpath (path.c_str(), nullptr);
    if (real == nullptr)
        return {};
    std::string text (real);
    std::free (real);
    return text;
}

juce::String cannot (const char* what, int error)
{
    return juce::String ("it cannot be ") + what + " (" + juce::String (std::strerror (error)) + ")";
}

juce::String unfollowable (int error)
{
    if (error == ELOOP)
        return "it is a link that loops";
    if (error == ENOENT || error == ENOTDIR)
        return "it is a link that leads nowhere";
    return cannot ("reached", error);
}

// Whether the path lies in the public folder as written (its links not followed).
bool inPublicFolder (const std::string& path)
{
    return installDir.isNotEmpty() && isInsideFolder (path, installDir.toStdString());
}

// Why a path in the public folder leads outside it once its links are followed, or empty.
juce::String leavesPublicFolder (const std::string& real)
{
    const auto publicReal = realPathOf (installDir.toStdString());
    if (publicReal.empty() || ! isInsideFolder (real, publicReal))
        return "it is a link that leads outside the public folder";
    return {};
}

// Why the path may not be followed: a name with "." or "..", a link that loops or leads nowhere,
// a way out of the public folder. real receives where it leads.
juce::String pathRefusal (const std::string& path, std::string& real)
{
    if (! isPlainAbsolutePath (path))
        return "its name is not a plain path";
    real = realPathOf (path);
    if (real.empty())
        return unfollowable (errno);
    return inPublicFolder (path) ? leavesPublicFolder (real) : juce::String();
}

juce::String sizeText (size_t bytes)
{
    if (bytes % (1u << 20) == 0)
        return juce::String ((juce::int64) (bytes >> 20)) + " MB";
    return juce::String ((juce::int64) bytes) + " bytes";
}

// Opens a plain file its path may reach, without blocking on what is not one: fd and size set, or
// why not (empty, fd left at -1, when nothing is at the path).
juce::String openPlainFile (const std::string& path, int& fd, juce::int64& size)
{
    struct stat st {};
    if (! path.empty() && ::lstat (path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return {};
    std::string real;
    if (const auto why = pathRefusal (path, real); why.isNotEmpty())
        return why;
    const int opened = ::open (real.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (opened < 0)
        return cannot ("opened", errno);
    juce::String why;
    if (::fstat (opened, &st) != 0)
        why = cannot ("examined", errno);
    else if (S_ISDIR (st.st_mode))
        why = "it is a folder, not a file";
    else if (! S_ISREG (st.st_mode))
        why = "it is not a plain file (a pipe, a device or a socket)";
    if (why.isNotEmpty())
    {
        ::close (opened);
        return why;
    }
    ::fcntl (opened, F_SETFL, ::fcntl (opened, F_GETFL) & ~O_NONBLOCK);
    fd = opened;
    size = (juce::int64) st.st_size;
    return {};
}
} // namespace

PlainFile::PlainFile (const juce::File& file, const char* kindName)
{
    const auto why = openPlainFile (file.getFullPathName().toStdString(), fd, size);
    if (why.isNotEmpty())
    {
        outcome = BoundedRead::Outcome::refused;
        message = "The " + juce::String (kindName) + " " + file.getFullPathName() + " was not read: " + why + ".";
    }
    else if (fd >= 0)
        outcome = BoundedRead::Outcome::read;
}

PlainFile::~PlainFile()
{
    if (fd >= 0)
        ::close (fd);
}

int PlainFile::release()
{
    return std::exchange (fd, -1);
}

juce::String BoundedRead::text() const
{
    // JUCE reads one byte past a text that is only a UTF-8 byte order mark.
    static constexpr unsigned char byteOrderMark[] = { 0xef, 0xbb, 0xbf };
    if (! ok() || (bytes.getSize() == sizeof (byteOrderMark) && std::memcmp (bytes.getData(), byteOrderMark, sizeof (byteOrderMark)) == 0))
        return {};
    return juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
}

BoundedRead readBoundedFile (const juce::File& file, const FileKind& kind)
{
    BoundedRead result;
    PlainFile in (file, kind.name);
    result.outcome = in.outcome;
    result.message = in.message;
    const auto refuse = [&] (const juce::String& why) {
        result.outcome = BoundedRead::Outcome::refused;
        result.message = "The " + juce::String (kind.name) + " " + file.getFullPathName() + " was not read: " + why + ".";
        result.bytes.reset();
        return result;
    };
    if (! in.opened())
        return result;
    if ((unsigned long long) in.size > kind.maxBytes)
        return refuse ("it holds " + juce::String (in.size) + " bytes, more than the " + sizeText (kind.maxBytes) + " a "
                       + kind.name + " may hold");

    // Never more than the size found, which is within the bound; a size that differs afterwards
    // means the file changed while it was read.
    const auto expected = (size_t) in.size;
    result.bytes.setSize (expected);
    size_t got = 0;
    while (got < expected)
    {
        const auto n = ::read (in.fd, static_cast<char*> (result.bytes.getData()) + got, expected - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refuse (cannot ("read", errno));
        if (n == 0)
            break;
        got += (size_t) n;
    }
    struct stat after {};
    if (got != expected || ::fstat (in.fd, &after) != 0 || (juce::int64) after.st_size != in.size)
        return refuse ("it changed size while it was read");
    return result;
}

juce::String folderReadRefusal (const juce::File& folder)
{
    const auto path = folder.getFullPathName().toStdString();
    struct stat st {};
    if (! path.empty() && ::lstat (path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return {}; // nothing there to read
    std::string real;
    return pathRefusal (path, real);
}

juce::String folderWriteRefusal (const juce::File& folder)
{
    auto path = folder.getFullPathName().toStdString();
    if (! isPlainAbsolutePath (path))
        return "its name is not a plain path";
    if (! inPublicFolder (path))
        return {};
    // A folder about to be made: where its nearest existing parent leads.
    auto existing = folder;
    struct stat st {};
    while (::lstat (existing.getFullPathName().toRawUTF8(), &st) != 0 && existing != existing.getParentDirectory())
        existing = existing.getParentDirectory();
    // Where the public folder itself is still to be made, every folder on the way will be new.
    if (! inPublicFolder (existing.getFullPathName().toStdString()))
        return {};
    const auto real = realPathOf (existing.getFullPathName().toStdString());
    if (real.empty())
        return unfollowable (errno);
    return leavesPublicFolder (real);
}
