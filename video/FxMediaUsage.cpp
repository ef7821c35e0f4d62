/*
 * Walks a show folder for preset files, parses their XML and gathers the media paths their scenes
 * name. The file list is fixed before any preset is read. Each file's text then yields its own
 * distinct paths, which are merged into one usage record that keeps the order of discovery. The
 * synchronous functions can be called by themselves; the asynchronous scan runs them on a worker
 * and passes partial results through a mutex-guarded shared block, and its final step replaces the
 * global list.
 */
#include "video/FxMediaUsage.h"

#include "framework/files/BoundedRead.h"
#include "framework/files/PathAccess.h"
#include "framework/text/TextBytes.h"
#include "framework/text/WrappedXml.h"

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <set>
#include <utility>

std::vector<juce::String> usedMediaFiles;

namespace
{
// Looks at direct children only and accepts a null parent, so lookups can be nested without a
// check at each level. The element returned still belongs to its parent.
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

// Deeper than any show a user makes; a chain of links inside the public folder ends here.
constexpr int maxFolderDepth = 64;

// Read through descriptors: a link is followed only where it stays inside the public folder (below
// it), and a folder is entered once however many links lead to it.
void collectPresetFiles (const std::string& folder, int depth, std::set<FolderId>& visited, juce::Array<juce::File>& found)
{
    using Entry = path_access::Entry;
    auto entries = path_access::list (folder);
    // This order carries through to the order in which paths are discovered, so it keeps results
    // repeatable between scans.
    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return a.name < b.name; });
    for (const auto& entry : entries)
    {
        if (! entry.utf8())
            continue;
        const auto path = folder + "/" + entry.name;
        // The insert stands last so that a folder refused for its depth is not marked as visited
        // and can still be entered by a shorter route. It also happens before the recursion, which
        // stops a link leading back to an ancestor. A folder entered at depth 64 still gives its
        // files, but none of its sub-folders.
        if (entry.kind == Entry::Kind::folder && depth < maxFolderDepth && visited.insert ({ entry.device, entry.inode }).second)
            collectPresetFiles (path, depth + 1, visited, found);
        else if (entry.kind == Entry::Kind::file && juce::String::fromUTF8 (entry.name.c_str()).endsWith (".prt"))
            found.add (juce::File (juce::String::fromUTF8 (path.c_str())));
    }
}
} // namespace

juce::Array<juce::File> presetFilesBelow (const juce::File& folder)
{
    std::set<FolderId> visited;
    juce::Array<juce::File> found;
    const auto path = folder.getFullPathName().toStdString();
    const OwnedFd opened (path_access::open (path, O_PATH | O_DIRECTORY));
    struct stat info {};
    // The top folder's own identity goes in first, so a link further down that leads back to it is
    // not entered. A folder that cannot be opened gives an empty list.
    if (opened.valid() && ::fstat (opened.get(), &info) == 0 && visited.insert ({ info.st_dev, info.st_ino }).second)
        collectPresetFiles (path, 0, visited, found);
    return found;
}

std::vector<juce::XmlElement*> mediaElementsOfPreset (juce::XmlElement& preset)
{
    // These pointers belong to the preset's tree and are valid only while it lives.
    std::vector<juce::XmlElement*> elements;
    auto* scene = firstChildNamed (firstChildNamed (&preset, "DmxUniverse"), "SpaceFx");
    if (scene == nullptr)
        return elements;
    // The tag is the outer loop, which groups by kind: a scene holding image A, video B, image C
    // gives B, A, C.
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
    // The wrapper owns the whole tree, so the paths are copied out as strings before it goes. A
    // null result passes through firstChildNamed as null.
    auto wrapper = parseWrappedXml (text);
    auto* preset = firstChildNamed (wrapper.get(), "HarnwickPreset");
    if (preset == nullptr)
        return paths;
    for (auto* e : mediaElementsOfPreset (*preset))
    {
        const auto path = e->getStringAttribute ("path");
        // A linear search keeps document order, which a sorted set would lose.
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
        // With 4 files this reports 0, 0.25, 0.5 and 0.75; an empty list never reaches the
        // division.
        if (report != nullptr)
            report->setProgress ((double) i / n);
        const auto read = readBoundedFile (presetFiles[i], file_kinds::preset);
        // An unreadable preset is passed over and the scan goes on.
        if (! read.ok())
            continue;
        const auto& bytes = read.bytes;
        const auto paths = mediaPathsOfPresetText (textFromBytes (static_cast<const char*> (bytes.getData()), bytes.getSize()));
        if (paths.empty())
            continue;
        // Only the last ".prt" is cut, so "a.prt.prt" becomes "a.prt".
        const auto name = presetFiles[i].getRelativePathFrom (folder).upToLastOccurrenceOf (".prt", false, false);
        bool more = false;
        for (const auto& path : paths)
        {
            // Indexing creates an empty list for a new path, and emptiness is what marks a first
            // sighting. This keeps paths and the keys of presetsOf in step.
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
    // The empty folder affects only the preset names, which are dropped here.
    return mediaUsageOfPresets (presetFiles, {}, report).paths;
}

void ScanPresetsForMedia::start (const juce::File& showFolder, std::function<void (const std::vector<juce::String>&)> found,
                                 std::function<void (const MediaUsage&)> done)
{
    // What the worker found so far, handed to the message thread one message at a time.
    struct Shared
    {
        // Guards soFar and posted. The usage needs no lock because the worker fills it before the
        // closing step reads it.
        std::mutex lock;
        std::vector<juce::String> soFar;
        bool posted = false;
        bool ended = false; // message thread only
        MediaUsage usage;
    };
    auto shared = std::make_shared<Shared>();
    std::function<void (const std::vector<juce::String>&)> grown;
    if (found)
        grown = [shared, found] (const std::vector<juce::String>& paths) {
            const std::lock_guard<std::mutex> held (shared->lock);
            shared->soFar = paths;
            // While a message is pending only soFar is replaced: three files adding paths before
            // it runs lead to one call with the newest list.
            if (std::exchange (shared->posted, true))
                return;
            juce::MessageManager::callAsync ([shared, found] {
                std::vector<juce::String> paths;
                {
                    // Clearing posted and copying under one lock means that growth after the copy
                    // posts a new message, so none is lost. The lock is released before found
                    // runs, so a slow callback does not hold up the worker.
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
        [shared, showFolder, grown] (UserNotifications::ProgressReport& report) {
            // The walk too runs here: a show folder may hold anything.
            shared->usage = mediaUsageOfPresets (presetFilesBelow (showFolder), showFolder, &report, grown);
        },
        [shared, done = std::move (done)] {
            // Set before anything else so that a message still queued finds the scan over and
            // stays silent. The global list is replaced before done is called, so done can already
            // read it.
            shared->ended = true;
            usedMediaFiles = shared->usage.paths;
            if (done)
                done (shared->usage);
        });
}
