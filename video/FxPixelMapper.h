#pragma once

#include "framework/threads/MessageThreadWork.h"
#include "video/FxFrames.h"

#include <vector>

// Every 40 ms on the message thread, from start until it goes: samples the lights image at the
// fixture heads of the engine's universe and hands the levels to the universe's engine tick (its
// pixel-map levels, copied under the engine lock), and wants the lights image drawn while a head
// takes levels from it. Also deletes the scenes the render thread let go of.
class FxPixelMapper
{
public:
    explicit FxPixelMapper (SpaceFx& engine);
    // Any thread: waits for a pass under way, never for the message thread.
    ~FxPixelMapper();

    void start()
    {
        passes.start (40, [this] { mapPass(); });
    }
    // One pass; nothing while there is no universe or no lights image yet.
    void mapPass();

private:
    SpaceFx& engine;
    std::vector<float> levels;
    FxFrameViewer viewer;
    PeriodicWork passes; // last: it goes first
};
