#pragma once

#include "video/FxFrames.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

// Renders the engine's frames into software images on a thread of its own, paced by the engine's
// refresh rate: where no OpenGL context can be had (no display, a host without a screen). A target
// no viewer wants (video/FxFrames.h) is not drawn: its pass only advances the scene, and its grab
// image is left blank once. The thread sleeps until the next frame is due.
class FxSoftwareRenderer : public FxRenderer, private juce::Thread
{
public:
    explicit FxSoftwareRenderer (SpaceFx& engine);
    ~FxSoftwareRenderer() override;

    void start() override;
    void stop() override;

    // One call of the render loop at the clock's time: when a frame is due, draws and publishes
    // each target a viewer wants and advances the scene through the others. True when a frame was
    // due.
    bool renderIfDue (double nowMs);
    // Frames drawn of the target (0 lights, 1 video) since the renderer was made.
    int framesDrawn (int target) const { return drawn[target == 0 ? 0 : 1].load(); }

private:
    void run() override;

    SpaceFx& engine;
    FxFramePacing pacing;
    juce::Image lights, video;
    bool drawing[2] = { false, false }; // the target's last frame was drawn (not blank)
    std::atomic<int> drawn[2] {};
};
