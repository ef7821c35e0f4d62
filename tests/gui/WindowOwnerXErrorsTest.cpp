// Compiled alone: it takes JUCE's X11 declarations, whose Xlib macros (None, Bool, Status) clash with
// names of the other sources.
#include <gtest/gtest.h> // before Xlib's macros

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "gui/WindowOwner.h"
#include "support/gui/MessageLoop.h"

#include <atomic>
#include <thread>

namespace
{
// The host's own X connection and error handler: it counts the errors of its connection.
std::atomic<::Display*> hostDisplay { nullptr };
std::atomic<int> hostErrorsSeen { 0 };

int hostHandler (::Display* display, ::XErrorEvent*)
{
    if (display == hostDisplay.load())
        ++hostErrorsSeen;
    return 0;
}

struct DesktopWindow : juce::Component
{
    explicit DesktopWindow (bool visible)
    {
        setSize (120, 80);
        addToDesktop (0);
        setVisible (visible);
    }
};

::Window xWindowOf (juce::Component& c)
{
    return (::Window) (juce::pointer_sized_uint) c.getPeer()->getNativeHandle();
}
} // namespace

// Xlib's error handler belongs to the process: the host's, or another bundle's. While our window
// code's requests fail (a window gone under it), a handler the host installed stays installed, and
// every error of the host's own requests, made meanwhile on a thread of its own, reaches it.
TEST (WindowOwnerXErrors, TheHostsHandlerStaysAndSeesItsOwnErrorsWhileOurRequestsFail)
{
    auto& x = *juce::X11Symbols::getInstance();
    auto* host = x.xOpenDisplay (nullptr);
    ASSERT_NE (host, nullptr);
    hostDisplay = host;
    hostErrorsSeen = 0;
    const auto previous = x.xSetErrorHandler (hostHandler);

    DesktopWindow owner (true), window (false);
    ASSERT_NE (owner.getPeer(), nullptr);
    ASSERT_NE (window.getPeer(), nullptr);
    // The owner counts as a window the window manager manages (it marks those with WM_STATE); the
    // window's X window goes from under JUCE, as a window on the way does.
    const auto wmState = x.xInternAtom (host, "WM_STATE", False);
    const long state[2] = { 1, 0 };
    x.xChangeProperty (host, xWindowOf (owner), wmState, wmState, 32, PropModeReplace,
                       reinterpret_cast<const unsigned char*> (state), 2);
    x.xDestroyWindow (host, xWindowOf (window));
    x.xSync (host, False);

    // The host's thread: each of its requests fails (an atom nobody made), and its handler is asked
    // about it before the sync returns.
    std::atomic<bool> stop { false };
    std::atomic<int> made { 0 };
    std::thread hostThread ([&] {
        const auto root = x.xRootWindow (host, x.xDefaultScreen (host));
        const unsigned char text[] = "x";
        while (! stop)
        {
            x.xChangeProperty (host, root, (::Atom) 0x7ffffff0, XA_STRING, 8, PropModeReplace, text, 1);
            x.xSync (host, False);
            ++made;
        }
    });

    // Our requests fail while the host's do: until the host has made a hundred errors meanwhile.
    const int madeBefore = made.load();
    int calls = 0;
    while (calls < 50 || made.load() - madeBefore < 100)
    {
        belongTo (window, owner);
        ++calls;
    }
    stop = true;
    hostThread.join();

    EXPECT_EQ (hostErrorsSeen.load(), made.load()) << "errors of the host's own requests went elsewhere";
    EXPECT_EQ (x.xSetErrorHandler (previous), &hostHandler) << "the host's handler was replaced";
    hostDisplay = nullptr;
    x.xCloseDisplay (host);
}
