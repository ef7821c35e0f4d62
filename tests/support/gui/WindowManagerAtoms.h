#pragma once

// A bare Xvfb runs no window manager, so atoms JUCE looks up without creating them (the window's
// protocols, state and type, the window-manager hints) do not exist yet, and setting a window
// property with one is an X error that ends the program. This makes them on a connection that
// stays open (the server forgets its atoms when its last client leaves). Call it before JUCE opens
// the display; without a display it does nothing. Xlib is loaded at run time, so test programs need
// not link it.
void internWindowManagerAtoms();
