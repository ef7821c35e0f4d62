// Compiled alone: it takes Xlib's declarations (the display's range of ids among them), whose macros
// (min, max, None, Bool, Status) clash with names of the other sources.
#include "gui/XWindowTree.h"

#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#undef min
#undef max

namespace x_window_tree
{
bool isRoot (_XDisplay* display, unsigned long window)
{
    for (int screen = 0; screen < ScreenCount (display); ++screen)
        if (RootWindow (display, screen) == window)
            return true;
    return false;
}

bool isOtherClients (_XDisplay* display, unsigned long window)
{
    return (window & ~display->resource_mask) != display->resource_base && ! isRoot (display, window);
}

std::optional<unsigned long> parentBelowRoot (_XDisplay* display, unsigned long window)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (::XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return std::nullopt;
    if (children != nullptr)
        ::XFree (children);
    return parent == root ? 0 : parent;
}

std::optional<long> windowManagerState (_XDisplay* display, unsigned long window)
{
    const auto wmState = ::XInternAtom (display, "WM_STATE", True);
    if (wmState == None)
        return std::nullopt; // no window manager ever ran here
    ::Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    const auto read = ::XGetWindowProperty (display, window, wmState, 0, 1, False, AnyPropertyType, &type, &format, &items,
                                            &left, &data);
    std::optional<long> state;
    if (read == Success && type != None)
        state = format == 32 && items >= 1 && data != nullptr ? reinterpret_cast<const long*> (data)[0] : kWithdrawn;
    if (data != nullptr)
        ::XFree (data);
    return state;
}
} // namespace x_window_tree
