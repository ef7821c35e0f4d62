#include "framework/PresetFactory.h"

#include "framework/BoundedRead.h"
#include "framework/CompoundModule.h"
#include "framework/FilesNotRead.h"
#include "framework/SafeFiles.h"
#include "framework/WrappedXml.h"
#include "framework/SetAside.h"

#include <algorithm>

namespace
{
// The visible children of a folder of one kind, sorted by name so that the order of banks and
// presets (and so the host's program numbers) does not depend on the file system.
juce::Array<juce::File> sortedChildren (const juce::File& folder, int whatToLookFor, const juce::String& pattern)
{
    auto children = folder.findChildFiles (whatToLookFor, false, pattern, juce::File::FollowSymlinks::no);
    std::sort (children.begin(), children.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName().compare (b.getFileName()) < 0; });
    return children;
}
} // namespace

void PresetFactory::build()
{
    if (folderPath.empty() || ! juce::File::isAbsolutePath (folderPath))
        return;
    // A show folder or bank folder that leads outside the public folder is refused whole: nothing
    // is read from it, so nothing is ever written into it.
    if (const auto why = folderReadRefusal (juce::File (folderPath)); why.isNotEmpty())
    {
        tellFileNotRead (compound, "The show folder " + juce::String::fromUTF8 (folderPath.c_str()) + " was not read: " + why + ".");
        return;
    }
    for (auto& dir : sortedChildren (juce::File (folderPath), juce::File::findDirectories, "*"))
    {
        if (dir.isHidden() || ! isSafeName (dir.getFileName().toStdString()))
            continue;
        if (const auto why = folderReadRefusal (dir); why.isNotEmpty())
            tellFileNotRead (compound, "The bank folder " + dir.getFullPathName() + " was not read: " + why + ".");
        else
            folders.push_back ({ dir.getFullPathName().toStdString(), folderPath, dir.getFileName().toStdString() });
    }

    for (auto& folder : folders)
        readBankFolder (folder);

    for (auto* bank : compound->presetBanks)
    {
        const auto file = juce::File (bank->folder).getChildFile ("bank.xml");
        auto read = readBoundedFile (file, file_kinds::bankFile);
        refuseIfNestedTooDeep (read, file, file_kinds::bankFile, XmlForm::wrapped);
        const auto contents = readBankFileText (read.text());
        // A file that cannot be read is set aside, and this load writes none in its place.
        if (read.outcome == BoundedRead::Outcome::refused || (read.ok() && ! contents.readable))
        {
            const auto why = read.outcome == BoundedRead::Outcome::refused
                                 ? read.message
                                 : "The bank file " + file.getFullPathName() + " was not read: it is not one.";
            tellFileNotRead (compound, why + " " + setAsideText (file, setAsideUnreadFile (file)) + ".");
            bank->fileSetAsideAtLoad = true;
        }
        applyBankFile (*bank, contents);
    }
    compound->renumberBanks();
    for (auto* bank : compound->presetBanks)
        bank->fileSetAsideAtLoad = false;
}

void PresetFactory::readBankFolder (const MyFolder& folder)
{
    auto* bank = new CmPresetBank();
    bank->name = folder.name;
    bank->folder = folder.path;
    compound->addPresetBank (bank);

    // Hidden files are left out: an interrupted save leaves its hidden temporary file behind.
    for (auto& file : sortedChildren (juce::File (folder.path), juce::File::findFiles | juce::File::ignoreHiddenFiles,
                                      "*." + fileExtension))
    {
        CmPreset* preset = nullptr;
        if (! compound->createPreset ((folder.path + "/" + file.getFileName().toStdString()), preset))
            continue;
        preset->bankName = folder.name;
        preset->name = file.getFileNameWithoutExtension().toStdString();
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
