#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <vector>

struct DmxFixtureMapping;
class SpaceFx;

// What a renderer hands on after each frame: the read-back image of each target (lights, video)
// and a count of the frames of each, which viewers poll. The images are read and written only
// under fxCritSect; a size change replaces them.
extern juce::CriticalSection fxCritSect;
extern juce::Image fxImageGrab, videoImageGrab;
extern std::atomic<int> fxImageCounter, videoImageCounter;

// Who looks at the frames of each target (0 lights, 1 video): the pixel mapper while a fixture
// head takes levels from the lights image, the projector window while it is open, the editor's
// overlay while it shows. The renderer draws a target only while a viewer wants it. A viewer says
// what it wants from one thread at a time; the renderer reads it on its own.
class FxFrameViewer
{
public:
    FxFrameViewer() = default;
    // Wants nothing any more.
    ~FxFrameViewer();
    FxFrameViewer (const FxFrameViewer&) = delete;
    FxFrameViewer& operator= (const FxFrameViewer&) = delete;

    void want (bool lightsFrames, bool videoFrames);
    bool wantsLights() const { return lights; }
    bool wantsVideo() const { return video; }

private:
    bool lights = false, video = false;
};
// Whether any viewer wants the target's frames now. Any thread.
bool fxFramesWanted (int target);

// Copies a drawn target into its grab image (replacing it when the size differs) and counts the
// frame. Any thread.
void publishFrame (int target, const juce::Image& drawn);
// The same from a read-back buffer of width x height pixels (see copyFlippedRows).
void publishFlippedFrame (int target, const juce::uint8* buffer, int width, int height);
// Copies a grab image into copy (made again only when the size differs), for drawing it unlocked.
// Call under fxCritSect.
void copyGrab (const juce::Image& grab, juce::Image& copy);
// Drops both grab images (until the next frame nothing is sampled or shown).
void clearFrames();
// Leaves the target's grab image blank (transparent black) and counts a frame, for a target drawn
// no more: nothing drawn for it before is sampled or shown later. Any thread.
void blankFrame (int target);

// When frames are due at a rate: the first call starts the clock; a frame is due each 1000 / rate
// ms of it. After a stall the frames missed follow call after call, but at most one
// second of them.
class FxFramePacing
{
public:
    bool due (double nowMs, int framesPerSecond);
    // When the next frame is due (before the first call: at once).
    double nextDueMs (int framesPerSecond) const;

private:
    bool started = false;
    double lastFrameMs = 0.0;
};

// Copies a read-back buffer (width x height BGRA pixels, bottom row first, as OpenGL reads them)
// into an ARGB image of that size, top row first. Bytes are copied unchanged (premultiplied, the
// image's own layout).
void copyFlippedRows (const juce::uint8* buffer, int width, int height, juce::Image& image);

// The pixel mapper: the level of every channel (index = global channel - 1, count channels) from
// a lights image sampled at every fixture head. A head with red, green and blue channels gets the
// pixel's colour times its alpha on them; otherwise a head with a dimmer gets the brightest of the
// three times the alpha. Every channel no head lights reads 0; a head outside the image (or at a
// position that is no number) reads as black; channels beyond count are skipped.
void mapPixels (const juce::Image& lights, const std::vector<DmxFixtureMapping>& fixtures, float* levels, int count);
// Whether a head of the fixtures takes a level from the lights image (mapPixels lights one of its
// channels below count).
bool headsTakeLevels (const std::vector<DmxFixtureMapping>& fixtures, int count);

// Renders frames of an engine into the grab images: started by the effects host, stopped before the
// graph and the engine go.
class FxRenderer
{
public:
    virtual ~FxRenderer() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};
