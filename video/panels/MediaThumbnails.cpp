/*
 * Finds the pictures and videos of a folder and gives them small square previews, stored as files
 * beside the media and kept decoded in one cache for the whole process. populateGrid takes an
 * existing thumbnail file as proof of the type; without one, buildThumbnail has to decode the
 * media file, and its success is what makes the file a tile. Pictures reach the cache after a
 * thumbnail file was read or written, stamped with that file's size and time. The cache and the
 * set of claimed folders each have their own mutex, so worker threads may call in parallel.
 */
#include "video/panels/MediaThumbnails.h"

#include "framework/files/BoundedRead.h"
#include "framework/files/SafeFiles.h"
#include "video/FxMedia.h"
#include "video/VpxDecoder.h"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace
{
constexpr int thumbnailSide = 256;
constexpr double videoThumbnailMs = 3000.0;

// Decoded thumbnails by file, kept while the file's size and time stay.
struct ThumbnailCache
{
    // The stamp belongs to the thumbnail file, not to the media file it was made from.
    struct Entry
    {
        juce::int64 size = 0, modified = 0;
        juce::Image image;
    };

    // A stale entry counts as a miss and stays until store replaces it. The returned image shares
    // its pixels with the entry, so callers must not draw into it.
    std::optional<juce::Image> find (const juce::File& f, juce::int64 size, juce::int64 modified)
    {
        const std::lock_guard<std::mutex> held (lock);
        const auto it = entries.find (f.getFullPathName());
        if (it == entries.end() || it->second.size != size || it->second.modified != modified)
            return std::nullopt;
        return it->second.image;
    }

    void store (const juce::File& f, const juce::Image& image)
    {
        juce::int64 size = 0, modified = 0;
        // The file is examined before the lock is taken, so other threads never wait on the disk
        // here.
        if (! isPlainFile (f, &size, &modified))
            return;
        const std::lock_guard<std::mutex> held (lock);
        // A full cache is emptied as a whole instead of tracking which entries are old; the
        // thumbnail files remain, so the cost is decoding them again.
        if (entries.size() >= maxEntries)
            entries.clear();
        entries[f.getFullPathName()] = Entry { size, modified, image };
    }

    static constexpr size_t maxEntries = 4096;
    std::mutex lock;
    std::map<juce::String, Entry> entries;
};

ThumbnailCache& thumbnailCache()
{
    static ThumbnailCache cache;
    return cache;
}

// The thumbnail file's picture; null when it is missing or does not decode.
juce::Image readThumbnailFile (const juce::File& thumb)
{
    juce::int64 size = 0, modified = 0;
    if (! isPlainFile (thumb, &size, &modified))
        return {};
    if (auto cached = thumbnailCache().find (thumb, size, modified))
        return *cached;
    auto image = readPicture (thumb);
    // A failed read is not remembered, so a broken thumbnail file is tried again at the next call.
    if (image.isValid())
        thumbnailCache().store (thumb, image);
    return image;
}

void writeThumbnail (const juce::Image& image, const juce::File& thumb)
{
    // The PNG is completed in memory first, so a failed encoding never touches the file on disk.
    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;
    if (! image.isValid() || ! format.writeImageToStream (image, png))
        return;
    if (writeFileAtomically (thumb, png.getData(), png.getDataSize()))
        thumbnailCache().store (thumb, image);
}

// The video's frame at 3 s or its last before; opened tells whether the decoder took the file.
juce::Image videoFrameForThumbnail (const juce::File& media, bool& opened)
{
    VpxDecoder decoder;
    opened = isPlainFile (media) && decoder.loadFile (media.getFullPathName());
    if (! opened)
        return {};
    juce::Image frame;
    // A stream that keeps giving nothing without ending is given up after a while.
    for (int frames = 0; frames < 10000; ++frames)
    {
        double timeMs = 0.0;
        bool finished = false;
        auto next = decoder.getNextFrame (thumbnailSide, thumbnailSide, false, 0xffffffffu, timeMs, finished);
        if (finished)
            break;
        // Kept before the time is tested: with frames at 2000, 2990 and 3010 ms the last is the
        // result, and a clip ending at 1200 ms leaves the frame it gave last.
        frame = next;
        if (timeMs >= videoThumbnailMs)
            break;
    }
    decoder.kill();
    return frame;
}

// For a video, accepted means only that the decoder opened it. The thumbnail may still be null;
// then no file is written, but populateGrid lists the video all the same.
juce::Image buildThumbnail (const juce::File& media, MediaType type, bool& accepted)
{
    juce::Image thumbnail;
    if (type == MediaType::image)
    {
        const auto picture = isPlainFile (media) ? readPictureFor (media, PictureFit { { thumbnailSide, thumbnailSide } }).image : juce::Image();
        accepted = picture.isValid();
        // Scaling to a fixed square ignores the proportions, so a wide picture is squeezed.
        if (accepted)
            thumbnail = picture.rescaled (thumbnailSide, thumbnailSide, juce::Graphics::mediumResamplingQuality);
    }
    else
        thumbnail = videoFrameForThumbnail (media, accepted);
    if (accepted)
        writeThumbnail (thumbnail, thumbnailFileOf (media, type));
    return thumbnail;
}

std::mutex& claimLock()
{
    static std::mutex m;
    return m;
}

// Full paths of the folders being worked on; touch the set only while holding claimLock.
std::set<juce::String>& claimedFolders()
{
    static std::set<juce::String> s;
    return s;
}

juce::String sizeDescription (juce::int64 bytes) { return juce::File::descriptionOfSizeInBytes (bytes); }

} // namespace

// Links are followed, so a link to a regular file passes. On failure size and modified keep their
// old values.
bool isPlainFile (const juce::File& f, juce::int64* size, juce::int64* modified)
{
    struct stat info {};
    if (::stat (f.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;
    if (size != nullptr)
        *size = (juce::int64) info.st_size;
    // In nanoseconds, so two writes within one second can differ: 2 s and 5 ns give 2000000005.
    if (modified != nullptr)
        *modified = (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

// The suffix follows the whole name, so "a.png" and "a.jpg" get separate thumbnails, "a.png.thumb"
// and "a.jpg.thumb".
juce::File thumbnailFileOf (const juce::File& media, MediaType type)
{
    return juce::File (media.getFullPathName() + (type == MediaType::image ? ".thumb" : ".vthumb"));
}

bool copyIntoPlace (const juce::File& source, const juce::File& target)
{
    // Only a plain file is copied (a pipe would block the copy).
    const PlainFile opened (source, "media file");
    return opened.opened() && copyIntoPlace (opened.fd, target);
}

bool copyIntoPlace (int source, const juce::File& target)
{
    return copyOpenedFileAtomically (source, target);
}

bool isMediaFile (const juce::File& f)
{
    return isPlainFile (f) && checkMediaFile (f).accepted;
}

// The wait can end without the claim, so callers must ask held() before working. shouldStop must
// not be empty here, unlike in populateGrid.
ThumbnailJobClaim::ThumbnailJobClaim (const juce::File& f, const std::function<bool()>& shouldStop) : folder (f.getFullPathName())
{
    while (! shouldStop())
    {
        {
            const std::lock_guard<std::mutex> held (claimLock());
            // Testing and claiming are one step under the lock, so two threads cannot both get the
            // folder.
            if (claimedFolders().insert (folder).second)
            {
                holding = true;
                return;
            }
        }
        // Sleeps after the lock is released; otherwise the holder's destructor would have to wait
        // to give the folder back.
        juce::Thread::sleep (20);
    }
}

ThumbnailJobClaim::~ThumbnailJobClaim()
{
    // One that gave up must not erase the entry, which belongs to another claim.
    if (holding)
    {
        const std::lock_guard<std::mutex> held (claimLock());
        claimedFolders().erase (folder);
    }
}

//==============================================================================
bool isThumbnailName (const juce::String& fileName)
{
    return fileName.endsWith (".thumb") || fileName.endsWith (".vthumb");
}

bool looksLikeImageName (const juce::String& fileName)
{
    // Judges by the name alone, and the match may be anywhere: "shot.JPG.bak" counts.
    for (auto* s : { ".jpg", ".jpeg", "png", "bmp", ".gif" })
        if (fileName.containsIgnoreCase (s))
            return true;
    return false;
}

juce::Image mediaThumbnail (const juce::File& media, MediaType type)
{
    auto stored = readThumbnailFile (thumbnailFileOf (media, type));
    if (stored.isValid())
        return stored;
    bool accepted = false;
    return buildThumbnail (media, type, accepted);
}

void clearThumbnailCache()
{
    auto& cache = thumbnailCache();
    const std::lock_guard<std::mutex> held (cache.lock);
    cache.entries.clear();
}

std::vector<MediaTileData> populateGrid (const juce::File& folder, bool images, bool videos,
                                         const std::function<bool()>& shouldStop, std::atomic<float>* progress,
                                         bool readStored)
{
    std::vector<MediaTileData> found;
    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*");
    for (int i = 0; i < files.size(); ++i)
    {
        if (shouldStop && shouldStop())
            break;
        if (progress != nullptr)
            progress->store ((float) i / (float) files.size());
        const auto& f = files.getReference (i);
        const auto name = f.getFileName();
        juce::int64 size = 0;
        if (isThumbnailName (name) || ! isPlainFile (f, &size))
            continue;
        // The closing true sets hasThumbnail, even for a null image.
        auto tile = [&] (MediaType type, juce::Image thumbnail) {
            found.push_back ({ name, CleanPath (f.getFullPathName()), sizeDescription (size), type, std::move (thumbnail), true });
        };
        auto stored = [&] (MediaType type) {
            juce::int64 thumbSize = 0, modified = 0;
            const auto thumb = thumbnailFileOf (f, type);
            if (! isPlainFile (thumb, &thumbSize, &modified))
                return false;
            if (readStored)
                tile (type, mediaThumbnail (f, type));
            else if (auto cached = thumbnailCache().find (thumb, thumbSize, modified))
                tile (type, *cached);
            else
            {
                tile (type, {});
                // The tile just added is the last one, so back() is this file's.
                found.back().thumbnailToRead = true;
            }
            return true;
        };
        // The picture is asked first and ends the test, so a file with both kinds of thumbnail
        // becomes one picture tile when both are wanted.
        if ((images && stored (MediaType::image)) || (videos && stored (MediaType::video)))
            continue;
        bool accepted = false;
        if (images)
            if (auto t = buildThumbnail (f, MediaType::image, accepted); accepted)
                tile (MediaType::image, t);
        if (videos && ! looksLikeImageName (name))
            if (auto t = buildThumbnail (f, MediaType::video, accepted); accepted)
                tile (MediaType::video, t);
    }
    // Reached after an early stop too, so 1 means ended, not that every file was seen.
    if (progress != nullptr)
        progress->store (1.0f);
    return found;
}

