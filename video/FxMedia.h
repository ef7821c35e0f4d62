#pragma once

#include "video/PictureFit.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>

class PlainFile;

// The text with every "\" made "/", then every "//" made "/" (one pass each).
juce::String CleanPath (const juce::String& path);

// Where image and video shapes find their media: the media folder, the current show's name
// ("Default Show" when none is set) and the public folder. By default the plug-in's own (the
// "mediaFolder" setting, the show manager's show, the installation folder); tests set theirs.
struct FxMediaPlaces
{
    juce::String mediaFolder, showName, publicFolder;
};
FxMediaPlaces fxMediaPlaces();
void setFxMediaPlaces (std::function<FxMediaPlaces()> places); // none: the plug-in's own

// The current show's media folder: the media folder + "/" + the show name; empty when the show
// name cannot name one folder below it ("/", "..").
juce::String showMediaFolder();

// Before the media library is used (a picker opens, the media window opens) older shows bring
// their media into a show media folder first, after asking (upgradeMediaFolderIfNeeded, unless
// tests replace the check). The answer arrives later, on the message thread: true when the library
// may be used.
void askMediaLibraryReady (std::function<void (bool)> answer);
void setMediaLibraryCheck (std::function<void (std::function<void (bool)>)> check); // none: the upgrade check

// The size of the video image the effects renderer draws (800 x 600 until it says otherwise).
juce::Point<int> fxVideoTargetSize();
void setFxVideoTargetSize (std::function<juce::Point<int>()> size); // none: 800 x 600

// A media file a shape's "path" names, found as image and video shapes look for it: the path itself
// when it is absolute (a leading "../" standing for the public folder's "Media" folder), then, only
// when nothing exists there, the show's media folder, then the media folder. Only regular files
// count, and a name looked up in a media folder must stay inside it.
struct FxMediaFile
{
    juce::File file;
    juce::String storedPath; // what the shape's "path" becomes: the full text, or the bare file name
};
std::optional<FxMediaFile> findMediaFile (const juce::String& path);

// The picture in a PNG, JPEG, GIF or BMP file (the bitmaps video/BmpReader.h reads), premultiplied
// ARGB; none, with the reason, for anything else, for a damaged file, for one whose data ends before
// its picture does, or for one declaring a picture the bounds of video/PictureFit.h do not allow or
// its bytes could not hold (refused before the picture is allocated). Read for a use (fit), the
// picture is reduced while it is decoded to no less than the size used; read at its own size
// (readPicture), it must be within the picture bound.
// Any thread; the files of the media library are read on workers, never on the message thread.
PictureRead readPictureFor (const juce::File& file, const PictureFit& fit);
PictureRead readPictureFor (const void* data, size_t size, const PictureFit& fit);
// The picture of a file already opened, read from its descriptor (file names it in messages).
PictureRead readPictureFor (const PlainFile& opened, const juce::File& file, const PictureFit& fit);
juce::Image readPicture (const juce::File& file);
juce::Image readPicture (const void* data, size_t size);
// Whether a file is a picture or a video the media library takes: a picture that reads (reduced to a
// thumbnail's size, so that a camera photo of any size the bounds allow counts) or a video the
// decoder opens. When it is neither, picture says why the picture reader refused it (notAPicture
// for anything that is no picture at all).
struct MediaFileCheck
{
    bool accepted = false;
    PictureRead picture;
};
MediaFileCheck checkMediaFile (const juce::File& file);
// The same through a file already opened: what is checked is what a copy of that descriptor copies.
MediaFileCheck checkMediaFile (const PlainFile& opened, const juce::File& file);
// What the user is told about a file the media library refused: the picture's own reason when it
// is a picture too large to read, else the kinds of file that can be imported.
juce::String refusedMediaText (const MediaFileCheck& check);

// Tests: called at the start of every read, on the reading thread (none: nothing is called).
void setPictureReadObserver (std::function<void()> observer);
