#pragma once

#include "video/FxFrames.h"

#include <juce_core/juce_core.h>

#include <functional>

// Renders the engine's frames into software images on a thread of its own, paced by the engine's
// refresh rate: where no OpenGL context can be had (no display, a host without a screen).
class FxSoftwareRenderer : public FxRenderer, private juce::Thread
{
public:
    explicit FxSoftwareRenderer (SpaceFx& engine);
    ~FxSoftwareRenderer() override;

    void start() override;
    void stop() override;

    // One call of the render loop at the clock's time: draws and publishes a frame when one is due.
    // True when it drew.
    bool renderIfDue (double nowMs);

private:
    void run() override;

    SpaceFx& engine;
    FxFramePacing pacing;
    juce::Image lights, video;
};
