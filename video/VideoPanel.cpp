/*
 * Draws the projected part of the latest video image into the projector window, and counts and
 * times those drawings. On the message thread, refresh takes a snapshot of the projection under
 * projectionLock and asks for a drawing. With an OpenGL context attached, renderOpenGL copies that
 * snapshot on the context's thread; otherwise paint uses it directly. Both end in the same
 * paintProjection, which holds fxCritSect only while it copies the grabbed image.
 */
#include "video/VideoPanel.h"

#include "lighting/DmxUniverse.h"
#include "video/FxFrames.h"
#include "video/SpaceFx.h"
#include "video/X11Desktop.h"

#include <algorithm>

ProjectorView projectionOf (SpaceFx* engine)
{
    ProjectorView p;
    auto* u = engine != nullptr ? engine->universe() : nullptr;
    // A null engine and an engine without a universe both give the default view, whose hasUniverse
    // is false.
    if (u == nullptr)
        return p;
    p.hasUniverse = true;
    std::copy (u->projectedArea, u->projectedArea + 4, p.area);
    p.grandMaster = u->arrays->grandMaster.load();
    return p;
}

void paintProjection (juce::Graphics& g, juce::Rectangle<int> bounds, SpaceFx* engine)
{
    juce::Image copy;
    paintProjection (g, bounds, projectionOf (engine), copy);
}

void paintProjection (juce::Graphics& g, juce::Rectangle<int> bounds, const ProjectorView& projection, juce::Image& copy)
{
    g.setColour (juce::Colours::black);
    g.fillRect (bounds);
    if (! projection.hasUniverse)
        return;

    {
        const juce::ScopedLock sl (fxCritSect);
        if (! videoImageGrab.isValid())
            return;
        copyGrab (videoImageGrab, copy);
    }
    // The area in pixels of the video image, products truncated; what is no number shows nothing.
    const auto pixels = [] (float fraction, int size) {
        // A float beyond int's range has no defined conversion, so the product is limited to a
        // million either way first. A quarter of a 1279 pixel width is 319.75 and gives 319.
        const float v = fraction * (float) size;
        return v == v ? (int) std::clamp (v, -1.0e6f, 1.0e6f) : 0;
    };
    const int vw = copy.getWidth(), vh = copy.getHeight();
    const auto* area = projection.area;
    const juce::Rectangle<int> source (pixels (area[0], vw), pixels (area[1], vh), pixels (area[2], vw), pixels (area[3], vh));
    // Only what lies inside the image is shown (an area reaching beyond it is cut there).
    const auto shown = source.getIntersection (copy.getBounds());
    if (shown.isEmpty())
        return;
    g.setOpacity (std::clamp (projection.grandMaster, 0.0f, 1.0f));
    g.drawImage (copy, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), shown.getX(), shown.getY(),
                 shown.getWidth(), shown.getHeight());
}

VideoPanel::VideoPanel (std::function<void()> toggleFullScreen) : toggle (std::move (toggleFullScreen))
{
    projection = projectionOf (spaceFxInstance());
    if (! displayOffersOpenGL())
    {
        setOpaque (true); // paint() draws on the message thread
        return;
    }
    // Renderer and painting mode are set before attachTo, since drawing may start on another
    // thread once attached.
    context.setRenderer (this);
    context.setComponentPaintingEnabled (false);
    context.attachTo (*this);
}

VideoPanel::~VideoPanel()
{
    // Ends the rendering before the members renderOpenGL uses are destroyed.
    context.detach();
}

void VideoPanel::paint (juce::Graphics& g)
{
    // An attached context draws through renderOpenGL, so frame is not used from two threads.
    if (context.isAttached())
        return;
    const double start = juce::Time::getMillisecondCounterHiRes();
    paintProjection (g, getLocalBounds(), projection, frame);
    paintTotalMs = paintTotalMs.load() + juce::Time::getMillisecondCounterHiRes() - start;
    ++paintCount;
}

void VideoPanel::refresh()
{
    {
        const juce::ScopedLock sl (projectionLock);
        projection = projectionOf (spaceFxInstance());
    }
    ++refreshCount;
    if (context.isAttached())
        context.triggerRepaint();
    else
        repaint();
}

void VideoPanel::resized()
{
    width = getWidth();
    height = getHeight();
}

void VideoPanel::renderOpenGL()
{
    const double start = juce::Time::getMillisecondCounterHiRes();
    ProjectorView shown;
    {
        const juce::ScopedLock sl (projectionLock);
        shown = projection;
    }
    // For a panel 600 wide at scale 1.5 the context is 900 pixels wide; the transform below lets
    // paintProjection keep working in the panel's own 600.
    const auto scale = (float) context.getRenderingScale();
    const int w = width.load(), h = height.load();
    if (w <= 0 || h <= 0)
        return;
    const auto glContext = juce::createOpenGLGraphicsContext (context, juce::roundToInt (scale * (float) w),
                                                              juce::roundToInt (scale * (float) h));
    if (glContext == nullptr)
        return;
    {
        juce::Graphics g (*glContext);
        g.addTransform (juce::AffineTransform::scale (scale));
        paintProjection (g, { 0, 0, w, h }, shown, frame);
    }
    paintTotalMs = paintTotalMs.load() + juce::Time::getMillisecondCounterHiRes() - start;
    ++paintCount;
}

void VideoPanel::mouseDown (const juce::MouseEvent&)
{
    // The constructor's default is an empty function, and calling one would throw.
    if (toggle)
        toggle();
}
