#pragma once

#include "framework/graph/CompoundModule.h"
#include "framework/graph/GlobalClock.h"
#include "framework/graph/HostInfo.h"
#include "lighting/DmxUniverse.h"
#include "video/FxProperty.h"
#include "video/FxShape.h"

// A root at 120 bpm whose tempo the effect oscillators follow; the clock, the oscillator speed and
// the clock-sync switch go back to what they were when it ends.
struct EffectClock
{
    EffectClock()
    {
        root.hostInfo->tempo = 120.0;
        setFxTempoRoot (&root);
    }
    ~EffectClock()
    {
        setFxTempoRoot (nullptr);
        clockInst->samplePosition = position;
        oscillatorClock.modClockSpeed = speed;
        oscillatorClock.useSyncToClock = sync;
    }
    EffectClock (const EffectClock&) = delete;
    EffectClock& operator= (const EffectClock&) = delete;

    void setTempo (double bpm) { root.hostInfo->tempo = bpm; }

    CompoundModule root { "Pellaro", 44100, nullptr, true };
    int64_t position = clockInst->samplePosition;
    float speed = oscillatorClock.modClockSpeed;
    bool sync = oscillatorClock.useSyncToClock;
};

// An object with properties of its own, like a modifier.
struct TestTracker : FxAudioTracker
{
    TestTracker() : FxAudioTracker ("TestTracker") {}
    void doTick (float ms) override { tickProperties (ms); }
    FxProperty* add (const char* id, float def = 0.5f, float lo = 0.0f, float hi = 1.0f)
    {
        return addProperty (id, id, def, lo, hi);
    }
};

// An ARGB image the size of a target, transparent.
inline juce::Image target (int w, int h)
{
    return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
}

// Places a shape in an image of w x h as the render pass does (its box scaled to the image and cut
// to whole pixels, the graphics clipped to it) and draws it there.
inline void drawInto (FxShape& s, juce::Image& image, bool videoTarget = false)
{
    const auto w = (float) image.getWidth(), h = (float) image.getHeight();
    const auto box = s.getPosition();
    s.pixelBounds = { (int) (box.getX() * w), (int) (box.getY() * h), (int) (box.getWidth() * w), (int) (box.getHeight() * h) };
    juce::Graphics g (image);
    g.reduceClipRegion (s.pixelBounds);
    s.drawShape (g, videoTarget);
}

inline juce::Image drawn (FxShape& s, int w, int h, bool videoTarget = false)
{
    auto image = target (w, h);
    drawInto (s, image, videoTarget);
    return image;
}

inline bool lit (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getAlpha() > 0;
}

// The smallest box holding every pixel whose alpha is above the threshold (empty when none is).
inline juce::Rectangle<int> inkBounds (const juce::Image& image, int threshold = 0)
{
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (pixels.getPixelColour (x, y).getAlpha() > threshold)
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
}
