#pragma once

#include "framework/threads/UserNotifications.h"
#include "video/FxMedia.h"

#include <functional>

// Shows made before the media library refer to their pictures and videos anywhere on disk. The
// first media operation on such a show (one whose show media folder does not exist) offers to copy
// what its presets use into a new show media folder and to rewrite the presets to the copies' bare
// names.

// Where the current show keeps things: its name ("Default Show" when none is set), the folder of
// its banks and presets (the public folder's "Presets" for "Default Show", else "Shows/" + name)
// and its media folder (media folder + "/" + name), with the public folder they were found from. Not
// usable when the name cannot be one folder name. A value: taken on the message thread, it is what
// a worker acting for that show needs, whatever the show manager holds meanwhile.
struct ShowMediaPlaces
{
    juce::String showName;
    juce::File showFolder, showMediaFolder;
    juce::String publicFolder;
    bool usable = false;
};
ShowMediaPlaces showMediaPlaces (const FxMediaPlaces& places);

// Answers true when the caller may go on with the media library: at once when the show media
// folder exists, or after making it when the show has no media to bring in (showHasMediaToBringIn);
// otherwise after asking, and on "Yes" after the upgrade behind a progress window,
// the show in memory taking in the rewritten presets (see setShowReloadAfterUpgrade) and the
// report. "No" warns and answers false, as does a show name that
// cannot name a folder. Message thread; the answer arrives on it.
void upgradeMediaFolderIfNeeded (std::function<void (bool)> answer);
// Whether a preset below the show folder names a picture or video that exists outside the library
// (what an older show's upgrade would copy). The presets are read within their bound, the walk stays
// inside the public folder; on a worker (the second form: the public folder as the message thread
// knew it), as upgradeMediaFolderIfNeeded does behind the progress window "Checking show".
bool showHasMediaToBringIn (const juce::File& showFolder);
bool showHasMediaToBringIn (const juce::File& showFolder, const juce::String& publicFolder);

// The upgrade itself, on a worker thread: creates the show media folder, then for each preset file
// below the show folder copies every media file its video and image shapes name (regular files
// that hold a picture or a video only, each source once, clashing names numbered "-1", "-2" ...)
// and writes the preset back with the copies' bare names. The result is empty on success, else
// one line for each thing that failed; what failed keeps its old reference. A path beginning "../"
// names the show's public folder's "Media" folder.
juce::String upgradeMediaWork (const ShowMediaPlaces& show, UserNotifications::ProgressReport& report);

// Copies a source file into the show media folder as fileName, creating the folder when needed.
// True when the file is there afterwards. The copy reads the source through one descriptor (the
// second form: the one a check read), never its path again; its permissions are no wider.
bool copyFileToMediaFolder (const juce::File& showMediaFolder, const juce::File& source, const juce::String& fileName);
bool copyOpenedFileToMediaFolder (const juce::File& showMediaFolder, const PlainFile& source, const juce::String& fileName);

// How the show in memory takes in an upgrade; tests set theirs, none restores the default: the
// show is not loaded again (that would apply its first preset and change what is on stage), its
// presets in memory take the copies' names from their rewritten files and the shapes of the scenes
// in force point at the copies, while the live state, the selected bank and preset and the output
// stay as they are.
void setShowReloadAfterUpgrade (std::function<void (const juce::String& showName)> reload);
