/*
 * Runs a loop on its own thread that waits for the next due frame and then handles both targets in
 * turn. A wanted target is cleared, drawn by the engine and published; an unwanted one only moves
 * the scene on.
 */
#include "video/FxSoftwareRenderer.h"

#include "video/SpaceFx.h"

#include <cmath>
#include <utility>

FxSoftwareRenderer::FxSoftwareRenderer (SpaceFx& e) : juce::Thread ("FX renderer"), engine (e) {}

FxSoftwareRenderer::~FxSoftwareRenderer()
{
    // The thread has to end before the images and pacing that run uses are destroyed.
    stop();
}

void FxSoftwareRenderer::start()
{
    startThread();
}

void FxSoftwareRenderer::stop()
{
    stopThread (2000);
}

bool FxSoftwareRenderer::renderIfDue (double nowMs)
{
    if (! pacing.due (nowMs, engine.refreshRate()))
        return false;
    for (int target : { 0, 1 })
    {
        if (! fxFramesWanted (target))
        {
            engine.skip (target);
            // Blanks once, on the change from drawn to unwanted, and not on each later pass.
            if (std::exchange (drawing[target], false))
                blankFrame (target);
            continue;
        }
        drawing[target] = true;
        auto& image = target == 0 ? lights : video;
        const auto size = engine.targetSize (target);
        if (! image.isValid() || image.getWidth() != size.x || image.getHeight() != size.y)
            image = juce::Image (juce::Image::ARGB, size.x, size.y, true, juce::SoftwareImageType());
        else
            image.clear (image.getBounds());
        {
            // The inner scope ends the Graphics, and with it all drawing into the image, before
            // the image is published.
            juce::Graphics g (image);
            engine.tick (g, target);
        }
        publishFrame (target, image);
        ++drawn[target];
    }
    return true;
}

void FxSoftwareRenderer::run()
{
    while (! threadShouldExit())
    {
        renderIfDue (juce::Time::getMillisecondCounterHiRes());
        // Asleep until the next frame is due (a stop request ends the wait at once).
        const double untilDue = pacing.nextDueMs (engine.refreshRate()) - juce::Time::getMillisecondCounterHiRes();
        // A late frame gives 0 or less, and a negative wait would last until notified, hence at
        // least 1. The limit of 50 makes the loop look at the refresh rate again soon.
        wait (juce::jlimit (1, 50, (int) std::ceil (untilDue)));
    }
}
