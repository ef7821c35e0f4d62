#pragma once

// The window-manager atoms of an X server. JUCE looks a window's protocols, state and type up
// without creating them, and then sets window properties with what it found. An X server without a
// window manager (Xvfb behind a host or a test run) has none of them: the property is set with atom
// 0, an X error that ends a program keeping Xlib's default handler (every plug-in host, every test).
//
// makeWindowManagerAtoms makes them on the given Xlib display connection (a Display*), which must
// stay open while they are needed (the server forgets a client's atoms when its last client
// leaves): the connection JUCE uses for its windows (gui/JuceDisplay.h). It opens no connection
// and never waits. Xlib is reached at run time, so nothing needs to link it. Returns whether the
// atoms exist: false for a null display.
bool makeWindowManagerAtoms (void* xDisplay);
