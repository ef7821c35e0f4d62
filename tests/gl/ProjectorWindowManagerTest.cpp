// Compiled alone: Xlib's macros (None, Bool, Status) clash with names of the other sources.
// What the projector window asks of the window manager, read as a window manager would: the test
// listens on the root window of the display (Xvfb runs none of its own).
#include "support/gui/GuiTestSupport.h"
#include "video/VideoOutput.h"
#include "video/VideoPanel.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <memory>
#include <vector>

namespace
{
struct RootListener
{
    RootListener()
    {
        if (display != nullptr)
        {
            XSelectInput (display.get(), DefaultRootWindow (display.get()), SubstructureNotifyMask);
            XSync (display.get(), False);
        }
    }

    // The full-screen requests (add 1, remove 0) for the window seen so far.
    std::vector<long> fullScreenRequests (Window window)
    {
        std::vector<long> requests;
        const Atom state = XInternAtom (display.get(), "_NET_WM_STATE", False);
        const Atom fullScreen = XInternAtom (display.get(), "_NET_WM_STATE_FULLSCREEN", False);
        XSync (display.get(), False);
        while (XPending (display.get()) > 0)
        {
            XEvent event;
            XNextEvent (display.get(), &event);
            if (event.type == ClientMessage && event.xclient.window == window && event.xclient.message_type == state
                && (Atom) event.xclient.data.l[1] == fullScreen)
                requests.push_back (event.xclient.data.l[0]);
        }
        return requests;
    }

    std::unique_ptr<Display, int (*) (Display*)> display { XOpenDisplay (nullptr), XCloseDisplay };
};

void runLoop (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}
} // namespace

TEST (ProjectorWindowManager, FullScreenIsAskedForAndGivenBack)
{
    RootListener listener;
    ASSERT_NE (listener.display, nullptr) << "needs a display";
    VideoOutput::open();
    ASSERT_NE (videoOp, nullptr);
    runLoop (50);
    const auto window = (Window) (juce::pointer_sized_uint) videoOp->getPeer()->getNativeHandle();
    EXPECT_TRUE (listener.fullScreenRequests (window).empty());

    gui_test::Mouse (*videoOp->panel()).click (10, 10);
    runLoop (50);
    const auto entering = listener.fullScreenRequests (window);
    ASSERT_FALSE (entering.empty());
    EXPECT_EQ (entering.back(), 1);

    gui_test::Mouse (*videoOp->panel()).click (10, 10);
    runLoop (50);
    const auto leaving = listener.fullScreenRequests (window);
    ASSERT_FALSE (leaving.empty());
    EXPECT_EQ (leaving.back(), 0);
    VideoOutput::close();
}
