/*
 * Turns show names into folders, lists the shows on disk and selects a bank and preset by name.
 * Scanning fills showNames but leaves currentShowName alone; selection goes through presetControl,
 * which must be set beforehand to have any effect.
 */
#include "framework/ShowManager.h"

#include "framework/CmPresetBank.h"
#include "framework/PublicDir.h"
#include "framework/SafeFiles.h"

#include <algorithm>

ShowManager* showinst = nullptr;

ShowManager* ShowManager::getInstance()
{
    if (showinst == nullptr)
        showinst = new ShowManager();
    return showinst;
}

std::string ShowManager::showFolder (const std::string& showName)
{
    const auto publicDir = getPublicDir().toStdString();
    if (showName.empty() || showName == kDefaultShow)
        return publicDir + "/Presets";
    return isSafeName (showName) ? publicDir + "/Shows/" + showName : std::string();
}

void ShowManager::scanShowNames()
{
    showNames.clear();
    const juce::File shows (getPublicDir() + "/Shows");
    for (auto& dir : shows.findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles, false))
        showNames.push_back (dir.getFileName().toStdString());
    std::sort (showNames.begin(), showNames.end());
}

void ShowManager::loadBankAndPreset (const std::string& bank, const std::string& preset)
{
    if (presetControl == nullptr)
        return;
    // A copy of the list, so the loop stays valid even if loadBank() changes the controller's own.
    const auto banks = presetControl->getBankList();
    for (size_t i = 0; i < banks.size(); ++i)
        if (banks[i]->name == bank)
            presetControl->loadBank ((int) i, false);
    // Fetched after the bank loop, because the list belongs to the bank then shown; when no bank
    // matched, that is the one shown before.
    const auto presets = presetControl->getCurrentPresets();
    for (size_t j = 0; j < presets.size(); ++j)
        if (presets[j]->name == preset)
            presetControl->loadPreset ((int) j);
}
