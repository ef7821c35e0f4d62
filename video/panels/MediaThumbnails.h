#pragma once

// Thumbnails of the media library: 256 x 256 PNG files beside their media file (name + ".thumb"
// for pictures, ".vthumb" for videos, whose thumbnail is their frame at 3 s or their last one),
// written atomically and kept decoded in a cache; and the builder that finds the tiles of a
// folder. Any thread.

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <vector>

enum class MediaType { image, video };

// What the builder finds for one media file of the show media folder.
struct MediaTileData
{
    juce::String fileName, fullPath, sizeText;
    MediaType type = MediaType::image;
    juce::Image thumbnail;
    bool hasThumbnail = false;
    bool thumbnailToRead = false; // its thumbnail file is still to be decoded
};

// Whether a file name is a thumbnail's, and whether it may be a picture (no video is tried then).
bool isThumbnailName (const juce::String& fileName);
bool looksLikeImageName (const juce::String& fileName);

// The thumbnail of a media file: read from its thumbnail file (through a cache of decoded
// thumbnails keyed by file, size and time), or built and written beside it when it is missing or
// does not decode. A null image when the media file gives none.
juce::Image mediaThumbnail (const juce::File& media, MediaType type);
void clearThumbnailCache();

// The tiles of the media files in folder, in folder order: pictures when images, videos when videos.
// shouldStop is asked between files. Without readStored, thumbnail files not decoded yet are left
// to read (thumbnailToRead).
std::vector<MediaTileData> populateGrid (const juce::File& folder, bool images, bool videos,
                                         const std::function<bool()>& shouldStop, std::atomic<float>* progress = nullptr,
                                         bool readStored = true);

// A regular file (no folder, FIFO or device), with its size and modification time.
bool isPlainFile (const juce::File& f, juce::int64* size = nullptr, juce::int64* modified = nullptr);
juce::File thumbnailFileOf (const juce::File& media, MediaType type);
// Whether the file holds a picture or a video the decoder opens.
bool isMediaFile (const juce::File& f);
// Copies source over target by way of a temporary file beside it, so that a failed copy leaves
// target as it was. Only a plain file is copied, and never into a folder of the public folder that
// leads outside it (framework/files/SafeFiles.h). The second form copies a file already opened, from its
// start: the descriptor that was checked, never the path again.
bool copyIntoPlace (const juce::File& source, const juce::File& target);
bool copyIntoPlace (int source, const juce::File& target);

// One thumbnail job per folder at a time: a second waits until the first is done (and then finds
// the thumbnails made), or gives up when shouldStop says so.
class ThumbnailJobClaim
{
public:
    ThumbnailJobClaim (const juce::File& folder, const std::function<bool()>& shouldStop);
    ~ThumbnailJobClaim();
    bool held() const { return holding; }

private:
    const juce::String folder;
    bool holding = false;
};
