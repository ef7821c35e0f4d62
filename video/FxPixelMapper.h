#pragma once

#include "video/FxFrames.h"

#include <juce_events/juce_events.h>

#include <vector>

// Every 40 ms on the message thread: samples the lights image at the fixture heads of the engine's
// universe and hands the levels to the universe's engine tick (its pixel-map levels, copied under
// the engine lock). Also deletes the scenes the render thread let go of.
class FxPixelMapper : private juce::Timer
{
public:
    explicit FxPixelMapper (SpaceFx& engine);
    ~FxPixelMapper() override;

    void start() { startTimer (40); }
    // One pass; nothing while there is no universe or no lights image yet.
    void mapPass();

private:
    void timerCallback() override { mapPass(); }

    SpaceFx& engine;
    std::vector<float> levels;
};
