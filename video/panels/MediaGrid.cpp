/*
 * Shows media files as selectable tiles and keeps slow thumbnail work on two threads that report
 * back through the message loop. initContents() clears the grid and gets its tile data either
 * directly or from a Worker; both ways end in attach(), which sorts the tiles, lays them out and
 * starts a Reader for the stored thumbnails. A posted result may arrive after the grid was rebuilt
 * or destroyed, so it goes through a weak pointer and a check of the worker or the generation. The
 * content does the hit test for its tiles, and MediaGrid passes its change messages on.
 */
#include "video/panels/MediaGrid.h"

#include "gui/LumorLookAndFeel.h"
#include "video/FxMedia.h"

#include <algorithm>

namespace
{
// Below this many missing thumbnails the tiles are built at once.
constexpr int missingThumbnailsForWorker = 11;

// The usage bar's test: some used path holds the name.
bool namedByAny (const juce::StringArray& used, const juce::String& fileName)
{
    return std::any_of (used.begin(), used.end(), [&fileName] (const juce::String& u) { return u.contains (fileName); });
}
} // namespace

//==============================================================================
MediaItem::MediaItem (const MediaTileData& d, bool usage, const juce::StringArray& usedFiles)
    : fileName (d.fileName),
      fullPath (d.fullPath),
      sizeText (d.sizeText),
      thumbnail (d.thumbnail),
      hasThumbnail (d.hasThumbnail),
      thumbnailToRead (d.thumbnailToRead),
      type (d.type),
      inUse (namedByAny (usedFiles, d.fileName)),
      showUsage (usage)
{
    // Clicks fall through to MediaGridContent::mouseDown, which finds the tile by its bounds and
    // can so update the whole selection in one place.
    setInterceptsMouseClicks (false, false);
}

void MediaItem::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    juce::Rectangle<int> picture, info;
    if (listMode)
    {
        // The picture takes a square at the left and the text the rest: a 280 x 70 row gives a 70
        // x 70 picture and 210 pixels of text.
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

    // Yellow stands for no thumbnail at all. A tile whose image is still to come has hasThumbnail
    // set but no valid image, and leaves the grid's background showing.
    if (! hasThumbnail)
    {
        g.setColour (juce::Colours::lightyellow);
        g.fillRect (picture);
    }
    else if (thumbnail.isValid())
        g.drawImage (thumbnail, picture.toFloat(), juce::RectanglePlacement::stretchToFit);

    // In picker mode nothing is filled here, so at 101 pixels or more the name stands on the plain
    // background, and smaller tiles are all picture.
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

    // The thinner yellow frame covers the outer half of the black one, leaving 2 yellow pixels
    // outside and 2 black ones inside, visible on light and dark pictures.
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
    // The folder and the two filters are copied here, on the creating thread, so that run() need
    // not read the grid's fields while they may change.
    Worker (MediaGridContent& c, juce::File f) : juce::Thread ("Media thumbnails"), content (&c), folder (std::move (f)),
        images (c.showImages), videos (c.showVideos) {}
    ~Worker() override { stopThread (10000); }

    void run() override
    {
        // The destructor's stopThread() raises this flag and waits up to ten seconds, so the long
        // calls below get the test to end early.
        const std::function<bool()> stop = [this] { return threadShouldExit(); };
        const ThumbnailJobClaim claim (folder, stop);
        if (! claim.held())
            return;
        auto tiles = std::make_shared<std::vector<MediaTileData>> (populateGrid (folder, images, videos, stop, &progress));
        if (threadShouldExit())
            return;
        // Components may be touched on the message thread only, so the tiles travel there in a
        // shared vector. self is only compared, never dereferenced: by then initContents() may
        // have destroyed this worker.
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

    // Remembers the generation the jobs were made for, as their tile indices mean nothing after a
    // rebuild.
    Reader (MediaGridContent& c, std::vector<Job> j) : juce::Thread ("Media thumbnail reader"), content (&c), jobs (std::move (j)),
        generation (c.generation) {}
    ~Reader() override { stopThread (10000); }

    void run() override
    {
        for (size_t i = 0; i < jobs.size() && ! threadShouldExit(); ++i)
        {
            const auto image = mediaThumbnail (jobs[i].media, jobs[i].type);
            // Each image is sent as soon as it is read. The final job carries last, with three
            // jobs the one at i = 2, which lets the grid drop this reader.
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
        // Added hidden; resized() decides from the mode and the tiles which of the labels show.
        addChildComponent (*l);
    }
    imagesHeading.setText ("Images", juce::dontSendNotification);
    videosHeading.setText ("Videos", juce::dontSendNotification);
    message.setColour (juce::Label::textColourId, juce::Colours::lightyellow);
}

MediaGridContent::~MediaGridContent()
{
    // Both threads are stopped while the rest of the grid still exists.
    reader.reset();
    worker.reset();
}

void MediaGridContent::initContents()
{
    reader.reset();
    worker.reset();
    // Stopping the reader does not recall messages it has already posted; the new number makes
    // thumbnailRead() ignore them.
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
    // With 20 media files and 8 thumbnails 12 are missing and the worker is used; with 18 and 8
    // only 10 are, and the tiles are built here. All files in the folder count, whichever types
    // are shown.
    if (candidates - thumbnails >= missingThumbnailsForWorker)
    {
        // The worker has to exist before resized() runs, which otherwise replaces this message
        // with the one for an empty grid.
        worker = std::make_unique<Worker> (*this, folder);
        message.setText ("Creating thumbnails...", juce::dontSendNotification);
        message.setVisible (true);
        resized();
        worker->startThread();
        return;
    }
    attach (populateGrid (folder, showImages, showVideos, {}, nullptr, false));
}

// Turns tile data into components; message thread only. Dropping the worker first also ends
// isBuilding(), so that resized() treats the tiles as final.
void MediaGridContent::attach (std::vector<MediaTileData> data)
{
    worker.reset();
    tiles.clear();
    for (const auto& d : data)
        tiles.push_back (std::make_unique<MediaItem> (d, ! selectionMode, usedFiles));
    // Sorted before the jobs are made, since a job names its tile by index. The comparison is
    // case-sensitive: "B.png" comes before "a.png".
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
    // Called after the layout, so that a listener can scroll to a tile by its position.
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
    // The thread has posted its last message, so waiting for it in the reader's destructor is
    // short.
    if (last)
        reader.reset();
}

// Places headings, tiles and message from top to bottom and sets the height to fit. y is the top
// of the next free row throughout.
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
            // Wraps when another tile and its margin would not fit. At width 650 with 120 pixel
            // tiles, x runs 15, 150, 285, 420; the next, 555, would need 690.
            if (x + tw + 15 > W)
            {
                x = 15;
                y += th + 15;
            }
        }
        // Closes a partly filled row. A full row has already moved y on and put x back to 15.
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

    // While a worker runs, its progress message stays as initContents() set it.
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
    // A changed height calls resized() again from in here. The height depends on the width and not
    // on the old height, so the second pass finds the same y and the nesting ends.
    setSize (W, y);
}

void MediaGridContent::setUsedFiles (const juce::StringArray& used)
{
    // Kept as well as applied, because attach() marks tiles built later from this list.
    usedFiles = used;
    for (auto& t : tiles)
    {
        t->inUse = namedByAny (usedFiles, t->fileName);
        t->repaint();
    }
}

void MediaGridContent::paint (juce::Graphics& g) { g.fillAll (darkerColour); }

void MediaGridContent::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    for (auto& t : tiles)
    {
        const bool hit = t->getBounds().contains (p);
        // At most one tile ends up selected. A picker click selects the tile hit and a click
        // between tiles clears the selection; in the library a second click on the selected tile
        // also clears it.
        t->selected = selectionMode ? hit : (! t->selected && hit);
        t->repaint();
    }
    repaint();
    sendChangeMessage();
}

void MediaGridContent::mouseDoubleClick (const juce::MouseEvent&)
{
    // Set before the message goes out, because the listener reads it to tell a final choice from a
    // preview.
    doubleClicked = true;
    if (selectionMode)
        sendChangeMessage();
}

//==============================================================================
MediaGrid::MediaGrid()
{
    // The viewport does not own the content, which is a member here.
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
    // Only the width matters: the content's resized() then sets its own height, which the viewport
    // scrolls.
    content.setBounds (getLocalBounds());
}

void MediaGrid::changeListenerCallback (juce::ChangeBroadcaster*) { sendChangeMessage(); }

