/*
 * Holds the latest picture and a running frame count for each of two targets, and turns the lights
 * picture into channel levels. Publishing writes pixels under fxCritSect and raises the count
 * afterwards. FxFrameViewer objects keep the tallies that fxFramesWanted reads, and FxFramePacing
 * says when a frame falls due. mapPixels takes no lock, so its caller must keep the image steady.
 */
#include "video/FxFrames.h"

#include "lighting/DmxUniverse.h"

#include <algorithm>
#include <cmath>
#include <cstring>

juce::CriticalSection fxCritSect;
juce::Image fxImageGrab, videoImageGrab;
std::atomic<int> fxImageCounter { 0 }, videoImageCounter { 0 };

namespace
{
std::atomic<int> viewers[2] {};

// The target's grab image at that size (replaced when it differs). Under fxCritSect.
juce::Image& grabOf (int target, int width, int height)
{
    auto& grab = target == 0 ? fxImageGrab : videoImageGrab;
    if (! grab.isValid() || grab.getWidth() != width || grab.getHeight() != height)
        grab = juce::Image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    return grab;
}
} // namespace

FxFrameViewer::~FxFrameViewer()
{
    want (false, false);
}

void FxFrameViewer::want (bool lightsFrames, bool videoFrames)
{
    // Only a change moves the tally: want (true, false) twice adds one to viewers[0], and want
    // (false, false) takes it back.
    if (lightsFrames != lights)
        viewers[0] += lightsFrames ? 1 : -1;
    if (videoFrames != video)
        viewers[1] += videoFrames ? 1 : -1;
    lights = lightsFrames;
    video = videoFrames;
}

bool fxFramesWanted (int target)
{
    return viewers[target == 0 ? 0 : 1].load() > 0;
}

void copyGrab (const juce::Image& grab, juce::Image& copy)
{
    if (! copy.isValid() || copy.getBounds() != grab.getBounds())
        copy = juce::Image (juce::Image::ARGB, grab.getWidth(), grab.getHeight(), false, juce::SoftwareImageType());
    const juce::Image::BitmapData from (grab, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (copy, juce::Image::BitmapData::writeOnly);
    // Row by row, since the two images may pad their lines differently; both need 4-byte pixels.
    for (int row = 0; row < grab.getHeight(); ++row)
        std::memcpy (to.getLinePointer (row), from.getLinePointer (row), (size_t) grab.getWidth() * 4);
}

void publishFrame (int target, const juce::Image& drawn)
{
    {
        const juce::ScopedLock sl (fxCritSect);
        copyGrab (drawn, target == 0 ? fxImageGrab : videoImageGrab);
    }
    // Counted once the pixels are in place, so whoever sees the new count does not find the frame
    // before it.
    ++(target == 0 ? fxImageCounter : videoImageCounter);
}

void publishFlippedFrame (int target, const juce::uint8* buffer, int width, int height)
{
    {
        const juce::ScopedLock sl (fxCritSect);
        copyFlippedRows (buffer, width, height, grabOf (target, width, height));
    }
    ++(target == 0 ? fxImageCounter : videoImageCounter);
}

void clearFrames()
{
    // The counters stay put here, so a viewer that only polls them does not notice; blankFrame
    // does count.
    const juce::ScopedLock sl (fxCritSect);
    fxImageGrab = {};
    videoImageGrab = {};
}

void blankFrame (int target)
{
    {
        const juce::ScopedLock sl (fxCritSect);
        auto& grab = target == 0 ? fxImageGrab : videoImageGrab;
        if (grab.isValid())
            grab.clear (grab.getBounds());
    }
    ++(target == 0 ? fxImageCounter : videoImageCounter);
}

bool FxFramePacing::due (double nowMs, int framesPerSecond)
{
    if (! started)
    {
        started = true;
        lastFrameMs = nowMs;
    }
    const double interval = 1000.0 / (double) std::max (framesPerSecond, 1);
    // At 25 frames a second the interval is 40 ms. With lastFrameMs at 1000, a call at 1090 is due
    // and moves it to 1040, a second is due and moves it to 1080, a third has only 10 ms and is
    // not. After a stall until 6000 it jumps to 5040, so 25 frames in all are due then.
    if (nowMs - lastFrameMs < interval)
        return false;
    lastFrameMs += interval;
    // Frames still owed after this one: at most a second's worth, this one included.
    lastFrameMs = std::max (lastFrameMs, nowMs - (1000.0 - interval));
    return true;
}

double FxFramePacing::nextDueMs (int framesPerSecond) const
{
    // Lies in the past while frames are still owed.
    return started ? lastFrameMs + 1000.0 / (double) std::max (framesPerSecond, 1) : 0.0;
}

void copyFlippedRows (const juce::uint8* buffer, int width, int height, juce::Image& image)
{
    const juce::Image::BitmapData to (image, juce::Image::BitmapData::writeOnly);
    const auto rowBytes = (size_t) width * 4;
    // For a height of 3, image row 0 comes from buffer row 2. Buffer rows must be packed without
    // padding.
    for (int k = 0; k < height; ++k)
        std::memcpy (to.getLinePointer (k), buffer + (size_t) (height - 1 - k) * rowBytes, rowBytes);
}

namespace
{
// Where a head samples the image: ((W - 1)(x + s/2), (H - 1)(y + s/2)), truncated; false outside
// it (and for positions that are no numbers).
bool samplePoint (const DmxFixtureHead& head, int width, int height, int& px, int& py)
{
    const float fx = (float) (width - 1) * (head.xpos + head.sz * 0.5f);
    const float fy = (float) (height - 1) * (head.ypos + head.sz * 0.5f);
    // Negated so that NaN, which fails every comparison, is turned away before the conversion to
    // int.
    if (! (fx >= 0.0f && fy >= 0.0f && fx < (float) width && fy < (float) height))
        return false;
    px = (int) fx;
    py = (int) fy;
    return true;
}

bool reaches (const DmxChannelParam* channel, int count)
{
    return channel != nullptr && channel->channel >= 1 && channel->channel <= count;
}

void setLevel (float* levels, int count, const DmxChannelParam* channel, float v)
{
    if (reaches (channel, count))
        levels[channel->channel - 1] = v;
}

bool hasColourChannels (const DmxFixtureHead& head)
{
    return head.redCh != nullptr && head.greenCh != nullptr && head.blueCh != nullptr;
}
} // namespace

bool headsTakeLevels (const std::vector<DmxFixtureMapping>& fixtures, int count)
{
    // Makes the same choice as mapPixels: a head with all three colours is not judged by its
    // dimmer, which mapPixels leaves unset.
    for (const auto& fixture : fixtures)
        for (const auto& head : fixture.heads)
            if (hasColourChannels (head) ? reaches (head.redCh, count) || reaches (head.greenCh, count) || reaches (head.blueCh, count)
                                         : reaches (head.dimmerCh, count))
                return true;
    return false;
}

void mapPixels (const juce::Image& lights, const std::vector<DmxFixtureMapping>& fixtures, float* levels, int count)
{
    // Where heads share a channel the last one in the list wins, even with the 0 of a head outside
    // the image.
    std::fill (levels, levels + count, 0.0f);
    if (! lights.isValid())
        return;
    const juce::Image::BitmapData data (lights, juce::Image::BitmapData::readOnly);
    const int width = lights.getWidth(), height = lights.getHeight();
    // Colour and alpha each run to 255, so their product runs to 65025: red 255 at alpha 128 gives
    // 32640 / 65025, about 0.5.
    constexpr float perLevel = 1.0f / 65025.0f;
    for (const auto& fixture : fixtures)
        for (const auto& head : fixture.heads)
        {
            int px = 0, py = 0;
            juce::PixelARGB pixel (0, 0, 0, 0);
            if (samplePoint (head, width, height, px, py))
            {
                pixel = *reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (px, py));
                // The stored colour is already multiplied by alpha; left so, alpha would count
                // twice in the levels below.
                pixel.unpremultiply();
            }
            const float r = pixel.getRed(), g = pixel.getGreen(), b = pixel.getBlue(), a = pixel.getAlpha();
            if (hasColourChannels (head))
            {
                setLevel (levels, count, head.redCh, r * a * perLevel);
                setLevel (levels, count, head.greenCh, g * a * perLevel);
                setLevel (levels, count, head.blueCh, b * a * perLevel);
            }
            else if (head.dimmerCh != nullptr)
            {
                setLevel (levels, count, head.dimmerCh, std::max ({ r, g, b }) * (1.0f / 255.0f) * (1.0f / 255.0f) * a);
            }
        }
}
