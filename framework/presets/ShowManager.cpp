#include "framework/presets/ShowManager.h"

#include "framework/presets/CmPresetBank.h"
#include "framework/graph/CompoundModule.h"
#include "framework/files/PathAccess.h"
#include "framework/presets/PresetControl.h"
#include "framework/files/PublicDir.h"
#include "framework/files/SafeFiles.h"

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

bool ShowManager::lists (const std::string& name) const
{
    return name == kDefaultShow || std::find (showNames.begin(), showNames.end(), name) != showNames.end();
}

void ShowManager::loadShow (const std::string& name, bool& failed, bool force)
{
    if ((! force && name == currentShowName) || ! lists (name))
        return;
    if (showReplacing)
        showReplacing();
    if (rootModule != nullptr)
        failed = ! rootModule->loadBanksAndPresets (showFolder (name));
    currentShowName = name;
    if (storeCurrentShow)
        storeCurrentShow (name.empty() ? kDefaultShow : name);
    notify (obsGeneric);
    if (presetControl != nullptr)
    {
        presetControl->refreshBankList();
        // The first preset of the show that can be read plays (bank by bank, place by place): a
        // preset file the load could not read, which the load named, keeps its place but plays
        // nothing. Without any, bank 0 is selected and nothing plays.
        const auto [bank, place] = firstReadablePreset();
        presetControl->loadBank (bank, true);
        presetControl->loadPreset (place);
    }
    if (showReplaced)
        showReplaced (failed);
}

std::pair<int, int> ShowManager::firstReadablePreset() const
{
    const auto& banks = presetControl->banks();
    for (size_t b = 0; b < banks.size(); ++b)
    {
        const auto places = banks[b]->presetsByPlace();
        for (size_t place = 0; place < places.size(); ++place)
            if (places[place] != nullptr)
                return { (int) b, (int) place };
    }
    return { 0, 0 };
}

std::vector<std::string> ShowManager::getBanks() const
{
    std::vector<std::string> names;
    if (rootModule != nullptr)
        for (auto* bank : std::vector<CmPresetBank*> (rootModule->presetBanks))
            names.push_back (bank->name);
    return names;
}

std::vector<std::string> ShowManager::getPresets (const std::string& bankName) const
{
    std::vector<std::string> names;
    if (rootModule == nullptr)
        return names;
    CmPresetBank* match = nullptr;
    for (auto* bank : std::vector<CmPresetBank*> (rootModule->presetBanks))
        if (bank->name == bankName)
            match = bank;
    if (match != nullptr)
        for (auto* preset : std::vector<CmPreset*> (match->bankPresets))
            names.push_back (preset->name);
    return names;
}

std::vector<std::string> ShowManager::listShowFolders()
{
    // Read through the public folder's descriptor: a show folder that is a link leading outside
    // (or one that loops or leads nowhere) is no show.
    std::vector<juce::String> folders;
    for (const auto& entry : path_access::list (getPublicDir().toStdString() + "/Shows"))
        if (entry.kind == path_access::Entry::Kind::folder && ! entry.hidden() && entry.utf8() && isSafeName (entry.name))
            folders.push_back (juce::String::fromUTF8 (entry.name.c_str(), (int) entry.name.size()));
    std::sort (folders.begin(), folders.end(), [] (const juce::String& x, const juce::String& y) {
        const int c = x.compareIgnoreCase (y);
        return c != 0 ? c < 0 : x.compare (y) < 0;
    });
    std::vector<std::string> names;
    for (auto& name : folders)
        names.push_back (name.toStdString());
    return names;
}

void ShowManager::scanShowNames()
{
    showNames = listShowFolders();
}

void ShowManager::loadBankAndPreset (const std::string& bank, const std::string& preset)
{
    selectBankNamed (bank);
    loadPresetNamed (preset);
}

// The controller's "Bank" and "Preset" lists hold the names of its banks and of the shown bank's
// presets, position for position.
void ShowManager::selectBankNamed (const std::string& bank)
{
    if (presetControl == nullptr)
        return;
    const auto bankName = juce::String::fromUTF8 (bank.c_str());
    const auto banks = presetControl->bankParam->entries;
    for (int i = 0; i < banks.size(); ++i)
        if (banks[i] == bankName)
            presetControl->loadBank (i, false);
}

void ShowManager::loadPresetNamed (const std::string& preset)
{
    if (presetControl == nullptr)
        return;
    const auto presetName = juce::String::fromUTF8 (preset.c_str());
    const auto presets = presetControl->presetParam->entries;
    for (int j = 0; j < presets.size(); ++j)
        if (presets[j] == presetName)
        {
            // A preset file the load could not read plays nothing: asked for by name, it says why.
            if (const auto why = presetControl->whyNotReadAt (j); why.isNotEmpty())
                presetControl->setStatus (why);
            presetControl->loadPreset (j);
        }
}
