#include "services/PublicFolders.h"

#include "framework/SafeFiles.h"
#include "framework/ShowManager.h"

#include <algorithm>
#include <cstdlib>

namespace public_folders
{
juce::String installFolder()
{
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

ShowChoice chooseShow (const std::string& storedName, const std::vector<std::string>& showNames)
{
    const bool listed = std::find (showNames.begin(), showNames.end(), storedName) != showNames.end();
    if (! listed || storedName == ShowManager::kDefaultShow || ! isSafeName (storedName))
        return { {}, ShowManager::showFolder ({}) };
    return { storedName, ShowManager::showFolder (storedName) };
}
} // namespace public_folders
