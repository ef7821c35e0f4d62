#include "framework/files/BoundedRead.h"

#include "framework/files/PathAccess.h"
#include "framework/files/PublicDir.h"
#include "framework/files/SafeFiles.h"

#include <cerrno>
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

juce::String cannot (const char* what, int error)
{
    return juce::String ("it cannot be ") + what + " (" + juce::String (std::strerror (error)) + ")";
}

// Why an open failed with error, or empty when nothing is at the path (a link there that leads
// nowhere is something).
juce::String whyNotOpened (const std::string& path, int error)
{
    struct stat st {};
    if ((error == ENOENT || error == ENOTDIR) && (path_access::lookAt (path, st) != 0 || ! S_ISLNK (st.st_mode)))
        return {};
    return path_access::whyNotReached (error);
}

juce::String sizeText (size_t bytes)
{
    if (bytes % (1u << 20) == 0)
        return juce::String ((juce::int64) (bytes >> 20)) + " MB";
    return juce::String ((juce::int64) bytes) + " bytes";
}

// Opens a plain file its path may reach, without blocking on what is not one: fd and size set, or
// why not (empty, fd left at -1, when nothing is at the path). What is examined is what was
// opened: the descriptor, never the path again.
juce::String openPlainFile (const std::string& path, int& fd, juce::int64& size)
{
    if (! isPlainAbsolutePath (path))
        return "its name is not a plain path";
    OwnedFd opened (path_access::open (path, O_RDONLY | O_NONBLOCK | O_NOCTTY));
    if (! opened.valid())
        return whyNotOpened (path, -opened.get());
    struct stat st {};
    if (::fstat (opened.get(), &st) != 0)
        return cannot ("examined", errno);
    if (S_ISDIR (st.st_mode))
        return "it is a folder, not a file";
    if (! S_ISREG (st.st_mode))
        return "it is not a plain file (a pipe, a device or a socket)";
    ::fcntl (opened.get(), F_SETFL, ::fcntl (opened.get(), F_GETFL) & ~O_NONBLOCK);
    size = (juce::int64) st.st_size;
    fd = opened.release();
    return {};
}
} // namespace

PlainFile::PlainFile (const juce::File& file, const char* kindName)
{
    const auto why = openPlainFile (file.getFullPathName().toStdString(), fd, size);
    if (why.isNotEmpty())
    {
        outcome = BoundedRead::Outcome::refused;
        reason = why;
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

juce::String fileBytesAsText (const juce::MemoryBlock& bytes)
{
    // JUCE reads one byte past a text that is only a UTF-8 byte order mark.
    static constexpr unsigned char byteOrderMark[] = { 0xef, 0xbb, 0xbf };
    if (bytes.getSize() == sizeof (byteOrderMark) && std::memcmp (bytes.getData(), byteOrderMark, sizeof (byteOrderMark)) == 0)
        return {};
    return juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
}

juce::String BoundedRead::text() const
{
    return ok() ? fileBytesAsText (bytes) : juce::String();
}

BoundedRead readBoundedFile (const juce::File& file, const FileKind& kind)
{
    const PlainFile in (file, kind.name);
    if (in.opened())
        return readBoundedFile (in, file, kind);
    BoundedRead result;
    result.outcome = in.outcome;
    result.message = in.message;
    result.reason = in.reason;
    return result;
}

BoundedRead readBoundedFile (const PlainFile& in, const juce::File& file, const FileKind& kind)
{
    BoundedRead result;
    result.outcome = BoundedRead::Outcome::read;
    const auto refuse = [&] (const juce::String& why) {
        result.outcome = BoundedRead::Outcome::refused;
        result.reason = why;
        result.message = "The " + juce::String (kind.name) + " " + file.getFullPathName() + " was not read: " + why + ".";
        result.bytes.reset();
        return result;
    };
    struct stat before {};
    if (! in.opened() || ::fstat (in.fd, &before) != 0)
        return refuse (cannot ("examined", in.opened() ? errno : EBADF));
    const auto size = (juce::int64) before.st_size;
    if ((unsigned long long) size > kind.maxBytes)
        return refuse ("it holds " + juce::String (size) + " bytes, more than the " + sizeText (kind.maxBytes) + " a "
                       + kind.name + " may hold");

    // Never more than the size found, which is within the bound; a size that differs afterwards
    // means the file changed while it was read. Read from the start, wherever the descriptor stands.
    const auto expected = (size_t) size;
    result.bytes.setSize (expected);
    size_t got = 0;
    while (got < expected)
    {
        const auto n = ::pread (in.fd, static_cast<char*> (result.bytes.getData()) + got, expected - got, (off_t) got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refuse (cannot ("read", errno));
        if (n == 0)
            break;
        got += (size_t) n;
    }
    struct stat after {};
    if (got != expected || ::fstat (in.fd, &after) != 0 || (juce::int64) after.st_size != size)
        return refuse ("it changed size while it was read");
    return result;
}

juce::String folderReadRefusal (const juce::File& folder)
{
    const auto path = folder.getFullPathName().toStdString();
    if (! isPlainAbsolutePath (path))
        return "its name is not a plain path";
    const OwnedFd opened (path_access::open (path, O_PATH));
    return opened.valid() ? juce::String() : whyNotOpened (path, -opened.get());
}

juce::String folderWriteRefusal (const juce::File& folder)
{
    const auto path = folder.getFullPathName().toStdString();
    if (! isPlainAbsolutePath (path))
        return "its name is not a plain path";
    const auto publicFolder = installDir.folder();
    std::string relative;
    if (! publicFolder->holds (path, relative))
        return {};
    // A folder about to be made: where its nearest existing folder leads. Where the public folder
    // itself is still to be made, every folder on the way will be new.
    for (auto existing = folder;; existing = existing.getParentDirectory())
    {
        const auto at = existing.getFullPathName().toStdString();
        const OwnedFd opened (path_access::open (at, O_PATH | O_DIRECTORY));
        if (opened.valid() || opened.get() == -ENOTDIR)
            return {};
        if (opened.get() != -ENOENT)
            return path_access::whyNotReached (-opened.get());
        std::string below;
        if (const auto why = whyNotOpened (at, ENOENT); why.isNotEmpty() || ! publicFolder->holds (at, below) || below.empty())
            return why;
    }
}
