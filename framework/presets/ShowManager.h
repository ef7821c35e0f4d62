#pragma once

#include "framework/graph/QObject.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class CmPreset;
class CmPresetBank;
class CompoundModule;
class PresetControl;

// The process-wide holder of the current show. Every path to a show folder is made here.
class ShowManager : public Observable
{
public:
    static constexpr const char* kDefaultShow = "Default Show";

    // The single instance, created on first use; it lives until the process ends.
    static ShowManager* getInstance();

    // The folder of a show below the public folder: "Presets" for "Default Show" (or an empty
    // name), "Shows/" + name otherwise. Empty when the name cannot be a single folder name.
    static std::string showFolder (const std::string& showName);

    // The names of the visible folders of the public folder's "Shows" folder, ordered ignoring
    // letter case (names equal but for case in byte order). A link that leads outside the public
    // folder is none, nor is a name that is not UTF-8 text.
    static std::vector<std::string> listShowFolders();
    // Replaces showNames with listShowFolders(). Until this is called only "Default Show" loads.
    void scanShowNames();

    // The current show's folder.
    std::string currentShowFolder() const { return showFolder (currentShowName); }

    // Switches to a show: "Default Show" or a name of showNames (exact bytes; anything else is
    // ignored). The current show is skipped unless forced. Loads its banks into the root (failed
    // becomes the negation of that load's result; untouched without a root), makes it current,
    // stores it, notifies obsGeneric and plays the first preset of the show that was read: preset 0
    // of bank 0, unless the load could not read it (it named that preset). The controller's "Preset"
    // then names the preset that plays.
    void loadShow (const std::string& name, bool& failed, bool force);
    // Whether loadShow loads a show of that name when forced: "Default Show" or one of showNames.
    bool lists (const std::string& name) const;

    // The names of the root's banks in bank order; empty without a root.
    std::vector<std::string> getBanks() const;
    // The preset names of the last bank of that name, in bank order; empty when none.
    std::vector<std::string> getPresets (const std::string& bankName) const;

    // Selects every bank of that name in turn through the preset controller, then every preset of
    // that name in the bank selected last (one whose file the load could not read plays nothing and
    // says why in the status text). Does nothing without a preset controller.
    void loadBankAndPreset (const std::string& bank, const std::string& preset);
    // The two steps of loadBankAndPreset.
    void selectBankNamed (const std::string& bank);
    void loadPresetNamed (const std::string& preset);

    std::vector<std::string> showNames;
    std::string currentShowName;
    CompoundModule* rootModule = nullptr;
    PresetControl* presetControl = nullptr;

    // Set by the plug-in: keeps the current show in the user settings ("currentShow").
    std::function<void (const std::string&)> storeCurrentShow;
    // Set by the editor while its view is open: before the old show's channels go, and after the
    // switch with the failure flag.
    std::function<void()> showReplacing;
    std::function<void (bool failed)> showReplaced;

private:
    // The bank row and place of the first preset the preset controller's banks hold that was read;
    // 0, 0 when none was. Only with a preset controller.
    std::pair<int, int> firstReadablePreset() const;
};

// The single show manager, or null before its first use.
extern ShowManager* showinst;
