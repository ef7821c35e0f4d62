#pragma once
// Include after fst's headers (plugin/vst2/Vst2Opcodes.h): Xlib's macros (None, Bool) would meet
// its names.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace hosttest
{
// A plain X host's own window, as a host embeds an instrument's editor in it, on a connection of
// the host's own (with Xlib's default error handler: an X error ends the program).
struct HostWindow
{
    HostWindow()
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1200, 700, 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);
    }
    ~HostWindow()
    {
        if (display == nullptr)
            return;
        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    // The window the bundle put into this one, or 0.
    Window child() const
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree (display, window, &root, &parent, &children, &count) != 0 && count > 0)
            found = children[0];
        if (children != nullptr)
            XFree (children);
        return found;
    }

    // The pixel the server holds at (x, y) of the window, as 0xRRGGBB; 0 when it cannot be read.
    unsigned long pixel (Window w, int x, int y) const
    {
        XImage* image = XGetImage (display, w, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0;
        const auto p = XGetPixel (image, 0, 0) & 0xffffff;
        XDestroyImage (image);
        return p;
    }

    Display* display = nullptr;
    Window window = 0;
};
} // namespace hosttest
