#include "framework/presets/PresetFactory.h"

#include "framework/files/BoundedRead.h"
#include "framework/graph/CompoundModule.h"
#include "framework/graph/FilesNotRead.h"
#include "framework/files/PathAccess.h"
#include "framework/files/SafeFiles.h"
#include "framework/text/WrappedXml.h"
#include "framework/files/SetAside.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <optional>

namespace
{
// The entries of a folder, read through its descriptor and sorted by name so that the order of
// banks and presets (and so the host's program numbers) does not depend on the file system.
std::vector<path_access::Entry> sortedEntries (const std::string& folder)
{
    auto entries = path_access::list (folder);
    std::sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b) {
        return juce::String::fromUTF8 (a.name.c_str()).compare (juce::String::fromUTF8 (b.name.c_str())) < 0
               || (juce::String::fromUTF8 (a.name.c_str()) == juce::String::fromUTF8 (b.name.c_str()) && a.name < b.name);
    });
    return entries;
}

juce::String pathText (const std::string& folder, const std::string& name)
{
    return juce::File (juce::String::fromUTF8 (folder.c_str())).getFullPathName() + "/" + path_access::printableName (name);
}
} // namespace

void PresetFactory::build()
{
    using Entry = path_access::Entry;
    if (folderPath.empty() || ! juce::File::isAbsolutePath (folderPath))
        return;
    // A show folder or bank folder that leads outside the public folder is refused whole: nothing
    // is read from it, so nothing is ever written into it.
    if (const auto why = folderReadRefusal (juce::File (folderPath)); why.isNotEmpty())
    {
        tellFileNotRead (compound, "The show folder " + juce::String::fromUTF8 (folderPath.c_str()) + " was not read: " + why + ".");
        return;
    }
    for (const auto& entry : sortedEntries (folderPath))
    {
        // A link leading outside may be a folder there: it is named, not read.
        const bool outside = entry.kind == Entry::Kind::refused && entry.error == EXDEV;
        if (entry.hidden() || ! isSafeName (entry.name) || ! (entry.kind == Entry::Kind::folder || outside))
            continue;
        const auto path = folderPath + "/" + entry.name;
        if (outside)
            tellFileNotRead (compound, "The bank folder " + pathText (folderPath, entry.name) + " was not read: "
                                           + path_access::whyNotReached (entry.error) + ".");
        else if (! entry.utf8())
            tellFileNotRead (compound, "The bank folder " + pathText (folderPath, entry.name) + " was not read: its name is not UTF-8 text.");
        else
            folders.push_back ({ path, folderPath, entry.name });
    }

    for (auto& folder : folders)
        readBankFolder (folder);

    for (auto* bank : compound->presetBanks)
    {
        const auto file = juce::File (bank->folder).getChildFile ("bank.xml");
        auto read = readBoundedFile (file, file_kinds::bankFile);
        auto xml = readXmlOfFile (read, file, file_kinds::bankFile, XmlForm::wrapped);
        const auto contents = readBankFileTree (std::move (xml.root));
        // A file that cannot be read is set aside, and this load writes none in its place.
        if (read.outcome == BoundedRead::Outcome::refused || (read.ok() && ! contents.readable))
        {
            const auto why = read.outcome == BoundedRead::Outcome::refused
                                 ? read.message
                                 : "The bank file " + file.getFullPathName() + " was not read: " + xmlFileNotOfItsKind (xml, kNoBankElement) + ".";
            tellFileSetAside (compound, why + " " + setAsideText (file, setAsideUnreadFile (file))
                                            + ". The bank keeps its place, with its presets in name order; to bring the file back, "
                                              "mend the copy and rename it to bank.xml while no host runs the plug-in.");
            bank->fileSetAsideAtLoad = true;
        }
        // A load before this one set the file aside, and nothing has written a new one since (a later
        // start, or a host that made an instance before this one).
        else if (read.outcome == BoundedRead::Outcome::missing
                 && tellIfOnlyTheCopyIsLeft (compound, file, "The bank file",
                                             "the bank keeps its place, with its presets in name order, until the copy, mended, is renamed to bank.xml.",
                                             [] (const juce::File& f) { return bankFileWhyNotRead (f); }))
            bank->fileSetAsideAtLoad = true;
        applyBankFile (*bank, contents);
        keepPlacesOfPresetsNotRead (*bank, contents);
    }
    placeBanks();
    for (auto* bank : compound->presetBanks)
        bank->fileSetAsideAtLoad = false;
}

void PresetFactory::placeBanks()
{
    auto& banks = compound->presetBanks;
    // A bank whose file was not read costs the others nothing: it takes the first place their files
    // leave free (where it stood when its file was last written), so every other bank keeps its row
    // and with it its MIDI bank note. The rows are the places from then on; nothing is written for
    // the bank set aside, and its copy, brought back, restores its place.
    std::vector<CmPresetBank*> read, aside;
    for (auto* bank : banks)
        (bank->fileSetAsideAtLoad ? aside : read).push_back (bank);
    std::stable_sort (read.begin(), read.end(), compBanks);
    banks.clear();
    auto nextRead = read.begin();
    auto nextAside = aside.begin();
    for (const auto place : placesLeftFree (read, aside.size()))
    {
        for (; nextRead != read.end() && (*nextRead)->bankOrder < place; ++nextRead)
            banks.push_back (*nextRead);
        banks.push_back (*nextAside++);
    }
    banks.insert (banks.end(), nextRead, read.end());
    // Numbered in this order, each file written where its bytes change. One that cannot be written
    // costs nothing of what is shown, which the files on disk give; it is told with the load.
    for (size_t row = 0; row < banks.size(); ++row)
        banks[row]->bankOrder = (int32_t) row;
    for (const auto& why : compound->renumberBanks())
        tellFileNotWritten (compound, "At the load of the show, " + why + ": the banks are shown as their files on disk give them.");
}

std::vector<int64_t> PresetFactory::placesLeftFree (const std::vector<CmPresetBank*>& sortedBanks, size_t count)
{
    std::vector<int64_t> places;
    int64_t candidate = 0;
    for (auto* bank : sortedBanks)
    {
        if (places.size() == count)
            return places;
        for (; candidate < bank->bankOrder && places.size() < count; ++candidate)
            places.push_back (candidate);
        candidate = std::max (candidate, (int64_t) bank->bankOrder + 1);
    }
    while (places.size() < count)
        places.push_back (candidate++);
    return places;
}

void PresetFactory::keepPlacesOfPresetsNotRead (CmPresetBank& bank, const BankFileContents& contents)
{
    const auto standInFor = [this] (const CmPreset* p) -> const PresetNotRead* {
        const auto it = std::find_if (presetsNotRead.begin(), presetsNotRead.end(), [p] (const auto& s) { return s.standIn.get() == p; });
        return it != presetsNotRead.end() ? &*it : nullptr;
    };
    const auto isStandIn = [&standInFor] (const CmPreset* p) { return standInFor (p) != nullptr; };
    bank.presetsNotRead.clear();
    for (size_t place = 0; place < bank.bankPresets.size(); ++place)
        if (const auto* p = bank.bankPresets[place]; const auto* standIn = standInFor (p))
        {
            const auto named = std::find_if (contents.presetOrder.begin(), contents.presetOrder.end(),
                                             [p] (const BankFileEntry& e) { return e.name == p->name; });
            bank.presetsNotRead.push_back (
                { p->name, named != contents.presetOrder.end() ? std::optional (named->crossfade) : std::nullopt, place, standIn->why });
        }
    std::erase_if (bank.bankPresets, isStandIn);
}

void PresetFactory::readBankFolder (const MyFolder& folder)
{
    auto* bank = new CmPresetBank();
    bank->name = folder.name;
    bank->folder = folder.path;
    compound->addPresetBank (bank);

    // Hidden files are left out: an interrupted save leaves its hidden temporary file behind. Every
    // other entry named as a preset is one, a folder too: what it is, the read tells.
    const auto ending = "." + fileExtension;
    for (const auto& entry : sortedEntries (folder.path))
    {
        if (entry.hidden() || entry.name.size() <= ending.size()
            || entry.name.compare (entry.name.size() - ending.size(), ending.size(), ending) != 0)
            continue;
        if (! entry.utf8())
        {
            tellFileNotRead (compound, "The preset " + pathText (folder.path, entry.name) + " was not read: its name is not UTF-8 text.");
            continue;
        }
        CmPreset* preset = nullptr;
        juce::String why;
        const bool notRead = ! compound->createPreset (folder.path + "/" + entry.name, preset, &why);
        if (notRead)
        {
            if (why.isEmpty())
                continue;
            presetsNotRead.push_back ({ std::make_unique<CmPreset> ("Current"), why.toStdString() });
            preset = presetsNotRead.back().standIn.get();
        }
        preset->bankName = folder.name;
        preset->name = entry.name.substr (0, entry.name.size() - ending.size());
        if (! notRead)
            compound->addFactoryPreset (preset);
        bool added = false;
        for (auto* b : compound->presetBanks)
            if (b->name == preset->bankName)
            {
                b->add (preset);
                added = true;
            }
        if (! added)
        {
            auto* extra = new CmPresetBank();
            extra->name = preset->bankName;
            extra->folder = compound->presetsFolder + "/" + preset->bankName;
            extra->add (preset);
            compound->addPresetBank (extra);
        }
    }
}
