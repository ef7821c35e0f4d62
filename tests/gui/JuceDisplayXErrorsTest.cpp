// Compiled alone: it takes JUCE's X11 declarations, whose Xlib macros (None, Bool, Status) clash with
// names of the other sources.
#include <gtest/gtest.h> // before Xlib's macros

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "gui/JuceDisplay.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include "support/gui/MessageLoop.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace
{
::Display* jucesDisplay()
{
    return juce::XWindowSystem::getInstance()->getDisplay();
}

// The host's error handler, which would end the host at the first error (a GTK host's does): it
// counts the errors of JUCE's connection.
std::atomic<int> errorsOfJuce { 0 };

int hostHandler (::Display* display, ::XErrorEvent*)
{
    if (display == jucesDisplay())
        ++errorsOfJuce;
    return 0;
}

struct DesktopWindow : juce::Component
{
    DesktopWindow()
    {
        setSize (120, 80);
        addToDesktop (0);
        setVisible (true);
    }
    ::Window xWindow() { return (::Window) (juce::pointer_sized_uint) getPeer()->getNativeHandle(); }
};

// The windows on the root of the server, bottom to top, as another connection sees them.
std::vector<::Window> stackingOrder (::Display* display)
{
    auto& x = *juce::X11Symbols::getInstance();
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<::Window> order;
    if (x.xQueryTree (display, x.xRootWindow (display, x.xDefaultScreen (display)), &root, &parent, &children, &count) != 0)
        order.assign (children, children + count);
    if (children != nullptr)
        x.xFree (children);
    return order;
}

struct JuceDisplayRequests : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (readyJuceDisplayForWindows());
        host = x.xOpenDisplay (nullptr);
        ASSERT_NE (host, nullptr);
        errorsOfJuce = 0;
        previous = x.xSetErrorHandler (hostHandler);
    }
    void TearDown() override
    {
        x.xSetErrorHandler (previous);
        if (host != nullptr)
            x.xCloseDisplay (host);
    }

    juce::X11Symbols& x = *juce::X11Symbols::getInstance();
    ::Display* host = nullptr;
    XErrorHandler previous = nullptr;
};
} // namespace

// A window of another program (a frame the window manager drops) gone under JUCE's questions: they
// fail for JUCE, and no error reaches the host's handler.
TEST_F (JuceDisplayRequests, AWindowGoneMeanwhileMakesNoXError)
{
    DesktopWindow ours;
    const auto gone = x.xCreateWindow (host, x.xRootWindow (host, x.xDefaultScreen (host)), 0, 0, 10, 10, 0, 0, InputOnly,
                                       (Visual*) CopyFromParent, 0, nullptr);
    x.xDestroyWindow (host, gone);
    x.xSync (host, False);

    auto& system = *juce::XWindowSystem::getInstance();
    EXPECT_FALSE (system.isParentWindowOf (ours.xWindow(), gone));
    system.toBehind (gone, ours.xWindow());
    system.toBehind (ours.xWindow(), gone);
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        x.xSync (jucesDisplay(), False);
    }
    EXPECT_EQ (errorsOfJuce.load(), 0);
}

// A window put behind another goes behind it (on a server without a window manager, which leaves the
// stacking to the programs).
TEST_F (JuceDisplayRequests, AWindowPutBehindAnotherGoesBehindIt)
{
    DesktopWindow lower, upper;
    // Where each window is, once what JUCE asked for has reached the server.
    const auto placeOf = [this] (::Window w) {
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            x.xSync (jucesDisplay(), False);
        }
        const auto order = stackingOrder (host);
        const auto at = std::find (order.begin(), order.end(), w);
        return at == order.end() ? -1 : (int) (at - order.begin());
    };
    ASSERT_GE (placeOf (lower.xWindow()), 0);
    ASSERT_GT (placeOf (upper.xWindow()), placeOf (lower.xWindow()));
    upper.toBehind (&lower);
    EXPECT_LT (placeOf (upper.xWindow()), placeOf (lower.xWindow()));
    EXPECT_EQ (errorsOfJuce.load(), 0);
}
