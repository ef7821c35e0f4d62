#pragma once

// Include after <X11/Xlib.h>, in a source compiled alone (Xlib's macros).
#include <X11/Xatom.h>
#include <unistd.h>

#include <vector>

namespace hosttest
{
// Whether the window says it belongs to another process (_NET_WM_PID, which JUCE sets on each of
// its windows): the test command runs other programs on the same server at the same time.
inline bool ofAnotherProcess (Display* display, Window window)
{
    const Atom pidAtom = XInternAtom (display, "_NET_WM_PID", True);
    if (pidAtom == 0)
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool other = false;
    if (XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success
        && data != nullptr && format == 32 && count == 1)
        other = (long) *reinterpret_cast<unsigned long*> (data) != (long) getpid();
    if (data != nullptr)
        XFree (data);
    return other;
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
