#pragma once

#include "video/FxFrames.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class SpaceFx;

// The effects layer over the stage plot: the rendered lights image stretched over the plot (so each
// fixture icon sits on the part of the effect that lights it), or in the plot's live view the
// projected part of the video image in the projected area's place. While the Effects tab shows it
// marks the shape being edited. It takes no mouse input, and repaints only after the renderer
// produced a new frame (polled every 16 ms). While it shows, it wants the image it shows drawn
// (the video image only while the projector window does not want it already). Message thread.
class FxDisplay : public juce::Component, private juce::Timer
{
public:
    // What the overlay asks of the stage plot and the projector window.
    struct Owner
    {
        std::function<bool()> liveView;      // the plot's live view is on
        std::function<bool()> projectorOpen; // the projector window shows the video
    };

    FxDisplay (SpaceFx* engine, Owner owner);
    ~FxDisplay() override;

    void paint (juce::Graphics& g) override;
    // Repaints when either frame counter moved since the last repaint.
    void timerCallback() override;

    int repaintsAsked = 0; // repaints the frame counters caused

    // The part of an image of size imageSize that a projected area (fractions) covers, clipped to
    // the image; empty when the area is no number or covers nothing.
    static juce::Rectangle<int> projectedRegion (const float (&area)[4], juce::Point<int> imageSize);

private:
    void paintShapeMarks (juce::Graphics& g);

    SpaceFx* effects;
    Owner owner;
    int lastLightsFrame, lastVideoFrame;
    FxFrameViewer viewer;
};
