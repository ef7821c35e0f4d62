#include "video/VideoOutput.h"

#include "gui/DesktopWindows.h"
#include "gui/PluginWindows.h"
#include "video/FxFrames.h"
#include "video/VideoPanel.h"
#include "video/X11Desktop.h"

#include <cmath>

VideoOutput* videoOp = nullptr;
bool needDevicePanelRefresh = false;

int chooseProjectorDisplay (juce::Point<int> corner, const juce::Array<juce::Rectangle<int>>& displayAreas)
{
    for (int k = 0; k < displayAreas.size(); ++k)
        if (displayAreas[k].contains (corner))
            return k;
    int nearest = -1;
    long long nearestDistance = 0;
    for (int k = 0; k < displayAreas.size(); ++k)
    {
        const auto centre = displayAreas[k].getCentre();
        const double dx = (double) centre.x - corner.x, dy = (double) centre.y - corner.y;
        const auto distance = (long long) std::sqrt (dx * dx + dy * dy);
        if (nearest < 0 || distance <= nearestDistance)
        {
            nearest = k;
            nearestDistance = distance;
        }
    }
    return nearest;
}

void VideoOutput::open (juce::Component* openedOver)
{
    if (videoOp != nullptr)
        return;
    readyDesktopForWindows();
    videoOp = new VideoOutput();
    // Ended with its editor as by its close button: the stage plot's toggle then shows it closed.
    plugin_windows::add (
        *videoOp,
        [] {
            close();
            needDevicePanelRefresh = true;
        },
        openedOver);
    videoOp->setVisible (true);
    videoOp->toFront (true);
}

void VideoOutput::close()
{
    JUCE_ASSERT_MESSAGE_THREAD
    delete videoOp;
    videoOp = nullptr;
}

bool VideoOutput::isOpen()
{
    return videoOp != nullptr;
}

VideoOutput::VideoOutput()
    : juce::DocumentWindow ("Pellaro Projector Output (click anywhere to activate fullscreen)", juce::Colours::white,
                            juce::DocumentWindow::closeButton, true)
{
    viewer.want (false, true);
    startTimer (16);
    content = new VideoPanel ([this] { maximiseButtonPressed(); });
    setContentOwned (content, false);
    setUsingNativeTitleBar (false);
    setTitleBarHeight (kTitleBarHeight);
    setResizable (true, false);
    // Shown once it has its size: a window shown before now and then kept the size it was shown
    // with (a pixel) where the window manager placed it before the size came.
    centreWithSize (600, 450);
    windowedBounds = getBounds();
    setVisible (true);
}

VideoOutput::~VideoOutput()
{
    stopTimer();
    clearContentComponent();
    if (videoOp == this)
        videoOp = nullptr;
}

void VideoOutput::closeButtonPressed()
{
    videoOp = nullptr;
    needDevicePanelRefresh = true;
    delete this;
}

juce::BorderSize<int> VideoOutput::getBorderThickness()
{
    return juce::BorderSize<int> (fullScreen ? 0 : kBorder);
}

void VideoOutput::maximiseButtonPressed()
{
    juce::Array<juce::Rectangle<int>> areas;
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        areas.add (display.totalArea);
    const int chosen = chooseProjectorDisplay (getPosition(), areas);
    // Without a display there is nowhere to go: nothing changes.
    if (chosen < 0)
        return;

    if (! fullScreen)
        windowedBounds = getBounds();
    fullScreen = ! fullScreen;
    setTitleBarHeight (fullScreen ? 0 : kTitleBarHeight);
    // The window manager hears of the change before the window takes its new bounds: it remembers
    // the bounds a window has when it is asked for full screen and gives them back when it leaves,
    // so asking after the window took the display's area made it give back the display's area.
    if (auto* peer = getPeer())
        askWindowManagerForFullScreen (*peer, fullScreen);
    if (fullScreen)
        fullScreenArea = areas[chosen];
    applyModeBounds();
    settleTicks = kSettleTicks;
    resized();
    repaint();
}

void VideoOutput::applyModeBounds()
{
    if (! fullScreen)
    {
        setBounds (windowedBounds);
        return;
    }
    setBounds (fullScreenArea);
    if (auto* peer = getPeer())
    {
        // The peer knows it is full screen (JUCE clears the window manager's state again when the
        // window leaves it).
        const auto scale = juce::Desktop::getInstance().getGlobalScaleFactor();
        peer->setBounds ((fullScreenArea.toFloat() * scale).getSmallestIntegerContainer(), true);
    }
}

void VideoOutput::keepModeBounds()
{
    // In full screen the window covers its display whatever comes in; after leaving it, the
    // windowed bounds hold until they have stood for a while, over the window manager's own
    // answers to the change (and whatever keys or requests came in between).
    if (! fullScreen && settleTicks == 0)
        return;
    if (getBounds() != (fullScreen ? fullScreenArea : windowedBounds))
    {
        applyModeBounds();
        settleTicks = kSettleTicks;
    }
    else if (settleTicks > 0)
    {
        --settleTicks;
    }
}

void VideoOutput::timerCallback()
{
    keepModeBounds();
    const auto frame = (unsigned) videoImageCounter.load();
    if (frame == lastFrame)
        return;
    lastFrame = frame;
    content->refresh();
}
