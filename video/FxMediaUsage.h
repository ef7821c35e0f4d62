#pragma once

#include "framework/threads/UserNotifications.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <vector>

// Which media files the presets of a show use: the "path" of every video and image shape of each
// preset's effect scene, as written, without resolving it.

// The distinct non-empty paths found by the last completed scan, in order of discovery. Replaced
// as a whole on the message thread once a scan has ended; read there.
extern std::vector<juce::String> usedMediaFiles;

// Every regular file with the extension ".prt" below the folder, sub-folders and hidden entries
// included, depth first with each folder's entries in name order. A folder reached again through
// a symbolic link is not entered again; below the public folder a link is followed only where it
// stays inside it (the folders are read through its descriptor), and no deeper than 64 folders.
juce::Array<juce::File> presetFilesBelow (const juce::File& folder);

// The scene elements a preset names media in: the "SpaceFx" element below "DmxUniverse" (tags of
// any letter case), its direct video shape children and then its image shape children, in
// document order. None when the preset has no scene.
std::vector<juce::XmlElement*> mediaElementsOfPreset (juce::XmlElement& preset);

// The media paths of one preset file's text, each once (exact comparison): video paths first, then
// image paths. None for a text that does not parse or has no scene.
std::vector<juce::String> mediaPathsOfPresetText (const juce::String& text);

// Adds the media paths of one preset file's text to results, each once (exact comparison): video
// paths first, then image paths.
void scanPresetTextForMedia (const juce::String& text, std::vector<juce::String>& results);

// What a scan of preset files found: the distinct paths in order of discovery, and for each path
// the presets that name it, each named by its file's path below the scanned folder without ".prt"
// ("Bank A/Intro"), in scan order.
struct MediaUsage
{
    std::vector<juce::String> paths;
    std::map<juce::String, juce::StringArray> presetsOf;
};

// The media usage of the preset files, their names taken below folder. The report (if any) hears
// the progress before each file; grown (if any) hears the paths found so far each time a file
// added one, on the scanning thread.
MediaUsage mediaUsageOfPresets (const juce::Array<juce::File>& presetFiles, const juce::File& folder,
                                UserNotifications::ProgressReport* report = nullptr,
                                const std::function<void (const std::vector<juce::String>&)>& grown = {});

// The media paths of the preset files, in order of discovery; the report (if any) hears the
// progress before each file.
std::vector<juce::String> scanPresetsForMedia (const juce::Array<juce::File>& presetFiles,
                                               UserNotifications::ProgressReport* report = nullptr);

// The scan of a show's presets behind the progress window "Scanning media library": the files are
// listed and read on the window's worker thread (the message thread only starts it). While it runs, found (if any) hears
// the paths found so far whenever there are more (on the message thread, never after the end);
// once it has ended usedMediaFiles is replaced and done (if any) hears the whole usage, on the
// message thread.
struct ScanPresetsForMedia
{
    static void start (const juce::File& showFolder, std::function<void (const std::vector<juce::String>&)> found,
                       std::function<void (const MediaUsage&)> done);
};
