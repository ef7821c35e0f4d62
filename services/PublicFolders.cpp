/*
 * Settles the public folder, the media folder below it, and the folder of the show to open. An
 * absolute path in PELLARO_PUBLIC_DIR wins over the per-user default, after canonicalFolder() has
 * tidied its spelling. Nothing is cached here, so each call that needs the public folder reads the
 * environment again.
 */
#include "services/PublicFolders.h"

#include "framework/files/SafeFiles.h"
#include "framework/presets/ShowManager.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace public_folders
{
namespace
{
// An absolute path without ".", ".." or doubled separators; empty when the path is not absolute or
// its ".." cannot be resolved.
std::string canonicalFolder (const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return {};
    std::string plain;
    bool climbs = false;
    for (size_t start = 0; start < path.size();)
    {
        // Without a further slash, find() gives npos and min() cuts it to the size, so the last
        // part ends the loop: "/a//./b/" becomes "/a/b".
        const auto end = std::min (path.find ('/', start), path.size());
        const auto part = path.substr (start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        climbs = climbs || part == "..";
        plain += "/" + part;
    }
    if (plain.empty())
        return "/";
    // Without ".." the disk is not consulted: links stay as written and the folder need not exist.
    if (! climbs)
        return plain;
    // ".." after a link leads where the link's target has its parent, as the system resolves it.
    std::error_code failed;
    auto resolved = std::filesystem::weakly_canonical (plain, failed).lexically_normal().string();
    // Normalizing can leave a trailing slash, as "/a/b/.." gives "/a/"; the root keeps its own.
    while (resolved.size() > 1 && resolved.back() == '/')
        resolved.pop_back();
    return failed || resolved.empty() || resolved[0] != '/' ? std::string() : resolved;
}
} // namespace

InstallFolderChoice chooseInstallFolder()
{
    const auto defaultFolder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                   .getChildFile ("Harnwick")
                                   .getChildFile ("Pellaro")
                                   .getFullPathName();
    const char* dir = std::getenv ("PELLARO_PUBLIC_DIR");
    // A variable set to nothing counts as unset, so it brings no message.
    if (dir == nullptr || *dir == 0)
        return { defaultFolder, {} };
    if (const auto canonical = canonicalFolder (dir); ! canonical.empty())
        return { juce::String::fromUTF8 (canonical.c_str()), {} };
    return { defaultFolder, "PELLARO_PUBLIC_DIR is \"" + juce::String::fromUTF8 (dir) + "\", not an absolute path: the public folder is "
                                + defaultFolder + " instead" };
}

juce::String installFolder()
{
    return chooseInstallFolder().folder;
}

juce::String defaultMediaFolder()
{
    return installFolder() + "/Media Library";
}

ShowChoice chooseShow (const std::string& storedName, const std::vector<std::string>& showNames)
{
    const bool listed = std::find (showNames.begin(), showNames.end(), storedName) != showNames.end();
    // Being listed is not enough: the default show and names isSafeName() refuses also give the
    // empty name, with the folder showFolder() has for it.
    if (! listed || storedName == ShowManager::kDefaultShow || ! isSafeName (storedName))
        return { {}, ShowManager::showFolder ({}) };
    return { storedName, ShowManager::showFolder (storedName) };
}
} // namespace public_folders
