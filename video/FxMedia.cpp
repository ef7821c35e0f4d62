/*
 * Resolves the path stored in a shape to a real media file, and decides whether a file can be
 * imported as a picture or a video. Lookups start from a set of folders that comes either from an
 * installed callback or from the plug-in's own globals. The three replaceable callbacks share one
 * mutex. Two of them run while it is held, whereas the library check is copied out and run after
 * it is released.
 */
#include "video/FxMedia.h"

#include "framework/files/BoundedRead.h"
#include "framework/files/PublicDir.h"
#include "framework/files/SafeFiles.h"
#include "framework/presets/ShowManager.h"
#include "services/PluginEngine.h"
#include "video/FxMediaUpgrade.h"
#include "video/VpxDecoder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <mutex>

namespace
{
std::mutex placesLock;
std::function<FxMediaPlaces()> placesSource;
std::function<juce::Point<int>()> targetSource;
std::function<void (std::function<void (bool)>)> libraryCheck;

// stat follows symbolic links, so a link to a regular file counts and a dangling one does not.
bool isRegularFile (const juce::String& path)
{
    struct stat info {};
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

bool existsAtAll (const juce::String& path)
{
    struct stat info {};
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0;
}

// folder + "/" + path, when that stays inside the folder.
juce::String inside (const juce::String& folder, const juce::String& path)
{
    // An empty folder gives an empty result, so nested calls pass a refusal on: if the show's
    // folder is refused, so is the file looked up in it.
    if (folder.isEmpty())
        return {};
    const auto candidate = folder + "/" + path;
    return isInsideFolder (candidate.toStdString(), folder.toStdString()) ? candidate : juce::String();
}

} // namespace

juce::String CleanPath (const juce::String& path)
{
    // A single pass leaves longer runs partly folded: "a///b" becomes "a//b".
    return path.replace ("\\", "/").replace ("//", "/");
}

FxMediaPlaces fxMediaPlaces()
{
    {
        const std::lock_guard<std::mutex> held (placesLock);
        if (placesSource)
            return placesSource();
    }
    FxMediaPlaces p;
    p.mediaFolder = ::mediaFolder;
    p.showName = showinst != nullptr ? juce::String (showinst->currentShowName) : juce::String();
    p.publicFolder = getPublicDir();
    return p;
}

void setFxMediaPlaces (std::function<FxMediaPlaces()> places)
{
    const std::lock_guard<std::mutex> held (placesLock);
    placesSource = std::move (places);
}

juce::String showMediaFolder()
{
    const auto show = showMediaPlaces (fxMediaPlaces());
    return show.usable ? show.showMediaFolder.getFullPathName() : juce::String();
}

void askMediaLibraryReady (std::function<void (bool)> answer)
{
    // The check must run unlocked: the default one calls fxMediaPlaces(), which takes placesLock
    // itself and would deadlock.
    std::function<void (std::function<void (bool)>)> check;
    {
        const std::lock_guard<std::mutex> held (placesLock);
        check = libraryCheck;
    }
    if (check)
        check (std::move (answer));
    else
        upgradeMediaFolderIfNeeded (std::move (answer));
}

void setMediaLibraryCheck (std::function<void (std::function<void (bool)>)> check)
{
    const std::lock_guard<std::mutex> held (placesLock);
    libraryCheck = std::move (check);
}

juce::Point<int> fxVideoTargetSize()
{
    const std::lock_guard<std::mutex> held (placesLock);
    // Runs the callback under the lock too, so it must not call back into these functions.
    return targetSource ? targetSource() : juce::Point<int> (800, 600);
}

void setFxVideoTargetSize (std::function<juce::Point<int>()> size)
{
    const std::lock_guard<std::mutex> held (placesLock);
    targetSource = std::move (size);
}

std::optional<FxMediaFile> findMediaFile (const juce::String& path)
{
    if (path.isEmpty())
        return {};
    const auto places = fxMediaPlaces();
    const auto show = places.showName.isEmpty() ? juce::String ("Default Show") : places.showName;
    // With the public folder "/pub", "../a.png" becomes "/pub/Media/a.png".
    const auto expanded = path.startsWith ("../") ? path.replace ("../", places.publicFolder + "/Media/") : path;
    // A relative path names nothing by itself: it is looked up in the media folders.
    const bool absolute = expanded.startsWithChar ('/');
    // True for a folder as well, which then cannot be used itself but still rules out the lookup
    // in the show's folder below.
    const bool somethingThere = absolute && existsAtAll (expanded);

    juce::String used;
    if (somethingThere && isRegularFile (expanded))
        used = expanded;
    else
    {
        // The lookups join the original path, not the expanded one, to each folder; the show's
        // copy wins over one directly in the media folder.
        const auto inShow = somethingThere ? juce::String() : inside (inside (places.mediaFolder, show), path);
        const auto inMedia = inside (places.mediaFolder, path);
        if (isRegularFile (inShow))
            used = inShow;
        else if (isRegularFile (inMedia))
            used = inMedia;
    }
    if (used.isEmpty())
        return {};
    const auto clean = CleanPath (used);
    // A file found at its absolute path keeps the full expanded text, while one found in a media
    // folder is stored by bare name.
    return FxMediaFile { juce::File (clean), somethingThere ? used : clean.fromLastOccurrenceOf ("/", false, false) };
}

MediaFileCheck checkMediaFile (const juce::File& file)
{
    const PlainFile opened (file, "media file");
    return checkMediaFile (opened, file);
}

MediaFileCheck checkMediaFile (const PlainFile& opened, const juce::File& file)
{
    constexpr int thumbnailSide = 256;
    MediaFileCheck check;
    check.picture = readPictureFor (opened, file, PictureFit { { thumbnailSide, thumbnailSide } });
    if (check.picture.image.isValid())
    {
        check.accepted = true;
        return check;
    }
    // Other picture problems, even a size refusal, still go on to the video decoder; check.picture
    // keeps the reason in case that fails too.
    if (check.picture.problem == PictureProblem::unreadable || ! opened.opened())
        return check;
    VpxDecoder decoder;
    // The decoder gets a duplicate descriptor, so closing it leaves opened.fd open for the caller.
    // Both share one file offset, so reading through either moves the other.
    check.accepted = decoder.loadOpened (::fcntl (opened.fd, F_DUPFD_CLOEXEC, 0));
    decoder.kill();
    return check;
}

juce::String refusedMediaText (const MediaFileCheck& check)
{
    // The accepted flag is not consulted, so this is meant for refused files only; a damaged
    // picture gets the general text.
    const auto p = check.picture.problem;
    if (p == PictureProblem::tooLarge || p == PictureProblem::tooMuchMemory || p == PictureProblem::fileTooLarge)
        return "The picture cannot be read: " + describePictureProblem (check.picture) + ".";
    return "You can import image files (png, jpg, gif, or bmp formats) and WebM video files (encoded with VP8/VP9 codec)";
}
