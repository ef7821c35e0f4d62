// Compiled alone: it takes JUCE's X11 declarations, whose Xlib macros (None, Bool, Status) clash with
// names of the other sources.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "gui/WaitingXEvents.h"

#if JUCE_LINUX
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace
{
constexpr int kLookEveryMs = 15;

#if JUCE_LINUX
::Display* jucesDisplay()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr ? system->getDisplay() : nullptr;
}
#endif
} // namespace

WaitingXEvents::WaitingXEvents (juce::Component& w) : window (w)
{
#if JUCE_LINUX
    startTimer (kLookEveryMs);
#endif
}

WaitingXEvents::~WaitingXEvents()
{
    stopTimer();
}

bool WaitingXEvents::handleIfAny()
{
#if JUCE_LINUX
    auto* display = jucesDisplay();
    if (window.getPeer() == nullptr || display == nullptr || *posted)
        return false;
    {
        // Xlib's queue, then what XCB has read for it (an OpenGL driver's round trips through the
        // connection's XCB side leave events there) and what waits on the connection, without
        // blocking.
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        if (juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAfterReading) == 0)
            return false;
    }
    // JUCE's own handler of the connection takes every waiting event (and any unread). It runs as a
    // message, not inside this timer's call: what an event starts (a menu, a modal loop) must not
    // hold up the timers.
    *posted = true;
    juce::MessageManager::callAsync ([posted = posted] {
        *posted = false;
        if (auto* d = jucesDisplay())
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (d));
    });
    return true;
#else
    return false;
#endif
}
