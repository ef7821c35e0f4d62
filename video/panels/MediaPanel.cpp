#include "video/panels/MediaPanel.h"

#include "editor/EditorDialogs.h"
#include "framework/SafeFiles.h"
#include "plugin/LumorLookAndFeel.h"
#include "plugin/core/UserSettings.h"
#include "video/FxMedia.h"
#include "video/VpxDecoder.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace
{
constexpr int thumbnailSide = 256;
constexpr double videoThumbnailMs = 3000.0;
// Below this many missing thumbnails the tiles are built at once.
constexpr int missingThumbnailsForWorker = 11;

std::vector<MediaPanel*> activeMediaPanels;
int lastIconSize = 1;
bool tipShownAlready = false;
std::function<juce::StringArray()> usageScan;
juce::PropertySet* settingsOverride = nullptr;

juce::PropertySet& mediaSettings()
{
    return settingsOverride != nullptr ? *settingsOverride : user_settings::open();
}

bool isRegular (const juce::File& f, juce::int64* size = nullptr, juce::int64* modified = nullptr)
{
    struct stat info {};
    if (::stat (f.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;
    if (size != nullptr)
        *size = (juce::int64) info.st_size;
    if (modified != nullptr)
        *modified = (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

juce::File thumbnailFileOf (const juce::File& media, MediaType type)
{
    return juce::File (media.getFullPathName() + (type == MediaType::image ? ".thumb" : ".vthumb"));
}

//==============================================================================
// Decoded thumbnails by file, kept while the file's size and time stay.
struct ThumbnailCache
{
    struct Entry
    {
        juce::int64 size = 0, modified = 0;
        juce::Image image;
    };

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
        if (! isRegular (f, &size, &modified))
            return;
        const std::lock_guard<std::mutex> held (lock);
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
    if (! isRegular (thumb, &size, &modified))
        return {};
    if (auto cached = thumbnailCache().find (thumb, size, modified))
        return *cached;
    auto image = readPicture (thumb);
    if (image.isValid())
        thumbnailCache().store (thumb, image);
    return image;
}

void writeThumbnail (const juce::Image& image, const juce::File& thumb)
{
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
    opened = isRegular (media) && decoder.loadFile (media.getFullPathName());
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
        frame = next;
        if (timeMs >= videoThumbnailMs)
            break;
    }
    decoder.kill();
    return frame;
}

juce::Image buildThumbnail (const juce::File& media, MediaType type, bool& accepted)
{
    juce::Image thumbnail;
    if (type == MediaType::image)
    {
        const auto picture = isRegular (media) ? readPicture (media) : juce::Image();
        accepted = picture.isValid();
        if (accepted)
            thumbnail = picture.rescaled (thumbnailSide, thumbnailSide, juce::Graphics::mediumResamplingQuality);
    }
    else
        thumbnail = videoFrameForThumbnail (media, accepted);
    if (accepted)
        writeThumbnail (thumbnail, thumbnailFileOf (media, type));
    return thumbnail;
}

// One thumbnail job per folder at a time: a second waits until the first is done (and then finds
// the thumbnails made).
class FolderClaim
{
public:
    FolderClaim (const juce::File& f, const std::function<bool()>& shouldStop) : folder (f.getFullPathName())
    {
        while (! shouldStop())
        {
            {
                const std::lock_guard<std::mutex> held (lock());
                if (claimed().insert (folder).second)
                {
                    holding = true;
                    return;
                }
            }
            juce::Thread::sleep (20);
        }
    }
    ~FolderClaim()
    {
        if (holding)
        {
            const std::lock_guard<std::mutex> held (lock());
            claimed().erase (folder);
        }
    }
    bool held() const { return holding; }

private:
    static std::mutex& lock()
    {
        static std::mutex m;
        return m;
    }
    static std::set<juce::String>& claimed()
    {
        static std::set<juce::String> s;
        return s;
    }
    const juce::String folder;
    bool holding = false;
};

juce::String sizeDescription (juce::int64 bytes) { return juce::File::descriptionOfSizeInBytes (bytes); }

juce::String uniqueTemporaryName (const juce::File& target)
{
    return "." + target.getFileName() + ".import-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
}

// Copies source over target by way of a temporary file beside it, so that a failed copy leaves
// target as it was.
bool copyIntoPlace (const juce::File& source, const juce::File& target)
{
    const auto temporary = target.getSiblingFile (uniqueTemporaryName (target));
    if (! source.copyFileTo (temporary))
    {
        temporary.deleteFile();
        return false;
    }
    if (! temporary.moveFileTo (target))
    {
        temporary.deleteFile();
        return false;
    }
    return true;
}

bool isMediaFile (const juce::File& f)
{
    if (! isRegular (f))
        return false;
    if (readPicture (f).isValid())
        return true;
    VpxDecoder decoder;
    const bool opens = decoder.loadFile (f.getFullPathName());
    decoder.kill();
    return opens;
}

const char* const tipText =
    "The media window is where you manage the images and videos available to your presets. Each show has its own "
    "private collection of media files.\n\nVideos must be in WebM format, encoded as VP8 or VP9. However, VP8 "
    "encoding is preferred as it is more CPU efficient.\n\nYou can add new media files by clicking 'Add new...' or "
    "delete files using 'Delete...'. Files marked with red bars are in use by at least one preset and cannot be "
    "deleted.";
} // namespace

//==============================================================================
bool isThumbnailName (const juce::String& fileName)
{
    return fileName.endsWith (".thumb") || fileName.endsWith (".vthumb");
}

bool looksLikeImageName (const juce::String& fileName)
{
    for (auto* s : { ".jpg", ".jpeg", "png", "bmp" })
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
        if (isThumbnailName (name) || ! isRegular (f, &size))
            continue;
        auto tile = [&] (MediaType type, juce::Image thumbnail) {
            found.push_back ({ name, CleanPath (f.getFullPathName()), sizeDescription (size), type, std::move (thumbnail), true });
        };
        auto stored = [&] (MediaType type) {
            juce::int64 thumbSize = 0, modified = 0;
            const auto thumb = thumbnailFileOf (f, type);
            if (! isRegular (thumb, &thumbSize, &modified))
                return false;
            if (readStored)
                tile (type, mediaThumbnail (f, type));
            else if (auto cached = thumbnailCache().find (thumb, thumbSize, modified))
                tile (type, *cached);
            else
            {
                tile (type, {});
                found.back().thumbnailToRead = true;
            }
            return true;
        };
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
    if (progress != nullptr)
        progress->store (1.0f);
    return found;
}

//==============================================================================
MediaItem::MediaItem (const MediaTileData& d, bool usage, const juce::StringArray& usedFiles)
    : fileName (d.fileName),
      fullPath (d.fullPath),
      sizeText (d.sizeText),
      thumbnail (d.thumbnail),
      hasThumbnail (d.hasThumbnail),
      thumbnailToRead (d.thumbnailToRead),
      type (d.type),
      inUse (std::any_of (usedFiles.begin(), usedFiles.end(), [this] (const juce::String& u) { return u.contains (fileName); })),
      showUsage (usage)
{
    setInterceptsMouseClicks (false, false);
}

void MediaItem::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    juce::Rectangle<int> picture, info;
    if (listMode)
    {
        const int s = std::min (w, h);
        picture = { 0, 0, s, h };
        info = { s, 0, w - s, h };
    }
    else if (h >= 101)
        picture = { 0, 0, w, h - 25 }, info = { 0, h - 25, w, 25 };
    else if (showUsage)
        picture = { 0, 0, w, h - 15 }, info = { 0, h - 15, w, 15 };
    else
        picture = { 0, 0, w, h };

    if (! hasThumbnail)
    {
        g.setColour (juce::Colours::lightyellow);
        g.fillRect (picture);
    }
    else if (thumbnail.isValid())
        g.drawImage (thumbnail, picture.toFloat(), juce::RectanglePlacement::stretchToFit);

    if (showUsage)
    {
        g.setColour (inUse ? juce::Colours::orangered.darker (0.4f) : darkerColour);
        g.fillRect (info);
        if (inUse)
        {
            g.setColour (juce::Colours::black);
            g.drawRect (info, 2);
        }
    }
    g.setColour (juce::Colours::white);
    if (listMode)
        g.drawFittedText (fileName + "\n" + sizeText, info.getX() + 5, info.getY(), info.getWidth() - 10, info.getHeight(),
                          juce::Justification::centredLeft, 2, 0.8f);
    else if (h >= 101)
        g.drawText (fileName, info.getX() + 5, info.getY(), info.getWidth() - 10, 25, juce::Justification::centred, true);

    if (selected)
    {
        g.setColour (juce::Colours::black);
        g.drawRect (getLocalBounds(), 4);
        g.setColour (juce::Colours::yellow);
        g.drawRect (getLocalBounds(), 2);
    }
}

//==============================================================================
class MediaGridContent::Worker : public juce::Thread
{
public:
    Worker (MediaGridContent& c, juce::File f) : juce::Thread ("Media thumbnails"), content (&c), folder (std::move (f)),
        images (c.showImages), videos (c.showVideos) {}
    ~Worker() override { stopThread (10000); }

    void run() override
    {
        const std::function<bool()> stop = [this] { return threadShouldExit(); };
        const FolderClaim claim (folder, stop);
        if (! claim.held())
            return;
        auto tiles = std::make_shared<std::vector<MediaTileData>> (populateGrid (folder, images, videos, stop, &progress));
        if (threadShouldExit())
            return;
        juce::MessageManager::callAsync ([target = content, self = this, tiles] {
            if (auto* c = target.getComponent(); c != nullptr && c->worker.get() == self)
                c->attach (std::move (*tiles));
        });
    }

    juce::Component::SafePointer<MediaGridContent> content;
    const juce::File folder;
    const bool images, videos;
    std::atomic<float> progress { 0.0f };
};

// Reads the stored thumbnails of the tiles shown, handing each to the message thread.
class MediaGridContent::Reader : public juce::Thread
{
public:
    struct Job
    {
        size_t tile;
        juce::File media;
        MediaType type;
    };

    Reader (MediaGridContent& c, std::vector<Job> j) : juce::Thread ("Media thumbnail reader"), content (&c), jobs (std::move (j)),
        generation (c.generation) {}
    ~Reader() override { stopThread (10000); }

    void run() override
    {
        for (size_t i = 0; i < jobs.size() && ! threadShouldExit(); ++i)
        {
            const auto image = mediaThumbnail (jobs[i].media, jobs[i].type);
            juce::MessageManager::callAsync ([target = content, g = generation, tile = jobs[i].tile, image, last = i + 1 == jobs.size()] {
                if (auto* c = target.getComponent())
                    c->thumbnailRead (g, tile, image, last);
            });
        }
    }

    juce::Component::SafePointer<MediaGridContent> content;
    const std::vector<Job> jobs;
    const int generation;
};

MediaGridContent::MediaGridContent()
{
    for (auto* l : { &imagesHeading, &videosHeading, &message })
    {
        l->setFont (juce::Font (18.0f));
        l->setJustificationType (juce::Justification::centred);
        l->setColour (juce::Label::backgroundColourId, lighterColour);
        l->setInterceptsMouseClicks (false, false);
        addChildComponent (*l);
    }
    imagesHeading.setText ("Images", juce::dontSendNotification);
    videosHeading.setText ("Videos", juce::dontSendNotification);
    message.setColour (juce::Label::textColourId, juce::Colours::lightyellow);
}

MediaGridContent::~MediaGridContent()
{
    reader.reset();
    worker.reset();
}

void MediaGridContent::initContents()
{
    reader.reset();
    worker.reset();
    ++generation;
    for (auto& t : tiles)
        removeChildComponent (t.get());
    tiles.clear();

    const auto folderPath = showMediaFolder();
    if (folderPath.isEmpty())
    {
        message.setText ("This show's name cannot name a media folder.", juce::dontSendNotification);
        message.setVisible (true);
        resized();
        return;
    }
    const juce::File folder (folderPath);
    int thumbnails = 0, candidates = 0;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        ++(isThumbnailName (f.getFileName()) ? thumbnails : candidates);
    if (candidates - thumbnails >= missingThumbnailsForWorker)
    {
        worker = std::make_unique<Worker> (*this, folder);
        message.setText ("Creating thumbnails...", juce::dontSendNotification);
        message.setVisible (true);
        resized();
        worker->startThread();
        return;
    }
    attach (populateGrid (folder, showImages, showVideos, {}, nullptr, false));
}

void MediaGridContent::attach (std::vector<MediaTileData> data)
{
    worker.reset();
    tiles.clear();
    for (const auto& d : data)
        tiles.push_back (std::make_unique<MediaItem> (d, ! selectionMode, usedFiles));
    std::sort (tiles.begin(), tiles.end(), [] (const auto& a, const auto& b) { return a->fileName.compare (b->fileName) < 0; });
    std::vector<Reader::Job> toRead;
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        addAndMakeVisible (*tiles[i]);
        if (tiles[i]->thumbnailToRead)
            toRead.push_back ({ i, juce::File (tiles[i]->fullPath), tiles[i]->type });
    }
    resized();
    if (! toRead.empty())
    {
        reader = std::make_unique<Reader> (*this, std::move (toRead));
        reader->startThread();
    }
    if (onBuilt)
        onBuilt();
}

void MediaGridContent::thumbnailRead (int forGeneration, size_t tile, const juce::Image& image, bool last)
{
    if (forGeneration != generation)
        return;
    if (tile < tiles.size())
    {
        tiles[tile]->thumbnail = image;
        tiles[tile]->thumbnailToRead = false;
        tiles[tile]->repaint();
    }
    if (last)
        reader.reset();
}

void MediaGridContent::resized()
{
    const int W = getWidth();
    const int tw = listMode ? 4 * tileSize : tileSize, th = tileSize;
    int y = 15;
    imagesHeading.setVisible (! selectionMode);
    videosHeading.setVisible (! selectionMode);
    if (! selectionMode)
    {
        imagesHeading.setBounds (0, 15, W, 30);
        y = 60;
    }
    auto place = [&] (MediaType type) {
        int x = 15;
        for (auto& t : tiles)
        {
            if (t->type != type)
                continue;
            t->listMode = listMode;
            t->setBounds (x, y, tw, th);
            x += tw + 15;
            if (x + tw + 15 > W)
            {
                x = 15;
                y += th + 15;
            }
        }
        if (x != 15)
            y += th + 15;
    };
    if (showImages)
        place (MediaType::image);
    if (! selectionMode)
    {
        videosHeading.setBounds (0, y, W, 30);
        y += 45;
    }
    if (showVideos)
        place (MediaType::video);

    if (worker == nullptr)
    {
        message.setVisible (tiles.empty());
        if (! selectionMode)
            message.setText ("Click 'Add new...' to add some media files to this show.", juce::dontSendNotification);
        else if (showImages)
            message.setText ("No images available! Click 'Manage media...' to add some images to this show.", juce::dontSendNotification);
        else
            message.setText ("No videos available! Click 'Manage media...' to add some video to this show.", juce::dontSendNotification);
        if (showMediaFolder().isEmpty())
            message.setText ("This show's name cannot name a media folder.", juce::dontSendNotification);
    }
    if (message.isVisible())
    {
        message.setBounds (0, y, W, 60);
        y += 75;
    }
    setSize (W, y);
}

void MediaGridContent::paint (juce::Graphics& g) { g.fillAll (darkerColour); }

void MediaGridContent::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    for (auto& t : tiles)
    {
        const bool hit = t->getBounds().contains (p);
        t->selected = selectionMode ? hit : (! t->selected && hit);
        t->repaint();
    }
    repaint();
    sendChangeMessage();
}

void MediaGridContent::mouseDoubleClick (const juce::MouseEvent&)
{
    doubleClicked = true;
    if (selectionMode)
        sendChangeMessage();
}

//==============================================================================
MediaGrid::MediaGrid()
{
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (16);
    addAndMakeVisible (viewport);
    content.addChangeListener (this);
}

MediaGrid::~MediaGrid() { content.removeChangeListener (this); }

void MediaGrid::resized()
{
    viewport.setBounds (getLocalBounds());
    content.setBounds (getLocalBounds());
}

void MediaGrid::changeListenerCallback (juce::ChangeBroadcaster*) { sendChangeMessage(); }

//==============================================================================
MediaPanel::MediaPanel()
{
    activeMediaPanels.push_back (this);
    hintLbl.setName ("hintLbl");
    hintLbl.setText ("Click 'Manage media...' button to add more media files.", juce::dontSendNotification);
    hintLbl.setFont (arialFont (14.0f).withExtraKerningFactor (0.079f));
    hintLbl.setJustificationType (juce::Justification::topLeft);
    hintLbl.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (hintLbl);
    addAndMakeVisible (grid);
    grid.addChangeListener (this);
    grid.content.tileSize = lastIconSize == 0 ? 80 : lastIconSize == 2 ? 160 : lastIconSize == 3 ? 70 : 120;
    grid.content.listMode = lastIconSize == 3;
    const std::pair<juce::TextButton*, const char*> buttons[] = { { &importBtn, "importBtn" }, { &deleteBtn, "deleteBtn" },
                                                                  { &useBtn, "useBtn" },       { &cancelBtn, "cancelBtn" },
                                                                  { &smallBtn, "smallBtn" },   { &medBtn, "medBtn" },
                                                                  { &largeBtn, "largeBtn" },   { &listBtn, "listBtn" } };
    for (auto [b, name] : buttons)
    {
        b->setName (name);
        b->addListener (this);
        addAndMakeVisible (*b);
    }
    chooseFiles = [this] (const juce::File& start, std::function<void (juce::Array<juce::File>)> answer) {
        chooser = std::make_unique<juce::FileChooser> ("Choose one or more media files", start, "", false);
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::canSelectMultipleItems,
                              [answer = std::move (answer)] (const juce::FileChooser& fc) { answer (fc.getResults()); });
    };
    setSize (800, 500);

    if (! tipShownAlready && user_settings::intValue (mediaSettings(), "mediaWinTip", 0) == 0)
    {
        tipShownAlready = true;
        EditorDialogs::current().askChoice ("Pellaro Tip", tipText, "OK", "Don't show tip again", this, [] (bool ok) {
            if (! ok)
                mediaSettings().setValue ("mediaWinTip", 1);
        });
    }
}

MediaPanel::~MediaPanel()
{
    grid.removeChangeListener (this);
    activeMediaPanels.erase (std::remove (activeMediaPanels.begin(), activeMediaPanels.end(), this), activeMediaPanels.end());
    // The library window closing: what it imported or deleted shows in the open pickers.
    if (library)
        juce::MessageManager::callAsync ([] { rebuildOpenPickers(); });
}

void MediaPanel::setMode (bool selectionMode, bool showImages, bool showVideos)
{
    auto& c = grid.content;
    library = ! selectionMode;
    if (! selectionMode)
        c.usedFiles = usageScan ? usageScan() : juce::StringArray();
    c.selectionMode = selectionMode;
    c.showImages = showImages;
    c.showVideos = showVideos;
    c.onBuilt = [this] {
        if (selecting)
            selectByName (pendingSelection);
    };
    c.initContents();
    for (auto* b : { &useBtn, &cancelBtn })
        b->setVisible (selectionMode);
    hintLbl.setVisible (selectionMode);
    importBtn.setVisible (! selectionMode);
    deleteBtn.setVisible (! selectionMode);
}

void MediaPanel::startSelection (const juce::String& fileName)
{
    cancelled = false;
    previewOnly = false;
    selectedFile = {};
    grid.content.doubleClicked = false;
    pendingSelection = fileName;
    selecting = true;
    selectByName (fileName);
}

void MediaPanel::selectByName (const juce::String& name)
{
    juce::Point<int> first;
    bool found = false;
    for (auto& t : grid.content.tiles)
    {
        t->selected = t->fileName == name;
        if (t->selected && ! found)
            first = t->getPosition(), found = true;
        t->repaint();
    }
    grid.viewport.setViewPosition (first);
}

MediaItem* MediaPanel::firstSelected() const
{
    for (auto& t : grid.content.tiles)
        if (t->selected)
            return t.get();
    return nullptr;
}

void MediaPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    grid.setBounds (10, 10, W - 150, H - 20);
    smallBtn.setBounds (W - 130, 20, 25, 28);
    medBtn.setBounds (W - 98, 20, 25, 28);
    largeBtn.setBounds (W - 66, 20, 25, 28);
    listBtn.setBounds (W - 34, 20, 25, 28);
    importBtn.setBounds (W - 130, 80, 120, 28);
    deleteBtn.setBounds (W - 130, 120, 120, 28);
    hintLbl.setBounds (W - 130, 80, 120, H - 120);
    useBtn.setBounds (W - 130, H - 85, 120, 28);
    cancelBtn.setBounds (W - 130, H - 45, 120, 28);
}

void MediaPanel::paint (juce::Graphics& g) { g.fillAll (mainColour); }

void MediaPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    previewOnly = ! grid.content.doubleClicked;
    auto* t = firstSelected();
    selectedFile = t != nullptr ? t->fileName : juce::String();
    selecting = false;
    sendChangeMessage();
}

void MediaPanel::applySize (int choice)
{
    auto& c = grid.content;
    c.tileSize = choice == 0 ? 80 : choice == 1 ? 120 : choice == 2 ? 160 : 70;
    c.listMode = choice == 3;
    c.resized();
    lastIconSize = choice;
}

void MediaPanel::buttonClicked (juce::Button* b)
{
    if (b == &useBtn)
    {
        previewOnly = false;
        auto* t = firstSelected();
        selectedFile = t != nullptr ? t->fileName : juce::String();
        selecting = false;
        sendChangeMessage();
    }
    else if (b == &cancelBtn)
    {
        cancelled = true;
        selecting = false;
        sendChangeMessage();
    }
    else if (b == &smallBtn)
        applySize (0);
    else if (b == &medBtn)
        applySize (1);
    else if (b == &largeBtn)
        applySize (2);
    else if (b == &listBtn)
        applySize (3);
    else if (b == &importBtn)
    {
        const auto stored = mediaSettings().getValue ("mediaImportDir");
        const auto start = stored.isNotEmpty() ? juce::File (stored) : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
        chooseFiles (start, [safe = juce::Component::SafePointer<MediaPanel> (this)] (juce::Array<juce::File> files) {
            if (auto* p = safe.getComponent())
                p->importFiles (std::move (files));
        });
    }
    else if (b == &deleteBtn)
        deleteSelected();
}

void MediaPanel::importFiles (juce::Array<juce::File> files)
{
    if (! files.isEmpty())
        mediaSettings().setValue ("mediaImportDir", files.getFirst().getFullPathName().upToLastOccurrenceOf ("/", false, false));
    importNext (std::make_shared<juce::Array<juce::File>> (std::move (files)), 0);
}

void MediaPanel::importNext (std::shared_ptr<juce::Array<juce::File>> files, int index)
{
    auto& dialogs = EditorDialogs::current();
    if (index >= files->size())
    {
        grid.content.initContents();
        return;
    }
    const auto source = files->getReference (index);
    const auto name = source.getFileName();
    auto next = [safe = juce::Component::SafePointer<MediaPanel> (this), files, index] {
        if (auto* p = safe.getComponent())
            p->importNext (files, index + 1);
    };
    const auto folderPath = showMediaFolder();
    if (folderPath.isEmpty())
    {
        dialogs.showMessage ("Could not copy '" + name + "'", "This show's name cannot name a media folder.", this);
        grid.content.initContents();
        return;
    }
    if (! isMediaFile (source))
    {
        dialogs.showMessage ("Could not load '" + name + "'",
                             "You can import image files (png, jpg, or bmp formats) and WebM video files (encoded with VP8/VP9 codec)", this);
        next();
        return;
    }
    const juce::File folder (folderPath);
    folder.createDirectory();
    const juce::File target (CleanPath (folderPath + "/" + name));
    auto copyReporting = [this, name] (const juce::File& from, const juce::File& to) {
        const bool copied = copyIntoPlace (from, to);
        if (! copied)
            EditorDialogs::current().showMessage ("Could not copy '" + name + "'",
                                                  "The file could not be copied into this show's media folder.", this);
        return copied;
    };
    if (! target.exists())
    {
        copyReporting (source, target);
        next();
        return;
    }
    const juce::StringArray choices { "Cancel", "Overwrite", "Keep both" };
    dialogs.askButtons (
        "'" + name + "' is already in the library.",
        "Select 'Cancel' to keep the existing file, or 'Overwrite' to replace it with the new file.\n\nAlternatively, "
        "select 'Keep both' to add the new file to the library under a different name.",
        choices, this,
        [safe = juce::Component::SafePointer<MediaPanel> (this), source, target, name, next, copyReporting] (int choice) {
            auto* p = safe.getComponent();
            if (p == nullptr)
                return;
            if (choice == 1)
            {
                EditorDialogs::current().askYesNo (
                    "", "Overwriting the existing media file will change any existing presets which use it. Do you really want to continue?", p,
                    [safe, source, target, next, copyReporting] (bool yes) {
                        if (safe.getComponent() == nullptr)
                            return;
                        if (yes && copyReporting (source, target))
                        {
                            thumbnailFileOf (target, MediaType::image).deleteFile();
                            thumbnailFileOf (target, MediaType::video).deleteFile();
                        }
                        next();
                    });
                return;
            }
            if (choice == 2)
            {
                juce::File free;
                for (int n = 1; n <= 10000 && free == juce::File(); ++n)
                {
                    const auto candidate = target.getSiblingFile (source.getFileNameWithoutExtension() + "-" + juce::String (n) + source.getFileExtension());
                    if (! candidate.exists())
                        free = candidate;
                }
                if (free == juce::File())
                    EditorDialogs::current().showMessage ("No free name for '" + name + "'",
                                                          "Every numbered name for this file is taken in this show's media folder.", p);
                else
                    copyReporting (source, free);
            }
            next();
        });
}

void MediaPanel::deleteSelected()
{
    auto& dialogs = EditorDialogs::current();
    auto* tile = firstSelected();
    if (tile == nullptr)
    {
        dialogs.showMessage ("Nothing selected!", "Please select a media file to delete.", this);
        return;
    }
    const auto name = tile->fileName;
    const juce::File file (tile->fullPath);
    // A preset uses the file when its path leads to it as the shapes look media up.
    for (const auto& used : grid.content.usedFiles)
        if (const auto found = findMediaFile (CleanPath (used)); found && found->file == file)
        {
            dialogs.showMessage ("Media file in use", "'" + name + "' is used in at least one preset, it cannot be safely deleted.", this);
            return;
        }
    dialogs.askYesNo ("Really delete selected media file?", "Do you really want to delete '" + name + "'?", this,
                      [safe = juce::Component::SafePointer<MediaPanel> (this), file, name] (bool yes) {
                          auto* p = safe.getComponent();
                          if (! yes || p == nullptr)
                              return;
                          const bool deleted = file.deleteFile() && thumbnailFileOf (file, MediaType::image).deleteFile()
                                               && thumbnailFileOf (file, MediaType::video).deleteFile();
                          if (! deleted)
                              EditorDialogs::current().showMessage ("Delete failed", "'" + name + "' is in use and cannot be deleted.", p);
                          p->grid.content.initContents();
                      });
}

void MediaPanel::setUsageScan (std::function<juce::StringArray()> scan) { usageScan = std::move (scan); }

void MediaPanel::setSettings (juce::PropertySet* settings) { settingsOverride = settings; }

void MediaPanel::resetProcessState()
{
    lastIconSize = 1;
    tipShownAlready = false;
}

void MediaPanel::rebuildOpenPickers()
{
    for (auto* p : std::vector<MediaPanel*> (activeMediaPanels))
        if (p->grid.content.selectionMode)
            p->grid.content.initContents();
}

void openMediaLibrary (juce::Component* centreAround)
{
    askMediaLibraryReady ([safe = juce::Component::SafePointer<juce::Component> (centreAround)] (bool ready) {
        if (! ready)
            return;
        auto panel = std::make_unique<MediaPanel>();
        panel->setMode (false, true, true);
        EditorDialogs::current().showWindow ("Media Files", std::move (panel), safe.getComponent());
    });
}
