// Compiled alone: Xlib's macros (None, Bool, Status) clash with names of the other sources.
// The projector window as the X server has it: what it asks of the window manager, read as a
// window manager would (the test listens on the root window; Xvfb runs no manager of its own), and
// the pixels it shows.
#include "support/gui/MessageLoop.h"
#include "support/gui/GuiTestSupport.h"
#include "tests/video/ProjectorFixtures.h"
#include "video/VideoOutput.h"
#include "video/VideoPanel.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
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

    // The full-screen requests (add 1, remove 0) for the window seen so far. The projector sends them
    // on a connection of its own, so they may reach the server after this one's sync: wait for them.
    std::vector<long> fullScreenRequests (Window window)
    {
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

    std::vector<long> requests;
    std::unique_ptr<Display, int (*) (Display*)> display { XOpenDisplay (nullptr), XCloseDisplay };
};

// The colour of the screen at a point, as the X server has it.
juce::Colour screenColourAt (Display* display, juce::Point<int> p)
{
    XImage* image = XGetImage (display, DefaultRootWindow (display), p.x, p.y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    const auto pixel = XGetPixel (image, 0, 0);
    XDestroyImage (image);
    return juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff), (juce::uint8) (pixel & 0xff));
}
} // namespace

TEST (ProjectorOnScreen, FullScreenIsAskedOfTheWindowManagerAndGivenBack)
{
    RootListener listener;
    ASSERT_NE (listener.display, nullptr) << "needs a display";
    VideoOutput::open();
    ASSERT_NE (videoOp, nullptr);
    ASSERT_TRUE (runTimerPasses (16, 3)) << "the window's first passes";
    const auto window = (Window) (juce::pointer_sized_uint) videoOp->getPeer()->getNativeHandle();
    EXPECT_TRUE (listener.fullScreenRequests (window).empty());

    const auto requestsAfterClick = [&] {
        const auto seen = listener.requests.size();
        gui_test::Mouse (*videoOp->panel()).click (10, 10);
        EXPECT_TRUE (waitFor ([&] { return listener.fullScreenRequests (window).size() > seen; }));
        return listener.requests;
    };
    const auto entering = requestsAfterClick();
    ASSERT_FALSE (entering.empty());
    EXPECT_EQ (entering.back(), 1);

    const auto leaving = requestsAfterClick();
    ASSERT_GT (leaving.size(), entering.size());
    EXPECT_EQ (leaving.back(), 0);
    VideoOutput::close();
}

TEST (ProjectorOnScreen, ShowsTheLatestFrameOverThePanel)
{
    std::unique_ptr<Display, int (*) (Display*)> xDisplay { XOpenDisplay (nullptr), XCloseDisplay };
    ASSERT_NE (xDisplay, nullptr) << "needs a display";
    ProjectedUniverse projected;
    const auto video = quarteredVideo (80, 60);
    VideoOutput::open();
    ASSERT_NE (videoOp, nullptr);
    // In the display's lower-right corner, out of the way of the windows other tests on the display
    // open (centred, mostly).
    const auto display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    videoOp->setBounds (display.getRight() - 220, display.getBottom() - 180, 200, 160);
    auto* panel = videoOp->panel();
    ASSERT_TRUE (waitFor ([&] { return panel->paints() > 0; })) << "the window's first frame";
    const int before = panel->paints();
    publishFrame (1, video);
    ASSERT_TRUE (waitFor ([&] { return panel->paints() > before; })) << "the new frame is drawn";

    const auto area = panel->getScreenBounds();
    struct Spot
    {
        float x, y;
        juce::Colour colour;
    };
    const Spot spots[] = { { 0.25f, 0.25f, juce::Colours::red }, { 0.75f, 0.25f, juce::Colour (0xff00ff00u) },
                           { 0.25f, 0.75f, juce::Colours::blue }, { 0.75f, 0.75f, juce::Colours::white } };
    const auto shown = [&] (const Spot& spot) { return screenColourAt (xDisplay.get(), area.getRelativePoint (spot.x, spot.y)); };
    // What the server shows once the drawing reached it (and no passing window covers it).
    waitFor ([&] {
        XSync (xDisplay.get(), False);
        return std::all_of (std::begin (spots), std::end (spots), [&] (const Spot& s) { return shown (s) == s.colour; });
    });
    for (const auto& spot : spots)
        EXPECT_EQ (shown (spot), spot.colour) << spot.x << ", " << spot.y;
    VideoOutput::close();
}
