#pragma once

// Each show's media library: the pictures and WebM videos of the show media folder as a grid of
// tiles with thumbnails. In library mode (the "Media Files" window) users add and delete files;
// in selection mode it is the picker of the image and video shapes' panels, reporting choices by
// change messages.
//
// Thumbnails are 256 x 256 PNG files beside their media file (name + ".thumb" for pictures,
// ".vthumb" for videos, whose thumbnail is their frame at 3 s or their last one). They are built
// off the message thread when many are missing; the message thread makes the tiles.

#include "video/panels/FxWidgets.h"

#include <atomic>
#include <functional>
#include <memory>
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
    juce::StringArray usedFiles; // what the presets use, for the usage bars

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

class MediaPanel : public juce::Component,
                   public juce::ChangeBroadcaster,
                   public juce::ChangeListener,
                   public juce::Button::Listener
{
public:
    MediaPanel();
    ~MediaPanel() override;

    // Library (false) or picker (true) mode and the kinds listed; fills the grid (in library mode
    // after finding what the presets use).
    void setMode (bool selectionMode, bool showImages, bool showVideos);
    // Prepares one choice: no answer yet, the tile of that file name selected and scrolled to.
    void startSelection (const juce::String& fileName);

    void resized() override;
    void paint (juce::Graphics& g) override;
    void buttonClicked (juce::Button* b) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // The answer a change message carries.
    bool cancelled = false;
    bool previewOnly = false;
    juce::String selectedFile;

    juce::Label hintLbl;
    MediaGrid grid;
    juce::TextButton importBtn { "Add new..." }, deleteBtn { "Delete..." }, useBtn { "Use selected" },
        cancelBtn { "Cancel" }, smallBtn { "S" }, medBtn { "M" }, largeBtn { "L" }, listBtn { "?" };

    // Asks for the files to import, starting in the folder; the answer is empty when cancelled.
    // JUCE's own chooser unless replaced.
    std::function<void (const juce::File& startFolder, std::function<void (juce::Array<juce::File>)>)> chooseFiles;

    // The media files the presets of the current show use, found before the library opens (the
    // scene editing's scan). Until one is installed nothing counts as used.
    static void setUsageScan (std::function<juce::StringArray()> scan);
    // Where the panel keeps its settings ("mediaWinTip", "mediaImportDir"): the user settings
    // unless replaced (tests); null restores them.
    static void setSettings (juce::PropertySet* settings);
    // Forgets the tip and the tile size of this process (tests).
    static void resetProcessState();
    // Every picker rebuilds its grid (after the library window closed).
    static void rebuildOpenPickers();

private:
    void applySize (int choice);
    void importFiles (juce::Array<juce::File> files);
    void importNext (std::shared_ptr<juce::Array<juce::File>> files, int index);
    void deleteSelected();
    MediaItem* firstSelected() const;
    void selectByName (const juce::String& name);

    juce::String pendingSelection;
    bool selecting = false;
    bool library = false; // set to library mode: its closing rebuilds the pickers
    std::unique_ptr<juce::FileChooser> chooser;
};

// Opens the "Media Files" window over centreAround once the library may be used; when it closes,
// every open picker rebuilds its grid.
void openMediaLibrary (juce::Component* centreAround);
