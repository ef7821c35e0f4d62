#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What our windows need of the X desktop beyond JUCE. Both do nothing where there is no X display.

// Asks the desktop's window manager to show a window full screen (or no longer), so no panel or
// dock covers it. JUCE moves a window over the display but leaves the manager's state alone
// when the window draws its own title bar.
void askWindowManagerForFullScreen (juce::ComponentPeer& peer, bool fullScreen);

// Makes the window-manager atoms that JUCE looks up without creating them (a window's protocols,
// state and type). An X server without a window manager (Xvfb behind a host without a screen) has
// none of them, and a window added to its desktop then sets a property with atom 0: an X error that
// ends a host which keeps Xlib's default handler. Call before adding a window to the desktop.
void makeWindowManagerAtoms();
