#pragma once

// Include after <X11/Xlib.h>, in a source compiled alone (Xlib's macros).
#include <vector>

namespace hosttest
{
// The windows at the top of the server's tree that can be drawn in (class InputOutput): JUCE's
// message window, which every JUCE program makes, takes input only and is not among them.
inline std::vector<Window> drawableTopWindows (Display* display)
{
    std::vector<Window> found;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
        for (unsigned int k = 0; k < count; ++k)
        {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes (display, children[k], &attributes) != 0 && attributes.c_class == InputOutput)
                found.push_back (children[k]);
        }
    if (children != nullptr)
        XFree (children);
    return found;
}
} // namespace hosttest
