#pragma once

// The window-manager atoms of an X server. JUCE looks a window's protocols, state and type up
// without creating them, and then sets window properties with what it found. An X server without a
// window manager (Xvfb behind a host or a test run) has none of them: the property is set with atom
// 0, an X error that ends a program keeping Xlib's default handler (every plug-in host, every test).
//
// makeWindowManagerAtoms makes them on a connection of its own that stays open (the server forgets
// a client's atoms when its last client leaves). Call it before JUCE first opens the display (the
// bundles' entry points do, the programs that link the processor do in their main); calls after
// the first that made them do nothing. Xlib is loaded at run time, so nothing needs to link it.
// Returns whether the atoms exist: false where there is no X display to reach.
bool makeWindowManagerAtoms();
