#include "video/FxMediaUsage.h"

#include "framework/BoundedRead.h"
#include "framework/TextBytes.h"
#include "framework/WrappedXml.h"

#include <juce_events/juce_events.h>

#include <sys/stat.h>

#include <memory>
#include <mutex>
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

std::vector<juce::String> mediaPathsOfPresetText (const juce::String& text)
{
    std::vector<juce::String> paths;
    // A document type could expand entities without bound; a cut character reference makes the
    // parser read past the text.
    if (text.contains ("<!DOCTYPE") || hasCutCharacterReference (text.toRawUTF8()))
        return paths;
    auto wrapper = parseWrappedXml (text);
    auto* preset = firstChildNamed (wrapper.get(), "HarnwickPreset");
    if (preset == nullptr)
        return paths;
    for (auto* e : mediaElementsOfPreset (*preset))
    {
        const auto path = e->getStringAttribute ("path");
        if (path.isNotEmpty() && std::find (paths.begin(), paths.end(), path) == paths.end())
            paths.push_back (path);
    }
    return paths;
}

void scanPresetTextForMedia (const juce::String& text, std::vector<juce::String>& results)
{
    for (auto& path : mediaPathsOfPresetText (text))
        if (std::find (results.begin(), results.end(), path) == results.end())
            results.push_back (std::move (path));
}

MediaUsage mediaUsageOfPresets (const juce::Array<juce::File>& presetFiles, const juce::File& folder,
                                UserNotifications::ProgressReport* report,
                                const std::function<void (const std::vector<juce::String>&)>& grown)
{
    MediaUsage usage;
    const int n = presetFiles.size();
    for (int i = 0; i < n; ++i)
    {
        if (report != nullptr)
            report->setProgress ((double) i / n);
        const auto read = readBoundedFile (presetFiles[i], file_kinds::preset);
        if (! read.ok())
            continue;
        const auto& bytes = read.bytes;
        const auto paths = mediaPathsOfPresetText (textFromBytes (static_cast<const char*> (bytes.getData()), bytes.getSize()));
        if (paths.empty())
            continue;
        const auto name = presetFiles[i].getRelativePathFrom (folder).upToLastOccurrenceOf (".prt", false, false);
        bool more = false;
        for (const auto& path : paths)
        {
            auto& presets = usage.presetsOf[path];
            if (presets.isEmpty())
            {
                usage.paths.push_back (path);
                more = true;
            }
            presets.add (name);
        }
        if (more && grown)
            grown (usage.paths);
    }
    return usage;
}

std::vector<juce::String> scanPresetsForMedia (const juce::Array<juce::File>& presetFiles, UserNotifications::ProgressReport* report)
{
    return mediaUsageOfPresets (presetFiles, {}, report).paths;
}

void ScanPresetsForMedia::start (const juce::File& showFolder, std::function<void (const std::vector<juce::String>&)> found,
                                 std::function<void (const MediaUsage&)> done)
{
    // What the worker found so far, handed to the message thread one message at a time.
    struct Shared
    {
        std::mutex lock;
        std::vector<juce::String> soFar;
        bool posted = false;
        bool ended = false; // message thread only
        MediaUsage usage;
    };
    auto shared = std::make_shared<Shared>();
    auto files = std::make_shared<juce::Array<juce::File>> (presetFilesBelow (showFolder));
    std::function<void (const std::vector<juce::String>&)> grown;
    if (found)
        grown = [shared, found] (const std::vector<juce::String>& paths) {
            const std::lock_guard<std::mutex> held (shared->lock);
            shared->soFar = paths;
            if (std::exchange (shared->posted, true))
                return;
            juce::MessageManager::callAsync ([shared, found] {
                std::vector<juce::String> paths;
                {
                    const std::lock_guard<std::mutex> held (shared->lock);
                    shared->posted = false;
                    paths = shared->soFar;
                }
                if (! shared->ended)
                    found (paths);
            });
        };
    UserNotifications::current().runWithProgress (
        "Scanning media library",
        [files, shared, showFolder, grown] (UserNotifications::ProgressReport& report) {
            shared->usage = mediaUsageOfPresets (*files, showFolder, &report, grown);
        },
        [shared, done = std::move (done)] {
            shared->ended = true;
            usedMediaFiles = shared->usage.paths;
            if (done)
                done (shared->usage);
        });
}
