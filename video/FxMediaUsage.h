#pragma once

#include "framework/UserNotifications.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// Which media files the presets of a show use: the "path" of every video and image shape of each
// preset's effect scene, as written, without resolving it.

// The distinct non-empty paths found by the last completed scan, in order of discovery. Replaced
// as a whole on the message thread once a scan has ended; read there.
extern std::vector<juce::String> usedMediaFiles;

// Every regular file with the extension ".prt" below the folder, sub-folders and hidden entries
// included, depth first with each folder's entries in name order. A folder reached again through
// a symbolic link is not entered again.
juce::Array<juce::File> presetFilesBelow (const juce::File& folder);

// The scene elements a preset names media in: the "SpaceFx" element below "DmxUniverse" (tags of
// any letter case), its direct video shape children and then its image shape children, in
// document order. None when the preset has no scene.
std::vector<juce::XmlElement*> mediaElementsOfPreset (juce::XmlElement& preset);

// Adds the media paths of one preset file's text to results, each once (exact comparison): video
// paths first, then image paths. A text that does not parse, or has no scene, adds nothing.
void scanPresetTextForMedia (const juce::String& text, std::vector<juce::String>& results);

// The media paths of the preset files, in order of discovery; the report (if any) hears the
// progress before each file.
std::vector<juce::String> scanPresetsForMedia (const juce::Array<juce::File>& presetFiles,
                                               UserNotifications::ProgressReport* report = nullptr);

// The scan of a show's presets behind the progress window "Scanning media library": the files are
// listed first, the scan runs on the window's worker thread, and once it has ended usedMediaFiles
// is replaced and done follows, on the message thread.
struct ScanPresetsForMedia
{
    static void start (const juce::File& showFolder, std::function<void()> done);
};
