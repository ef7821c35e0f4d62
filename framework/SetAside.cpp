#include "framework/SetAside.h"

#include "framework/BoundedRead.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Renames without replacing what is at the new name: false with errno EEXIST when something is.
bool renameWithoutReplacing (const char* from, const char* to)
{
    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without that kind of rename: a hard link claims the new name in one step
    // (it fails on a name taken), then the old name goes. Folders cannot be linked; they are
    // renamed once the name is seen free.
    if (::link (from, to) == 0)
        return ::unlink (from) == 0;
    if (errno == EEXIST)
        return false;
    struct stat st {};
    if (::lstat (to, &st) == 0)
    {
        errno = EEXIST;
        return false;
    }
    return std::rename (from, to) == 0;
}
} // namespace

juce::File setAsideUnreadFile (const juce::File& file)
{
    constexpr int mostCopies = 1000;
    struct stat st {};
    if (file == juce::File() || ::lstat (file.getFullPathName().toRawUTF8(), &st) != 0)
        return {};
    if (folderWriteRefusal (file.getParentDirectory()).isNotEmpty())
        return {};
    const auto base = file.getFileName() + ".bak";
    for (int n = 0; n < mostCopies; ++n)
    {
        const auto target = file.getSiblingFile (n == 0 ? base : base + "." + juce::String (n));
        if (renameWithoutReplacing (file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()))
            return target;
        if (errno != EEXIST)
            break;
    }
    return {};
}

juce::String setAsideText (const juce::File& file, const juce::File& keptAs)
{
    if (keptAs == juce::File())
        return file.getFullPathName() + " could not be set aside: it stays where it is, and nothing is written in its place";
    return file.getFullPathName() + " is kept as " + keptAs.getFullPathName();
}
