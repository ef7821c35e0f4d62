#pragma once

#include "framework/QObject.h"

#include <string>
#include <vector>

class CmPreset;
class CmPresetBank;
class CompoundModule;

// What the show manager needs of the preset controller module: its bank list, the preset list of
// the bank it shows, and selection by position.
class PresetSelector
{
public:
    virtual ~PresetSelector() = default;
    virtual const std::vector<CmPresetBank*>& getBankList() const = 0;
    virtual const std::vector<CmPreset*>& getCurrentPresets() const = 0;
    virtual void loadBank (int index, bool force) = 0;
    virtual void loadPreset (int index) = 0;
};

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

    // Fills showNames with the names of the visible folders of the public folder's "Shows"
    // folder, sorted.
    void scanShowNames();

    // The current show's folder.
    std::string currentShowFolder() const { return showFolder (currentShowName); }

    // Selects every bank of that name in turn through the preset controller, then every preset of
    // that name in the bank selected last. Does nothing without a preset controller.
    void loadBankAndPreset (const std::string& bank, const std::string& preset);

    std::vector<std::string> showNames;
    std::string currentShowName;
    CompoundModule* rootModule = nullptr;
    PresetSelector* presetControl = nullptr;
};

// The single show manager, or null before its first use.
extern ShowManager* showinst;
