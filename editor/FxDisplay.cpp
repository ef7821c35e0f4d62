/*
 * Polls the two frame counters on a timer, tells the viewer which image is wanted, and repaints
 * when a counter has moved. Painting copies the image it needs under fxCritSect and draws the copy
 * after the lock is released. Outside the live view that is the whole lights image; in the live
 * view it is the projected part of the video image. The marks of the edited shape go on top,
 * scaled from fractions to this component's size.
 */
#include "editor/FxDisplay.h"

#include "editor/EditorGlobals.h"
#include "gui/LumorLookAndFeel.h"
#include "lighting/DmxUniverse.h"
#include "video/FxFrames.h"
#include "video/SpaceFx.h"

#include <cmath>

namespace
{
// An owner callback that was not set counts as "no".
bool ownerSays (const std::function<bool()>& f)
{
    return f && f();
}
} // namespace

FxDisplay::FxDisplay (SpaceFx* engine, Owner o)
    : effects (engine), owner (std::move (o)), lastLightsFrame (fxImageCounter.load()), lastVideoFrame (videoImageCounter.load())
{
    setInterceptsMouseClicks (false, false);
    setVisible (true);
    startTimer (16);
}

FxDisplay::~FxDisplay()
{
    stopTimer();
}

void FxDisplay::timerCallback()
{
    // The renderer draws what this shows, only while it shows.
    const bool showing = isShowing(), liveView = showing && ownerSays (owner.liveView);
    viewer.want (showing && ! liveView, liveView && ! ownerSays (owner.projectorOpen));

    // The counters are compared for a difference, not for order. Frames that arrive between two
    // polls lead to a single repaint.
    const int lights = fxImageCounter.load(), video = videoImageCounter.load();
    if (lights == lastLightsFrame && video == lastVideoFrame)
        return;
    lastLightsFrame = lights;
    lastVideoFrame = video;
    ++repaintsAsked;
    repaint();
}

// The edges are clipped before the size is taken, so an area that starts outside the image loses
// its outer part instead of being shifted. Example: { 0.25, 0.5, 0.5, 0.75 } on 400 x 200 ends at
// 0.75 and 1.0 (1.25 clipped), which gives left 100, top 100, width 200, height 100. A part
// narrower than a pixel can still truncate to width 0, so callers test isEmpty.
juce::Rectangle<int> FxDisplay::projectedRegion (const float (&area)[4], juce::Point<int> imageSize)
{
    for (float v : area)
        if (! std::isfinite (v))
            return {};
    const auto clip = [] (double v) { return juce::jlimit (0.0, 1.0, v); };
    const double x0 = clip (area[0]), y0 = clip (area[1]);
    const double x1 = clip ((double) area[0] + area[2]), y1 = clip ((double) area[1] + area[3]);
    if (x1 <= x0 || y1 <= y0)
        return {};
    const int left = (int) (x0 * imageSize.x), top = (int) (y0 * imageSize.y);
    return { left, top, (int) ((x1 - x0) * imageSize.x), (int) ((y1 - y0) * imageSize.y) };
}

void FxDisplay::paint (juce::Graphics& g)
{
    if (effects == nullptr)
        return;
    const auto live = effects->liveScene;
    if ((live == nullptr || live->empty) && ! effects->fading)
        return;
    const int width = getWidth(), height = getHeight();
    const bool liveView = ownerSays (owner.liveView);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    if (! liveView)
    {
        // The render thread rewrites the image in place: what is drawn is copied under the lock.
        juce::Image lights;
        {
            const juce::ScopedLock sl (fxCritSect);
            if (fxImageGrab.isValid())
                lights = fxImageGrab.createCopy();
        }
        if (lights.isValid())
        {
            // The opacity goes into the small copy, not into every pixel of the stretched one.
            lights.multiplyAllAlphas (fxMode ? 0.7f : 0.25f);
            g.drawImage (lights, 0, 0, width, height, 0, 0, lights.getWidth(), lights.getHeight());
        }
    }
    else if (! ownerSays (owner.projectorOpen))
    {
        float area[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
        if (auto* universe = effects->universe())
            std::copy (std::begin (universe->projectedArea), std::end (universe->projectedArea), area);
        juce::Image region;
        {
            const juce::ScopedLock sl (fxCritSect);
            if (videoImageGrab.isValid())
            {
                // The region is computed for the target's size but cut from the grabbed image, so
                // the intersection keeps it inside that image's bounds. A clipped image shares its
                // pixels with the original; createCopy makes it independent before the lock goes.
                const auto source = projectedRegion (area, effects->targetSize (1)).getIntersection (videoImageGrab.getBounds());
                if (! source.isEmpty())
                    region = videoImageGrab.getClippedImage (source).createCopy();
            }
        }
        // The same fractions are applied to this component, so the cut piece lands where the area
        // lies on the plot.
        const auto target = projectedRegion (area, { width, height });
        if (region.isValid() && ! target.isEmpty())
        {
            g.setOpacity (0.9f);
            g.drawImage (region, target.getX(), target.getY(), target.getWidth(), target.getHeight(), 0, 0, region.getWidth(),
                         region.getHeight());
        }
    }

    if (fxMode && ! liveView)
        paintShapeMarks (g);
}

void FxDisplay::paintShapeMarks (juce::Graphics& g)
{
    float x, y, w, h;
    if (! effects->getPosition (x, y, w, h))
        return;
    const float sx = (float) getWidth(), sy = (float) getHeight();
    const juce::Rectangle<float> box (x * sx, y * sy, w * sx, h * sy);
    // Infinite or NaN values in the position would reach the drawing calls below, so nothing is
    // marked then.
    if (! std::isfinite (box.getX()) || ! std::isfinite (box.getY()) || ! std::isfinite (box.getRight()) || ! std::isfinite (box.getBottom()))
        return;
    g.setOpacity (1.0f);
    g.setColour (juce::Colours::white);
    g.drawRect (box, 2.0f);
    const float X = box.getX(), Y = box.getY(), Wd = box.getWidth(), Ht = box.getHeight();
    // The 12 pixel handles lie inside the box, hence the right and bottom ones start 12 before the
    // edge.
    for (auto corner : { juce::Point<float> (X, Y), { X + Wd - 12, Y }, { X, Y + Ht - 12 }, { X + Wd - 12, Y + Ht - 12 } })
        g.drawRect (juce::Rectangle<float> (corner.x, corner.y, 12.0f, 12.0f), 2.0f);

    // The index comes from the live scene while the shapes may come from the edit scene, so it is
    // checked against the scene chosen here. -1 means no shape is current.
    const auto& scene = effects->enabled || effects->scene == nullptr ? *effects->liveScene : *effects->scene;
    const int index = effects->liveScene->currentIndex;
    if (index < 0 || index >= (int) scene.shapes.size() || scene.shapes[(size_t) index]->name != "Projected Area")
        return;
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 64));
    g.drawLine (X + 12, Y + 12, X + Wd - 12, Y + Ht - 12, 2.0f);
    g.drawLine (X + 12, Y + Ht - 12, X + Wd - 12, Y + 12, 2.0f);
    g.setColour (textColour);
    g.setFont (arialFont (16.0f));
    g.drawText ("Projected Area", box, juce::Justification::centred, true);
}
