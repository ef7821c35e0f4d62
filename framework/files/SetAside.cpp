#include "framework/files/SetAside.h"

#include "framework/files/PathAccess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Renames within one folder without replacing what is at the new name: false with errno EEXIST
// when something is.
bool renameWithoutReplacing (int folder, const char* from, const char* to)
{
    if (::renameat2 (folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without that kind of rename: a hard link claims the new name in one step
    // (it fails on a name taken), then the old name goes. Folders cannot be linked; they are
    // renamed once the name is seen free.
    if (::linkat (folder, from, folder, to, 0) == 0)
        return ::unlinkat (folder, from, 0) == 0;
    if (errno == EEXIST)
        return false;
    struct stat st {};
    if (::fstatat (folder, to, &st, AT_SYMLINK_NOFOLLOW) == 0)
    {
        errno = EEXIST;
        return false;
    }
    return ::renameat (folder, from, folder, to) == 0;
}
} // namespace

juce::File setAsideUnreadFile (const juce::File& file)
{
    juce::String whyNot;
    return setAsideUnreadFile (file, whyNot);
}

juce::File setAsideUnreadFile (const juce::File& file, juce::String& whyNot)
{
    constexpr int mostCopies = 1000;
    whyNot.clear();
    if (file == juce::File())
        return {};
    // Everything happens in the descriptor of the folder that holds the file, reached as every path
    // is (below the public folder, never through a link leading outside it): a folder swapped
    // meanwhile cannot make the rename happen anywhere else.
    const auto parent = path_access::openParent (file.getFullPathName().toStdString());
    if (! parent.ok())
    {
        whyNot = path_access::whyNotReached (parent.error);
        return {};
    }
    struct stat st {};
    if (::fstatat (parent.folder.get(), parent.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    const auto base = parent.name + ".bak";
    for (int n = 0; n < mostCopies; ++n)
    {
        const auto name = n == 0 ? base : base + "." + std::to_string (n);
        if (renameWithoutReplacing (parent.folder.get(), parent.name.c_str(), name.c_str()))
            return file.getSiblingFile (juce::String::fromUTF8 (name.c_str()));
        if (errno != EEXIST)
        {
            whyNot = "it cannot be renamed (" + juce::String (std::strerror (errno)) + ")";
            return {};
        }
    }
    whyNot = juce::String (mostCopies) + " copies set aside earlier take every name from \"" + juce::String::fromUTF8 (base.c_str())
             + "\" to \"" + juce::String::fromUTF8 (base.c_str()) + "." + juce::String (mostCopies - 1) + "\"";
    return {};
}

juce::String setAsideText (const juce::File& file, const juce::File& keptAs, const juce::String& whyNot)
{
    if (keptAs == juce::File())
        return file.getFullPathName() + " could not be set aside" + (whyNot.isEmpty() ? juce::String() : " (" + whyNot + ")")
               + ": it stays where it is, and nothing is written in its place";
    return file.getFullPathName() + " is kept as " + keptAs.getFullPathName();
}
