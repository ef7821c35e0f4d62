#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// JUCE handles X events when its connection to the X server has something to read. A round trip
// on the way (JUCE asking where the pointer is, an OpenGL driver asking through the connection's
// XCB side for a window's size) reads whatever else has arrived too, and those events (a key press,
// a click) then wait in Xlib's queue, or in XCB's, with nothing left to read; while such round trips
// go on they can wait for good: a key the user pressed does nothing. While it lives, this looks for such events every few
// milliseconds and has JUCE handle them, as a message of its own.
// Message thread; nothing happens where there is no X display.
class WaitingXEvents : private juce::Timer
{
public:
    // `window`: a component whose window is on the X display (looked at only while it has one).
    explicit WaitingXEvents (juce::Component& window);
    ~WaitingXEvents() override;

    // One look now, as the timer takes it: whether events waited and their handling was posted.
    bool handleIfAny();

private:
    void timerCallback() override { handleIfAny(); }

    juce::Component& window;
    // Whether a handling is posted and not yet run (shared with it: it may run after this is gone).
    std::shared_ptr<bool> posted = std::make_shared<bool> (false);
};
