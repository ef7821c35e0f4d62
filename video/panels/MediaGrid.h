#pragma once

// The grid of the media library: one tile per media file of the show media folder, under an
// "Images" and a "Videos" heading in library mode. The tiles are made on the message thread from
// what the builder finds, at once when few thumbnails are missing, otherwise after a worker built
// them; stored thumbnails are read off the message thread after the tiles are laid out.

#include "video/panels/MediaThumbnails.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MediaItem : public juce::Component
{
public:
    MediaItem (const MediaTileData& data, bool showUsage, const juce::StringArray& usedFiles);
    void paint (juce::Graphics& g) override;

    juce::String fileName, fullPath, sizeText;
    juce::Image thumbnail;
    bool hasThumbnail, thumbnailToRead, selected = false;
    MediaType type;
    bool inUse, showUsage, listMode = false;
};

// The tiles of one folder, laid out under an "Images" and a "Videos" heading (library mode only).
class MediaGridContent : public juce::Component, public juce::ChangeBroadcaster
{
public:
    MediaGridContent();
    ~MediaGridContent() override;

    // Rebuilds every tile from the show media folder: at once when few thumbnails are missing,
    // otherwise on a worker, showing "Creating thumbnails..." until the tiles arrive.
    void initContents();
    bool isBuilding() const { return worker != nullptr; }
    // Whether stored thumbnails are still being read for the tiles shown.
    bool isReadingThumbnails() const { return reader != nullptr; }
    // Runs the message loop until a build on the worker is done (tests and benchmarks).
    void waitUntilBuilt (int timeoutMs);

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    // Called when the tiles arrive.
    std::function<void()> onBuilt;

    std::vector<std::unique_ptr<MediaItem>> tiles;
    int tileSize = 120;
    juce::Label imagesHeading, videosHeading, message;
    bool selectionMode = false, showImages = true, showVideos = true, doubleClicked = false, listMode = false;
    // What the presets use, for the usage bars: the tiles shown follow.
    void setUsedFiles (const juce::StringArray& used);
    juce::StringArray usedFiles;

private:
    class Worker;
    class Reader;
    void attach (std::vector<MediaTileData> data);
    void thumbnailRead (int generation, size_t tile, const juce::Image& image, bool last);
    std::unique_ptr<Worker> worker;
    std::unique_ptr<Reader> reader;
    int generation = 0;
};

class MediaGrid : public juce::Component, public juce::ChangeListener, public juce::ChangeBroadcaster
{
public:
    MediaGrid();
    ~MediaGrid() override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    MediaGridContent content;
    juce::Viewport viewport;
};
