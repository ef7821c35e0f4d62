#pragma once

// Reads of the X server's tree of windows, for the callers of checked requests
// (gui/CheckedXRequests.h): with the display's lock held, and a CheckedXRequests alive, so that a
// window gone meanwhile only makes the read fail. Windows are X ids.

#include <optional>

struct _XDisplay;

namespace x_window_tree
{
// The window's parent: 0 for a child of the root; nothing when the window is gone.
std::optional<unsigned long> parentBelowRoot (_XDisplay* display, unsigned long window);

// Whether the window is one of the server's root windows.
bool isRoot (_XDisplay* display, unsigned long window);
// Whether the window is another client's: not made on this connection (the server gives each
// client a range of ids of its own) and no root window.
bool isOtherClients (_XDisplay* display, unsigned long window);

// The state a window manager gave the window in its WM_STATE (1 normal, 3 iconic, 0 withdrawn); a
// manager sets it on the windows it manages. Nothing where the window carries none (or is gone, or
// no window manager ever ran on the server).
std::optional<long> windowManagerState (_XDisplay* display, unsigned long window);
constexpr long kWithdrawn = 0, kNormal = 1, kIconic = 3;
} // namespace x_window_tree
