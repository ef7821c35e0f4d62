#pragma once

#include "video/FxShape.h"
#include "video/VpxDecoder.h"

#include <atomic>
#include <deque>

// A VP8 or VP9 video of the media library, played by a thread of its own ("FxVXP") at
// "speed" times its own pace, looped while "loop" is not 0, luma-keyed while "transparent" is not 0,
// tinted by colour A, and drawn stretched to "width" x "height" of the shape's area. Its "path"
// follows the image shape's rules. The thread keeps time by the video clock in use when the shape
// was made (video/FxVideoClock.h). A new shape shows "SELECT A VIDEO!" until a video is chosen; a
// shape of a scene whose video is not there draws nothing.
class FxVPX : public FxShape, private juce::Thread
{
public:
    static constexpr const char* tag = "FxVPX";

    FxVPX();
    explicit FxVPX (const juce::XmlElement& e);
    // Ends the thread (waiting for it) before anything it uses goes.
    ~FxVPX() override;

    void initialise();
    // Paints "SELECT A VIDEO!" into the current frame.
    void initFrame();
    std::unique_ptr<FxShape> clone() const override;
    void drawShape (juce::Graphics& g, bool videoTarget) override;

    // Finds the file the path names and plays it from its start; a path that names no file stops
    // playback and keeps the last frame.
    void loadFxVideo (const juce::String& path);

    juce::Image frame() const;
    bool isLoaded() const { return loaded.load(); }
    // The file of the video last opened; empty until one opened.
    juce::String getVideoPath() const;
    // What the render pass last asked of the thread: the decode size (0 x 0: the video's own).
    juce::Point<int> decodeSize() const;

    FxProperty* width = nullptr;
    FxProperty* height = nullptr;
    FxProperty* transparent = nullptr;
    FxProperty* loop = nullptr;
    FxProperty* speed = nullptr;

private:
    struct TimestampedImage
    {
        juce::Image image;
        double timeMs = 0.0;
    };

    void run() override;
    // Hands the thread the shade, key, loop and speed as evaluated now.
    void publishPassValues();
    // Decodes frames until two wait; false once a video without loop has ended.
    bool refill();
    void restart();

    juce::CriticalSection frameLock, queueLock;
    VpxDecoder decoder;
    std::deque<TimestampedImage> frames;
    juce::Image currentFrame;
    juce::String videoPath;
    std::atomic<bool> loaded { false };
    std::atomic<int> queued { 0 };
    std::atomic<unsigned> generation { 0 }; // counts videos opened, so the thread sees a new one
    double speedFactor = 1.0;

    // What the last render pass evaluated, for the thread.
    std::atomic<uint32_t> passShade { 0xffffffffu };
    std::atomic<bool> passKey { false }, passLoop { true };
    std::atomic<float> passSpeed { 1.0f };
};
