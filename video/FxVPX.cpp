#include "video/FxVPX.h"

#include "video/FxImage.h"
#include "video/FxMedia.h"
#include "video/FxVideoClock.h"

#include <cmath>

namespace
{
const juce::Identifier videoPathId ("path");

// Colour A as the decoder's shade: hue and saturation at full brightness, brightness as alpha.
uint32_t shadeOf (const FxColour& c)
{
    return c.colours (1.0f).first.getARGB();
}
} // namespace

FxVPX::FxVPX() : FxShape (fxShapeVPX, tag, "Video"), juce::Thread ("FxVXP")
{
    initialise();
}

FxVPX::FxVPX (const juce::XmlElement& e) : FxShape (fxShapeVPX, tag, "Video"), juce::Thread ("FxVXP")
{
    initialise();
    loadFromXml (&e);
    for (auto* p : { width, height, transparent, loop })
        p->loadFromXml (&e);
    {
        const juce::ScopedLock sl (frameLock);
        speed->loadFromXml (&e);
    }
    if (const auto path = e.getStringAttribute (videoPathId); path.isNotEmpty())
    {
        // Kept as read, also when it names nothing here: saving the scene again keeps it.
        tree.setProperty (videoPathId, path, nullptr);
        loadFxVideo (path);
        if (getVideoPath().isEmpty())
        {
            // Not there: nothing is drawn (no frame at all), and the preset's origin is told.
            {
                const juce::ScopedLock sl (frameLock);
                currentFrame = {};
            }
            FxImage::ScopedOrigin::mediaMissing (path, true);
        }
    }
    else
        initFrame();
}

FxVPX::~FxVPX()
{
    stopThread (-1);
}

void FxVPX::initialise()
{
    speedFactor = 1.0;
    loaded = false;
    currentFrame = juce::Image (juce::Image::ARGB, 600, 400, true, juce::SoftwareImageType());
    width = addProperty ("Video : Width", "width", 1.0f, 0.0f, 4.0f);
    height = addProperty ("Video : Height", "height", 1.0f, 0.0f, 4.0f);
    transparent = addProperty ("Video : Transparent", "transparent", 0.0f, 0.0f, 1.0f);
    loop = addProperty ("Video : Loop", "loop", 1.0f, 0.0f, 1.0f);
    {
        const juce::ScopedLock sl (frameLock);
        speed = addProperty ("Video : Speed", "speed", 1.0f, 0.5f, 2.0f);
    }
    colour.setColour (juce::Colours::white, juce::Colours::white);
    publishPassValues();
    startThread (juce::Thread::Priority::highest);
}

void FxVPX::initFrame()
{
    auto placeholder = placeholderPicture (juce::Colours::darkorange, "SELECT A VIDEO!");
    const juce::ScopedLock sl (frameLock);
    currentFrame = placeholder;
}

std::unique_ptr<FxShape> FxVPX::clone() const
{
    return std::make_unique<FxVPX> (*toXml());
}

juce::Image FxVPX::frame() const
{
    const juce::ScopedLock sl (frameLock);
    return currentFrame;
}

juce::Point<int> FxVPX::decodeSize() const
{
    const auto target = fxVideoTargetSize();
    return target.x >= 800 ? juce::Point<int>() : target;
}

juce::String FxVPX::getVideoPath() const
{
    const juce::ScopedLock sl (frameLock);
    return videoPath;
}

void FxVPX::loadFxVideo (const juce::String& path)
{
    const juce::ScopedLock sl (frameLock);
    loaded = false;
    const auto found = findMediaFile (path);
    if (! found)
        return;
    tree.setProperty (videoPathId, found->storedPath, nullptr);
    bool opened = false;
    {
        const juce::ScopedLock q (queueLock);
        frames.clear();
        queued = 0;
        videoPath = found->file.getFullPathName();
        opened = decoder.loadFile (videoPath);
    }
    if (opened)
    {
        publishPassValues();
        setName ("Video: " + found->file.getFileNameWithoutExtension());
        ++generation;
        loaded = true;
        notify();
    }
}

void FxVPX::publishPassValues()
{
    passShade = shadeOf (colour);
    passKey = transparent->getValueWithMods() != 0.0f;
    const bool looping = loop->getValueWithMods() != 0.0f;
    const bool wasLooping = passLoop.exchange (looping);
    const float s = speed->getValueWithMods();
    const float before = passSpeed.exchange (s);
    if ((looping && ! wasLooping) || before != s)
        notify(); // an ended video starts again, a new speed restarts it
}

void FxVPX::drawShape (juce::Graphics& g, bool videoTarget)
{
    // The thread decodes with what this pass evaluates.
    publishPassValues();
    const float a = drawingAlpha (videoTarget);
    if (a == 0.0f)
        return;
    const juce::ScopedLock sl (frameLock);
    drawStretched (g, currentFrame, pixelBounds, width->getValueWithMods(), height->getValueWithMods(), a);
}

void FxVPX::restart()
{
    const juce::ScopedLock q (queueLock);
    frames.clear();
    queued = 0;
    decoder.loadFile (videoPath);
}

bool FxVPX::refill()
{
    while (queued.load() < 2)
    {
        const auto size = decodeSize();
        double t = 0.0;
        bool finished = false;
        const juce::ScopedLock q (queueLock);
        auto image = decoder.getNextFrame (size.x, size.y, passKey.load(), passShade.load(), t, finished);
        if (finished && passLoop.load())
        {
            decoder.loadFile (videoPath);
            image = decoder.getNextFrame (size.x, size.y, passKey.load(), passShade.load(), t, finished);
        }
        if (finished)
            return false;
        frames.push_back ({ image, t });
        ++queued;
    }
    return true;
}

void FxVPX::run()
{
    auto& clock = fxVideoClock();
    double t0 = clock.nowMs();
    double previous = 1e10; // the time stamp shown last (1e10: none since the start)
    double shownAt = 0.0, interval = 0.0; // when it showed, and how long before it its predecessor did
    unsigned playing = generation.load();
    bool ended = false;

    // Waits until the clock reaches the moment; true when a stop, a new video or a new speed cut the
    // wait short.
    auto waitUntil = [&] (double moment) {
        const unsigned before = generation.load();
        for (;;)
        {
            if (moment <= clock.nowMs())
                return false;
            clock.waitUntil (*this, moment);
            if (threadShouldExit() || before != generation.load() || 1.0 / (double) passSpeed.load() != speedFactor)
                return true;
        }
    };

    while (! threadShouldExit())
    {
        if (! loaded.load())
        {
            clock.waitUntil (*this, clock.nowMs() + 50.0);
            continue;
        }
        if (playing != generation.load())
        {
            playing = generation.load();
            ended = false;
            previous = 1e10;
        }
        if (ended)
        {
            // Nothing to do until a new video, the loop switched on, or the end of the shape.
            if (passLoop.load())
            {
                restart();
                ended = false;
                previous = 1e10;
            }
            else
                clock.waitUntil (*this, -1.0); // woken by a new video, the loop switched on, or the end of the shape
            continue;
        }
        if (! refill() && queued.load() == 0)
        {
            // The end, without loop: the last frame stays its time, then nothing is shown.
            if (waitUntil (shownAt + interval))
                continue;
            ended = true;
            const juce::ScopedLock sl (frameLock);
            currentFrame = {};
            continue;
        }
        TimestampedImage entry;
        {
            const juce::ScopedLock q (queueLock);
            if (frames.empty())
                continue;
            entry = frames.front();
            frames.pop_front();
            --queued;
        }
        // The timeline starts again at a first frame, after a loop one frame time after the last.
        if (entry.timeMs < previous)
            t0 = previous < 1e10 ? shownAt + interval : clock.nowMs();
        double factor = 0.0;
        {
            const juce::ScopedLock sl (frameLock);
            factor = 1.0 / (double) passSpeed.load();
            if (factor != speedFactor)
                speedFactor = factor;
            else
                factor = 0.0;
        }
        if (factor != 0.0)
        {
            // A new speed plays the video again from its start.
            restart();
            previous = 1e10;
            continue;
        }
        if (waitUntil (t0 + speedFactor * entry.timeMs))
            continue;
        {
            const juce::ScopedLock sl (frameLock);
            currentFrame = entry.image;
        }
        const double now = clock.nowMs();
        interval = previous < 1e10 && entry.timeMs > previous ? speedFactor * (entry.timeMs - previous) : interval;
        shownAt = now;
        previous = entry.timeMs;
    }
}
