#pragma once

#include "video/FxFrames.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VideoPanel;

// The projector output window: the projector panel (the projected area of the latest video image)
// in a window of its own that the user drags to the projector's display. A click anywhere in it
// switches between the window and a borderless window covering the whole display under its
// top-left corner. It repaints only when a new video frame was rendered (checked every 16 ms); the
// video image is drawn while it is open.
// Message thread only.
class VideoOutput : public juce::DocumentWindow, private juce::Timer
{
public:
    static constexpr int kTitleBarHeight = 26;
    static constexpr int kBorder = 3;

    // The stage plot's projector toggle: open makes the window (centred, 600 x 450, in front)
    // unless one is open; close deletes an open one. At most one window exists (videoOp). The
    // window is one of the plug-in's windows (gui/PluginWindows.h), of the editor whose component
    // it was opened over (openedOver: the stage plot): it ends when that editor closes or its host
    // hides it, as its own close button ends it.
    static void open (juce::Component* openedOver = nullptr);
    static void close();
    static bool isOpen();

    ~VideoOutput() override;

    bool isFullScreenOutput() const { return fullScreen; }
    VideoPanel* panel() const { return content; }
    // The bounds a click in full screen returns to.
    juce::Rectangle<int> windowedArea() const { return windowedBounds; }

    // Toggles full screen (the window has no maximise button: the panel calls this on every press).
    void maximiseButtonPressed() override;
    // Closes the window for good; the stage plot's toggle follows at its next refresh.
    void closeButtonPressed() override;
    juce::BorderSize<int> getBorderThickness() override;

private:
    VideoOutput();
    void timerCallback() override;
    // Gives the window the bounds of its mode: the display's area in full screen, else the windowed
    // bounds.
    void applyModeBounds();
    // Timer part: puts the mode's bounds back where something else changed them (see the .cpp).
    void keepModeBounds();

    // Timer ticks the windowed bounds must stand after leaving full screen before the user's own
    // moves count.
    static constexpr int kSettleTicks = 30;

    bool fullScreen = false;
    VideoPanel* content = nullptr;
    unsigned lastFrame = 0;
    juce::Rectangle<int> windowedBounds, fullScreenArea;
    int settleTicks = 0;
    FxFrameViewer viewer;
};

// The open projector window (null when none).
extern VideoOutput* videoOp;
// Asks the stage plot to rebuild itself (set when the projector window closes by its own button).
extern bool needDevicePanelRefresh;

// The display a window whose top-left corner is at corner goes full screen on, as an index into
// the displays' total areas: the first that contains the corner, else the one whose centre is
// nearest (whole pixels of straight-line distance; on equal distances the later one). -1 without
// displays.
int chooseProjectorDisplay (juce::Point<int> corner, const juce::Array<juce::Rectangle<int>>& displayAreas);
