#include "video/VideoPanel.h"

#include "lighting/DmxUniverse.h"
#include "video/FxFrames.h"
#include "video/SpaceFx.h"

#include <algorithm>

void paintProjection (juce::Graphics& g, juce::Rectangle<int> area, SpaceFx* engine)
{
    juce::Image copy;
    paintProjection (g, area, engine, copy);
}

void paintProjection (juce::Graphics& g, juce::Rectangle<int> area, SpaceFx* engine, juce::Image& copy)
{
    g.setColour (juce::Colours::black);
    g.fillRect (area);
    auto* u = engine != nullptr ? engine->universe() : nullptr;
    if (u == nullptr)
        return;

    {
        const juce::ScopedLock sl (fxCritSect);
        if (! videoImageGrab.isValid())
            return;
        copyGrab (videoImageGrab, copy);
    }
    // The area in pixels of the video image, products truncated; what is no number shows nothing.
    const auto pixels = [] (float fraction, int size) {
        const float v = fraction * (float) size;
        return v == v ? (int) std::clamp (v, -1.0e6f, 1.0e6f) : 0;
    };
    const int vw = copy.getWidth(), vh = copy.getHeight();
    const juce::Rectangle<int> source (pixels (u->projectedArea[0], vw), pixels (u->projectedArea[1], vh),
                                       pixels (u->projectedArea[2], vw), pixels (u->projectedArea[3], vh));
    // Only what lies inside the image is shown (an area reaching beyond it is cut there).
    const auto shown = source.getIntersection (copy.getBounds());
    if (shown.isEmpty())
        return;
    g.setOpacity (std::clamp (u->arrays->grandMaster.load(), 0.0f, 1.0f));
    g.drawImage (copy, area.getX(), area.getY(), area.getWidth(), area.getHeight(), shown.getX(), shown.getY(),
                 shown.getWidth(), shown.getHeight());
}

VideoPanel::VideoPanel (std::function<void()> toggleFullScreen) : toggle (std::move (toggleFullScreen))
{
    context.attachTo (*this);
}

VideoPanel::~VideoPanel()
{
    context.detach();
}

void VideoPanel::paint (juce::Graphics& g)
{
    const double start = juce::Time::getMillisecondCounterHiRes();
    paintProjection (g, getLocalBounds(), spaceFxInstance(), frame);
    paintTotalMs = paintTotalMs.load() + juce::Time::getMillisecondCounterHiRes() - start;
    ++paintCount;
}

void VideoPanel::mouseDown (const juce::MouseEvent&)
{
    if (toggle)
        toggle();
}
