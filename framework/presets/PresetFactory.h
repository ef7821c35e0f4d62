#pragma once

#include "framework/presets/CmPreset.h"
#include "framework/presets/CmPresetBank.h"
#include "framework/presets/ShowManager.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

class CompoundModule;

// Implemented by the module that keeps a show's universe configuration: a show load asks the first
// such module of the root to read the show's configuration.
class ShowConfiguration
{
public:
    virtual ~ShowConfiguration() = default;
    virtual bool doLoad() = 0;
};

// Reads a show folder into a compound: one bank per visible sub-folder, one preset per preset
// file, then each bank file, then the banks sorted and numbered by row (placeBanks).
class PresetFactory
{
public:
    struct MyFolder
    {
        std::string path;
        std::string showFolder;
        std::string name;
    };

    PresetFactory (CompoundModule* target, std::string folder, std::string extension)
        : compound (target), folderPath (std::move (folder)), fileExtension (std::move (extension))
    {
    }

    void build();

    CompoundModule* compound;
    std::string folderPath;
    std::string fileExtension;
    std::vector<MyFolder> folders;

private:
    // A stand-in for each preset file that could not be read, among the bank's presets while the
    // bank file orders them, with why it was not read.
    struct PresetNotRead
    {
        std::unique_ptr<CmPreset> standIn;
        std::string why;
    };
    std::vector<PresetNotRead> presetsNotRead;

private:
    void readBankFolder (const MyFolder& folder);
    // Takes the stand-ins of the preset files the load could not read out of the bank's presets,
    // each noted with its place and the bank file's crossfade (CmPresetBank::presetsNotRead).
    void keepPlacesOfPresetsNotRead (CmPresetBank& bank, const BankFileContents& contents);
    // Sorts the banks by order, places a bank whose file was not read at a place the others leave
    // free (see the .cpp), and numbers them by row.
    void placeBanks();
    // The first count places (0 and up) that no bank's order takes; the banks sorted by order.
    static std::vector<int64_t> placesLeftFree (const std::vector<CmPresetBank*>& sortedBanks, size_t count);
};

// Guards the root's queue of presets waiting to be applied.
extern juce::CriticalSection ploadCritSect;
