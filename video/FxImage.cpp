/*
 * Loads still pictures for image shapes and draws them stretched over the shape's area. startLoad
 * takes a remembered picture or hands a decode to a runner; the result goes into the shared Held
 * under imageCritSect, and finishLoad then updates the property tree and the name if the shape
 * still lives. held->pending marks the newest load, and a result that finds another load there is
 * dropped. ScopedOrigin collects the media not found while shapes are built and reports them
 * together when it ends.
 */
#include "video/FxImage.h"

#include <sys/stat.h>

#include <deque>
#include <mutex>
#include <optional>
#include <thread>

juce::CriticalSection imageCritSect;

// One request to decode, shared by the shape and its job. The target size is fixed when the
// request is made, so the decode and the remembered picture agree on it even if the video size
// changes meanwhile.
struct FxImage::Load
{
    FxMediaFile found;
    juce::Point<int> target;
    std::atomic<bool> cancelled { false };
    bool done = false; // under imageCritSect
    PictureRead read;  // the worker's, read once it handed the load on
};

namespace
{
const juce::Identifier pathId ("path");

std::mutex runnerLock;
std::function<void (std::function<void()>)> decodeRunner;

void runDecode (std::function<void()> job)
{
    std::function<void (std::function<void()>)> runner;
    {
        // Copied under the lock but called outside it, so a runner that decodes on the spot does
        // not keep setPictureDecodeRunner waiting.
        const std::lock_guard<std::mutex> hold (runnerLock);
        runner = decodeRunner;
    }
    if (runner)
    {
        runner (std::move (job));
        return;
    }
    static juce::ThreadPool workers (2);
    workers.addJob (std::move (job));
}

// The origin of the shapes built on this thread now.
thread_local FxImage::ScopedOrigin* buildingFor = nullptr;

// A folder as the user finds it, ending in "/": from the public folder when it lies in it.
juce::String folderForUser (const juce::String& folder, const juce::String& publicFolder)
{
    const juce::File f (CleanPath (folder)), top (CleanPath (publicFolder));
    // With "/data/pub" as public folder, "/data/pub/Media" is shown as "Media/"; a folder outside
    // it, or the public folder itself, is shown by its full path.
    const auto shown = publicFolder.isNotEmpty() && f.isAChildOf (top) ? f.getRelativePathFrom (top) : f.getFullPathName();
    return shown + "/";
}

// "a", "a and b", "a, b and c".
juce::String listed (const juce::StringArray& items)
{
    if (items.size() < 2)
        return items.joinIntoString ({});
    juce::StringArray first (items);
    first.remove (first.size() - 1);
    return first.joinIntoString (", ") + " and " + items[items.size() - 1];
}

// A file's size and modification time, which tell whether a picture decoded from it still holds.
struct Stamp
{
    juce::int64 size = 0, modified = 0;
    bool operator== (const Stamp&) const = default;
};

std::optional<Stamp> stampOf (const juce::File& f)
{
    // Only a regular file gets a stamp; a folder or a missing file gets none. The time is in
    // nanoseconds, so two saves within one second can still differ.
    struct stat info {};
    if (::stat (f.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return std::nullopt;
    return Stamp { (juce::int64) info.st_size, (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec };
}

// The pictures decoded last, at the video size, by file, its stamp and the size: a preset shown
// again shows its picture at once.
class RecentPictures
{
public:
    std::optional<juce::Image> find (const juce::File& f, juce::Point<int> size)
    {
        // Taken before the lock, so a slow disk does not hold up other threads. Without a stamp no
        // entry matches.
        const auto stamp = stampOf (f);
        const std::lock_guard<std::mutex> hold (lock);
        for (const auto& e : entries)
            if (stamp && e.path == f.getFullPathName() && e.stamp == *stamp && e.size == size)
                return e.image;
        return std::nullopt;
    }

    void store (const juce::File& f, const Stamp& stamp, juce::Point<int> size, const juce::Image& image)
    {
        const std::lock_guard<std::mutex> hold (lock);
        // Each file keeps one entry: a new size or stamp replaces the old one.
        std::erase_if (entries, [&f] (const Entry& e) { return e.path == f.getFullPathName(); });
        entries.push_front ({ f.getFullPathName(), stamp, size, image });
        // The ninth file pushes out the one stored longest ago; find does not move an entry
        // forward.
        if (entries.size() > mostKept)
            entries.pop_back();
    }

private:
    struct Entry
    {
        juce::String path;
        Stamp stamp;
        juce::Point<int> size;
        juce::Image image;
    };
    static constexpr size_t mostKept = 8; // 15 MB at 800 x 600
    std::mutex lock;
    std::deque<Entry> entries;
};

RecentPictures& recentPictures()
{
    static RecentPictures pictures;
    return pictures;
}

// The picture at the video size: decoded reduced to no less than it, then stretched to it.
PictureRead decodeForVideo (const juce::File& file, juce::Point<int> target, const std::atomic<bool>& cancelled)
{
    // Read before the decode: if the file changes meanwhile, the picture is remembered under the
    // old stamp and the next find misses it.
    const auto stamp = stampOf (file);
    auto read = readPictureFor (file, PictureFit { target, &cancelled });
    // For a target of 800 x 600, a 1600 x 500 picture becomes 800 x 600, while a 640 x 480 one
    // stays as it is. The changed proportions do not matter, as drawStretched scales width and
    // height separately.
    if (read.image.isValid() && (read.image.getWidth() > target.x || read.image.getHeight() > target.y))
        read.image = read.image.rescaled (target.x, target.y, juce::Graphics::highResamplingQuality);
    // Failures are not remembered, so the file is read again next time.
    if (read.image.isValid() && stamp)
        recentPictures().store (file, *stamp, target, read.image);
    return read;
}
} // namespace

void setPictureDecodeRunner (std::function<void (std::function<void()>)> runner)
{
    const std::lock_guard<std::mutex> hold (runnerLock);
    decodeRunner = std::move (runner);
}

FxImage::ScopedOrigin::ScopedOrigin (Origin o) : origin (std::move (o)), outer (buildingFor)
{
    // Scopes nest: the inner one takes over until it ends, so they must end in reverse order on
    // the thread that made them.
    buildingFor = this;
}

FxImage::ScopedOrigin::~ScopedOrigin()
{
    // Put back before reporting, so a shape built from within report belongs to the outer scope.
    buildingFor = outer;
    if ((missingPictures.size() > 0 || missingVideos.size() > 0) && origin.report)
        origin.report (missingMediaText (origin.preset, missingPictures, missingVideos));
}

FxImage::Origin FxImage::ScopedOrigin::current()
{
    return buildingFor != nullptr ? buildingFor->origin : Origin();
}

void FxImage::ScopedOrigin::mediaMissing (const juce::String& path, bool video)
{
    if (buildingFor != nullptr)
        (video ? buildingFor->missingVideos : buildingFor->missingPictures).addIfNotAlreadyThere (path);
}

juce::String missingMediaText (const juce::String& preset, const juce::StringArray& pictures, const juce::StringArray& videos)
{
    const int count = pictures.size() + videos.size();
    juce::String what;
    if (videos.isEmpty())
        what = count == 1 ? "the picture " : "the pictures ";
    else if (pictures.isEmpty())
        what = count == 1 ? "the video " : "the videos ";
    else
        what = "the media files ";
    juce::StringArray files (pictures);
    files.addArray (videos);

    const auto places = fxMediaPlaces();
    const auto media = folderForUser (places.mediaFolder, places.publicFolder);
    const auto show = showMediaFolder();
    // Without a show folder, two pictures missing for a preset Dawn read "Preset 'Dawn': the
    // pictures a.png and b.png are not in Media/."
    const auto where = show.isEmpty() ? media : folderForUser (show, places.publicFolder) + " (nor in " + media + ")";
    auto text = what + listed (files) + (count == 1 ? " is not in " : " are not in ") + where + ".";
    return preset.isEmpty() ? text.substring (0, 1).toUpperCase() + text.substring (1) : "Preset '" + preset + "': " + text;
}

juce::Image placeholderPicture (juce::Colour colour, const juce::String& text)
{
    juce::Image picture (juce::Image::ARGB, 600, 400, true, juce::SoftwareImageType());
    juce::Graphics g (picture);
    g.fillAll (colour);
    g.setColour (juce::Colours::black);
    g.setFont (40.0f);
    g.drawText (text, picture.getBounds(), juce::Justification::centred, true);
    return picture;
}

void drawStretched (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> area, float wf, float hf, float a)
{
    if (! picture.isValid() || g.isClipEmpty())
        return;
    const auto box = area.toFloat();
    const float dw = wf * box.getWidth(), dh = hf * box.getHeight();
    // Also refuses NaN, and a size of zero, which would leave nothing to scale to.
    if (! (dw > 0.0f && dh > 0.0f))
        return;
    g.setOpacity (a);
    // For an area of 100 x 50 at (10, 20) with wf 0.5 and hf 1, the picture becomes 50 x 50 with
    // its corner at (35, 20).
    g.drawImageTransformed (picture, juce::AffineTransform::scale (dw / (float) picture.getWidth(), dh / (float) picture.getHeight())
                                         .translated (box.getX() + (box.getWidth() - dw) / 2.0f,
                                                      box.getY() + (box.getHeight() - dh) / 2.0f));
}

FxImage::FxImage() : FxShape (fxShapeImage, tag, "Image")
{
    initialise();
}

FxImage::FxImage (const juce::XmlElement& e) : FxImage()
{
    // Copied now, because the scope may be gone by the time a decode fails.
    origin = ScopedOrigin::current();
    loadFromXml (&e);
    width->loadFromXml (&e);
    height->loadFromXml (&e);
    if (const auto path = e.getStringAttribute (pathId); path.isNotEmpty())
    {
        // Kept as read, also when it names nothing here: saving the scene again keeps it.
        tree.setProperty (pathId, path, nullptr);
        // The placeholder never goes on stage: nothing is drawn until the picture is in, and
        // nothing at all when it is not there.
        {
            const juce::ScopedLock sl (imageCritSect);
            held->image = {};
        }
        if (const auto found = findMediaFile (CleanPath (path)))
            startLoad (*found);
        else
            ScopedOrigin::mediaMissing (path, false);
    }
}

FxImage::~FxImage()
{
    {
        // Waits for a finishLoad running on another thread; one that comes later sees alive false
        // and leaves the shape alone.
        const std::lock_guard<std::mutex> hold (life->lock);
        life->alive = false;
    }
    const juce::ScopedLock sl (imageCritSect);
    if (held->pending != nullptr)
        held->pending->cancelled = true;
}

void FxImage::initialise()
{
    width = addProperty ("Rectangle : Width", "width", 1.0f, 0.0f, 4.0f);
    height = addProperty ("Rectangle : Height", "height", 1.0f, 0.0f, 4.0f);
    auto placeholder = placeholderPicture (juce::Colours::firebrick, "SELECT AN IMAGE!");
    const juce::ScopedLock sl (imageCritSect);
    held->image = placeholder;
}

std::unique_ptr<FxShape> FxImage::clone() const
{
    auto copy = std::make_unique<FxImage> (*toXml());
    // The copy shows this picture while it reads its own.
    const juce::ScopedLock sl (imageCritSect);
    // Only while the copy has no picture of its own: one taken from the recent pictures stays, and
    // one whose file is missing stays empty. isLoading takes imageCritSect again, which works
    // because the lock is re-entrant.
    if (! copy->held->image.isValid() && copy->isLoading())
        copy->held->image = held->image;
    return copy;
}

juce::Image FxImage::picture() const
{
    const juce::ScopedLock sl (imageCritSect);
    return held->image;
}

juce::String FxImage::getLoadedPath() const
{
    const juce::ScopedLock sl (imageCritSect);
    return held->loadedPath;
}

void FxImage::loadFxImage (const juce::String& path)
{
    if (const auto found = findMediaFile (CleanPath (path)))
        startLoad (*found);
}

bool FxImage::isLoading() const
{
    const juce::ScopedLock sl (imageCritSect);
    // pending stays set after the decode so that finishLoad can compare it; done tells whether it
    // is over.
    return held->pending != nullptr && ! held->pending->done;
}

// Call under imageCritSect. After a failure loadedPath still names the last file that loaded.
void FxImage::takePicture (Held& slot, Load& load, PictureRead read)
{
    // A picture that failed replaces the old one too: nothing is drawn then.
    slot.image = read.image;
    if (read.image.isValid())
        slot.loadedPath = load.found.file.getFullPathName();
    load.read = std::move (read);
    load.done = true;
}

void FxImage::startLoad (const FxMediaFile& found)
{
    auto load = std::make_shared<Load>();
    load->found = found;
    load->target = fxVideoTargetSize();
    // Looked up before taking imageCritSect, since it asks the file system and drawing holds that
    // lock.
    const auto recent = recentPictures().find (found.file, load->target);
    {
        const juce::ScopedLock sl (imageCritSect);
        if (held->pending != nullptr)
            held->pending->cancelled = true;
        held->pending = load;
        if (recent)
            takePicture (*held, *load, PictureRead { *recent });
    }
    if (recent)
    {
        // Called at once on the asking thread, after the lock is released, as finishLoad may call
        // report.
        finishLoad (*load);
        return;
    }
    // The worker holds what it writes to; the shape itself is touched only on the thread that asked,
    // or the message thread, while it lives.
    runDecode ([load, slot = held, life = life, shape = this, caller = std::this_thread::get_id()] {
        auto read = decodeForVideo (load->found.file, load->target, load->cancelled);
        {
            const juce::ScopedLock sl (imageCritSect);
            // Cancelling only saves work; this comparison is what keeps an older decode from
            // replacing a newer picture.
            if (slot->pending != load)
                return;
            takePicture (*slot, *load, std::move (read));
        }
        auto finish = [load, life, shape] {
            // Held throughout finishLoad so the destructor cannot run past it. A report called
            // from here must therefore not delete the shape.
            const std::lock_guard<std::mutex> hold (life->lock);
            if (life->alive)
                shape->finishLoad (*load);
        };
        // A runner that did the job on the spot finishes before startLoad returns; otherwise the
        // rest is posted to the message thread.
        if (std::this_thread::get_id() == caller)
            finish();
        else
            juce::MessageManager::callAsync (std::move (finish));
    });
}

void FxImage::finishLoad (const Load& load)
{
    {
        const juce::ScopedLock sl (imageCritSect);
        // Checked again, as another load may have started between the worker's hand-over and this
        // call.
        if (held->pending.get() != &load)
            return;
    }
    if (load.read.image.isValid())
    {
        // Set only after success, so a file that fails leaves the earlier path and name in place.
        tree.setProperty (pathId, load.found.storedPath, nullptr);
        setName ("Image: " + load.found.file.getFileNameWithoutExtension());
    }
    else if (load.read.problem != PictureProblem::cancelled && origin.report)
        origin.report ("Preset '" + origin.preset + "': the picture " + load.found.file.getFullPathName()
                       + " cannot be shown: " + describePictureProblem (load.read) + ".");
}

void FxImage::drawShape (juce::Graphics& g, bool videoTarget)
{
    const float a = drawingAlpha (videoTarget);
    if (a == 0.0f)
        return;
    // Held while drawing, so a worker cannot swap the picture midway.
    const juce::ScopedLock sl (imageCritSect);
    drawStretched (g, held->image, pixelBounds, width->getValueWithMods(), height->getValueWithMods(), a);
}
