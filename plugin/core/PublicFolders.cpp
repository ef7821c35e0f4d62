/*
 * Settles where the application's files, its media and a show live on disk, with defaults where an
 * override or stored name is unusable.
 */
#include "plugin/core/PublicFolders.h"

#include "framework/SafeFiles.h"
#include "framework/ShowManager.h"

#include <cstdlib>

namespace public_folders
{
juce::String installFolder()
{
    // An empty variable counts as unset; otherwise the media folder would become "/Media Library"
    // at the root.
    if (const char* dir = std::getenv ("PELLARO_PUBLIC_DIR"); dir != nullptr && *dir != 0)
        return juce::String::fromUTF8 (dir);
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Harnwick")
        .getChildFile ("Pellaro")
        .getFullPathName();
}

juce::String defaultMediaFolder()
{
    return installFolder() + "/Media Library";
}

ShowChoice chooseShow (const std::string& storedName)
{
    if (storedName.empty() || storedName == ShowManager::kDefaultShow || ! isSafeName (storedName))
        return { {}, ShowManager::showFolder ({}) };
    const auto folder = ShowManager::showFolder (storedName);
    // A name whose folder is gone yields an empty name with the default folder, so the pair always
    // agrees.
    if (folder.empty() || ! juce::File (juce::String::fromUTF8 (folder.c_str())).isDirectory())
        return { {}, ShowManager::showFolder ({}) };
    return { storedName, folder };
}
} // namespace public_folders
