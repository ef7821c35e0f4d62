#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Whether the host hides the component's window. A host that hides its window around an editor
// (closes it for now, to show the same editor again later) unmaps its own window, or a window of
// its own inside one that stays on screen (a dock, a tab, a rack's slot), and JUCE is not told. A
// window manager that puts the window away keeps it as it is: it minimises it, shades it or shows
// another desktop by unmapping the window it manages (the host's top-level window) while that
// window's WM_STATE stays normal or iconic, or by unmapping only its frame around it (a tiling
// window manager leaving a workspace marks the window withdrawn and leaves it mapped inside). So the
// host hides the window where a window on the way from it to the window the manager manages is
// unmapped, or the managed window itself is and is withdrawn (the host withdrew it, or the manager
// has since let it go); without a window manager, where any window on the way to the root is
// unmapped. A window that is gone (its host destroyed it) is hidden. Nothing is known where JUCE has
// no X display or the component is on no desktop. Message thread; the requests are checked
// (gui/CheckedXRequests.h): an error comes back to this call, never to the process's handler.
std::optional<bool> hostHidesWindowOf (juce::Component& component);
