/*
 * Checks names and paths as text before they reach the disk, and replaces a file's content in one
 * step. childPath() and relativeChildPath() pass each name through isSafeName() and answer a
 * refusal with an empty string, which callers must test for. isInsideFolder() compares two
 * finished paths, and writeFileAtomically() asks folderWriteRefusal() about the folder before it
 * writes.
 */
#include "framework/SafeFiles.h"

#include "framework/BoundedRead.h"

#include <cstdio>

bool isSafeName (const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // The explicit length 3 keeps the zero character in the set; without it the string would end
    // there.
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
    // The test is <= so that a separator at the end still yields a last, empty part: "a/" gives
    // "a" and "", and the empty one refuses the whole path.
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
    // Whole components are compared, so "/a/bc" is not inside "/a/b"; a folder counts as inside
    // itself.
    return std::equal (f.begin(), f.end(), p.begin());
}

bool writeFileAtomically (const juce::File& target, const void* data, size_t size)
{
    if (folderWriteRefusal (target.getParentDirectory()).isNotEmpty())
        return false;
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        // The inner block closes the stream before the rename. On an early return, temp's
        // destructor deletes the partial file.
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk() || ! out.write (data, size))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    // rename() replaces the target in one step, so no moment exists without a complete file.
    return std::rename (temp.getFile().getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
}
