#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Whether the host keeps the component's window on the screen. A host that hides its window around
// an editor (closes it for now, to show the same editor again later) unmaps its own window: the
// editor's stays mapped inside it, and JUCE is not told. Hidden: the X server shows the window no
// more (it or a window around it is unmapped) and no window manager put it away (minimised, or on
// another desktop: its managed window is then still in the normal or iconic state, not withdrawn).
// A window that is gone (its host destroyed it) is hidden. Nothing is known where JUCE has no X
// display or the component is on no desktop. Message thread; an X error here comes back to this
// call, never to the process's error handler.
std::optional<bool> hostHidesWindowOf (juce::Component& component);
