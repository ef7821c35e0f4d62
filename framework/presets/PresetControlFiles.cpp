// The preset controller's operations on bank folders, preset files and their order.
#include "framework/presets/PresetControl.h"

#include "framework/presets/CmPresetBank.h"
#include "framework/files/PathAccess.h"
#include "framework/presets/PresetFactory.h"
#include "framework/files/SafeFiles.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <sys/stat.h>

namespace
{
juce::String existsText (const juce::String& what, const juce::String& name)
{
    return "The " + what + " '" + name + "' already exists. \nPlease choose another name";
}
} // namespace

void PresetControl::createBank (const juce::String& name)
{
    auto* bank = new CmPresetBank();
    bank->name = name.toStdString();
    bank->bankTempo = 120.0;
    bank->folder = parent->getFullBankPath (bank);

    // A bank is only added once its folder stands; anything else already at the path is kept.
    const bool pathUsable = ! bank->folder.empty() && juce::File::isAbsolutePath (bank->folder);
    const bool existed = pathUsable && juce::File (bank->folder).exists();
    if (pathUsable && parent->createPresetBankFolder (bank))
    {
        // It comes after the banks shown (the sort keeps the list's order among equals), and the
        // renumbering writes its bank file at once: the next load lists the banks as they are
        // shown now, whatever order their folders are listed in.
        bank->bankOrder = std::numeric_limits<int32_t>::max();
        parent->addPresetBank (bank);
        const auto notWritten = parent->renumberBanks();
        refreshBankList();
        tellBanksNotSaved (notWritten);
        return;
    }
    delete bank;
    setStatus (existed ? existsText ("Bank", name) : "The folder of the bank '" + name + "' could not be created.");
}

CmPresetBank* PresetControl::selectedOrNewBank()
{
    if (auto* bank = selectedBank())
        return bank;
    juce::String name;
    for (int k = 1; k <= 1000 && name.isEmpty(); ++k)
    {
        const auto candidate = "Bank " + juce::String (k);
        const auto path = childPath (parent->presetsFolder, candidate.toStdString());
        if (path.empty() || ! juce::File::isAbsolutePath (path))
            break;
        if (! juce::File (path).exists())
            name = candidate;
    }
    if (name.isEmpty())
    {
        setStatus ("No folder for a new bank could be found.");
        return nullptr;
    }
    createBank (name);
    const auto made = std::find_if (bankList.begin(), bankList.end(), [&name] (CmPresetBank* b) { return nameText (b->name) == name; });
    if (made == bankList.end())
        return nullptr;
    loadBank ((int) (made - bankList.begin()), true);
    // A list of one bank already stands at its only entry: selecting it again announces nothing.
    if (selectedBank() != *made)
    {
        onBankSelected();
        notify (obsListsChanged);
    }
    return selectedBank() == *made ? *made : nullptr;
}

void PresetControl::deleteSelectedBank()
{
    auto* bank = selectedBank();
    if (bank == nullptr)
        return;
    const auto it = std::find (parent->presetBanks.begin(), parent->presetBanks.end(), bank);
    if (it == parent->presetBanks.end())
        return;
    const auto name = nameText (bank->name);
    const auto stays = parent->deletePresetBank ((int) (it - parent->presetBanks.begin()));
    initBank();
    // Taken out of the list in any case; what the disk keeps of it, or of the others' order, is told.
    if (! stays.isEmpty())
        setStatus ("The bank '" + name + "' is deleted, but " + stays.joinIntoString ("; ") + ".");
}

// The folder is renamed first; the bank takes the new name only when that worked, so the name in
// memory and the folder on disk never part.
void PresetControl::renameSelectedBank (const juce::String& name)
{
    auto* bank = selectedBank();
    const auto newName = name.toStdString();
    if (bank == nullptr || bank->name == newName)
        return;
    const auto oldPath = parent->getFullBankPath (bank);
    const auto newPath = childPath (parent->presetsFolder, newName);
    if (oldPath.empty() || newPath.empty() || ! juce::File::isAbsolutePath (newPath))
        return;
    struct stat st {};
    if (path_access::lookAt (newPath, st) == 0)
    {
        setStatus (existsText ("Bank", name));
        return;
    }
    if (! path_access::rename (oldPath, newPath))
    {
        setStatus ("The bank '" + nameText (bank->name) + "' could not be renamed.");
        return;
    }
    bank->setName (newName);
    bank->folder = newPath;
    ++parent->presetListEdits;
    // A bank without a bank file would sort by its new name at the next load: its file keeps the
    // place it is shown at.
    juce::String why;
    if (! bank->saveConfigFile (&why))
        tellBankNotSaved (*bank, why);
    refreshBankList();
}

void PresetControl::createPreset (const juce::String& name)
{
    std::unique_ptr<CmPreset> snapshot (parent->getCurrentPreset());
    snapshot->name = name.toStdString();
    auto* bank = selectedBank();
    if (bank == nullptr)
    {
        setStatus ("Please select a bank first.");
        return;
    }
    snapshot->bankName = bank->name;
    const auto path = parent->getFullPresetPath (snapshot.get());
    if (path.empty() || juce::File (path).exists())
    {
        setStatus (existsText ("preset", name));
        return;
    }
    if (const auto why = bank->fileRoomRefusal (CmPresetBank::presetEntryBytesAtMost (snapshot->name)); why.isNotEmpty())
    {
        setStatus (why);
        return;
    }
    // Written before it is listed, so a preset that cannot be saved is not shown as one.
    if (! parent->savePreset (snapshot.get(), path))
    {
        setStatus ("The preset '" + name + "' could not be saved.");
        return;
    }
    auto* preset = snapshot.release();
    bank->add (preset);
    ++parent->presetListEdits;
    parent->addFactoryPreset (preset);
    refreshPresetList (bankIndexOf (bank));
    if (parent->requestedPreset != preset)
    {
        parent->requestedPreset = preset;
        parent->doLoadPreset (preset);
        parent->requestedPreset = nullptr;
    }
    refreshPresetList (bankIndexOf (bank));
    // The preset is saved; where the bank file cannot take its place, the list keeps it there and
    // says that the place is not saved yet (the next load puts it after the presets the file names).
    juce::String why;
    if (! bank->saveConfigFile (&why))
        setStatus ("The preset '" + name + "' is saved, but not yet its place in the bank '" + nameText (bank->name) + "': " + why + ".");
    presetParam->notify (obsReload);
}

void PresetControl::deleteLoadedPreset()
{
    CmPreset* preset = nullptr;
    auto* bank = selectedBank();
    if (! getLoadedPreset (preset, nullptr) || bank == nullptr)
        return;
    // A file that stays would bring the preset back at the next load: it stays in the list too.
    if (juce::String whyKept; ! parent->deletePresetFile (preset, &whyKept) && whyKept.isNotEmpty())
    {
        setStatus ("The preset '" + nameText (preset->name) + "' was not deleted: " + whyKept + ".");
        return;
    }

    // Nothing may keep pointing at the preset once it is destroyed.
    std::erase (parent->allPresets, preset);
    if (preset->bank != nullptr)
        preset->bank->remove (preset);
    ++parent->presetListEdits;
    std::erase (currentPresets, preset);
    if (parent->currentPreset == preset)
        parent->currentPreset = nullptr;
    {
        const juce::ScopedLock lock (ploadCritSect);
        std::erase (parent->pendingPresets, preset);
    }
    delete preset;

    bankChanged = true;
    nowParam->setValueX ({}, false);
    bankNowParam->setValueX ({}, false);
    editPresetParam->text = {};
    rewriteSelectedBank();
}

void PresetControl::overwriteLoadedPreset()
{
    std::unique_ptr<CmPreset> snapshot (parent->getCurrentPreset());
    CmPreset* preset = nullptr;
    if (! getLoadedPreset (preset, nullptr))
        return;
    auto* bank = selectedBank();
    const CmPreset before (*preset);
    // Where the preset's file lies now: in its bank's folder.
    CmPreset old (before.name);
    old.bank = before.bank;
    old.bankName = before.bank != nullptr ? before.bank->name : before.bankName;
    const auto oldPath = parent->getFullPresetPath (&old);

    *preset = *snapshot;
    // Entries of parameters this graph does not have (channels of universes above the universe
    // count) stay as the file had them.
    for (const auto& p : before.presetParams)
        if (parent->getNamedParam (juce::String::fromUTF8 (p.name.c_str())) == nullptr && preset->findParam (p.name) == nullptr)
            preset->presetParams.push_back (p);
    preset->loaded = before.loaded;
    preset->name = before.name;
    preset->bankName = bank->name;
    preset->bank = bank;
    const auto path = parent->getFullPresetPath (preset);
    if (! parent->savePreset (preset, path))
    {
        *preset = before;
        setStatus ("The preset '" + nameText (before.name) + "' could not be saved.");
        return;
    }
    if (juce::String whyKept; ! oldPath.empty() && oldPath != path && ! parent->deletePresetFile (&old, &whyKept) && whyKept.isNotEmpty())
        setStatus ("The preset '" + nameText (before.name) + "' is saved, but " + whyKept + ": the next load lists that one as well.");
}

// The file under the new name is written before the old one goes.
void PresetControl::renameLoadedPreset (const juce::String& name)
{
    CmPreset* preset = nullptr;
    const auto newName = name.toStdString();
    if (! getLoadedPreset (preset, nullptr) || preset->name == newName)
        return;
    if (preset->bank != nullptr)
    {
        const auto longer = CmPresetBank::presetEntryBytesAtMost (newName), now = CmPresetBank::presetEntryBytesAtMost (preset->name);
        if (const auto why = preset->bank->fileRoomRefusal (longer > now ? longer - now : 0); why.isNotEmpty())
        {
            setStatus (why);
            return;
        }
    }
    CmPreset old (preset->name);
    old.bank = preset->bank;
    preset->name = newName;
    const auto path = parent->getFullPresetPath (preset);
    if (path.empty() || juce::File (path).exists())
    {
        preset->name = old.name;
        setStatus (existsText ("preset", name));
        return;
    }
    if (! parent->savePreset (preset, path))
    {
        preset->name = old.name;
        setStatus ("The preset '" + nameText (old.name) + "' could not be saved.");
        return;
    }
    // The bank file names it by its new name before the old file goes; where the bank file cannot be
    // written, the new file goes again and the preset keeps its name (its place and crossfade stand
    // in the bank file by that name).
    juce::String why;
    if (old.bank != nullptr && ! old.bank->saveConfigFile (&why))
    {
        CmPreset renamed (newName);
        renamed.bank = old.bank;
        preset->name = old.name;
        parent->deletePresetFile (&renamed);
        setStatus ("The preset '" + nameText (old.name) + "' was not renamed: " + why + ".");
        return;
    }
    if (juce::String whyKept; ! parent->deletePresetFile (&old, &whyKept) && whyKept.isNotEmpty())
        setStatus ("The preset '" + name + "' is renamed, but the one of its old name stays: " + whyKept
                   + "; the next load lists it as well.");
    ++parent->presetListEdits;
    if (auto* bank = selectedBank())
        refreshPresetList (bankIndexOf (bank));
}

void PresetControl::moveCurrentPresetBy (int n)
{
    auto* bank = selectedBank();
    if (bank == nullptr)
        return;
    // Moved by places: a preset file not read keeps its entry between the others.
    const auto before = bank->presetsByPlace();
    auto list = before;
    for (int r = 0; r < std::abs (n); ++r)
    {
        const auto it = std::find_if (list.begin(), list.end(), [] (CmPreset* p) { return p != nullptr && p->loaded; });
        if (it == list.end())
            break;
        const auto j = (size_t) (it - list.begin());
        if (n > 0)
        {
            if (j + 1 == list.size())
                std::rotate (list.begin(), list.end() - 1, list.end());
            else
                std::swap (list[j], list[j + 1]);
        }
        else
        {
            if (j == 0)
                std::rotate (list.begin(), list.begin() + 1, list.end());
            else
                std::swap (list[j], list[j - 1]);
        }
    }
    bank->arrangeByPlace (list);
    ++parent->presetListEdits;
    // Where the bank file cannot take the new order, the list shows the order the file keeps, which
    // the next load shows too.
    if (juce::String why; ! bank->saveConfigFile (&why))
    {
        bank->arrangeByPlace (before);
        CmPreset* moved = nullptr;
        getLoadedPreset (moved, nullptr);
        setStatus ((moved != nullptr ? "The preset '" + nameText (moved->name) + "' was not moved: " : juce::String ("The bank file was not written: "))
                   + why + ".");
    }
    refreshPresetList (bankIndexOf (bank));
}

void PresetControl::moveCurrentBankTo (int position)
{
    const int order = bankIndexOf (shownBank);
    if (shownBank == nullptr || order < 0 || order == position)
        return;
    // Positions are rows of the list as shown, and every bank file gets its row.
    for (size_t i = 0; i < bankList.size(); ++i)
        bankList[i]->bankOrder = (int32_t) i;
    if (order < position)
    {
        for (auto* b : bankList)
            if (b->bankOrder > position)
                ++b->bankOrder;
        shownBank->bankOrder = position + 1;
    }
    else
    {
        for (auto* b : bankList)
            if (b->bankOrder >= position)
                ++b->bankOrder;
        shownBank->bankOrder = position;
    }
    const auto notWritten = parent->renumberBanks();
    refreshBankList();
    tellBanksNotSaved (notWritten);
}

void PresetControl::tellBanksNotSaved (const juce::StringArray& whyNot)
{
    // The banks keep the order shown: the files that took it hold it, and the next change of the
    // order writes the others again.
    if (! whyNot.isEmpty())
        setStatus ("The order of the banks as shown is not saved yet: " + whyNot.joinIntoString ("; ") + ".");
}

void PresetControl::tellBankNotSaved (const CmPresetBank& bank, const juce::String& whyNot)
{
    setStatus ("The bank '" + nameText (bank.name) + "' as shown is not saved yet: " + whyNot + ".");
}
