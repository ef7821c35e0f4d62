#include "video/FxImage.h"

#include <mutex>
#include <thread>

juce::CriticalSection imageCritSect;

struct FxImage::Load
{
    FxMediaFile found;
    juce::Point<int> target;
    std::atomic<bool> cancelled { false };
    PictureRead read; // the worker's, read once it handed the load on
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
thread_local const FxImage::Origin* buildingFor = nullptr;

// The picture at the video size: decoded reduced to no less than it, then stretched to it.
PictureRead decodeForVideo (const juce::File& file, juce::Point<int> target, const std::atomic<bool>& cancelled)
{
    auto read = readPictureFor (file, PictureFit { target, &cancelled });
    if (read.image.isValid() && (read.image.getWidth() > target.x || read.image.getHeight() > target.y))
        read.image = read.image.rescaled (target.x, target.y, juce::Graphics::highResamplingQuality);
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
    buildingFor = &origin;
}

FxImage::ScopedOrigin::~ScopedOrigin()
{
    buildingFor = outer;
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
    if (! (dw > 0.0f && dh > 0.0f))
        return;
    g.setOpacity (a);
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
    if (buildingFor != nullptr)
        origin = *buildingFor;
    loadFromXml (&e);
    width->loadFromXml (&e);
    height->loadFromXml (&e);
    if (const auto path = e.getStringAttribute (pathId); path.isNotEmpty())
    {
        // Kept as read, also when it names nothing here: saving the scene again keeps it.
        tree.setProperty (pathId, path, nullptr);
        if (const auto found = findMediaFile (CleanPath (path)))
        {
            // Nothing is drawn until the picture is in (never the placeholder on stage).
            {
                const juce::ScopedLock sl (imageCritSect);
                held->image = {};
            }
            startLoad (*found);
        }
    }
}

FxImage::~FxImage()
{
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
    return std::make_unique<FxImage> (*toXml());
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

void FxImage::startLoad (const FxMediaFile& found)
{
    auto load = std::make_shared<Load>();
    load->found = found;
    load->target = fxVideoTargetSize();
    {
        const juce::ScopedLock sl (imageCritSect);
        if (held->pending != nullptr)
            held->pending->cancelled = true;
        held->pending = load;
    }
    // The worker holds what it writes to; the shape itself is touched only on the thread that asked,
    // while it lives.
    const std::weak_ptr<bool> living = alive;
    runDecode ([load, slot = held, living, shape = this, caller = std::this_thread::get_id()] {
        auto read = decodeForVideo (load->found.file, load->target, load->cancelled);
        {
            const juce::ScopedLock sl (imageCritSect);
            if (slot->pending != load)
                return;
            // A picture that failed replaces the old one too: nothing is drawn then.
            slot->image = read.image;
            if (read.image.isValid())
                slot->loadedPath = load->found.file.getFullPathName();
            load->read = std::move (read);
        }
        auto finish = [load, living, shape] {
            if (living.lock() != nullptr)
                shape->finishLoad (*load);
        };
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
        if (held->pending.get() != &load)
            return;
    }
    if (load.read.image.isValid())
    {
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
    const juce::ScopedLock sl (imageCritSect);
    drawStretched (g, held->image, pixelBounds, width->getValueWithMods(), height->getValueWithMods(), a);
}
