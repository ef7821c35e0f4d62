#include "video/FxMediaUsage.h"

#include "framework/TextBytes.h"
#include "framework/WrappedXml.h"

#include <sys/stat.h>

#include <memory>
#include <set>
#include <utility>

std::vector<juce::String> usedMediaFiles;

namespace
{
juce::XmlElement* firstChildNamed (juce::XmlElement* parent, const char* tag)
{
    if (parent == nullptr)
        return nullptr;
    for (auto* child : parent->getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;
    return nullptr;
}

using FolderId = std::pair<dev_t, ino_t>;

void collectPresetFiles (const juce::File& folder, std::set<FolderId>& visited, juce::Array<juce::File>& found)
{
    struct stat info {};
    if (::stat (folder.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode)
        || ! visited.insert ({ info.st_dev, info.st_ino }).second)
        return;
    auto entries = folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::yes);
    std::sort (entries.begin(), entries.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFileName().compare (b.getFileName()) < 0;
    });
    for (const auto& entry : entries)
    {
        struct stat entryInfo {};
        if (::stat (entry.getFullPathName().toRawUTF8(), &entryInfo) != 0)
            continue;
        if (S_ISDIR (entryInfo.st_mode))
            collectPresetFiles (entry, visited, found);
        else if (S_ISREG (entryInfo.st_mode) && entry.getFileExtension() == ".prt")
            found.add (entry);
    }
}
} // namespace

juce::Array<juce::File> presetFilesBelow (const juce::File& folder)
{
    std::set<FolderId> visited;
    juce::Array<juce::File> found;
    collectPresetFiles (folder, visited, found);
    return found;
}

std::vector<juce::XmlElement*> mediaElementsOfPreset (juce::XmlElement& preset)
{
    std::vector<juce::XmlElement*> elements;
    auto* scene = firstChildNamed (firstChildNamed (&preset, "DmxUniverse"), "SpaceFx");
    if (scene == nullptr)
        return elements;
    for (const char* tag : { "FxVPX", "FxImage" })
        for (auto* child : scene->getChildIterator())
            if (child->getTagName().equalsIgnoreCase (tag))
                elements.push_back (child);
    return elements;
}

void scanPresetTextForMedia (const juce::String& text, std::vector<juce::String>& results)
{
    // A document type could expand entities without bound; a cut character reference makes the
    // parser read past the text.
    if (text.contains ("<!DOCTYPE") || hasCutCharacterReference (text.toRawUTF8()))
        return;
    auto wrapper = parseWrappedXml (text);
    auto* preset = firstChildNamed (wrapper.get(), "HarnwickPreset");
    if (preset == nullptr)
        return;
    for (auto* e : mediaElementsOfPreset (*preset))
    {
        const auto path = e->getStringAttribute ("path");
        if (path.isNotEmpty() && std::find (results.begin(), results.end(), path) == results.end())
            results.push_back (path);
    }
}

std::vector<juce::String> scanPresetsForMedia (const juce::Array<juce::File>& presetFiles, UserNotifications::ProgressReport* report)
{
    std::vector<juce::String> results;
    const int n = presetFiles.size();
    for (int i = 0; i < n; ++i)
    {
        if (report != nullptr)
            report->setProgress ((double) i / n);
        juce::MemoryBlock bytes;
        if (! presetFiles[i].loadFileAsData (bytes))
            continue;
        scanPresetTextForMedia (textFromBytes (static_cast<const char*> (bytes.getData()), bytes.getSize()), results);
    }
    return results;
}

void ScanPresetsForMedia::start (const juce::File& showFolder, std::function<void()> done)
{
    auto files = std::make_shared<juce::Array<juce::File>> (presetFilesBelow (showFolder));
    auto results = std::make_shared<std::vector<juce::String>>();
    UserNotifications::current().runWithProgress (
        "Scanning media library",
        [files, results] (UserNotifications::ProgressReport& report) { *results = scanPresetsForMedia (*files, &report); },
        [results, done = std::move (done)] {
            usedMediaFiles = std::move (*results);
            if (done)
                done();
        });
}
