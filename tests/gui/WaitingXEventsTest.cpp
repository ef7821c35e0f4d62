// Compiled alone: it takes JUCE's X11 declarations, whose Xlib macros (None, Bool, Status) clash with
// names of the other sources.
#include <gtest/gtest.h> // before Xlib's macros

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "gui/WaitingXEvents.h"
#include "support/gui/MessageLoop.h"

#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace
{
struct ClosableWindow : juce::DocumentWindow
{
    ClosableWindow() : juce::DocumentWindow ("waiting events", juce::Colours::black, closeButton, true)
    {
        setSize (200, 100);
        setVisible (true);
    }
    void closeButtonPressed() override { ++closeRequests; }
    int closeRequests = 0;
};

::Display* jucesDisplay()
{
    return juce::XWindowSystem::getInstance()->getDisplay();
}

int eventsInXlibsQueue()
{
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xEventsQueued (jucesDisplay(), QueuedAlready);
}

// The window manager's "close" request for the window, sent through the server, then read off the
// connection by a round trip on JUCE's connection, as JUCE's own round trips read what has arrived:
// the request waits in Xlib's queue with nothing left to read.
void strandACloseRequest (juce::Component& window, bool byXcb = false)
{
    auto* display = jucesDisplay();
    auto& x11 = *juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = (::Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
    event.xclient.message_type = x11.xInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) x11.xInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    x11.xSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    if (! byXcb)
    {
        x11.xSync (display, False);
        return;
    }
    x11.xFlush (display);
    std::free (::xcb_get_input_focus_reply (::XGetXCBConnection (display), ::xcb_get_input_focus (::XGetXCBConnection (display)), nullptr));
}

struct WaitingXEventsTest : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_NE (window.getPeer(), nullptr);
        deliverPostedMessages();
    }
    ClosableWindow window;
};
} // namespace

TEST_F (WaitingXEventsTest, AnEventReadAheadIsHandledWhileItLives)
{
    WaitingXEvents waiting (window);
    strandACloseRequest (window);
    // (On a display other programs share, something else arriving may wake JUCE's handling first.)
    EXPECT_TRUE (waitFor ([this] { return window.closeRequests == 1; })) << "events queued: " << eventsInXlibsQueue();
    // Once what came is handled (on a display other programs share, more may come meanwhile), a
    // look with nothing waiting posts nothing.
    EXPECT_TRUE (waitFor ([&waiting] {
        deliverPostedMessages();
        return ! waiting.handleIfAny();
    }));
}

// A round trip through the connection's XCB side (Mesa's software OpenGL asks for the window's
// geometry so for each frame the editor draws, and the editor asks so whether its host shows it)
// reads what has arrived too: a close request read so is handled as well.
TEST_F (WaitingXEventsTest, AnEventReadAheadByAnXcbRoundTripIsHandledToo)
{
    WaitingXEvents waiting (window);
    strandACloseRequest (window, true);
    EXPECT_TRUE (waiting.handleIfAny());
    EXPECT_TRUE (deliverPostedMessages());
    EXPECT_EQ (window.closeRequests, 1);
}

TEST_F (WaitingXEventsTest, HandlingPostedBeforeItGoesStillTakesTheEvents)
{
    auto waiting = std::make_unique<WaitingXEvents> (window);
    strandACloseRequest (window);
    ASSERT_GT (eventsInXlibsQueue(), 0);
    EXPECT_TRUE (waiting->handleIfAny());
    EXPECT_FALSE (waiting->handleIfAny()) << "one handling posted at a time";
    waiting.reset();
    EXPECT_TRUE (deliverPostedMessages());
    EXPECT_EQ (window.closeRequests, 1);
}

TEST_F (WaitingXEventsTest, AWindowOffTheDesktopIsLeftAlone)
{
    juce::Component offTheDesktop;
    WaitingXEvents waiting (offTheDesktop);
    strandACloseRequest (window);
    EXPECT_FALSE (waiting.handleIfAny());
}
