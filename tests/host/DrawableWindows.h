#pragma once

// Include after <X11/Xlib.h>, in a source compiled alone (Xlib's macros).
#include <X11/Xatom.h>
#include <unistd.h>

#include <vector>

namespace hosttest
{
// The process a window says it belongs to (_NET_WM_PID, which JUCE sets on each of its windows), or
// 0 where it says none.
inline long windowPid (Display* display, Window window)
{
    const Atom pidAtom = XInternAtom (display, "_NET_WM_PID", True);
    if (pidAtom == 0)
        return 0;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success
        && data != nullptr && format == 32 && count == 1)
        pid = (long) *reinterpret_cast<unsigned long*> (data);
    if (data != nullptr)
        XFree (data);
    return pid;
}

// Whether the window belongs to another process: the test command runs other programs on the same
// server at the same time. JUCE names the process just after it made the window, so a window
// without a name is given a moment (a bound, not a deadline) to get one.
inline bool ofAnotherProcess (Display* display, Window window)
{
    for (int look = 0; look < 40; ++look)
    {
        if (const long pid = windowPid (display, window); pid != 0)
            return pid != (long) getpid();
        usleep (50 * 1000);
    }
    return false;
}

// The windows at the top of the server's tree that can be drawn in (class InputOutput), leaving out
// those of other processes: JUCE's message window, which every JUCE program makes, takes input only
// and is not among them.
inline std::vector<Window> drawableTopWindows (Display* display)
{
    std::vector<Window> found;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
        for (unsigned int k = 0; k < count; ++k)
        {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes (display, children[k], &attributes) != 0 && attributes.c_class == InputOutput
                && ! ofAnotherProcess (display, children[k]))
                found.push_back (children[k]);
        }
    if (children != nullptr)
        XFree (children);
    return found;
}
} // namespace hosttest
