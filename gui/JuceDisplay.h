#pragma once

// JUCE's own X display connection, readied for a window: call on the message thread just before a
// window goes on the desktop (the editor, the projector window). The first call that finds a
// display (in each life of JUCE: a plug-in's JUCE shuts down with its last instance and starts again
// with the next) makes the window-manager atoms on JUCE's connection
// (platform/WindowManagerAtoms.h) and has JUCE read its table of them again, which it filled when it
// opened the display, maybe before they existed (an X server without a window manager); and JUCE's
// requests on windows that are not its own (a window's parents, the window manager's frames, a drag
// source) then fail for JUCE alone where a window is gone meanwhile, never as an X error for the
// host's handler (gui/OtherWindowRequests.h); a window put behind another goes behind it. Later
// calls return at once. It opens the display through JUCE where JUCE has not yet, and opens no
// connection of its own. Returns whether JUCE has a display. Nothing happens where there is no X
// display.
bool readyJuceDisplayForWindows();

// At an instance's start, on any thread: until a window of ours is readied (above), JUCE's
// connection hears nothing of other programs' windows. JUCE listens to every window's moves from
// the moment it opens its display (a plug-in's JUCE does at its first instance's start), and
// answers the move of a window not its own by making its desktop, which runs programs to ask the
// desktop's settings. Takes only the connection's lock; nothing where JUCE has no display.
void keepJuceDisplayFromOtherWindows();
